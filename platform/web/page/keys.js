// Keys: key events as the program's codes, the keyboard, touch (typing, taps, the touch
// buttons) and the focus.
import { $, canvas, page, screen } from './shell.js';
import { applyPresentMode, lastFrame, layout, readWholeScreen, resumeAfterHold } from './screen.js';
import { startAudio } from './sound.js';

// A key event as the port's code, by the program's own table (web_platform.cpp): the page only
// hands on what the browser said. 0: no key of the game.
const encoder = new TextEncoder();
function keyCode(code, key) {
  [code, key].forEach((text, which) => {
    const at = Module._web_key_event_text(which);
    const { written } = encoder.encodeInto(text.slice(0, 40), Module.HEAPU8.subarray(at, at + 63));
    Module.HEAPU8[at + written] = 0;
  });
  return Module._web_key_code();
}
export const keyCodeOf = (e) => keyCode(e.code, e.key);
// Tab and Shift+Tab are the browser's in the game: they move the focus out of it and back.
const gameKeyCodeOf = (e) => (e.key === 'Tab' ? 0 : keyCodeOf(e));

function lockKeys(e) {
  if (typeof e.getModifierState !== 'function') return;
  Module._web_lock_keys(e.getModifierState('CapsLock') ? 1 : 0, e.getModifierState('NumLock') ? 1 : 0,
                        e.getModifierState('ScrollLock') ? 1 : 0);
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
  if (Module._web_key_down(code, 0)) applyPresentMode();
  resumeAfterHold();
}

document.addEventListener('keydown', (e) => {
  if (!page.running || page.boxOpen || !forTheGame(e)) return;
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
  page.lastKeyAt = performance.now();
  const code = gameKeyCodeOf(e);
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
  if (Module._web_key_down(code, e.ctrlKey ? 1 : 0)) applyPresentMode();
  resumeAfterHold();
}, true);

document.addEventListener('keyup', (e) => {
  if (!page.running || page.boxOpen || !forTheGame(e)) return;
  lockKeys(e);
  if (heldBack && heldBack.name === e.code) handOnHeldBack(); // pressed and let go alone: the game's
  if (dropped.delete(e.code)) return;
  const code = gameKeyCodeOf(e);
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
function pressKey(code, ctrl = 0) {
  startAudio();
  page.lastKeyAt = performance.now();
  if (Module._web_key_down(code, ctrl)) applyPresentMode();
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
  if (!page.running || page.boxOpen || e.isComposing) return;
  const kind = e.inputType;
  if (kind === 'insertText' || kind === 'insertReplacementText') typeText(e.data || '');
  else if (kind === 'insertLineBreak' || kind === 'insertParagraph') pressKey(13);
  else if (kind === 'deleteContentBackward') pressKey(8);
  else return;
  e.preventDefault();
});
typing.addEventListener('compositionend', (e) => {
  if (page.running && !page.boxOpen) typeText(e.data || '');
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
  if (e.pointerType === 'mouse' || !page.running || page.boxOpen) return;
  showTouch();
  if (lastFrame() && lastFrame().cursorShown) tapForKeyboard = true;
  else pressKey(32);
});
canvas.addEventListener('click', () => {
  if (tapPointer === 'mouse' || !tapForKeyboard) return;
  tapForKeyboard = false;
  typing.focus(); // the tap is the gesture the on-screen keyboard needs
  resetTyping();
});
$('touch-pause').addEventListener('click', () => page.running && pressKey(keyCode('Pause', 'Pause')));
$('touch-break').addEventListener('click', () => page.running && pressKey(keyCode('Pause', 'Pause'), 1)); // Ctrl+Pause
$('touch-full').addEventListener('click', () => {
  if (!page.running) return;
  const alt = keyCode('AltLeft', 'Alt');
  Module._web_key_down(alt, 0);
  if (Module._web_key_down(13, 0)) applyPresentMode(); // inside the click: the gesture full screen needs
  Module._web_key_up(13);
  Module._web_key_up(alt);
});

// Keys held when the focus leaves are let go there; back, nothing is held until a key says so.
window.addEventListener('blur', () => {
  if (page.running) Module._web_focus(0, 0, 0, 0);
});
window.addEventListener('focus', () => {
  if (page.running) Module._web_focus(1, 0, 0, 0);
});
