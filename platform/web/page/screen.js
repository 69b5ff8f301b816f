// The screen: the canvas's size and place, the present mode, frames from the program, the cursor
// over the canvas, and the text for screen readers.
import { cursorBlink } from './cursor_blink.js';
import { files } from './files.js';
import { $, canvas, context, cursor, frame, page, screen } from './shell.js';

// The canvas at the largest whole multiple of 640 x 400 in device pixels that fits, sharp, so
// that display scaling of 125 % or 150 % stays sharp, as long as that is no smaller than 640 x
// 400 CSS pixels (about what the game measures on a desktop screen). Where not even that fits (a
// phone), it fills what there is with its aspect kept, smoothed: larger is more legible there than
// sharp at a third of the width. Placed on whole device pixels, centred in what the bar and the
// touch controls leave. In full screen, stretched or with the aspect kept, sharp or smoothed, as
// Alt+Enter steps.
let presentFull = 0;
let presentSmooth = 0;
export function layout() {
  if (!page.running) return; // hidden until the program shows it; its frame's size is the program's
  const ratio = window.devicePixelRatio || 1;
  const snap = (css) => Math.round(css * ratio) / ratio;
  const full = presentFull !== 0 && document.fullscreenElement === screen;
  const width = full ? window.innerWidth : document.documentElement.clientWidth;
  const height = full ? window.innerHeight
                      : Math.max(0, window.innerHeight - $('bar').offsetHeight - $('touch').offsetHeight);
  let w, h, sharp;
  if (full) {
    // Stretched or with the aspect kept, by the desktop's one rule (the port's), in device pixels.
    const dw = Math.round(width * ratio), dh = Math.round(height * ratio);
    w = Module._web_fit(dw, dh, presentFull, 2) / ratio;
    h = Module._web_fit(dw, dh, presentFull, 3) / ratio;
    sharp = !presentSmooth;
  } else {
    const fw = Module._web_constant(1), fh = Module._web_constant(2); // the frame's size
    const k = Math.floor(Math.min((width * ratio) / fw, (height * ratio) / fh));
    const fill = Math.min(width / fw, height / fh);
    if (k >= 1 && (fw * k) / ratio >= fw * Math.min(1, fill)) {
      w = (fw * k) / ratio;
      h = (fh * k) / ratio;
      sharp = true;
    } else {
      w = snap(fw * fill);
      h = snap(fh * fill);
      sharp = false;
    }
    screen.style.height = height + 'px';
  }
  frame.style.width = w + 'px';
  frame.style.height = h + 'px';
  // Whole device pixels from the viewport's corner, wherever the bar has put the screen's top; and
  // whole CSS pixels where there are such places near (every 4 CSS pixels at 125 %, every 2 at
  // 150 %): a browser may round a layer at half a CSS pixel differently from the canvas under it
  // (Firefox put the cursor's layer a device pixel below the text at 200 %).
  const place = (css) => {
    for (let d = 0; d <= 8; ++d) {
      for (const n of [Math.round(css) + d, Math.round(css) - d]) {
        if (n >= 0 && Math.abs(n * ratio - Math.round(n * ratio)) < 1e-6) return n;
      }
    }
    return snap(css);
  };
  const at = full ? { left: 0, top: 0 } : screen.getBoundingClientRect();
  frame.style.left = place(at.left + Math.max(0, (width - w) / 2)) - at.left + 'px';
  frame.style.top = place(at.top + Math.max(0, (height - h) / 2)) - at.top + 'px';
  canvas.style.imageRendering = cursor.style.imageRendering = sharp ? 'pixelated' : 'auto';
}
window.addEventListener('resize', layout);
window.addEventListener('orientationchange', layout);
document.addEventListener('fullscreenchange', layout);
// A change of display scaling (or zoom) changes the device pixels without always resizing.
function watchRatio() {
  const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  query.addEventListener('change', () => {
    layout();
    watchRatio();
  }, { once: true });
}
watchRatio();

