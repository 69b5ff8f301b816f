// The game in a real browser: the page built into build-web/site/, served as ./run.sh --web serves
// it and as any static host would, in Debian's headless Chromium. Run alone: node --test tests/web/
// (after tools/build_web.sh and a normal build for the reference tones).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  builtFolder, canvasPixels, decodePng, engine, firefoxDownloads, focusedBrowser, launch, nameSite, nativeBuild, onlyIn, openPage, pageFolder,
  playManualGameToTheEnd, root, screenLines, serve, siteFile, unnamed, waitFor, waitForLine, waitForScreen, waitUntil,
} from './helpers.mjs';

const paceQuestion = 'numbers--(a)automatic (m)manual? ';

let server, browser;
before(async () => {
  server = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function atPaceQuestion(options, url = server.url, context = undefined) {
  const page = await openPage(browser, url, { ...options, context });
  await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
  return page;
}

// Whether the page fetched the program's module from its host, and whether it loaded the script copy.
function programSources(page) {
  return page.evaluate(() => ({
    module: performance.getEntriesByType('resource').some((e) => /\/numbers-[0-9a-f]+\.wasm$/.test(e.name)),
    copy: document.querySelector('script[src^="numbers_copy-"]') !== null,
  }));
}

// Puts a file into the Load table field and answers the question that follows.
async function loadTable(page, file, answer) {
  await page.bringToFront();
  const input = await page.$('#load');
  await input.uploadFile(file);
  await waitFor(page, () => document.getElementById('confirm').open, 'the question before replacing');
  await page.click(answer === 'replace' ? '#confirm-replace' : '#confirm-keep');
}

// What the browser saves as the table once `start` has asked for it, read when the browser reports
// the download complete (the file can stand under its name before it is whole); null when `nothing`
// says first that there was nothing to save.
async function savedTable(page, start, nothing = async () => false) {
  if (engine === 'firefox') return savedTableInFirefox(start, nothing);
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-downloads-'));
  const cdp = await browser.target().createCDPSession();
  try {
    const names = new Map();
    let saved = null;
    cdp.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
    cdp.on('Browser.downloadProgress', (e) => {
      if (e.state === 'completed') saved = names.get(e.guid);
      else if (e.state === 'canceled') saved = `(canceled ${names.get(e.guid)})`;
    });
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id, eventsEnabled: true,
    });
    await start();
    await waitUntil(async () => saved !== null || (await nothing()), 'the downloaded table');
    if (saved === null) return null;
    assert.equal(saved, 'numhisco.dat');
    return fs.readFileSync(path.join(downloads, saved));
  } finally {
    await cdp.detach().catch(() => {});
    fs.rmSync(downloads, { recursive: true, force: true });
  }
}

// Firefox saves into one folder without asking: the file is whole once its .part is gone.
async function savedTableInFirefox(start, nothing) {
  for (const name of fs.readdirSync(firefoxDownloads)) fs.rmSync(path.join(firefoxDownloads, name), { force: true });
  await start();
  let names = [];
  await waitUntil(async () => {
    names = fs.readdirSync(firefoxDownloads);
    return (names.length > 0 && !names.some((n) => n.endsWith('.part'))) || (await nothing());
  }, 'the downloaded table');
  if (names.length === 0 || names.some((n) => n.endsWith('.part'))) return null;
  assert.deepEqual(names, ['numhisco.dat']);
  return fs.readFileSync(path.join(firefoxDownloads, 'numhisco.dat'));
}

// The table as "Download table" saves it; null when the page says there is none yet.
async function downloadTable(page) {
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await page.bringToFront(); // a click goes to the tab in front
  return savedTable(page, () => page.click('#download'),
    async () => /No table yet/.test(await page.$eval('#status', (x) => x.textContent)));
}

// Ten entries, differences 90 down to 0 by tens, and 3 bytes before the first as in any table.
function tenEntries() {
  const table = Buffer.alloc(123);
  for (let k = 1; k <= 10; ++k) {
    table.writeFloatLE(100 - 10 * k, 3 + 12 * (k - 1));
    table.writeFloatLE(150 + k, 3 + 12 * (k - 1) + 4);
    table.writeFloatLE(140 - k, 3 + 12 * (k - 1) + 8);
  }
  return table;
}

// The golden frames are PNGs the unit tests compare the desktop's renderer with.
async function goldenPixels(page, name) {
  const data = fs.readFileSync(path.join(root, 'tests/golden', name + '.png')).toString('base64');
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + png;
    await image.decode();
    const c = new OffscreenCanvas(image.width, image.height);
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const d = g.getImageData(0, 0, image.width, image.height).data;
    const out = new Array(d.length / 4);
    for (let i = 0; i < out.length; ++i) out[i] = (d[4 * i] << 16) | (d[4 * i + 1] << 8) | d[4 * i + 2];
    return out;
  }, data);
}

const pressWith = async (page, modifier, key) => {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
};

// The ten rows the game prints for a table's bytes (fields past the end read as 0): what the screen
// shows after a game, to tell that the bytes kept are the ones the game wrote and read back.
function tableRows(bytes) {
  const field = (at) => (at + 4 <= bytes.length ? bytes.readFloatLE(at) : 0);
  return Array.from({ length: 10 }, (_, k) => `#${k + 1} - diffrence: ${field(3 + 12 * k)}  ` +
    `player score: ${field(3 + 12 * k + 4)}  CPU score: ${field(3 + 12 * k + 8)}`);
}

