// Message boxes: the box the program keeps open, as a modal dialog; the program waits for the
// answer in its own wait, and the page learns of the box from each frame's facts.
import { keyCodeOf } from './keys.js';
import { hooks, viewNow } from './screen.js';
import { $, canvas, page } from './shell.js';

let shown = 0; // the number of the box the dialog shows; 0: none

function closeDialog() {
  if (!page.boxOpen) return;
  page.boxOpen = false;
  shown = 0;
  $('box').close();
}

// The box's rules are the program's (which key answers, which button is marked): the dialog
// hands it every key and click, and shows the marked button as the focused one.
function openDialog(number) {
  const dialog = $('box');
  $('box-title').textContent = Module.UTF8ToString(Module._web_box_text(0));
  $('box-text').textContent = Module.UTF8ToString(Module._web_box_text(1));
  const buttons = $('box-buttons');
  buttons.textContent = '';
  const labels = Module.UTF8ToString(Module._web_box_text(2)).split('\n');
  // Answered here: the dialog closes at once, and the keys held go back to the game.
  const backToGame = (e) => {
    canvas.focus();
    Module._web_focus(1, e && e.shiftKey ? 1 : 0, e && e.ctrlKey ? 1 : 0, e && e.altKey ? 1 : 0);
  };
  const answered = (e) => {
    if (!page.boxOpen) return;
    closeDialog();
    backToGame(e);
  };
  labels.forEach((label, index) => {
    const b = document.createElement('button');
    b.textContent = label;
    b.onclick = (e) => {
      if (!page.boxOpen) return;
      Module._web_box_button(index);
      answered(e);
    };
    buttons.append(b);
  });
  dialog.onkeydown = (e) => {
    if (e.key === 'Shift' || e.key === 'Control' || e.key === 'Alt') return;
    e.preventDefault(); // the program's rules, not the dialog's: Tab and Enter included
    Module._web_box_key(keyCodeOf(e));
    viewNow(); // what the key did, as the view says: the mark moved (focused), or the box closed
    if (!page.boxOpen) backToGame(e);
  };
  dialog.oncancel = (e) => e.preventDefault(); // Escape is answered above, not a silent close
  // Should the browser close it all the same (its own rules for repeated Escapes), it is shown
  // again: the program waits for an answer.
  dialog.onclose = () => {
    if (page.boxOpen) dialog.showModal();
  };
  page.boxOpen = true;
  shown = number;
  dialog.showModal();
  buttons.firstChild.focus();
}

// Each frame's facts say which box is open: a new one opens the dialog, none closes it.
hooks.box = (number, marked) => {
  if (number === shown) {
    const button = number && $('box-buttons').children[marked];
    if (button && document.activeElement !== button) button.focus();
    return;
  }
  closeDialog();
  if (number) openDialog(number);
};

// The game ended with a box open: it is closed unanswered.
export function closeBox() {
  closeDialog();
}
