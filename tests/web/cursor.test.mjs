// The cursor as the player sees it: the composed page (a screenshot), not the canvas's bitmap, so
// that what the cursor's own layer holds is seen with the text under it. Wherever the program
// hides its cursor or moves it, nothing of it may stay behind, whatever the blink's phase was; on
// the cursor's worker and on the page's own thread alike.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  decodePng, focusedBrowser, openPage, screenLines, serverAndBrowser, waitFor, waitForScreen, waitUntil,
} from './helpers.mjs';

const paceQuestion = 'numbers--(a)automatic (m)manual? ';
const grey = 0xaaaaaa;

const run = serverAndBrowser();

// What the screen shows beyond the canvas's own bitmap: 'hidden' when nothing, 'shown C,R' when
// exactly a cursor's 8 grey pixels on pixel row 14 of the cell at 0-based column C and row R, and
// otherwise the pixels that differ. Taken where the canvas stands still (a question, a stop).
async function cursorOnScreen(page) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return [b.left, b.top, b.width, b.height];
  });
  assert.deepEqual(r.slice(2), [640, 400], 'the game is shown at 1x');
  const shot = decodePng(Buffer.from(await page.screenshot({
    clip: { x: Math.round(r[0]), y: Math.round(r[1]), width: 640, height: 400 },
  })));
  // The bitmap as a PNG: a few kilobytes, where its pixels as numbers take seconds to pass over
  // WebDriver BiDi.
  const bitmap = decodePng(Buffer.from((await page.evaluate(() =>
    document.getElementById('canvas').toDataURL('image/png'))).split(',')[1], 'base64')).rgb;
  const differ = [];
  for (let i = 0; i < bitmap.length; ++i) if (shot.rgb[i] !== bitmap[i]) differ.push(i);
  if (differ.length === 0) return 'hidden';
  const [first] = differ;
  const x = first % 640, y = Math.floor(first / 640);
  const isCursor = differ.length === 8 && x % 8 === 0 && y % 16 === 14 &&
    differ.every((p, k) => p === first + k && shot.rgb[p] === grey);
  if (isCursor) return `shown ${x / 8},${(y - 14) / 16}`;
  return `${differ.length} pixels differ, the first at ${x},${y}: ` +
    `${shot.rgb[first].toString(16)} on the screen, ${bitmap[first].toString(16)} in the canvas`;
}

// The cursor's cell alone on the screen, at 0-based column C of row 0: 'shown C,0', 'hidden'
// (the canvas's own pixels there) or what it holds. Quick enough (a screenshot of 8 x 1 pixels)
// to tell a phase's start within a few milliseconds.
async function cursorCell(page, column) {
  const [r, under] = await page.evaluate((column) => {
    const c = document.getElementById('canvas');
    const b = c.getBoundingClientRect();
    return [[b.left, b.top], Array.from(c.getContext('2d').getImageData(column * 8, 14, 8, 1).data)];
  }, column);
  const shot = decodePng(Buffer.from(await page.screenshot({
    clip: { x: Math.round(r[0]) + column * 8, y: Math.round(r[1]) + 14, width: 8, height: 1 },
  })));
  const canvas = Array.from({ length: 8 }, (_, i) => (under[4 * i] << 16) | (under[4 * i + 1] << 8) | under[4 * i + 2]);
  if ([...shot.rgb].every((p) => p === grey)) return `shown ${column},0`;
  if ([...shot.rgb].every((p, i) => p === canvas[i])) return 'hidden';
  return `the cell holds ${[...shot.rgb].map((p) => p.toString(16))}`;
}

// Waits until the cursor is seen in the other phase and then in this one, so that what follows
// comes early in this phase (a phase lasts 256 ms).
async function atStartOf(page, phase, column) {
  const shown = `shown ${column},0`;
  const other = phase === 'shown' ? 'hidden' : shown;
  const wanted = phase === 'shown' ? shown : 'hidden';
  const seen = [];
  for (const state of [other, wanted]) {
    await waitUntil(async () => {
      const now = await cursorCell(page, column);
      if (seen[seen.length - 1] !== now) seen.push(now);
      return now === state;
    }, `the cursor ${state}`).catch((e) => {
      throw new Error(`${e.message}; seen: ${seen.join(' | ')}`);
    });
  }
}

// Keys given to the game in one task of the page: they all reach it before its next frame.
const inOneFrame = (page, keys) => page.evaluate((keys) => {
  const canvas = document.getElementById('canvas');
  for (const [key, code] of keys) {
    for (const type of ['keydown', 'keyup']) {
      canvas.dispatchEvent(new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true }));
    }
  }
}, keys);

// After the cursor was hidden: nothing of it on the screen, at once and through two whole blink
// cycles after (a left-over blink would draw it again within one).
async function staysHidden(page, what) {
  let last = '';
  await waitUntil(async () => (last = await cursorOnScreen(page)) === 'hidden', `${what}: the cursor erased`)
    .catch((e) => { throw new Error(`${e.message}; the screen shows ${last}`); });
  const until = Date.now() + 1100;
  while (Date.now() < until) assert.equal(await cursorOnScreen(page), 'hidden', `${what}: the cursor came back`);
}