export function applyPresentMode() {
  const view = viewNow();
  if (!view) return;
  const mode = view.presentMode;
  presentFull = mode >> 1;
  presentSmooth = mode & 1;
  if (presentFull === 0) {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  } else if (!document.fullscreenElement) {
    // Inside the key event: the browser takes it as the player's own gesture.
    screen.requestFullscreen().catch(() => {});
  }
  layout();
}

// Frames: taken from the program when a print says one waits or the next blink phase falls due,
// and only the changed rectangle painted.
let tickTimer = null;
export function schedule(delay) {
  stopFrames();
  tickTimer = setTimeout(tick, delay);
}
export function stopFrames() {
  if (tickTimer !== null) clearTimeout(tickTimer);
  tickTimer = null;
}

// One frame's facts from the program (web_platform.cpp's PageFrame, word by word): whether a
// frame was taken and its rectangle, when the next falls due, the hold, the cursor, the open box.
let facts = null;
export const lastFrame = () => facts;
function takeFrame() {
  const at = Module._web_frame() >> 2, words = Module.HEAP32;
  const word = (i) => words[at + i];
  facts = {
    fresh: word(0), width: word(1), height: word(2), x: word(3), y: word(4), w: word(5), h: word(6),
    pixels: word(7) >>> 0, nextDelay: word(8), held: word(9), cursorShown: word(10),
    column: word(11), row: word(12), colour: word(13) >>> 0, cycle: word(14), presentMode: word(15),
    box: word(16), boxMarked: word(17),
  };
  return facts;
}

function tick() {
  tickTimer = null;
  if (!page.running) return;
  const f = takeFrame();
  if (f.fresh) paint(f); // under Pause the port hands out nothing
  placeCursor(f);
  if (hooks.box) hooks.box(f.box, f.boxMarked);
  if (f.nextDelay >= 0) schedule(f.nextDelay);
}

// A view at once, after a key: what it changed (the present mode, Pause's hold, the box) is read
// from it, and a frame due meanwhile is painted.
export function viewNow() {
  stopFrames();
  tick();
  return facts;
}

// What a build that measures the page notes at each paint (measure.js; the shipped page sets
// none), and the open box as each frame's facts say (boxes.js).
export const hooks = { painted: null, box: null };

function paint(f) {
  const { width, height, x, y, w, h } = f;
  // A frame of another size is drawn whole (render_frame), so its rectangle is all of it.
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  if (w > 0 && h > 0) {
    // The rectangle's RGBA bytes, read in place (putImageData copies them).
    context.putImageData(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, f.pixels, w * h * 4), w, h), x, y);
  }
  if (hooks.painted) hooks.painted();
  listenToScreen();
}

export function resumeAfterHold() {
  viewNow(); // Pause holds the cursor's blink too, as the port holds every frame
}

// The cursor over the canvas, where the program has it. Its blink (the program's phases, 256 ms
// hidden and 256 ms shown) is drawn by a worker of its own (cursor.js) on an OffscreenCanvas:
// flipping it here would cost the page's thread a frame's work four times a second, and a CSS
// animation would make Chromium hold key events to the page's frames.
let cursorAt = '';
let cursorHeld = false;
let cursorWorker = null;
try {
  // An opaque origin (a sandboxed frame, a page from disk) may be refused the worker's script only
  // after the canvas has gone to it: the blink stays on this thread there.
  if (self.origin === 'null' || location.protocol === 'file:') throw new Error('no worker here');
  const worker = new Worker(files.cursor);
  const surface = cursor.transferControlToOffscreen();
  worker.postMessage({ canvas: surface }, [surface]);
  cursorWorker = worker;
} catch (e) {
  // No worker here: the same blink on this thread.
  const take = cursorBlink();
  take({ canvas: cursor });
  cursorWorker = { postMessage: take };
}
function holdCursor(held) {
  if (held === cursorHeld) return;
  cursorHeld = held;
  cursorWorker.postMessage({ held });
}
function placeCursor(f) {
  if (f.held) return holdCursor(true); // Pause holds the blink, as it holds every frame
  const { cursorShown: shown, column, row, colour, cycle } = f;
  const at = shown ? column + ',' + row + ',' + colour : '';
  holdCursor(false);
  if (at === cursorAt) return;
  cursorAt = at;
  if (!shown) {
    cursorWorker.postMessage({ shown: false });
    return;
  }
  // On the cell's pixel row 14, in the frame's own pixels: the layer scales as the text does.
  cursorWorker.postMessage({
    shown: true, colour: '#' + colour.toString(16).padStart(6, '0'), x: column * 8, y: row * 16 + 14,
    origin: performance.timeOrigin + performance.now() - cycle,
  });
}

