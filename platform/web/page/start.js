// The end, the program's own calls for its display, and start-up: the program loaded once the
// storage is open, the service worker.
import { closeBox } from './boxes.js';
import { files } from './files.js';
import { layout, schedule, stopFrames } from './screen.js';
import { canvas, page, said, say, screen, status, tableKept } from './shell.js';
import { storage } from './storage.js';

// The end, in words, and the way back; said once, the first end being the one that happened.
let over = false;
function ended(title, text) {
  if (over) return;
  over = true;
  page.running = false;
  stopFrames();
  closeBox();
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  screen.hidden = true;
  document.body.classList.remove('playing');
  say(title, text, true);
}
window.numbersEnded = (code) => {
  if (code === Module._web_constant(3))
    ended('The game stopped after a critical error.', 'Its message said what went wrong. ' + tableKept());
  else if (code === 0)
    ended('The game has ended.', 'It was ended with Ctrl+Break, or an error report was answered No. ' + tableKept());
  else
    ended('The game has ended.', 'It ended with status ' + code + '. ' + tableKept());
};

let opened = false;
window.numbersOpen = () => {
  opened = true;
  window.dispatchEvent(new Event('numbers-open'));
  if (said === 'Loading...') status(''); // said until the game shows
  page.running = true;
  screen.hidden = false;
  document.body.classList.add('playing'); // the game fills the window: no scrolling
  layout();
  canvas.focus();
  schedule(0);
};
window.numbersFrameReady = () => {
  if (page.running) schedule(0);
};

// Every way the start can fail before the game shows (its file missing, cut short or refused, a
// program that will not compile or start, a promise of the start's that failed) ends here, once,
// in a player's words: "Loading..." never stays.
let loadFailed = false;
function notLoaded() {
  if (opened || loadFailed) return;
  loadFailed = true;
  status('');
  say('The game could not be loaded.', 'Its program (numbers.js) did not arrive whole or would not start: ' +
      'check the connection and reload. If it happens again, the page\'s files are incomplete where it is kept.', false);
}

// Every failure once the game showed ends here: a trap in the program (memory out of bounds, its
// saved stack overflowing) wherever the page called into it (a key, a frame, the housekeeping, a
// wait's resume), or one of the page's own promises failing. It stops the game in the page's words,
// the table's Download still there. Before the game showed, the start failed.
function failed(what) {
  if (what === 'unwind') return; // the program's end, which numbersEnded said, dropping its stack
  if (!opened) {
    notLoaded();
    return;
  }
  const cause = String((what && what.message) || what || 'an unknown error');
  ended('The game stopped.', 'It met an error it cannot go on from (' + cause + '). ' + tableKept());
}
window.numbersFailed = failed;

// How long the host may take to begin answering for the program (numbers.wasm) before the page
// takes its script copy, and how long that copy may take to arrive whole; a slow line still
// answers at once, a stalled one never does.
const answerBoundMs = 10000;
const copyBoundMs = 20000;

// The program's script copy, numbers_copy.js: its bytes, or a refusal where it did not arrive whole
// or in time.
function programCopy() {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = files.copy;
    const late = setTimeout(() => reject(new Error('numbers_copy.js did not arrive in time')), copyBoundMs);
    script.onerror = reject;
    script.onload = () => {
      const text = window.numbersProgramCopy;
      delete window.numbersProgramCopy;
      clearTimeout(late);
      if (typeof text !== 'string') reject(new Error('numbers_copy.js holds no program'));
      else resolve(Uint8Array.from(atob(text), (c) => c.charCodeAt(0)));
    };
    document.body.append(script);
  });
}

// The program from the host, compiled as it arrives (where the host names it WebAssembly; else
// once it has arrived), while the runtime's script loads. Refused (a page from disk, a sandboxed
// frame without CORS), missing or not compiling, it comes from the script copy; only when that
// fails too is the page not loaded. A host that does not begin to answer in time counts as refused.
function compileProgram() {
  const giveUp = new AbortController();
  const late = setTimeout(() => giveUp.abort(), answerBoundMs);
  const compiled = fetch(files.program, { credentials: 'same-origin', signal: giveUp.signal })
    .then((response) => {
      clearTimeout(late);
      if (!response.ok) throw new Error('numbers.wasm: HTTP ' + response.status);
      if (/^application\/wasm\b/.test(response.headers.get('content-type') || ''))
        return WebAssembly.compileStreaming(response);
      return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
    })
    .catch(() => programCopy().then((bytes) => WebAssembly.compile(bytes)));
  compiled.catch(() => {}); // a failure is answered when the runtime asks for the program
  return compiled;
}

function instantiate(compiled, imports, receive) {
  compiled
    .then((module) => WebAssembly.instantiate(module, imports))
    .then((instance) => receive(instance))
    .catch(notLoaded);
  return {}; // the exports come to receive
}

// Start-up, where the browser can run the game; else the page says what it lacks.
export function start() {
  if (typeof WebAssembly !== 'object') {
    say('This browser cannot run the game.',
        'The game is compiled to WebAssembly, which this browser does not offer (or has turned off). ' +
        'Use a current Chrome, Edge, Firefox or Safari with WebAssembly on.', false);
    return;
  }
  // A key, a frame, a tone's end or a timer that called into the program and met its trap throws
  // here; a wait's resume (Asyncify's rewind, in a promise) rejects here. An error event that
  // carries nothing thrown (a browser's own notice) is no failure of the game's.
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason === 'unwind') e.preventDefault(); // an end in a resumed wait: no error of the page's
    failed(e.reason);
  });
  window.addEventListener('error', (e) => {
    if (e.error !== undefined && e.error !== null) failed(e.error);
  });

  // The program's module, fetched and compiled at once, beside the runtime's script (numbers.js),
  // and the browser's storage opened: the program runs once the first two are there, and its files
  // wait for the storage (which without storage keeps the table in memory, as the status says).
  const compiled = compileProgram();
  storage.start();
  window.Module = {
    instantiateWasm: (imports, receive) => instantiate(compiled, imports, receive),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // Before the game showed, its program did not arrive or would not start: a player's words, not
    // the compiler's.
    onAbort: failed,
  };
  // Offline after one visit, and installable: a service worker keeps this build's files. When a new
  // build takes over from the one this page was loaded with, the page reloads to be all of it.
  // Where service workers are off (private windows of some browsers: the property is there and
  // undefined, or its use throws) the page plays all the same.
  try {
    const workers = navigator.serviceWorker;
    if (workers) {
      const hadController = !!workers.controller;
      workers.addEventListener('controllerchange', () => {
        if (hadController) location.reload();
      });
      // The worker's script is one of the page's fixed names: the browser asks the host for it each time.
      workers.register('service_worker.js', { updateViaCache: 'none' }).catch(() => {});
    }
  } catch (e) {
    // nothing kept for offline use; the game itself needs no worker
  }

  status('Loading...');
  const script = document.createElement('script');
  script.src = files.runtime;
  script.onerror = notLoaded;
  // A file cut short or not the program runs nothing of it, and says nothing: the runtime it defines is missing.
  script.onload = () => {
    if (typeof Module.run !== 'function') notLoaded();
  };
  document.body.append(script);
}