describe('the page', () => {
  test('the pace question on the canvas is the desktop golden frame, pixel for pixel', async () => {
    const page = await atPaceQuestion();
    // From a host the program comes as WebAssembly; its script copy is never fetched.
    assert.deepEqual(await programSources(page), { module: true, copy: false });
    const golden = await goldenPixels(page, 'pace_question');
    // The cursor blinks: the golden frame is the phase without it, which comes every half second.
    let differing = -1;
    await waitUntil(async () => {
      const shown = await canvasPixels(page);
      differing = shown.length === golden.length ? shown.filter((p, i) => p !== golden[i]).length : -1;
      return differing === 0;
    }, 'the canvas to equal the golden frame').catch((e) => {
      throw new Error(`${e.message}: ${differing} pixels differ`);
    });
    // Shown at 1x in a 1024 x 768 window, sharp.
    const style = await page.evaluate(() => [document.getElementById('frame').style.width,
      document.getElementById('frame').style.height, document.getElementById('canvas').style.imageRendering,
      document.getElementById('canvas').getBoundingClientRect().width]);
    assert.deepEqual(style, ['640px', '400px', 'pixelated', 640]);
    // The cursor over the canvas: pixel row 14 of the cell after "? ", in the text's grey, seen
    // on the screen (a screenshot) both shown and hidden as it blinks. Its layer lies on the canvas.
    const box = await page.evaluate(() => {
      const c = document.getElementById('cursor').getBoundingClientRect();
      const f = document.getElementById('canvas').getBoundingClientRect();
      return [c.left - f.left, c.top - f.top, c.width, c.height, f.left, f.top];
    });
    assert.deepEqual(box.slice(0, 4), [0, 0, 640, 400]);
    const seen = new Set();
    await waitUntil(async () => {
      const png = await page.screenshot({ clip: { x: box[4] + 33 * 8, y: box[5] + 14, width: 8, height: 1 }, encoding: 'base64' });
      const row = await page.evaluate(async (data) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + data;
        await image.decode();
        const c = new OffscreenCanvas(8, 1);
        c.getContext('2d').drawImage(image, 0, 0);
        const d = c.getContext('2d').getImageData(0, 0, 8, 1).data;
        return Array.from({ length: 8 }, (_, i) => (d[4 * i] << 16) | (d[4 * i + 1] << 8) | d[4 * i + 2]);
      }, png);
      if (row.every((p) => p === 0xaaaaaa)) seen.add('shown');
      if (row.every((p) => p === 0)) seen.add('hidden');
      return seen.size === 2;
    }, 'the cursor seen shown and hidden');
    // A screen reader finds the same text in the live region.
    await waitFor(page, (q) => document.getElementById('reader').textContent === q, 'the live region', paceQuestion.trimEnd());
    assert.equal(await page.$eval('#reader', (r) => r.getAttribute('aria-live')), 'polite');
    assert.deepEqual(page.errors, []);
    await page.closeAll();
  });

  test('Alt+Enter steps through the four full-screen modes and back to the page', async () => {
    const page = await atPaceQuestion();
    const state = () => page.evaluate(() => {
      const c = document.getElementById('canvas'), f = document.getElementById('frame');
      return [document.fullscreenElement ? document.fullscreenElement.id : null, c.style.imageRendering,
        f.style.width, f.style.height];
    });
    // Stretched, the same smoothed, aspect kept, the same smoothed, and back, in the size full
    // screen has (Chromium's headless screen is the window's 1024 x 768, Firefox's 1366 x 768).
    await pressWith(page, 'Alt', 'Enter');
    await waitFor(page, () => document.fullscreenElement !== null, 'full screen');
    const [w, h] = await page.evaluate(() => [innerWidth, innerHeight]);
    const kept = w / h > 640 / 400 ? [Math.trunc(h * 1.6), h] : [w, Math.trunc(w / 1.6)];
    const steps = [['screen', 'pixelated', `${w}px`, `${h}px`], ['screen', 'auto', `${w}px`, `${h}px`],
      ['screen', 'pixelated', `${kept[0]}px`, `${kept[1]}px`], ['screen', 'auto', `${kept[0]}px`, `${kept[1]}px`],
      [null, 'pixelated', '640px', '400px']];
    for (const [step, want] of steps.entries()) {
      if (step > 0) await pressWith(page, 'Alt', 'Enter');
      let seen;
      await waitUntil(async () => JSON.stringify(seen = await state()) === JSON.stringify(want), `full-screen step ${want}`)
        .catch((e) => { throw new Error(`${e.message}: ${JSON.stringify(seen)}`); });
    }
    // Alt+Enter stored nothing: the answer line is still empty.
    assert.deepEqual(await screenLines(page), [paceQuestion.trimEnd()]);
    await page.closeAll();
  });

  test('answers and line editing work as on the desktop', async () => {
    const page = await atPaceQuestion();
    // A capital A is not an answer: the screen is cleared and the question comes again.
    await page.keyboard.type('A');
    await waitForScreen(page, (l) => l[0] === paceQuestion + 'A', 'the A echoed');
    await page.keyboard.press('Enter');
    await waitForScreen(page, (l) => l.length === 1 && l[0] === paceQuestion.trimEnd(), 'the question asked again');
    // Typed, rubbed out, typed again.
    await page.keyboard.type('xy');
    await waitForScreen(page, (l) => l[0] === paceQuestion + 'xy', 'the typed letters');
    await page.keyboard.press('Backspace');
    await waitForScreen(page, (l) => l[0] === paceQuestion + 'x', 'one letter rubbed out');
    await page.keyboard.press('Backspace');
    await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the letters rubbed out');
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    await waitForLine(page, 'your turn');
    assert.deepEqual(page.errors, []);
    await page.closeAll();
  });

  test('the tones handed to Web Audio are the desktop\'s samples', async () => {
    const reference = execFileSync(path.join(nativeBuild, 'tests/opening_tones'));
    const page = await atPaceQuestion();
    // Every block the program hands the page's audio, as it hands it.
    await page.evaluate(() => {
      window.numbersAudioLog = [];
      const hand = window.numbersQueueAudio;
      window.numbersQueueAudio = (pointer, frames) => {
        window.numbersAudioLog.push(Int16Array.from(Module.HEAP16.subarray(pointer >> 1, (pointer >> 1) + frames * 2)));
        return hand(pointer, frames);
      };
    });
    assert.equal(await page.evaluate(() => window.numbersAudioLog.length), 0, 'nothing before a key');
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    const blocks = reference.length / 16384;
    await waitFor(page, (n) => window.numbersAudioLog.length >= n, `${blocks} audio blocks`, blocks);
    const handed = Buffer.from(await page.evaluate((n) => {
      const all = window.numbersAudioLog.slice(0, n);
      const out = new Int16Array(all.reduce((s, b) => s + b.length, 0));
      let at = 0;
      for (const b of all) {
        out.set(b, at);
        at += b.length;
      }
      return Array.from(new Uint8Array(out.buffer));
    }, blocks));
    assert.equal(handed.length, reference.length);
    assert.ok(handed.equals(reference), 'the samples differ from the desktop\'s');
    // Gone quiet, the audio context sleeps.
    await waitFor(page, () => window.numbersAudioState() === 'suspended',
      'the audio context to sleep');
    await page.closeAll();
  });

  test('Pause holds the game and the key that resumes is not used; Ctrl+Break ends it', async () => {
    const page = await atPaceQuestion();
    await page.keyboard.type('a');
    await page.keyboard.press('Enter');
    await waitForLine(page, 'your turn');
    const moves = (lines) => lines.find((l) => l.startsWith('move count:'));
    // At the automatic pace a turn follows every second.
    const first = moves(await waitForScreen(page, (l) => moves(l), 'a move count'));
    await waitForScreen(page, (l) => moves(l) && moves(l) !== first, 'the next turn');
    await page.keyboard.press('Pause');
    // Held, as the page's view after the key reports it: from then on the port hands out no frame
    // until a key (the port's own tests show that); the key then lets the game go on and is not used.
    await waitFor(page, () => Module._web_display_held() === 1, 'the view to report the hold');
    const held = moves(await screenLines(page));
    await page.keyboard.press('x');
    await waitForScreen(page, (l) => moves(l) && moves(l) !== held, 'play to go on after the key');
    await pressWith(page, 'Control', 'Pause');
    await waitFor(page, () => !document.getElementById('message').hidden, 'the page to say the game ended');
    const said = await page.$eval('#message', (m) => m.textContent);
    assert.match(said, /The game has ended\./);
    assert.match(said, /Start again/);
    await page.closeAll();
  });

  test('a table loaded, a game played, the page reloaded: the table the game showed is kept, byte for byte', async () => {
    const page = await atPaceQuestion();
    const loaded = tenEntries();
    const file = path.join(os.tmpdir(), `numbers-table-${process.pid}.dat`);
    fs.writeFileSync(file, loaded);
    await loadTable(page, file, 'replace');
    await waitFor(page, () => /Table loaded \(123 bytes\)/.test(document.getElementById('status').textContent),
      'the table to be loaded');
    fs.rmSync(file); // read in: a failing check below leaves nothing behind
    await page.focus('canvas');
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    // The game shows the table as it read it back after its update (the rule is the core's tests'
    // business): the stored bytes are that table, and a reload keeps every byte of them.
    const stored = await downloadTable(page);
    assert.deepEqual(tableRows(stored), game.lines.slice(1, 11));
    if (game.player <= game.cpu) assert.ok(stored.equals(loaded), 'a lost game changed the table');

    await page.reload();
    await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question after the reload');
    assert.ok((await downloadTable(page)).equals(stored), `${game.player} to ${game.cpu}`);
    await page.closeAll();
  });

  // A manual game played to its table, which the browser refuses the page: the open fails as an
  // unreadable file does on the desktop, and its report is open.
  async function atAFileErrorBox() {
    const page = await atPaceQuestion();
    await page.evaluate(() => {
      IDBObjectStore.prototype.get = function () {
        throw new DOMException('refused by the test', 'SecurityError');
      };
    });
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    const game = await playManualGameToTheEnd(page);
    assert.ok(game.stopped, 'no box came up before the table: ' + game.lines.join('\n'));
    return page;
  }

  // Every key that answers the box: Y, Enter and Space answer Yes (the next failing statement
  // reports again), N answers No (the game ends). A Yes/No box has no cancel: Esc leaves it open,
  // even pressed twice, and the game waits for the answer. Tab moves the mark (the focused
  // button) to No, which Enter then answers.
  for (const ending of [['n'], ['Escape', 'Escape', 'n'], ['Tab', 'Enter']]) {
    test(`an error box answered Yes by Y, Enter and Space goes on, and No by ${ending.join(', ')} ends the game`, async () => {
      const page = await atAFileErrorBox();
      const boxNow = () => page.$eval('#box', (b) => [b.open, b.querySelector('h2').textContent,
        b.querySelector('pre').textContent, [...b.querySelectorAll('button')].map((x) => x.textContent)]);
      const box = await boxNow();
      assert.equal(box[0], true);
      assert.equal(box[1], 'Unhandled Error #70');
      assert.match(box[2], /^Line:\d+\n.+\nContinue\?$/);
      assert.deepEqual(box[3], ['Yes', 'No']);
      // A screen reader meets a dialog named by its title, its text as the description (the
      // accessibility tree is read through CDP: Chromium only).
      if (engine === 'chromium') {
        const ax = await page.accessibility.snapshot({ root: await page.$('#box'), interestingOnly: false });
        assert.equal(ax.role, 'dialog');
        assert.equal(ax.name, 'Unhandled Error #70');
        assert.equal(ax.description, box[2].replace(/\n/g, ' ')); // read as one sentence after another
      }
      for (const yes of ['y', 'Enter', ' ']) {
        const before = (await boxNow())[2];
        await page.keyboard.press(yes);
        // Going on, the next statement on the unopened file reports at its own line.
        await waitFor(page, (t) => document.getElementById('box').open && document.querySelector('#box pre').textContent !== t,
          `the next report after ${JSON.stringify(yes)}`, before);
      }
      for (const key of ending.slice(0, -1)) {
        const before = (await boxNow())[2];
        await page.keyboard.press(key);
        // Still open on the same report, the page round-tripped to after the key.
        assert.deepEqual([(await boxNow())[0], (await boxNow())[2]], [true, before], `${key} answered the box`);
        if (key === 'Tab') assert.equal(await page.evaluate(() => document.activeElement.textContent), 'No', 'the mark moved to No');
      }
      await page.keyboard.press(ending[ending.length - 1]);
      await waitFor(page, () => !document.getElementById('message').hidden, 'the page to say the game ended');
      assert.match(await page.$eval('#message', (m) => m.textContent), /The game has ended\./);
      assert.equal(await page.$eval('#box', (b) => b.open), false);
      await page.closeAll();
    });
  }

  // The box is the program's: it waits in its own wait, yielding to the page, while the dialog
  // shows it; a click hands the answer back. Yes goes on (the next report comes), No ends the game.
  test('an error box answered by a click on Yes goes on and by a click on No ends the game', async () => {
    const page = await atAFileErrorBox();
    await waitFor(page, () => document.getElementById('box').open, 'the box');
    const text = () => page.$eval('#box pre', (p) => p.textContent);
    const before = await text();
    // The program waits: the page's own timers run, and the box stays until it is answered.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.deepEqual([await page.$eval('#box', (b) => b.open), await text()], [true, before]);
    await page.click('#box-buttons button:nth-child(1)');
    await waitFor(page, (t) => document.getElementById('box').open && document.querySelector('#box pre').textContent !== t,
      'the next report after a click on Yes', before);
    await page.click('#box-buttons button:nth-child(2)');
    await waitFor(page, () => !document.getElementById('message').hidden, 'the page to say the game ended');
    assert.match(await page.$eval('#message', (m) => m.textContent), /The game has ended\./);
    assert.equal(await page.$eval('#box', (b) => b.open), false);
    await page.closeAll();
  });

  test('a write the browser refuses reaches the game as a file error box', async () => {
    const page = await atPaceQuestion();
    // The browser's storage refuses every write from now on.
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('refused by the test', 'QuotaExceededError');
      };
    });
    await expectWriteErrorBoxes(page);
    await page.closeAll();
  });
});

