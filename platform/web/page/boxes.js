// Message boxes: the program's boxes as a modal dialog; the program waits for the answer.
import { keyCodeOf } from './keys.js';
import { $, canvas, page } from './shell.js';

// The box's rules are the program's (which key answers, which button is marked): the dialog
// hands it every key and click, and shows the marked button as the focused one.
window.numbersShowBox = (text, title, buttonLabels) => {
  const dialog = $('box');
  $('box-title').textContent = title;
  $('box-text').textContent = text;
  const buttons = $('box-buttons');
  buttons.textContent = '';
  const labels = buttonLabels.split('\n');
  const close = (e) => {
    if (!page.boxOpen) return;
    page.boxOpen = false;
    dialog.close();
    canvas.focus();
    Module._web_focus(1, e && e.shiftKey ? 1 : 0, e && e.ctrlKey ? 1 : 0, e && e.altKey ? 1 : 0);
  };
  labels.forEach((label, index) => {
    const b = document.createElement('button');
    b.textContent = label;
    b.onclick = (e) => {
      if (!page.boxOpen) return;
      Module._web_box_button(index);
      close(e);
    };
    buttons.append(b);
  });
  dialog.onkeydown = (e) => {
    if (e.key === 'Shift' || e.key === 'Control' || e.key === 'Alt') return;
    e.preventDefault(); // the program's rules, not the dialog's: Tab and Enter included
    const marked = Module._web_box_key(keyCodeOf(e));
    if (marked < 0) close(e);
    else buttons.children[marked].focus();
  };
  dialog.oncancel = (e) => e.preventDefault(); // Escape is answered above, not a silent close
  // Should the browser close it all the same (its own rules for repeated Escapes), it is shown
  // again: the program waits for an answer.
  dialog.onclose = () => {
    if (page.boxOpen) dialog.showModal();
  };
  page.boxOpen = true;
  dialog.showModal();
  buttons.firstChild.focus();
};

// The game ended with a box open: it is closed unanswered.
export function closeBox() {
  if (!page.boxOpen) return;
  page.boxOpen = false;
  $('box').close();
}
