// The game in a real browser: the page built into build-web/, served as ./run.sh --web serves
// it, in Debian's headless Chromium. Run alone: node --test tests/web/ (after tools/build_web.sh
// and a normal build for the reference tones).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  canvasPixels, launch, nativeBuild, openPage, pageFolder, playManualGameToTheEnd, root,
  screenLines, serve, waitFor, waitForLine, waitForScreen, waitUntil,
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

async function atPaceQuestion(options) {
  const page = await openPage(browser, server.url, options);
  await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
  return page;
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

// The table's bytes after a won game, by the update rule: the entry the new difference ranks at
// is overwritten (nothing below moves down), then all ten differences are written.
function tableAfterWin(before, player, cpu) {
  const length = Math.max(before.length, 115);
  const bytes = Buffer.alloc(length);
  before.copy(bytes);
  const read = (k, field) => (3 + 12 * (k - 1) + 4 * field + 4 <= before.length
    ? before.readFloatLE(3 + 12 * (k - 1) + 4 * field) : 0);
  const differences = [];
  for (let k = 1; k <= 10; ++k) differences.push(read(k, 0));
  const difference = player - cpu;
  if (differences[9] > difference) return before;
  let rank = 1;
  for (let k = 9; k >= 1; --k) {
    if (differences[k - 1] > difference) {
      rank = k + 1;
      break;
    }
  }
  differences[rank - 1] = difference;
  const grow = (end) => (end > bytes.length ? Buffer.concat([bytes, Buffer.alloc(end - bytes.length)]) : bytes);
  let out = grow(3 + 12 * (rank - 1) + 12);
  out.writeFloatLE(player, 3 + 12 * (rank - 1) + 4);
  out.writeFloatLE(cpu, 3 + 12 * (rank - 1) + 8);
  for (let k = 1; k <= 10; ++k) out.writeFloatLE(differences[k - 1], 3 + 12 * (k - 1));
  return out;
}

describe('the page', () => {
  test('the pace question on the canvas is the desktop golden frame, pixel for pixel', async () => {
    const page = await atPaceQuestion();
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
    // on the screen (a screenshot) both shown and hidden as it blinks.
    const box = await page.evaluate(() => {
      const c = document.getElementById('cursor').getBoundingClientRect();
      const f = document.getElementById('canvas').getBoundingClientRect();
      return [c.left - f.left, c.top - f.top, c.width, c.height, f.left, f.top];
    });
    assert.deepEqual(box.slice(0, 4), [33 * 8, 14, 8, 1]);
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
    // Stretched, the same smoothed, aspect kept, the same smoothed, and back: in 1024 x 768.
    const steps = [['screen', 'pixelated', '1024px', '768px'], ['screen', 'auto', '1024px', '768px'],
      ['screen', 'pixelated', '1024px', '640px'], ['screen', 'auto', '1024px', '640px'],
      [null, 'pixelated', '640px', '400px']];
    for (const want of steps) {
      await pressWith(page, 'Alt', 'Enter');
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
    const page = await atPaceQuestion({ beforeLoad: () => { window.numbersAudioLog = []; } });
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
    const canvasAtHold = await canvasPixels(page);
    const held = moves(await screenLines(page));
    // Seen held: three turns' time with nothing moving, on the screen or the canvas.
    await new Promise((r) => setTimeout(r, 3000));
    assert.equal(moves(await screenLines(page)), held);
    assert.deepEqual(await canvasPixels(page), canvasAtHold);
    await page.keyboard.press('x');
    await waitForScreen(page, (l) => moves(l) && moves(l) !== held, 'play to go on after the key');
    await pressWith(page, 'Control', 'Pause');
    await waitFor(page, () => !document.getElementById('message').hidden, 'the page to say the game ended');
    const said = await page.$eval('#message', (m) => m.textContent);
    assert.match(said, /The game has ended\./);
    assert.match(said, /Start again/);
    await page.closeAll();
  });

  test('a table loaded, a game played, the page reloaded: the table downloaded is the update rule\'s', async () => {
    const page = await atPaceQuestion();
    // Ten entries, differences 90 down to 0 by tens, and 3 bytes before the first as in any table.
    const loaded = Buffer.alloc(123);
    for (let k = 1; k <= 10; ++k) {
      loaded.writeFloatLE(100 - 10 * k, 3 + 12 * (k - 1));
      loaded.writeFloatLE(150 + k, 3 + 12 * (k - 1) + 4);
      loaded.writeFloatLE(140 - k, 3 + 12 * (k - 1) + 8);
    }
    const file = path.join(os.tmpdir(), `numbers-table-${process.pid}.dat`);
    fs.writeFileSync(file, loaded);
    const input = await page.$('#load');
    await input.uploadFile(file);
    await waitFor(page, () => /Table loaded \(123 bytes\)/.test(document.getElementById('status').textContent),
      'the table to be loaded');
    await page.focus('canvas');
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    const game = await playManualGameToTheEnd(page);
    assert.equal(game.lines[0], 'High Scores', game.lines.join('\n'));
    assert.notEqual(game.player, null);
    const expected = game.player > game.cpu ? tableAfterWin(loaded, game.player, game.cpu) : loaded;

    await page.reload();
    await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question after the reload');
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-downloads-'));
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id,
    });
    await page.click('#download');
    const saved = path.join(downloads, 'numhisco.dat');
    // The browser writes a download under another name and renames it when it is whole.
    await waitUntil(async () => fs.existsSync(saved), 'the downloaded table');
    assert.ok(fs.readFileSync(saved).equals(expected),
      `won: ${game.player > game.cpu}, ${game.player} to ${game.cpu}`);
    fs.rmSync(downloads, { recursive: true });
    fs.rmSync(file);
    await page.closeAll();
  });

  test('an error box answered Yes goes on and No ends the game, and the page says so', async () => {
    const page = await atPaceQuestion();
    // A folder where the table must be: opening it fails as on the desktop.
    await page.evaluate(() => Module.FS.mkdir('/data/numhisco.dat'));
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    const game = await playManualGameToTheEnd(page);
    assert.ok(game.stopped, 'no box came up before the table: ' + game.lines.join('\n'));
    const box = await page.$eval('#box', (b) => [b.open, b.querySelector('h2').textContent,
      b.querySelector('pre').textContent, [...b.querySelectorAll('button')].map((x) => x.textContent)]);
    assert.equal(box[0], true);
    assert.match(box[1], /^Unhandled Error #\d+$/);
    assert.match(box[2], /^Line:\d+\n.+\nContinue\?$/);
    assert.deepEqual(box[3], ['Yes', 'No']);
    const firstTitle = box[1];
    await page.keyboard.press('y');
    // Going on, the next statement on the unopened file reports again.
    await waitFor(page, (t) => document.getElementById('box').open && document.querySelector('#box h2').textContent !== t,
      'the next report', firstTitle);
    await page.keyboard.press('n');
    await waitFor(page, () => !document.getElementById('message').hidden, 'the page to say the game ended');
    assert.match(await page.$eval('#message', (m) => m.textContent), /The game has ended\./);
    await page.closeAll();
  });

  test('a storage failure during play reaches the game as a file error box', async () => {
    const page = await atPaceQuestion();
    // The browser's storage refuses every write from now on.
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('refused by the test', 'QuotaExceededError');
      };
    });
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    await playManualGameToTheEnd(page);
    // A lost game shows the table before it closes the file; a won one writes it first.
    await waitFor(page, () => document.getElementById('box').open, 'the file error box');
    const text = await page.$eval('#box', (b) => b.querySelector('h2').textContent + '\n' + b.querySelector('pre').textContent);
    assert.match(text, /^Unhandled Error #75\nLine:\d+\nPath\/File access error\nContinue\?$/);
    await page.keyboard.press('y');
    await waitFor(page, () => !document.getElementById('box').open, 'the box to close');
    await page.closeAll();
  });
});

