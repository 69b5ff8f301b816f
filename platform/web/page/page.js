// The page around the game: the canvas and its scaling, keys, Web Audio, message boxes, the
// program's waits and housekeeping timer, the bar's table buttons, the end, and the text for
// screen readers. The program shares this one thread: it asks for things through the numbers*
// functions below, and each of its waits hands the thread back here (numbersBlock).
'use strict';

(function () {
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
  let paintedStamp = 0;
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

  // The canvas at the largest whole multiple of 640 x 400 in device pixels that fits, sharp, so
  // that display scaling of 125 % or 150 % stays sharp, as long as that is no smaller than 640 x
  // 400 CSS pixels (about what the game measures on a desktop screen). Where not even that fits (a
  // phone), it fills what there is with its aspect kept, smoothed: larger is more legible there than
  // sharp at a third of the width. Placed on whole device pixels, centred in what the bar and the
  // touch controls leave. In full screen, stretched or with the aspect kept, sharp or smoothed, as
  // Alt+Enter steps.
  let presentFull = 0;
  let presentSmooth = 0;
  function layout() {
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
      const k = Math.floor(Math.min((width * ratio) / 640, (height * ratio) / 400));
      const fill = Math.min(width / 640, height / 400);
      if (k >= 1 && (640 * k) / ratio >= 640 * Math.min(1, fill)) {
        w = (640 * k) / ratio;
        h = (400 * k) / ratio;
        sharp = true;
      } else {
        w = snap(640 * fill);
        h = snap(400 * fill);
        sharp = false;
      }
      screen.style.height = height + 'px';
    }
    frame.style.width = w + 'px';
    frame.style.height = h + 'px';
    // Whole device pixels from the viewport's corner, wherever the bar has put the screen's top.
    const at = full ? { left: 0, top: 0 } : screen.getBoundingClientRect();
    frame.style.left = snap(at.left + Math.max(0, (width - w) / 2)) - at.left + 'px';
    frame.style.top = snap(at.top + Math.max(0, (height - h) / 2)) - at.top + 'px';
    canvas.style.imageRendering = sharp ? 'pixelated' : 'auto';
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

  function applyPresentMode() {
    const mode = Module._web_present_mode();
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
  function schedule(delay) {
    if (tickTimer !== null) clearTimeout(tickTimer);
    tickTimer = setTimeout(tick, delay);
  }

  function tick() {
    tickTimer = null;
    if (!running) return;
    if (Module._web_take_frame()) paint(); // under Pause the port hands out nothing
    placeCursor();
    const delay = Module._web_next_frame_delay();
    if (delay >= 0) schedule(delay);
  }

  function paint() {
    const width = Module._web_frame_size(0), height = Module._web_frame_size(1);
    if (width === 0) return;
    let x = Module._web_frame_size(2), y = Module._web_frame_size(3);
    let w = Module._web_frame_size(4), h = Module._web_frame_size(5);
    if (Module._web_frame_based_on() !== paintedStamp || canvas.width !== width ||
        canvas.height !== height) {
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      x = 0;
      y = 0;
      w = width;
      h = height;
    }
    if (w > 0 && h > 0) {
      // The rectangle is copied, 0xAARRGGBB words to RGBA bytes.
      const heap = Module.HEAPU8;
      const image = context.createImageData(w, h);
      const out = image.data;
      const base = Module._web_frame_pixels();
      for (let row = 0; row < h; ++row) {
        let from = base + ((y + row) * width + x) * 4;
        let to = row * w * 4;
        for (let col = 0; col < w; ++col, from += 4, to += 4) {
          out[to] = heap[from + 2];
          out[to + 1] = heap[from + 1];
          out[to + 2] = heap[from];
          out[to + 3] = 255;
        }
      }
      context.putImageData(image, x, y);
    }
    paintedStamp = Module._web_frame_stamp();
    // When frames reach the canvas and the screen, for ./bench.sh: the paint, the next animation
    // frame after it, and the first row the frame was taken with.
    window.numbersLastPaint = performance.now();
    const firstRow = rowText(1);
    requestAnimationFrame(() => {
      const shown = performance.now();
      window.numbersLastFrameShown = shown;
      window.numbersLastFrameRow = firstRow;
      if (window.numbersQuestionShown === undefined && firstRow.startsWith('numbers--')) window.numbersQuestionShown = shown;
    });
    listenToScreen();
  }

  function resumeAfterHold() {
    holdCursor(Module._web_display_held() !== 0); // Pause holds the cursor's blink too, as the port holds every frame
  }

  // The cursor over the canvas, where the program has it. Its blink (the program's phases, 256 ms
  // hidden and 256 ms shown) is drawn by a worker of its own (cursor.js) on an OffscreenCanvas:
  // flipping it here would cost the page's thread a frame's work four times a second, and a CSS
  // animation would make Chromium hold key events to the page's frames.
  let cursorAt = '';
  let cursorHeld = false;
  let cursorWorker = null;
  try {
    const worker = new Worker('cursor.js');
    const surface = cursor.transferControlToOffscreen();
    worker.postMessage({ canvas: surface }, [surface]);
    cursorWorker = worker;
  } catch (e) {
    // No worker here (a sandboxed frame): the same blink on this thread, once cursor.js is in.
    const pending = [{ canvas: cursor }];
    let take = null;
    cursorWorker = { postMessage: (m) => (take ? take(m) : pending.push(m)) };
    const script = document.createElement('script');
    script.src = 'cursor.js';
    script.onload = () => {
      take = window.numbersCursorBlink();
      pending.forEach(take);
    };
    document.head.append(script);
  }
  function holdCursor(held) {
    if (held === cursorHeld) return;
    cursorHeld = held;
    cursorWorker.postMessage({ active: cursorAt !== '' && !held });
  }
  function placeCursor() {
    const held = Module._web_display_held() !== 0;
    if (held) return holdCursor(true); // Pause holds the blink, as it holds every frame
    const shown = Module._web_cursor(0), column = Module._web_cursor(1), row = Module._web_cursor(2);
    const colour = Module._web_cursor(3), cycle = Module._web_cursor(4);
    const at = shown ? column + ',' + row + ',' + colour : '';
    if (at === cursorAt) return holdCursor(false);
    cursorAt = at;
    cursorHeld = false;
    if (!shown) {
      cursor.style.display = 'none';
      cursorWorker.postMessage({ active: false });
      return;
    }
    cursor.style.left = (column * 100) / 80 + '%';
    cursor.style.top = ((row * 16 + 14) * 100) / 400 + '%';
    cursor.style.display = 'block';
    cursorWorker.postMessage({
      active: true, colour: '#' + colour.toString(16).padStart(6, '0'),
      origin: performance.timeOrigin + performance.now() - cycle,
    });
  }

  // The page's text for screen readers, at most four times a second.
  const cp437High = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
      'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';
  function rowText(row) {
    const heap = Module.HEAPU8;
    let at = Module._web_screen_row(row);
    let text = '';
    for (let c = heap[at]; c !== 0; c = heap[++at]) text += c >= 128 ? cp437High[c - 128] : c < 32 ? ' ' : String.fromCharCode(c);
    return text;
  }
  function screenRows() {
    const lines = [];
    for (let row = 1; row <= 25; ++row) lines.push(rowText(row));
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    return lines;
  }

  // What a screen reader says. Every frame's new lines are noted (a game's end is on the screen for
  // a moment only); a line already on the screen (moved up by a new line, or printed again the
  // same) is not new, and a row that goes blank says nothing. After a key, the lines it brought are
  // all said; at the automatic pace speech keeps up: about three words a second (180 a minute)
  // are said, and past that only what matters: a deal's or the game's end and the table. A line
  // gone before it could be said (an answer's echo under the next screen) is left out unless it
  // matters. Alt+R reads the whole screen.
  const wordsPerSecond = 3, mostWordsAhead = 20;
  const mattersRe = /win|can't play|too many moves|You lose|High Scores|^#\d+ - /;
  let lastScreen = [];
  let lastKeyAt = -Infinity;
  let allowance = mostWordsAhead, allowanceAt = 0;
  let toSay = [];
  const wordsIn = (line) => line.split(/\s+/).filter((w) => w).length;
  function noteScreen() {
    const lines = screenRows();
    const before = new Set(lastScreen);
    const fresh = lines.filter((line) => line.trim() !== '' && !before.has(line));
    lastScreen = lines;
    if (!fresh.length) return;
    const now = performance.now();
    allowance = Math.min(mostWordsAhead, allowance + ((now - allowanceAt) / 1000) * wordsPerSecond);
    allowanceAt = now;
    const afterAKey = now - lastKeyAt < 1000;
    for (const line of fresh) {
      const words = wordsIn(line);
      if (afterAKey || mattersRe.test(line) || words <= allowance) {
        toSay.push(line);
        allowance -= words;
      }
    }
  }
  function updateReader() {
    readerDue = false;
    if (!running) return;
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
    const saying = toSay.filter((line) => onScreen.has(line) || mattersRe.test(line));
    if (saying.length) $('reader').textContent = saying.join('\n');
    toSay = [];
  }
  // The screen noted wherever the program hands the thread back (its waits, the table's file): the
  // game's end is printed just before the table's open and cleared for the table after it.
  function listenToScreen() {
    if (!running) return;
    noteScreen();
    if (!readerDue) {
      readerDue = true;
      setTimeout(updateReader, 250);
    }
  }
  for (const name of ['numbersFileOpen', 'numbersFileWrite']) {
    const call = window[name];
    window[name] = (...args) => {
      listenToScreen();
      return call(...args);
    };
  }
  function readWholeScreen() {
    $('reader').textContent = screenRows().filter((l) => l.trim() !== '').join('\n');
  }

  // Keys as the desktop's key codes: characters as themselves, the other keys by the table the
  // program keeps beside its seam (web_platform.cpp), read once.
  let extended = null;
  function extendedKeys() {
    if (extended) return extended;
    extended = {};
    for (let i = 0; Module._web_dom_key_name(i) !== 0; ++i)
      extended[Module.UTF8ToString(Module._web_dom_key_name(i))] = Module._web_dom_key_code(i);
    return extended;
  }
  // Tab and Shift+Tab are the browser's: they move the focus out of the game and back.
  const named = { Enter: 13, Backspace: 8, Escape: 27 };
  function keyCodeOf(e) {
    if (e.code === 'Pause' && e.ctrlKey) return Module._web_break_code(); // Ctrl+Pause is Break
    const keys = extendedKeys();
    if (keys[e.code] !== undefined) return keys[e.code];
    if (named[e.key] !== undefined) return named[e.key];
    if (e.key.length === 1) {
      const c = e.key.charCodeAt(0);
      return c < 128 ? c : 0;
    }
    return 0;
  }

  function lockKeys(e) {
    if (typeof e.getModifierState !== 'function') return;
    Module._web_lock_keys(e.getModifierState('CapsLock') ? 1 : 0, e.getModifierState('NumLock') ? 1 : 0,
                          e.getModifierState('ScrollLock') ? 1 : 0);
  }

  function startAudio() {
    if (audio) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      audio = new Context({ sampleRate: 44100 });
    } catch (e) {
      audio = new Context();
    }
  }

  // Keys go to the game while it (or the page itself, or the touch field) has the focus; on the
  // bar's controls and in dialogs they do what they do there.
  const forTheGame = (e) => e.target === canvas || e.target === document.body || e.target === screen ||
      e.target === $('typing');

  // A modifier pressed alone is held back until the next key says whose it is: the browser's (Tab
  // after Shift: the way out of the game, which must not move the game on) or the game's (any key
  // of the game, or the modifier let go alone, as a Shift at a manual-pace stop).
  const modifiers = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight']);
  let heldBack = null; // { name, code }: a modifier's press not handed on yet
  const dropped = new Set(); // modifiers whose press was the browser's: their release is too
  function handOnHeldBack() {
    if (!heldBack) return;
    const { code } = heldBack;
    heldBack = null;
    if (Module._web_key_down(code)) applyPresentMode();
    resumeAfterHold();
  }

  document.addEventListener('keydown', (e) => {
    if (!running || boxOpen || !forTheGame(e)) return;
    if (e.altKey && e.code === 'KeyR') { // the page's own: the whole screen read out
      e.preventDefault();
      if (heldBack) dropped.add(heldBack.name);
      heldBack = null;
      dropped.add('KeyR');
      readWholeScreen();
      return;
    }
    startAudio(); // within the autoplay rules: a key is the player's gesture
    lockKeys(e);
    lastKeyAt = performance.now();
    const code = keyCodeOf(e);
    if (!code) {
      if (heldBack) dropped.add(heldBack.name);
      heldBack = null;
      return;
    }
    e.preventDefault();
    if (modifiers.has(e.code)) {
      if (e.repeat || (heldBack && heldBack.name === e.code)) return;
      handOnHeldBack();
      dropped.delete(e.code);
      heldBack = { name: e.code, code };
      return;
    }
    handOnHeldBack();
    if (Module._web_key_down(code)) applyPresentMode();
    resumeAfterHold();
  }, true);

  document.addEventListener('keyup', (e) => {
    if (!running || boxOpen || !forTheGame(e)) return;
    lockKeys(e);
    if (heldBack && heldBack.name === e.code) handOnHeldBack(); // pressed and let go alone: the game's
    if (dropped.delete(e.code)) return;
    const code = keyCodeOf(e);
    if (!code) return;
    e.preventDefault();
    Module._web_key_up(code);
  }, true);
  window.addEventListener('blur', () => { heldBack = null; });

  // Touch: a player without a keyboard types into a field the page owns, whose input events
  // (phone keyboards send no usable key codes) become the same keys; taps the game for a key at the
  // manual pace's stops (or, while the game reads a line, to bring up the keyboard); and has buttons
  // for Pause, Ctrl+Break and the full-screen step. Shown on touch screens only.
  const typing = $('typing');
  const sentinel = ' '; // kept in the field so that Backspace always has something to delete
  function pressKey(code) {
    startAudio();
    lastKeyAt = performance.now();
    if (Module._web_key_down(code)) applyPresentMode();
    Module._web_key_up(code);
    resumeAfterHold();
  }
  function typeText(text) {
    for (const ch of text) {
      const c = ch.charCodeAt(0);
      if (ch === '\n' || ch === '\r') pressKey(13);
      else if (c >= 32 && c < 127) pressKey(c);
    }
  }
  function resetTyping() {
    typing.value = sentinel;
    typing.setSelectionRange(1, 1);
  }
  resetTyping();
  typing.addEventListener('beforeinput', (e) => {
    if (!running || boxOpen || e.isComposing) return;
    const kind = e.inputType;
    if (kind === 'insertText' || kind === 'insertReplacementText') typeText(e.data || '');
    else if (kind === 'insertLineBreak' || kind === 'insertParagraph') pressKey(13);
    else if (kind === 'deleteContentBackward') pressKey(8);
    else return;
    e.preventDefault();
  });
  typing.addEventListener('compositionend', (e) => {
    if (running && !boxOpen) typeText(e.data || '');
    resetTyping();
  });
  typing.addEventListener('input', (e) => {
    if (!e.isComposing) resetTyping(); // a keyboard that would not be held back
  });

  function showTouch() {
    if (!$('touch').hidden) return;
    $('touch').hidden = false;
    layout();
  }
  if (matchMedia('(pointer: coarse)').matches) showTouch();
  window.addEventListener('touchstart', showTouch, { passive: true, once: true });

  // A tap is a key as the finger lifts; while the game reads a line it brings up the keyboard
  // instead, on the click that follows, after the browser has moved the focus for the tap.
  let tapPointer = 'mouse';
  let tapForKeyboard = false;
  canvas.addEventListener('pointerdown', (e) => { tapPointer = e.pointerType; });
  canvas.addEventListener('pointerup', (e) => {
    tapForKeyboard = false;
    if (e.pointerType === 'mouse' || !running || boxOpen) return;
    showTouch();
    if (Module._web_cursor(0)) tapForKeyboard = true;
    else pressKey(32);
  });
  canvas.addEventListener('click', () => {
    if (tapPointer === 'mouse' || !tapForKeyboard) return;
    tapForKeyboard = false;
    typing.focus(); // the tap is the gesture the on-screen keyboard needs
    resetTyping();
  });
  $('touch-pause').addEventListener('click', () => running && pressKey(extendedKeys().Pause));
  $('touch-break').addEventListener('click', () => running && pressKey(Module._web_break_code()));
  $('touch-full').addEventListener('click', () => {
    if (!running) return;
    const alt = extendedKeys().AltLeft;
    Module._web_key_down(alt);
    if (Module._web_key_down(13)) applyPresentMode(); // inside the click: the gesture full screen needs
    Module._web_key_up(13);
    Module._web_key_up(alt);
  });

  // Keys held when the focus leaves are let go there; back, nothing is held until a key says so.
  window.addEventListener('blur', () => {
    if (running) Module._web_focus(0, 0, 0, 0);
  });
  window.addEventListener('focus', () => {
    if (running) Module._web_focus(1, 0, 0, 0);
  });

  // Message boxes: a modal dialog; the program waits for the answer.
  window.numbersShowBox = (text, title, yesNo) => {
    const dialog = $('box');
    $('box-title').textContent = title;
    $('box-text').textContent = text;
    const buttons = $('box-buttons');
    buttons.textContent = '';
    const labels = yesNo ? ['Yes', 'No'] : ['OK'];
    const answer = (index, e) => {
      if (!boxOpen) return;
      boxOpen = false;
      dialog.close();
      canvas.focus();
      Module._web_box_answered(index);
      Module._web_focus(1, e && e.shiftKey ? 1 : 0, e && e.ctrlKey ? 1 : 0, e && e.altKey ? 1 : 0);
    };
    labels.forEach((label, index) => {
      const b = document.createElement('button');
      b.textContent = label;
      b.onclick = (e) => answer(index, e);
      buttons.append(b);
    });
    dialog.onkeydown = (e) => {
      const k = e.key.toLowerCase();
      // A Yes/No box has no cancel: Esc answers only an OK box, so dismissing a report never ends
      // the game.
      if (k === 'enter' || k === ' ' || k === 'y') answer(0, e);
      else if (k === 'n' && yesNo) answer(1, e);
      else if (k === 'escape' && !yesNo) answer(0, e);
      else if (k !== 'escape') return;
      e.preventDefault(); // Escape on a Yes/No box does nothing, not even close the dialog
    };
    dialog.oncancel = (e) => e.preventDefault(); // Escape is answered above, not a silent close
    // Should the browser close it all the same (its own rules for repeated Escapes), it is shown
    // again: the program waits for an answer.
    dialog.onclose = () => {
      if (boxOpen) dialog.showModal();
    };
    boxOpen = true;
    dialog.showModal();
    buttons.firstChild.focus();
  };

  // Tones: each block a buffer source, started where the last one ends, so the stream is gapless.
  window.numbersQueueAudio = (pointer, frames) => {
    const samples = Module.HEAP16.subarray(pointer >> 1, (pointer >> 1) + frames * 2);
    if (Array.isArray(window.numbersAudioLog)) window.numbersAudioLog.push(Int16Array.from(samples));
    startAudio();
    if (!audio) {
      Module._web_audio_blocks_played(++audioPlayed);
      return;
    }
    const buffer = audio.createBuffer(2, frames, 44100);
    const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    const start = Math.max(audioNext, audio.currentTime + 0.05);
    source.start(start);
    audioNext = start + frames / 44100;
    source.onended = () => Module._web_audio_blocks_played(++audioPlayed);
  };

  // Nothing runs while silent: the audio context sleeps between tones.
  window.numbersAudioIdle = (idle) => {
    if (!audio) return;
    if (idle) audio.suspend().catch(() => {});
    else audio.resume().catch(() => {});
  };

  // For the tests, and for a curious player's console.
  window.numbersAudioState = () => (audio ? audio.state : 'none');

  // The bar's table buttons: the table as stored now, and a file put in its place once the
  // player agrees to lose the one stored.
  $('download').addEventListener('click', async (e) => {
    e.preventDefault();
    let bytes;
    try {
      bytes = await numbersStorage.readTable();
    } catch (error) {
      status('The table could not be read from this browser\'s storage.');
      return;
    }
    if (bytes === undefined || bytes.length === 0) {
      status('No table yet: a won game makes it.');
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = 'numhisco.dat';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    status('Table saved (' + bytes.length + ' bytes).');
  });

  // Asks before replacing: true when the player chose to replace.
  function confirmReplace(file, stored) {
    const dialog = $('confirm');
    const now = stored === undefined ? 'There is no table in this browser yet.' :
        'The high-score table stored in this browser (' + stored.length + ' bytes) will be replaced, ' +
        'and its entries lost unless you have downloaded it.';
    $('confirm-text').textContent = 'Load "' + file.name + '" (' + file.size + ' bytes) as the table? ' + now;
    return new Promise((resolve) => {
      const finish = (yes) => {
        dialog.close();
        $('confirm-replace').onclick = $('confirm-keep').onclick = dialog.oncancel = null;
        resolve(yes);
      };
      $('confirm-replace').onclick = () => finish(true);
      $('confirm-keep').onclick = () => finish(false);
      dialog.oncancel = (e) => {
        e.preventDefault();
        finish(false);
      };
      dialog.showModal();
      $('confirm-keep').focus();
    });
  }

  $('load-button').addEventListener('click', () => $('load').click());

  // Any file of any length: the game reads it as it reads any table.
  $('load').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    let stored;
    try {
      stored = await numbersStorage.readTable();
    } catch (error) {
      stored = undefined;
    }
    if (!(await confirmReplace(file, stored))) {
      status('The table was kept as it was.');
      canvas.focus();
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const ok = await numbersStorage.replaceTable(bytes);
    status(ok ? 'Table loaded (' + bytes.length + ' bytes).' : 'The table could not be replaced: this browser refused the write.');
    canvas.focus();
  });

  // The end, in words, and the way back.
  function ended(title, text) {
    running = false;
    if (tickTimer !== null) clearTimeout(tickTimer);
    if (boxOpen) {
      boxOpen = false;
      $('box').close();
    }
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    screen.hidden = true;
    document.body.classList.remove('playing');
    say(title, text, true);
  }
  // What became of the table, in the words the end says.
  const tableKept = () => (numbersStorage.state() === 'stored' ? 'The table keeps what was written.' : notKept);
  window.numbersEnded = (code) => {
    if (code === 70)
      ended('The game stopped after a critical error.', 'Its message said what went wrong. ' + tableKept());
    else if (code === 0)
      ended('The game has ended.', 'It was ended with Ctrl+Break, or an error report was answered No. ' + tableKept());
    else
      ended('The game has ended.', 'It ended with status ' + code + '. ' + tableKept());
  };

  let opened = false;
  window.numbersOpen = () => {
    opened = true;
    if (said === 'Loading...') status(''); // said until the game shows
    Module._web_show_own_cursor();
    running = true;
    screen.hidden = false;
    document.body.classList.add('playing'); // the game fills the window: no scrolling
    layout();
    canvas.focus();
    schedule(0);
  };
  window.numbersFrameReady = () => {
    if (running) schedule(0);
  };

  // The program, once the browser's storage is open (and an earlier build's table carried over).
  window.Module = {
    preRun: [() => {
      Module.addRunDependency('storage');
      // Never refused: without storage the table lives in memory, and the status line says so.
      numbersStorage.start().then(() => Module.removeRunDependency('storage'));
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // Before the game showed, its program did not arrive or would not start: a player's words, not
    // the compiler's.
    onAbort: (what) => (opened
      ? ended('The game stopped.', 'It met an error it cannot go on from (' + what + '). ' + tableKept())
      : say('The game could not be loaded.', 'Its program (numbers.wasm) did not arrive or would not start: ' +
            'check the connection and reload. If it happens again, the page\'s files are incomplete on this site.', false)),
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
      workers.register('service_worker.js').catch(() => {});
    }
  } catch (e) {
    // nothing kept for offline use; the game itself needs no worker
  }

  status('Loading...');
  const script = document.createElement('script');
  script.src = 'numbers.js';
  script.onerror = () => say('The game could not be loaded.', 'numbers.js did not arrive: check the connection and reload.', false);
  document.body.append(script);
})();
