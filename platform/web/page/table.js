// The bar's table buttons: Download and Load.
import { $, canvas, status } from './shell.js';
import { storage } from './storage.js';

// The bar's table buttons: the table as stored now, and a file put in its place once the
// player agrees to lose the one stored. The file's name is the program's, read once it has
// started: after a failure its memory may say anything, and Download must still save the table.
let name = '';
const tableName = () => name || (name = Module.UTF8ToString(Module._web_table_file_name()));
window.addEventListener('numbers-open', () => tableName());
$('download').addEventListener('click', async (e) => {
  e.preventDefault();
  let bytes;
  try {
    bytes = await storage.readTable(tableName());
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
  link.download = tableName();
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
    stored = await storage.readTable(tableName());
  } catch (error) {
    stored = undefined;
  }
  if (!(await confirmReplace(file, stored))) {
    status('The table was kept as it was.');
    canvas.focus();
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const ok = await storage.replaceTable(tableName(), bytes);
  status(ok ? 'Table loaded (' + bytes.length + ' bytes).' : 'The table could not be replaced: this browser refused the write.');
  canvas.focus();
});