describe('the core compiled to WebAssembly', () => {
  test('formats every number as the desktop does, byte for byte', () => {
    const native = execFileSync(path.join(nativeBuild, 'tests/number_text_dump'), { maxBuffer: 64 << 20 });
    const wasm = execFileSync('node', [path.join(pageFolder, 'number_text_dump.js')], { maxBuffer: 64 << 20 });
    assert.equal(native.toString().split('\n').length, 900001);
    assert.ok(wasm.equals(native), 'the WebAssembly build formats some number differently');
  });
});

describe('missing pieces', () => {
  test('a page served without cross-origin isolation says what is missing', async () => {
    const plain = await serve({ isolated: false });
    try {
      const page = await openPage(browser, plain.url);
      await waitFor(page, () => !document.getElementById('message').hidden, 'the message');
      const said = await page.$eval('#message', (m) => m.textContent);
      assert.match(said, /not cross-origin isolated/);
      assert.match(said, /Cross-Origin-Opener-Policy: same-origin/);
      assert.equal(await page.$eval('#screen', (s) => s.hidden), true);
      await page.closeAll();
    } finally {
      await plain.stop();
    }
  });

  test('a browser without WebAssembly is told so', async () => {
    const page = await openPage(browser, server.url, { beforeLoad: () => { delete window.WebAssembly; } });
    await waitFor(page, () => !document.getElementById('message').hidden, 'the message');
    assert.match(await page.$eval('#message', (m) => m.textContent), /cannot run the game.*WebAssembly/s);
    assert.equal(await page.$eval('#screen', (s) => s.hidden), true);
    await page.closeAll();
  });

  test('a browser that blocks storage is told so', async () => {
    const page = await openPage(browser, server.url, {
      beforeLoad: () => {
        Object.defineProperty(window, 'indexedDB', {
          get() {
            throw new DOMException('blocked by the test', 'SecurityError');
          },
        });
      },
    });
    await waitFor(page, () => !document.getElementById('message').hidden, 'the message');
    assert.match(await page.$eval('#message', (m) => m.textContent), /blocks the page's storage/);
    await page.closeAll();
  });
});

