// The page around the game, first part: its elements, what it says in place of the game (say)
// and on the status line, its state, the program's waits and the housekeeping's timer.
// Part of page.js, which the build joins from these files (platform/web/CMakeLists.txt, PAGE_PARTS)
// into the body of one function: names are shared between the parts.
const $ = (id) => document.getElementById(id);
const canvas = $('canvas');
const screen = $('screen');
const frame = $('frame');
const cursor = $('cursor');
const context = canvas.getContext('2d', { alpha: false });

// Shown in place of the game: what is missing or what happened, and what to do.
function say(title, text, offerRestart) {
  const box = $('message');
  box.textContent = '';
  const heading = document.createElement('strong');
  heading.textContent = title;
  const body = document.createElement('p');
  body.textContent = text;
  box.append(heading, body);
  if (offerRestart) {
    const again = document.createElement('button');
    again.textContent = 'Start again';
    again.onclick = () => location.reload();
    box.append(again);
  }
  box.hidden = false;
  if (offerRestart) box.querySelector('button').focus(); // once shown: a hidden button takes no focus
}

// The status line: the last thing said there, and, for as long as it holds, how the table is kept
// where the browser's storage does not keep it.
let said = '';
const notKept = 'The table was not kept in this browser: Download table saves it.';
function status(text) {
  said = text;
  const keeping = window.numbersStorage ? numbersStorage.state() : 'stored';
  const note = keeping === 'memory'
    ? 'This browser keeps no table for this page: Download table saves it before you leave.'
    : keeping === 'unkept' ? notKept : '';
  $('status').textContent = [text, note].filter((t) => t).join(' ');
}
window.addEventListener('numbers-storage', () => status(said));

// What the page needs before it loads the program.
if (typeof WebAssembly !== 'object') {
  say('This browser cannot run the game.',
      'The game is compiled to WebAssembly, which this browser does not offer (or has turned off). ' +
      'Use a current Chrome, Edge, Firefox or Safari with WebAssembly on.', false);
  return;
}

// State of the page. Main thread only, as everything here.
let running = false;
let tickTimer = null;
let boxOpen = false;
let audio = null;
let audioNext = 0;
let audioPlayed = 0;
let readerDue = false;

// The program's waits: each resolves when something wakes the program or its time comes.
let wakeProgram = null;
window.numbersBlock = (ms) => new Promise((resolve) => {
  listenToScreen(); // what the program printed before it waits may be gone before a frame shows it
  let timer = null;
  const done = () => {
    if (timer !== null) clearTimeout(timer);
    if (wakeProgram === done) wakeProgram = null;
    resolve();
  };
  wakeProgram = done;
  if (ms >= 0) timer = setTimeout(done, ms);
});
window.numbersWake = () => {
  if (wakeProgram) wakeProgram();
};

// The housekeeping (the tone stream, the end): a step when it said it is next due, or sooner
// when the program wakes it.
let housekeepingTimer = null;
let housekeepingAt = Infinity;
function housekeep() {
  housekeepingTimer = null;
  housekeepingAt = Infinity;
  let next;
  try {
    next = Module._web_housekeeping();
  } catch (e) {
    if (e === 'unwind') return; // the process ended in this step; the page already says so
    throw e;
  }
  if (next >= 0) window.numbersHousekeepingDue(next);
}
window.numbersHousekeepingDue = (ms) => {
  const at = performance.now() + ms;
  if (housekeepingTimer !== null) {
    if (housekeepingAt <= at) return;
    clearTimeout(housekeepingTimer);
  }
  housekeepingAt = at;
  housekeepingTimer = setTimeout(housekeep, ms);
};