describe('the core compiled to WebAssembly', () => {
  test('formats every number as the desktop does, byte for byte', () => {
    const native = execFileSync(path.join(nativeBuild, 'tests/number_text_dump'), { maxBuffer: 64 << 20 });
    const wasm = execFileSync('node', [path.join(pageFolder, '..', 'number_text_dump.js')], { maxBuffer: 64 << 20 });
    assert.equal(native.toString().split('\n').length, 900001);
    assert.ok(wasm.equals(native), 'the WebAssembly build formats some number differently');
  });
});

// Ways a host's copy of the folder can be broken.
const cutShort = (name) => (folder) => {
  const file = siteFile(folder, name);
  fs.writeFileSync(file, fs.readFileSync(file).subarray(0, fs.statSync(file).size >> 1));
};
const corruptCopy = (folder) => {
  const file = siteFile(folder, 'numbers_copy.js');
  const text = fs.readFileSync(file, 'latin1');
  const at = text.indexOf('="') + 4000;
  assert.ok(at > 4000, 'numbers_copy.js holds its program as base64');
  fs.writeFileSync(file, text.slice(0, at) + 'A'.repeat(4000) + text.slice(at + 4000), 'latin1');
};
const corruptProgram = (folder) => {
  const file = siteFile(folder, 'numbers.wasm');
  const bytes = fs.readFileSync(file);
  bytes.fill(0x41, 4000, 8000);
  fs.writeFileSync(file, bytes);
};
const both = (a, b) => (folder) => { a(folder); b(folder); };
const removed = (name) => (folder) => fs.rmSync(siteFile(folder, name));

describe('missing pieces', () => {
  test('a browser without WebAssembly is told so', async () => {
    const page = await openPage(browser, server.url, { beforeLoad: () => { delete window.WebAssembly; } });
    await waitFor(page, () => !document.getElementById('message').hidden, 'the message');
    assert.match(await page.$eval('#message', (m) => m.textContent), /cannot run the game.*WebAssembly/s);
    assert.equal(await page.$eval('#screen', (s) => s.hidden), true);
    await page.closeAll();
  });

  test('a browser that blocks storage: the game plays, the table lives in the page, and the page says so', async () => {
    const page = await atPaceQuestion({
      beforeLoad: () => {
        Object.defineProperty(window, 'indexedDB', {
          get() {
            throw new DOMException('blocked by the test', 'SecurityError');
          },
        });
      },
    });
    await waitFor(page, () => /This browser keeps no table for this page/.test(document.getElementById('status').textContent),
      'the status to say the table lives in the page');
    const file = path.join(os.tmpdir(), `numbers-memory-${process.pid}.dat`);
    fs.writeFileSync(file, tenEntries());
    await loadTable(page, file, 'replace');
    await waitFor(page, () => /Table loaded \(123 bytes\)/.test(document.getElementById('status').textContent), 'the table loaded');
    fs.rmSync(file);
    await startManualGame(page, page.keyboard);
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    assert.deepEqual(tableRows(await downloadTable(page)), game.lines.slice(1, 11));
    assert.match(await page.$eval('#status', (x) => x.textContent), /keeps no table/);
    await page.closeAll();
  });

  test('a storage that never answers at start: the game plays at once, with the table in the page', async () => {
    const page = await atPaceQuestion({
      beforeLoad: () => { IDBFactory.prototype.open = () => ({}); }, // a request that never settles
    });
    // The game did not wait for the storage: it asks for the pace while the storage is still asked
    // (for five seconds), and a game begun then opens its table in the page, with no error box.
    assert.doesNotMatch(await page.$eval('#status', (x) => x.textContent), /keeps no table/);
    await startManualGame(page, page.keyboard);
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.stopped, false, 'no box and no end: ' + game.lines.join('\n'));
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    assert.match(await page.$eval('#status', (x) => x.textContent), /This browser keeps no table for this page/);
    await page.closeAll();
  });

  // The site as a host might hold it with a file broken: each start ends in the page's words, never
  // on "Loading...". numbers.js is the runtime; the program is numbers.wasm, and numbers_copy.js
  // carries it again as base64 text for pages refused the fetch.
  const breakages = [
    ['numbers.js missing', removed('numbers.js')],
    ['numbers.js cut short', cutShort('numbers.js')],
    ['numbers.wasm missing and numbers_copy.js missing',
      both(removed('numbers.wasm'), removed('numbers_copy.js'))],
    ['numbers.wasm cut short and numbers_copy.js cut short', both(cutShort('numbers.wasm'), cutShort('numbers_copy.js'))],
    ['the program corrupted in numbers.wasm and in numbers_copy.js, so that neither compiles',
      both(corruptProgram, corruptCopy)],
    ['page.js missing', removed('page.js')],
    ['page.js cut short', (folder) => {
      const file = siteFile(folder, 'page.js');
      fs.writeFileSync(file, fs.readFileSync(file).subarray(0, 5000));
    }],
    ['page.js an error page served in its place', (folder) => {
      fs.writeFileSync(siteFile(folder, 'page.js'), '<!doctype html><title>Not Found</title><h1>Not Found</h1>\n');
    }],
  ];
  for (const [broken, breakIt] of breakages) {
    test(`${broken}: the page says the game could not be loaded`, async () => {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-broken-'));
      fs.cpSync(pageFolder, folder, { recursive: true });
      breakIt(folder);
      const plain = await serve({ plain: true, folder });
      try {
        const page = await openPage(browser, plain.url);
        await waitFor(page, () => !document.getElementById('message').hidden, 'the message');
        const said = await page.$eval('#message', (m) => m.textContent);
        assert.match(said, /The game could not be loaded\./);
        assert.doesNotMatch(said, /ASSERTIONS|Aborted|RuntimeError/);
        assert.equal(await page.$eval('#status', (x) => x.textContent), '');
        assert.equal(await page.$eval('#screen', (x) => x.hidden), true);
        await page.closeAll();
      } finally {
        await plain.stop();
        fs.rmSync(folder, { recursive: true, force: true });
      }
    });
  }

  // A host that takes the request for a file and never answers it: each start still ends, with the
  // program's copy where only numbers.wasm stalls, in the page's words where the copy stalls too.
  for (const [stalled, plays] of [[['numbers.wasm'], true], [['numbers.wasm', 'numbers_copy.js'], false]]) {
    test(`${stalled.join(' and ')} never answered: ${plays ? 'the page plays from numbers_copy.js' : 'the page says the game could not be loaded'}`, async () => {
      const host = await stallingServer(stalled);
      try {
        const page = await openPage(browser, host.url);
        const deadline = 60000; // past the page's own bounds on the stalled answers
        if (plays) {
          await page.waitForFunction(() => document.body.classList.contains('playing') ||
            !document.getElementById('message').hidden, { timeout: deadline, polling: 50 });
          await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
          assert.equal((await programSources(page)).copy, true);
        } else {
          await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: deadline, polling: 50 });
          assert.match(await page.$eval('#message', (m) => m.textContent), /The game could not be loaded\./);
          assert.equal(await page.$eval('#status', (x) => x.textContent), '');
        }
        assert.ok(host.asked.has('numbers.wasm'), 'the program was asked for');
        await page.closeAll();
      } finally {
        await host.stop();
      }
    });
  }

  // A trap in the program after the first screen (its memory overwritten, so that its next step
  // goes out of bounds): the page says the game stopped, hides the screen, and Download still saves
  // the table the game had.
  test('a trap after the first screen: the page says the game stopped, and Download saves the table', async () => {
    const page = await atPaceQuestion({
      beforeLoad: () => {
        const instantiate = WebAssembly.instantiate;
        WebAssembly.instantiate = async (...args) => {
          const made = await instantiate.apply(WebAssembly, args);
          const instance = made.instance || made;
          window.programMemory = Object.values(instance.exports).find((e) => e instanceof WebAssembly.Memory);
          return made;
        };
      },
    });
    const loaded = tenEntries();
    const file = path.join(os.tmpdir(), `numbers-table-trap-${process.pid}.dat`);
    fs.writeFileSync(file, loaded);
    await loadTable(page, file, 'replace');
    await waitFor(page, () => /Table loaded \(123 bytes\)/.test(document.getElementById('status').textContent), 'the table loaded');
    fs.rmSync(file);
    await startManualGame(page, page.keyboard);
    await waitForScreen(page, (l) => l[0].startsWith('current number in play:'), 'the first turn');
    // The next call into the program traps: the housekeeping's timer, or else the key. The key is no
    // Enter or Space, which would press the Start again the message focuses.
    await page.evaluate(() => new Uint8Array(window.programMemory.buffer).fill(0xff));
    await page.focus('canvas');
    await page.keyboard.press('x');
    await waitFor(page, () => !document.getElementById('message').hidden, 'the page\'s message');
    const said = await page.$eval('#message', (m) => m.textContent);
    assert.match(said, /^The game stopped\./);
    assert.match(said, /The table keeps what was written\./);
    assert.doesNotMatch(said, /ASSERTIONS|Aborted/);
    assert.equal(await page.$eval('#screen', (x) => x.hidden), true);
    assert.ok((await downloadTable(page)).equals(loaded));
    await page.closeAll();
  });

  test('after a game Download says that only a won game makes a table, or saves the one it made', async () => {
    const page = await atPaceQuestion();
    await startManualGame(page, page.keyboard);
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    if (game.player > game.cpu) {
      // Won: there is a table, the one the game showed.
      assert.deepEqual(tableRows(await downloadTable(page)), game.lines.slice(1, 11));
    } else {
      assert.equal(await downloadTable(page), null);
      assert.match(await page.$eval('#status', (x) => x.textContent), /No table yet: a won game makes it\./);
    }
    await page.closeAll();
  });
});


