// The page around the game: its elements, what it says in place of the game (say) and on the
// status line, and the state its parts share. The program (window.Module, which start.js makes)
// shares this one thread: it asks for things through the window.numbers* functions the parts set.
import { storage } from './storage.js';

export const $ = (id) => document.getElementById(id);
export const canvas = $('canvas');
export const screen = $('screen');
export const frame = $('frame');
export const cursor = $('cursor');
export const context = canvas.getContext('2d', { alpha: false });

// Shown in place of the game: what is missing or what happened, and what to do.
export function say(title, text, offerRestart) {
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
export let said = '';
export const notKept = 'The table was not kept in this browser: Download table saves it.';
export function status(text) {
  said = text;
  const keeping = storage.state();
  const note = keeping === 'memory'
    ? 'This browser keeps no table for this page: Download table saves it before you leave.'
    : keeping === 'unkept' ? notKept : '';
  $('status').textContent = [text, note].filter((t) => t).join(' ');
}
window.addEventListener('numbers-storage', () => status(said));

// What became of the table, in the words the end says.
export const tableKept = () => (storage.state() === 'stored' ? 'The table keeps what was written.' : notKept);

// The state the parts share. Main thread only, as everything here.
export const page = {
  running: false, // the game is shown and takes keys
  boxOpen: false, // a message box of the program's waits for its answer
  lastKeyAt: -Infinity, // when the player last pressed a key: what it brings is all read out
};
