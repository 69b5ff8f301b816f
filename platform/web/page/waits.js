// The program's waits and the housekeeping's timer: each wait resolves when something wakes the
// program or its time comes, and hands the thread back to the page until then.
import { listenToScreen } from './screen.js';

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
    window.numbersFailed(e); // a trap in the program: the page says it stopped
    return;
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