// Serves the page's folder, taking the requests for the names given and never answering them.
async function stallingServer(stalled) {
  const http = await import('node:http');
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json',
    '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.map': 'application/json', '.svg': 'image/svg+xml' };
  const asked = new Set();
  const held = new Set();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname.slice(1)) || 'index.html';
    asked.add(unnamed(name));
    if (stalled.includes(unnamed(name))) {
      held.add(response);
      return;
    }
    const file = path.join(pageFolder, path.normalize(name));
    if (!file.startsWith(pageFolder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    asked,
    async stop() {
      for (const response of held) response.destroy();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// The golden pace question on a page's (or a frame's) canvas, waiting out the cursor's blink.
async function expectGoldenPaceQuestion(target, page) {
  const golden = await goldenPixels(page, 'pace_question');
  let differing = -1;
  await waitUntil(async () => {
    const shown = await canvasPixels(target);
    differing = shown.length === golden.length ? shown.filter((p, i) => p !== golden[i]).length : -1;
    return differing === 0;
  }, 'the canvas to equal the golden frame').catch((e) => {
    throw new Error(`${e.message}: ${differing} pixels differ`);
  });
}

async function startManualGame(target, keyboard) {
  await target.focus('canvas');
  await keyboard.type('m');
  await keyboard.press('Enter');
}

describe('any static host', () => {
  test('served with no special headers, the page is the golden frame and plays a whole manual game', async () => {
    const plain = await serve({ plain: true });
    try {
      const page = await atPaceQuestion({}, plain.url);
      assert.deepEqual(await page.evaluate(() => [self.crossOriginIsolated, typeof SharedArrayBuffer]),
        [false, 'undefined']);
      await expectGoldenPaceQuestion(page, page);
      await startManualGame(page, page.keyboard);
      const game = await playManualGameToTheEnd(page);
      assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
      assert.deepEqual(page.errors, []);
      await page.closeAll();
    } finally {
      await plain.stop();
    }
  });

  test('inside a frame of a page on another origin, the same', async () => {
    const plain = await serve({ plain: true });
    const outerFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-outer-'));
    fs.writeFileSync(path.join(outerFolder, 'index.html'),
      `<!doctype html><title>a game site</title><h1>Games</h1>
       <iframe src="${plain.url}" width="700" height="500" allow="autoplay; fullscreen"></iframe>`);
    const outer = await serve({ plain: true, folder: outerFolder });
    try {
      assert.notEqual(new URL(outer.url).origin, new URL(plain.url).origin);
      const page = await openPage(browser, outer.url);
      let frame = null;
      await waitUntil(async () => {
        frame = page.frames().find((f) => f.url().startsWith(plain.url));
        return frame && (await screenLines(frame))[0] === paceQuestion.trimEnd();
      }, 'the pace question in the frame');
      await expectGoldenPaceQuestion(frame, page);
      await startManualGame(frame, page.keyboard);
      const game = await playManualGameToTheEnd(frame, page.keyboard);
      assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
      assert.deepEqual(page.errors, []);
      await page.closeAll();
    } finally {
      await outer.stop();
      await plain.stop();
      fs.rmSync(outerFolder, { recursive: true, force: true });
    }
  });

  // The module from the host broken but its copy whole: the copy plays.
  for (const [broken, breakIt] of [
    ['numbers.wasm missing', removed('numbers.wasm')],
    ['numbers.wasm cut short', cutShort('numbers.wasm')],
    ['the program in numbers.wasm corrupted', corruptProgram],
  ]) {
    test(`${broken}: the page plays from numbers_copy.js`, async () => {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-broken-'));
      fs.cpSync(pageFolder, folder, { recursive: true });
      breakIt(folder);
      const plain = await serve({ plain: true, folder });
      try {
        const page = await atPaceQuestion({}, plain.url);
        assert.equal((await programSources(page)).copy, true);
        await startManualGame(page, page.keyboard);
        await waitForScreen(page, (l) => l[0].startsWith('current number in play:'), 'the first turn');
        assert.deepEqual(page.errors, []);
        await page.closeAll();
      } finally {
        await plain.stop();
        fs.rmSync(folder, { recursive: true, force: true });
      }
    });
  }

  test('in a frame sandboxed without an origin of its own (a game portal\'s) on a host with no CORS header, it plays, its table in the page', async () => {
    const plain = await serve({ plain: true });
    const outerFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-portal-'));
    fs.writeFileSync(path.join(outerFolder, 'index.html'),
      `<!doctype html><title>a portal</title>
       <iframe sandbox="allow-scripts" src="${plain.url}" width="700" height="500"></iframe>`);
    const outer = await serve({ plain: true, folder: outerFolder });
    try {
      const page = await openPage(browser, outer.url);
      let frame = null;
      await waitUntil(async () => {
        frame = page.frames().find((f) => f.url().startsWith(plain.url));
        return frame && (await screenLines(frame).catch(() => []))[0] === paceQuestion.trimEnd();
      }, 'the pace question in the sandboxed frame');
      assert.match(await frame.$eval('#status', (x) => x.textContent), /keeps no table/);
      assert.equal((await programSources(frame)).copy, true); // the fetch is refused without CORS
      await startManualGame(frame, page.keyboard);
      await waitForScreen(frame, (l) => (l[0] || '').startsWith('current number in play:'), 'the first turn');
      // Firefox reports the refused fetch of numbers.wasm among the page's errors; it is expected.
      assert.deepEqual(page.errors.filter((e) => !/^Cross-Origin Request Blocked: .*\/numbers-[0-9a-f]+\.wasm\b/.test(e)), []);
      await page.closeAll();
    } finally {
      await outer.stop();
      await plain.stop();
      fs.rmSync(outerFolder, { recursive: true, force: true });
    }
  });

  test('the folder copied to a disk and its index.html opened from there plays', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-disk-'));
    fs.cpSync(pageFolder, folder, { recursive: true });
    try {
      const page = await atPaceQuestion({}, 'file://' + path.join(folder, 'index.html'));
      // Chromium refuses a page from disk every fetch: the copy. Firefox lets it fetch its own folder.
      assert.equal((await programSources(page)).copy, engine !== 'firefox');
      await expectGoldenPaceQuestion(page, page);
      await startManualGame(page, page.keyboard);
      const first = await waitForScreen(page, (l) => l[l.length - 1] === 'press any key to continue', 'the first stop');
      assert.match(first[0], /^current number in play:/);
      await page.keyboard.press(' ');
      await waitForScreen(page, (l) => l.join('\n') !== first.join('\n'), 'the game moved on by a key');
      assert.deepEqual(page.errors, []);
      await page.closeAll();
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  test('from a disk with the program broken (numbers.wasm and its script copy), the page says the game could not be loaded', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-disk-'));
    fs.cpSync(pageFolder, folder, { recursive: true });
    both(corruptProgram, corruptCopy)(folder);
    try {
      const page = await openPage(browser, 'file://' + path.join(folder, 'index.html'));
      await waitFor(page, () => !document.getElementById('message').hidden, 'the message');
      assert.match(await page.$eval('#message', (m) => m.textContent), /The game could not be loaded\./);
      assert.equal(await page.$eval('#status', (x) => x.textContent), '');
      await page.closeAll();
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  test('where service workers are off, the page plays all the same', async () => {
    const page = await atPaceQuestion({
      beforeLoad: () => Object.defineProperty(Navigator.prototype, 'serviceWorker', { get: () => undefined }),
    });
    assert.equal(await page.evaluate(() => 'serviceWorker' in navigator && navigator.serviceWorker), undefined);
    await startManualGame(page, page.keyboard);
    await waitForScreen(page, (l) => l[0].startsWith('current number in play:'), 'the first turn');
    assert.deepEqual(page.errors, []);
    await page.closeAll();
  });

  test('serve.py serves the page folder compressed, with no isolation headers', async () => {
    const get = (name, encoding) => fetch(server.url + name, { headers: { 'Accept-Encoding': encoding } });
    const named = (name) => path.basename(siteFile(pageFolder, name));
    for (const name of [named('numbers.js'), named('numbers.wasm'), named('page.js'), '']) {
      const r = await get(name, 'gzip');
      assert.equal(r.status, 200, name);
      assert.equal(r.headers.get('content-encoding'), 'gzip', name);
      assert.equal(r.headers.get('cross-origin-embedder-policy'), null, name);
      const body = Buffer.from(await r.arrayBuffer()); // fetch undoes the gzip
      assert.ok(body.equals(fs.readFileSync(path.join(pageFolder, name || 'index.html'))), name);
    }
    assert.equal((await get(named('numbers.js'), 'identity')).headers.get('content-encoding'), null);
    assert.match((await get(named('numbers.js'), 'identity')).headers.get('content-type'), /javascript/);
    assert.equal((await get(named('numbers.wasm'), 'identity')).headers.get('content-type'), 'application/wasm');
    // Only the page's folder: nothing of the build beside it.
    assert.equal((await get('../CMakeCache.txt', 'gzip')).status, 404);
    assert.deepEqual(fs.readdirSync(pageFolder).map(unnamed).sort(),
      ['cursor.js', 'cursor.js.map', 'icon-192.png', 'icon-512.png', 'index.html', 'manifest.webmanifest',
        'numbers.js', 'numbers.wasm', 'numbers_copy.js', 'page.js', 'page.js.map', 'service_worker.js']);
  });
});

// Whether a deal is won is chance: tests that need a won game play up to this many, far more than a
// win takes, so that only a game that never ends fails them, not a run of losses.
const dealsToWin = 40;

// Plays manual games until one is won, whose writes fail: each write is an error box (#75, as a
// failed write on the desktop), answered Yes, and then the won game's table shows. A lost game
// writes nothing.
async function expectWriteErrorBoxes(page) {
  await startManualGame(page, page.keyboard);
  const boxText = () => page.$eval('#box', (b) => b.querySelector('h2').textContent + '\n' + b.querySelector('pre').textContent);
  for (let n = 0; n < dealsToWin; ++n) {
    const game = await playManualGameToTheEnd(page);
    if (!game.stopped) {
      assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
      await page.keyboard.press(' '); // lost: the next deal
      await waitForScreen(page, (l) => l[0] !== 'High Scores', 'the next deal');
      continue;
    }
    let boxes = 0;
    for (;;) {
      const text = await boxText();
      assert.match(text, /^Unhandled Error #75\nLine:\d+\nPath\/File access error\nContinue\?$/);
      ++boxes;
      await page.keyboard.press('y');
      // The next failed write asks again, from another statement; after the last the table shows.
      let next = '';
      await waitUntil(async () => {
        const open = await page.$eval('#box', (b) => b.open);
        next = open ? await boxText() : '';
        if (open) return next !== text;
        return (await screenLines(page))[0] === 'High Scores';
      }, 'the next box or the table').catch(async (e) => {
        throw new Error(e.message + ': ' + JSON.stringify([await page.$eval('#box', (b) => b.open), await boxText(), await screenLines(page)]));
      });
      if (!next) break;
    }
    assert.ok(boxes >= 1);
    // Nothing lost: the table the game showed is what Download saves, and the status line says
    // where it is.
    const shown = (await screenLines(page)).slice(1, 11);
    assert.match(await page.$eval('#status', (x) => x.textContent), /The table was not kept in this browser: Download table saves it\./);
    assert.deepEqual(tableRows(await downloadTable(page)), shown);
    return boxes;
  }
  assert.fail(`no game was won in ${dealsToWin}`);
}

// Each game the tab finishes until it has won one (a lost game writes nothing), in order:
// [player, cpu] pairs.
async function playUntilWon(page) {
  const games = [];
  await startManualGame(page, page.keyboard);
  for (let n = 0; n < dealsToWin; ++n) {
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    games.push([game.player, game.cpu]);
    games.shown = game.lines.slice(1, 11); // the table the last game showed
    if (game.player > game.cpu) return games;
    await page.keyboard.press(' '); // the next deal
    await waitForScreen(page, (l) => l[0] !== 'High Scores', 'the next deal');
  }
  return games;
}

describe('the table in the browser', () => {
  test('two tabs each win a game: the later update goes onto the earlier; a tab only opened and closed changes nothing', async () => {
    const context = await browser.createBrowserContext();
    try {
      const a = await atPaceQuestion({}, server.url, context);
      const file = path.join(os.tmpdir(), `numbers-two-tabs-${process.pid}.dat`);
      const loaded = tenEntries();
      fs.writeFileSync(file, loaded);
      await loadTable(a, file, 'replace');
      await waitFor(a, () => /Table loaded/.test(document.getElementById('status').textContent), 'the table loaded');
      fs.rmSync(file);
      // B and C read the table at load, before A's game ends; C is only closed.
      const b = await atPaceQuestion({}, server.url, context);
      const c = await atPaceQuestion({}, server.url, context);
      const aGames = await playUntilWon(a);
      await c.close();
      // A's entry is in the table any tab reads now.
      const [aPlayer, aCpu] = aGames[aGames.length - 1];
      assert.ok(aPlayer > aCpu, `A won none of ${aGames.length} games`);
      // What any tab reads now is the table A's game showed; C, only opened and closed, changed nothing.
      const between = await atPaceQuestion({}, server.url, context);
      const seen = await downloadTable(between);
      assert.deepEqual(tableRows(seen), aGames.shown);
      await between.close();
      const bGames = await playUntilWon(b);
      const d = await atPaceQuestion({}, server.url, context);
      const stored = await downloadTable(d);
      // B's update went onto the table with A's in it: what is stored is what B's game showed, and
      // it differs from A's table in one entry at most, B's own.
      assert.deepEqual(tableRows(stored), bGames.shown, `A: ${JSON.stringify(aGames)}, B: ${JSON.stringify(bGames)}`);
      const changed = tableRows(stored).filter((row, k) => row !== tableRows(seen)[k]);
      assert.ok(changed.length <= 1, `rows changed: ${changed.join('; ')}`);
    } finally {
      await context.close();
    }
  });

  // Plays the manual game on, a key at each stop, until `asked` says the game's end has asked for
  // the table (it shows no "High Scores" before it has it).
  async function playUntilTheTableIsAskedFor(page, asked) {
    const deadline = Date.now() + 10 * 60 * 1000;
    let last = '';
    while (!(await asked())) {
      const lines = await screenLines(page);
      assert.notEqual(lines[0], 'High Scores', 'the table was shown without asking for it');
      const now = lines.join('\n');
      const stop = lines[lines.length - 1];
      if (now !== last && (stop === 'press any key to continue' || stop === 'too many moves')) {
        last = now;
        await page.keyboard.press(' ');
      }
      assert.ok(Date.now() < deadline, 'the game did not end in ten minutes');
      await new Promise((r) => setTimeout(r, 10));
    }
  }

  test('a tab holding the table makes another wait at its game\'s end: let go, it goes on; held on, it gives up after five seconds', async () => {
    const context = await browser.createBrowserContext();
    try {
      const holder = await atPaceQuestion({}, server.url, context);
      const a = await atPaceQuestion({}, server.url, context);
      // The lock a tab takes from the table's open to its close, taken here by the holder until told.
      const name = await holder.evaluate(() => 'numbers ' + location.pathname.replace(/[^/]*$/, '') + 'numhisco.dat');
      const take = () => holder.evaluate((n) => new Promise((taken) => {
        navigator.locks.request(n, () => {
          taken();
          return new Promise((r) => { window.letGo = r; });
        });
      }), name);
      const locks = () => holder.evaluate(async (n) => {
        const q = await navigator.locks.query();
        return { held: q.held.some((l) => l.name === n), pending: q.pending.some((l) => l.name === n) };
      }, name);
      await take();
      await startManualGame(a, a.keyboard);
      await a.bringToFront();
      await playUntilTheTableIsAskedFor(a, async () => (await locks()).pending);
      // A waits at its open while the holder has the table: nothing of the table is shown yet.
      assert.notEqual((await screenLines(a))[0], 'High Scores');
      await holder.evaluate(() => window.letGo());
      await waitForScreen(a, (l) => l[0] === 'High Scores', 'A\'s table once the holder let go');
      await a.keyboard.press(' '); // the next game
      await waitForScreen(a, (l) => l[0] !== 'High Scores', 'the next game');

      // Held on: after its five seconds A goes on without the lock, and the holder still has it.
      await take();
      await playUntilTheTableIsAskedFor(a, async () => (await locks()).pending);
      await waitForScreen(a, (l) => l[0] === 'High Scores', 'A\'s table after it gave up waiting');
      assert.deepEqual(await locks(), { held: true, pending: false });
      await holder.evaluate(() => window.letGo());
    } finally {
      await context.close();
    }
  });

  test('where Web Locks are refused, the game goes on without them and keeps its table', async () => {
    const page = await atPaceQuestion();
    const file = path.join(os.tmpdir(), `numbers-no-locks-${process.pid}.dat`);
    fs.writeFileSync(file, tenEntries());
    await loadTable(page, file, 'replace');
    await waitFor(page, () => /Table loaded/.test(document.getElementById('status').textContent), 'the table loaded');
    fs.rmSync(file);
    await page.evaluate(() => {
      navigator.locks.request = () => Promise.reject(new DOMException('refused by the test', 'SecurityError'));
    });
    await page.focus('canvas');
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    assert.deepEqual(tableRows(await downloadTable(page)), game.lines.slice(1, 11));
    await page.closeAll();
  });

  test('two copies of the game under two paths keep two tables', async () => {
    const sites = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-sites-'));
    fs.symlinkSync(pageFolder, path.join(sites, 'one'));
    fs.symlinkSync(pageFolder, path.join(sites, 'two'));
    const plain = await serve({ plain: true, folder: sites });
    const context = await browser.createBrowserContext();
    try {
      const one = await atPaceQuestion({}, plain.url + 'one/', context);
      const file = path.join(os.tmpdir(), `numbers-path-${process.pid}.dat`);
      fs.writeFileSync(file, tenEntries());
      await loadTable(one, file, 'replace');
      await waitFor(one, () => /Table loaded/.test(document.getElementById('status').textContent), 'the table loaded');
      fs.rmSync(file);
      const two = await atPaceQuestion({}, plain.url + 'two/index.html', context);
      assert.equal(await downloadTable(two), null);
      assert.ok((await downloadTable(one)).equals(tenEntries()));
    } finally {
      await context.close();
      await plain.stop();
      fs.rmSync(sites, { recursive: true, force: true });
    }
  });

  test('a write that never finishes is a file error, not a silent loss, and the only wait', async () => {
    const page = await atPaceQuestion();
    // From now on the browser takes every write and never answers.
    await page.evaluate(() => {
      window.writesTried = 0;
      const real = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function (names, mode) {
        if (mode !== 'readwrite') return real.apply(this, arguments);
        ++window.writesTried;
        const silent = { set onsuccess(f) {}, set onerror(f) {} };
        return { objectStore: () => ({ get: () => silent, put: () => silent }), abort() {} };
      };
    });
    const boxes = await expectWriteErrorBoxes(page);
    // The first write waited its five seconds and marked the store stalled: every later write of
    // the game's end failed at once, without a wait (the store was not even asked).
    assert.ok(boxes > 1, `${boxes} boxes`);
    assert.equal(await page.evaluate(() => window.writesTried), 1);
    await page.closeAll();
  });

  test('the site\'s data cleared in the middle of a game: the next visit to the table opens the storage again', {
    skip: onlyIn('chromium', 'clearing a site\'s data as the browser does is a CDP command; Firefox under WebDriver BiDi has none'),
  }, async () => {
    const page = await atPaceQuestion();
    await startManualGame(page, page.keyboard);
    await waitForScreen(page, (l) => (l[0] || '').startsWith('current number in play:'), 'the first turn');
    // As the browser's "clear site data" does, from another tab or the settings.
    const cdp = await page.target().createCDPSession();
    await cdp.send('Storage.clearDataForOrigin', { origin: new URL(server.url).origin, storageTypes: 'indexeddb' });
    await cdp.detach();
    const game = await playManualGameToTheEnd(page);
    assert.ok(!game.stopped, 'a box came up: ' + JSON.stringify(await page.$eval('#box', (b) => b.textContent)));
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    assert.doesNotMatch(await page.$eval('#status', (x) => x.textContent), /not kept|keeps no table/);
    if (game.player > game.cpu) assert.deepEqual(tableRows(await downloadTable(page)), game.lines.slice(1, 11));
    await page.closeAll();
  });

  test('Load table asks first: kept, the table stays; replaced, the file is the table', async () => {
    const page = await atPaceQuestion();
    const file = path.join(os.tmpdir(), `numbers-confirm-${process.pid}.dat`);
    fs.writeFileSync(file, tenEntries());
    await loadTable(page, file, 'replace');
    await waitFor(page, () => /Table loaded \(123 bytes\)/.test(document.getElementById('status').textContent), 'the table loaded');
    fs.writeFileSync(file, Buffer.from('another table'));
    const input = await page.$('#load');
    await input.uploadFile(file);
    await waitFor(page, () => document.getElementById('confirm').open, 'the question');
    const question = await page.$eval('#confirm-text', (t) => t.textContent);
    assert.match(question, /"numbers-confirm-\d+\.dat" \(13 bytes\)/);
    assert.match(question, /stored in this browser \(123 bytes\) will be replaced/);
    await page.click('#confirm-keep');
    await waitFor(page, () => /kept as it was/.test(document.getElementById('status').textContent), 'the answer');
    assert.ok((await downloadTable(page)).equals(tenEntries()));
    await loadTable(page, file, 'replace');
    await waitFor(page, () => /Table loaded \(13 bytes\)/.test(document.getElementById('status').textContent), 'the table loaded');
    assert.ok((await downloadTable(page)).equals(Buffer.from('another table')));
    fs.rmSync(file);
    await page.closeAll();
  });
});

// A page of its own in a device's shape: viewport, device pixels and touch from the first load.
async function onDevice(url, viewport, on = browser) {
  const context = await on.createBrowserContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport(viewport);
  await page.goto(url);
  await page.bringToFront(); // Firefox slows the timers and workers of a tab behind
  page.closeAll = () => context.close();
  await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
  return page;
}

const screenshots = path.join(pageFolder, '..', 'screenshots');

describe('phones, tablets, installed and offline, every hand', () => {
  const devices = [
    ['phone-portrait', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
    ['phone-landscape', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }],
    ['tablet', { width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
  ];
  const noTouch = onlyIn('chromium', 'Firefox under WebDriver BiDi emulates no touch screen or mobile viewport');
  for (const [name, viewport] of devices) {
    test(`${name}: the whole game in view at 640:400, nothing scrolled, the touch controls shown`, { skip: noTouch }, async () => {
      const page = await onDevice(server.url, viewport);
      const seen = await page.evaluate(() => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        const t = document.getElementById('touch').getBoundingClientRect();
        window.scrollTo(0, 1000);
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
          touchBottom: t.bottom, touchShown: !document.getElementById('touch').hidden,
          scrolled: window.scrollY, scrollWidth: document.documentElement.scrollWidth };
      });
      assert.ok(Math.abs(seen.width * 400 / 640 - seen.height) <= 1, JSON.stringify(seen));
      assert.ok(seen.left >= 0 && seen.top >= 0 && seen.right <= viewport.width && seen.bottom <= viewport.height, JSON.stringify(seen));
      assert.ok(seen.touchShown && seen.touchBottom <= viewport.height, JSON.stringify(seen));
      assert.equal(seen.scrolled, 0);
      assert.ok(seen.scrollWidth <= viewport.width);
      // Held the longer way, the game takes the whole width, or the whole height left.
      assert.ok(seen.width >= viewport.width - 1 || seen.bottom >= seen.touchBottom - 200 || seen.width >= 640, JSON.stringify(seen));
      fs.mkdirSync(screenshots, { recursive: true });
      await page.screenshot({ path: path.join(screenshots, `${name}.png`) });
      assert.deepEqual(page.errors, []);
      await page.closeAll();
    });
  }

  test('a whole manual game by touch and typed text alone on a phone', { skip: noTouch }, async () => {
    const page = await onDevice(server.url, devices[0][1]);
    const cdp = await page.createCDPSession();
    const middle = await page.evaluate(() => {
      const b = document.getElementById('canvas').getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 2];
    });
    const tap = () => page.touchscreen.tap(middle[0], middle[1]);
    // The game reads a line: a tap brings up the keyboard (the page's field takes the focus).
    await tap();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
    await cdp.send('Input.insertText', { text: 'x' });
    await waitForLine(page, paceQuestion + 'x');
    await page.keyboard.press('Backspace'); // a phone keyboard's delete reaches the field as an input event
    await waitForLine(page, paceQuestion.trimEnd());
    await cdp.send('Input.insertText', { text: 'm' });
    await cdp.send('Input.insertText', { text: '\n' });
    const turn = await waitForScreen(page, (l) => l[0].startsWith('current number in play:'), 'the first turn');
    await waitFor(page, (first) => document.getElementById('reader').textContent.startsWith(first), 'the first turn spoken', turn[0]);
    // At the manual pace's stops a tap on the game is the key; the live region then says only the
    // rows that changed, not the whole screen.
    await tap();
    const next = await waitForScreen(page, (l) => l.join('\n') !== turn.join('\n') && l.length > 3, 'the next screen');
    await waitUntil(async () => {
      const spoken = await page.$eval('#reader', (r) => r.textContent);
      return spoken !== '' && !spoken.startsWith(turn[0] + '\n' + turn[1]);
    }, 'the next screen spoken');
    const spoken = (await page.$eval('#reader', (r) => r.textContent)).split('\n');
    const now = await screenLines(page);
    assert.ok(spoken.every((l) => now.includes(l)) && spoken.length < now.filter((l) => l !== '').length,
      `spoken:\n${spoken.join('\n')}\nscreen:\n${now.join('\n')}\nbefore:\n${next.join('\n')}`);
    const game = await playManualGameToTheEnd(page, { press: tap });
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    assert.deepEqual(page.errors, []);
    await page.closeAll();
  });

  for (const ratio of [1.25, 1.5, 2]) {
    test(`at ${ratio * 100} % display scaling every game pixel is a whole square of device pixels`, async () => {
      const focused = await focusedBrowser(browser);
      try {
        const page = await onDevice(server.url, { width: 1280, height: 800, deviceScaleFactor: ratio }, focused.browser);
        const r = await page.evaluate(() => {
          const b = document.getElementById('canvas').getBoundingClientRect();
          return [b.left, b.top, b.width, b.height];
        });
        const k = Math.round((r[2] * ratio) / 640);
        assert.ok(k >= 1 && Math.abs(r[2] * ratio - 640 * k) < 0.01 && Math.abs(r[3] * ratio - 400 * k) < 0.01, JSON.stringify(r));
        const golden = await goldenPixels(page, 'pace_question');
        // The cursor blinks: the screenshot must be the golden frame (hidden) and, at another
        // moment, the golden frame with the cursor's 8 pixels after "? " on row 14 (shown).
        const withCursor = golden.slice();
        for (let x = 33 * 8; x < 34 * 8; ++x) withCursor[14 * 640 + x] = 0xaaaaaa;
        const seen = new Set();
        let wrong = [Infinity, Infinity];
        await waitUntil(async () => {
          // The whole viewport in device pixels, the canvas cut from it where its device pixels are;
          // compared here, not in the page, whose thread the blink's frames go through.
          const shot = decodePng(Buffer.from(await page.screenshot()));
          const at = [Math.round(r[0] * ratio), Math.round(r[1] * ratio)];
          // The browser may put the canvas a device pixel off the rectangle it reports (seen at
          // 200 %): it is looked for at the neighbouring device pixels too.
          const differ = [golden, withCursor].map((frame) => {
            let best = Infinity;
            for (const dy of [0, -1, 1]) {
              for (const dx of [0, -1, 1]) {
                let n = 0;
                for (let y = 0; y < 400 * k && n < best; ++y) {
                  const sy = at[1] + dy + y;
                  for (let x = 0; x < 640 * k; ++x) {
                    const sx = at[0] + dx + x;
                    const pixel = sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height ? shot.rgb[sy * shot.width + sx] : -1;
                    if (pixel !== frame[Math.floor(y / k) * 640 + Math.floor(x / k)]) ++n;
                  }
                }
                best = Math.min(best, n);
              }
            }
            return best;
          });
          if (differ[0] === 0) seen.add('hidden');
          if (differ[1] === 0) seen.add('shown');
          wrong = wrong.map((w, i) => Math.min(w, differ[i]));
          return seen.size === 2;
        }, 'the screenshot to be the golden frame scaled by whole pixels, the cursor shown and hidden').catch((e) => {
          throw new Error(`${e.message}: seen ${[...seen]}; at best ${wrong[0]} device pixels differ from the frame ` +
            `without the cursor, ${wrong[1]} from the frame with it (k = ${k})`);
        });
        await page.closeAll();
      } finally {
        await focused.close();
      }
    });
  }

  // Firefox installs no web apps: there it is the offline half alone, and the name says so.
  const installable = engine === 'chromium' ? ', and is installable' : ' (installable: Chromium only, Firefox installs no web apps)';
  test(`after one visit the page loads and plays with the server gone${installable}`, async () => {
    const own = await serve();
    let stopped = false;
    try {
      // The browser's own profile: an incognito context can install nothing.
      const page = await browser.newPage();
      page.closeAll = () => page.close();
      await page.goto(own.url);
      await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
      await waitFor(page, () => navigator.serviceWorker.controller !== null, 'the service worker to take the page');
      if (engine === 'chromium') {
        const cdp = await page.createCDPSession();
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
        const manifest = await cdp.send('Page.getAppManifest');
        assert.deepEqual(manifest.errors, []);
      }
      await own.stop();
      stopped = true;
      await page.reload();
      await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question offline');
      await page.focus('canvas');
      await page.keyboard.type('m');
      await page.keyboard.press('Enter');
      await waitForScreen(page, (l) => l[0].startsWith('current number in play:'), 'the first turn offline');
      await page.closeAll();
    } finally {
      if (!stopped) await own.stop();
    }
  });

  test('a new build served replaces the kept one whole after a reload', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-build-'));
    fs.cpSync(pageFolder, folder, { recursive: true });
    const own = await serve({ folder });
    try {
      const page = await openPage(browser, own.url);
      await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
      await waitFor(page, () => navigator.serviceWorker.controller !== null, 'the service worker to take the page');
      const first = await page.evaluate(async () => (await caches.keys()).filter((n) => n.startsWith('numbers ')));
      assert.equal(first.length, 1);
      // The next build: a changed page.js and index.html, named anew as the build names them.
      const built = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-built-'));
      fs.cpSync(builtFolder, built, { recursive: true });
      fs.appendFileSync(path.join(built, 'page.js'), '\nwindow.numbersTestBuild = "next";\n');
      fs.appendFileSync(path.join(built, 'index.html'), '<script>window.numbersTestPage = "next";</script>\n');
      nameSite(built, folder);
      fs.rmSync(built, { recursive: true, force: true });
      const script = path.basename(siteFile(folder, 'page.js'));
      await page.reload();
      // The new worker takes over and the page reloads itself into the new build.
      await waitFor(page, () => window.numbersTestBuild === 'next', 'the new build\'s page.js');
      await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question of the new build');
      assert.equal(await page.evaluate(() => window.numbersTestPage), 'next');
      const kept = await page.evaluate(async (name) => {
        const names = (await caches.keys()).filter((n) => n.startsWith('numbers '));
        const cache = await caches.open(names[0]);
        return [names, await (await cache.match(name)).text(), 0,
          (await cache.keys()).map((r) => new URL(r.url).pathname.split('/').pop())];
      }, script);
      assert.equal(kept[0].length, 1);
      assert.notEqual(kept[0][0], first[0]);
      assert.match(kept[1], /numbersTestBuild = "next"/);
      // Every file but the worker itself, the program's script copy, which a served page never
      // needs, and the source maps, which only developer tools fetch.
      assert.deepEqual(kept[3].sort(), fs.readdirSync(folder)
        .filter((n) => n !== 'service_worker.js' && !/^numbers_copy-/.test(n) && !n.endsWith('.map')).sort());
      assert.ok(fs.existsSync(path.join(folder, script + '.map')), 'the build writes page.js\'s source map');
      await page.closeAll();
    } finally {
      await own.stop();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  test('Tab and Shift+Tab leave the game and come back; the bar works by keyboard', async () => {
    const page = await atPaceQuestion();
    await page.focus('canvas');
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'load-button');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    assert.deepEqual(await screenLines(page), [paceQuestion.trimEnd()]); // the game took neither key
    // Space on "Load table" opens the file chooser and types nothing into the game.
    await page.bringToFront();
    await page.focus('#load-button');
    // The browser must be intercepting choosers before the key arrives, or it shows (and, headless,
    // drops) a real one: a round trip through the page after asking makes sure it has been told.
    const chooserShown = page.waitForFileChooser({ timeout: 20000 });
    await page.evaluate(() => document.activeElement.id);
    await page.keyboard.press(' ');
    const chooser = await chooserShown;
    await chooser.cancel();
    assert.deepEqual(await screenLines(page), [paceQuestion.trimEnd()]);
    // Enter on "Download table" saves the table.
    const file = path.join(os.tmpdir(), `numbers-keyboard-${process.pid}.dat`);
    fs.writeFileSync(file, tenEntries());
    await loadTable(page, file, 'replace');
    await waitFor(page, () => /Table loaded/.test(document.getElementById('status').textContent), 'the table loaded');
    fs.rmSync(file);
    await page.focus('#download');
    const saved = await savedTable(page, () => page.keyboard.press('Enter'));
    assert.ok(saved.equals(tenEntries()));
    // What a screen reader needs to pass keys to the game.
    assert.deepEqual(await page.$eval('canvas', (c) => [c.getAttribute('role'), c.tabIndex]), ['application', 0]);
    await page.closeAll();
  });

  test('Shift+Tab out of the game at a manual-pace stop leaves the turn as it was; Shift alone moves it on', async () => {
    const focused = await focusedBrowser(browser); // the ring shows only in a window with the focus
    try {
      const page = await openPage(focused.browser, server.url);
      await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
      await startManualGame(page, page.keyboard);
      const stop = await waitForScreen(page, (l) => l[l.length - 1] === 'press any key to continue', 'a stop');
      // The game shows that it has the keys (in the tab in front: a tab behind has no focus to show).
      await page.bringToFront();
      await page.focus('canvas');
      await waitFor(page, () => getComputedStyle(document.getElementById('frame')).outlineStyle !== 'none', 'the ring');
      await watchKeysToGame(page);
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.notEqual(await page.evaluate(() => document.activeElement.id), 'canvas');
      assert.equal(await page.$eval('#frame', (f) => getComputedStyle(f).outlineStyle), 'none');
      assert.deepEqual(await page.evaluate(() => window.keysToGame), [], 'Shift+Tab reached the game');
      assert.deepEqual(await screenLines(page), stop);
      await page.focus('canvas');
      await page.keyboard.press('Shift');
      assert.equal(await page.evaluate(() => window.keysToGame.length), 1, 'Shift alone did not reach the game');
      await waitForScreen(page, (l) => l.join('\n') !== stop.join('\n'), 'Shift alone to move the game on');
      await page.closeAll();
    } finally {
      await focused.close();
    }
  });

  // Every key the page hands to the game from now on, as the game's port receives it, in
  // window.keysToGame.
  async function watchKeysToGame(page) {
    await page.evaluate(() => {
      window.keysToGame = [];
      const real = Module._web_key_down;
      Module._web_key_down = (code, ctrl) => {
        window.keysToGame.push(code);
        return real(code, ctrl);
      };
    });
  }

  // Everything the live region is given, with when.
  async function listenToTheReader(page) {
    await page.evaluate(() => {
      window.saidLog = [];
      new MutationObserver(() => window.saidLog.push([performance.now(), document.getElementById('reader').textContent]))
        .observe(document.getElementById('reader'), { childList: true, characterData: true, subtree: true });
    });
  }
  const said = (page) => page.evaluate(() => window.saidLog);
  const words = (text) => text.split(/\s+/).filter((w) => w).length;

  test('at the automatic pace the screen reader is given what speech keeps up with, deals\' ends included', async () => {
    const page = await atPaceQuestion();
    await listenToTheReader(page);
    await page.focus('canvas');
    await page.keyboard.type('a');
    await page.keyboard.press('Enter');
    const begun = await page.evaluate(() => performance.now());
    // A minute of play, measured by the page's own clock: the game's turns go on meanwhile.
    const deadline = Date.now() + 180000;
    while ((await page.evaluate(() => performance.now())) - begun < 60000) {
      assert.ok(Date.now() < deadline, 'the page\'s clock did not reach a minute');
      await new Promise((r) => setTimeout(r, 200));
    }
    const log = (await said(page)).filter(([t]) => t >= begun && t < begun + 60000);
    const total = log.reduce((n, [, text]) => n + words(text), 0);
    // 180 a minute and the few words said ahead; a deal's end is said beyond that.
    assert.ok(total <= 220, `${total} words in a minute`);
    assert.ok(log.some(([, text]) => /win|can't play|too many moves/.test(text)), 'no deal\'s end was said: ' + JSON.stringify(log));
    await page.closeAll();
  });

  test('a game\'s end and the table are always said; Alt+R reads the whole screen and is no key of the game\'s', async () => {
    const page = await atPaceQuestion();
    await listenToTheReader(page);
    await watchKeysToGame(page);
    await page.focus('canvas');
    await pressWith(page, 'Alt', 'r');
    await waitUntil(async () => (await said(page)).some(([, t]) => t === paceQuestion.trimEnd()), 'the screen read out');
    assert.deepEqual(await page.evaluate(() => window.keysToGame), []);
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    await waitUntil(async () => (await said(page)).some(([, t]) => /High Scores/.test(t)), 'the table said');
    const all = (await said(page)).map(([, t]) => t).join('\n');
    if (game.player <= game.cpu) assert.match(all, /You lose the game, sorry\./);
    for (const row of game.lines.slice(1, 11)) assert.ok(all.includes(row), `"${row}" was not said`);
    // The screen as text, a row a line, under its own heading, in the page's main part.
    const rows = await page.$$eval('#screen-text > div', (d) => d.map((x) => x.textContent));
    assert.deepEqual(rows.slice(0, 11), game.lines.slice(0, 11));
    assert.equal(await page.$eval('main h2', (h) => h.textContent), 'The screen as text');
    assert.equal(await page.$eval('h1', (h) => h.textContent), 'numbers');
    await page.closeAll();
  });

  test('after the program ends, the focus is on Start again', async () => {
    const page = await atPaceQuestion();
    await page.focus('canvas');
    await pressWith(page, 'Control', 'Pause');
    await waitFor(page, () => !document.getElementById('message').hidden, 'the page to say the game ended');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Start again');
    await page.closeAll();
  });
});