// The page's text for screen readers, at most four times a second; the characters are the
// program's (the one code page 437 table, beside the font).
export const rowText = (row) => Module.UTF8ToString(Module._web_screen_row(row));
function screenRows() {
  const lines = [];
  for (let row = 1; row <= 25; ++row) lines.push(rowText(row));
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// What a screen reader says: what each screen brings, by the program's own rule (a line already on
// the screen, moved up or printed again the same, is not new; a blank row says nothing; a deal's
// or the game's end and the table matter), taken at every frame and wherever the program hands
// the thread back. After a key, the lines it brought are all said; at the automatic pace speech
// keeps up: about three words a second (180 a minute) are said, and past that only what matters.
// A line gone before it could be said (an answer's echo under the next screen) is left out unless
// it matters. Alt+R reads the whole screen.
const wordsPerSecond = 3, mostWordsAhead = 20;
let allowance = mostWordsAhead, allowanceAt = 0;
let toSay = [];
let readerDue = false;
const wordsIn = (line) => line.split(/\s+/).filter((w) => w).length;
function noteScreen() {
  const news = Module.UTF8ToString(Module._web_take_news());
  if (!news) return;
  const fresh = news.split('\n').filter((l) => l).map((l) => ({ line: l.slice(1).trimEnd(), matters: l[0] === 'M' }));
  const now = performance.now();
  allowance = Math.min(mostWordsAhead, allowance + ((now - allowanceAt) / 1000) * wordsPerSecond);
  allowanceAt = now;
  const afterAKey = now - page.lastKeyAt < 1000;
  for (const item of fresh) {
    const words = wordsIn(item.line);
    if (afterAKey || item.matters || words <= allowance) {
      toSay.push(item);
      allowance -= words;
    }
  }
}
function updateReader() {
  readerDue = false;
  if (!page.running) return;
  const lines = screenRows();
  // A row a line; a blank row holds a no-break space, so that it keeps its line.
  const shown = lines.map((l) => (l === '' ? '\u00a0' : l));
  const view = $('screen-text');
  if (view.childElementCount !== shown.length || shown.some((l, i) => view.children[i].textContent !== l)) {
    view.replaceChildren(...shown.map((l) => {
      const row = document.createElement('div');
      row.textContent = l;
      return row;
    }));
  }
  // A line gone again before it could be said is said only if it matters (a game's end).
  const onScreen = new Set(lines);
  const saying = toSay.filter((item) => onScreen.has(item.line) || item.matters).map((item) => item.line);
  if (saying.length) $('reader').textContent = saying.join('\n');
  toSay = [];
}
// The news taken wherever the program hands the thread back (its waits) and at every frame; the
// program keeps what it noted (a game's end before the table's clear) until it is taken.
export function listenToScreen() {
  if (!page.running) return;
  noteScreen();
  if (!readerDue) {
    readerDue = true;
    setTimeout(updateReader, 250);
  }
}
export function readWholeScreen() {
  $('reader').textContent = screenRows().filter((l) => l.trim() !== '').join('\n');
}