const places = [['on its worker', false], ['on the page\'s thread', true]];

describe('the cursor on the screen', () => {
  for (const [where, noWorker] of places) {
    // A page whose worker the browser refuses draws the blink on its own thread, as from disk.
    const refuseWorker = () => { window.Worker = function Worker() { throw new Error('no worker here'); }; };
    const open = async (on) => {
      const page = await openPage(on, run.server.url, noWorker ? { beforeLoad: refuseWorker } : {});
      await waitForScreen(page, (l) => l[0] === paceQuestion.trimEnd(), 'the pace question');
      // The layer handed to a worker has no context on the page's thread.
      const drawer = await page.evaluate(() => {
        try {
          return document.getElementById('cursor').getContext('2d') ? 'the page' : 'none';
        } catch (e) {
          return 'a worker';
        }
      });
      assert.equal(drawer, noWorker ? 'the page' : 'a worker');
      await page.focus('canvas');
      return page;
    };

    const hidings = [
      ['Enter while the cursor is shown', 'shown', false],
      ['Enter while the cursor is hidden', 'hidden', false],
      ['the answer and Enter in one frame, the cursor shown', 'shown', true],
      ['the answer and Enter in one frame, the cursor hidden', 'hidden', true],
    ];
    for (const [what, phase, together] of hidings) {
      test(`${where}: ${what} leaves nothing of it on the turn screen`, async () => {
        const focused = await focusedBrowser(run.browser);
        try {
          const page = await open(focused.browser);
          if (together) {
            await atStartOf(page, phase, 33);
            await inOneFrame(page, [['m', 'KeyM'], ['Enter', 'Enter']]);
          } else {
            await page.keyboard.type('m');
            await atStartOf(page, phase, 34);
            await page.keyboard.press('Enter');
          }
          // The manual pace's first stop: the screen stands still until a key.
          await waitForScreen(page, (l) => l[l.length - 1] === 'press any key to continue', 'the first stop');
          await staysHidden(page, what);
          await page.closeAll();
        } finally {
          await focused.close();
        }
      });
    }

    test(`${where}: a move erases the old place, and under Pause the blink holds its phase`, async () => {
      const focused = await focusedBrowser(run.browser);
      try {
        const page = await open(focused.browser);
        // Typed and taken back: the cursor one cell on, then back; each time only the new place blinks.
        for (const [key, from, to] of [['m', 33, 34], ['Backspace', 34, 33]]) {
          await atStartOf(page, 'shown', from);
          await page.keyboard.press(key);
          const seen = new Set();
          await waitUntil(async () => {
            const now = await cursorOnScreen(page);
            if (now !== 'hidden' && now !== `shown ${to},0`) seen.add(`wrong: ${now}`);
            else seen.add(now);
            return seen.has('hidden') && seen.has(`shown ${to},0`);
          }, `the cursor blinking at column ${to} alone`);
          assert.deepEqual([...seen].filter((s) => s.startsWith('wrong')), [], `after ${key}`);
        }
        // Pause in each phase (held as often as it takes to meet both; a screenshot takes long
        // enough in some engines that the phase is read off the held screen, not aimed at): the
        // screen holds the phase as it was, through more than a whole cycle, and the key that ends
        // the hold lets the blink go on.
        const heldIn = new Set();
        const deadline = Date.now() + 60000;
        while (heldIn.size < 2 && Date.now() < deadline) {
          await atStartOf(page, heldIn.has('hidden') ? 'shown' : 'hidden', 33);
          await page.keyboard.press('Pause');
          await waitFor(page, () => Module._web_display_held() === 1, 'the hold');
          const held = await cursorOnScreen(page);
          assert.ok(held === 'hidden' || held === 'shown 33,0', `held: ${held}`);
          const until = Date.now() + 1100;
          while (Date.now() < until) assert.equal(await cursorOnScreen(page), held, 'the held phase changed');
          await page.keyboard.press('x'); // ends the hold; in line input it is not typed
          await waitFor(page, () => Module._web_display_held() === 0, 'the hold to end');
          await atStartOf(page, held === 'hidden' ? 'shown' : 'hidden', 33);
          heldIn.add(held);
        }
        assert.deepEqual([...heldIn].sort(), ['hidden', 'shown 33,0'], 'held in both phases');
        assert.equal((await screenLines(page))[0], paceQuestion.trimEnd());
        // And hidden at last by the answer: nothing stays.
        await page.keyboard.type('m');
        await atStartOf(page, 'shown', 34);
        await page.keyboard.press('Enter');
        await waitForScreen(page, (l) => l[l.length - 1] === 'press any key to continue', 'the first stop');
        await staysHidden(page, 'after Pause');
        assert.deepEqual(page.errors, []);
        await page.closeAll();
      } finally {
        await focused.close();
      }
    });
  }
});
