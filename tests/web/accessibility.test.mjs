// The page as axe-core checks it (WCAG 2.1 A and AA and its best practices), in the states a
// player meets: the pace question, a turn screen, the program's message box open, the Load
// confirmation open, after Ctrl+Break, and the phone's layout. And what axe cannot judge: the touch
// field's name begins with its visible label, and the page describes itself.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  engine, onlyIn, openPage, playManualGameToTheEnd, serverAndBrowser, waitFor, waitForScreen,
} from './helpers.mjs';

const paceQuestion = 'numbers--(a)automatic (m)manual?';
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const run = serverAndBrowser();

// axe's violations on the page as it stands: rule, impact, and the elements, one line each.
async function violations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
      resultTypes: ['violations'],
    });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  return found;
}

async function atPaceQuestion(options) {
  const page = await openPage(run.browser, run.server.url, options);
  await waitForScreen(page, (l) => l[0] === paceQuestion, 'the pace question');
  await page.focus('canvas');
  return page;
}

describe('axe-core finds nothing', () => {
  test('at the pace question, on a turn screen, and with the program\'s message box open', async () => {
    // The browser refuses the page its stored table: the game's end brings up an error box.
    const page = await atPaceQuestion();
    assert.deepEqual(await violations(page), [], 'at the pace question');
    await page.evaluate(() => {
      IDBObjectStore.prototype.get = function () {
        throw new DOMException('refused by the test', 'SecurityError');
      };
    });
    await page.keyboard.type('m');
    await page.keyboard.press('Enter');
    await waitForScreen(page, (l) => l[l.length - 1] === 'press any key to continue', 'a turn screen');
    assert.deepEqual(await violations(page), [], 'on a turn screen');
    const game = await playManualGameToTheEnd(page);
    assert.ok(game.stopped && (await page.$eval('#box', (b) => b.open)), 'no box came up: ' + game.lines.join('\n'));
    assert.deepEqual(await violations(page), [], 'with the box open');
    await page.closeAll();
  });

  test('with the Load confirmation open', async () => {
    const page = await atPaceQuestion();
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-axe-')), 'numhisco.dat');
    fs.writeFileSync(file, Buffer.alloc(13));
    try {
      await (await page.$('#load')).uploadFile(file);
      await waitFor(page, () => document.getElementById('confirm').open, 'the question before replacing');
      assert.deepEqual(await violations(page), [], 'with the confirmation open');
    } finally {
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
    }
    await page.closeAll();
  });

  test('after Ctrl+Break', async () => {
    const page = await atPaceQuestion();
    await page.keyboard.down('Control');
    await page.keyboard.press('Pause');
    await page.keyboard.up('Control');
    await waitFor(page, () => !document.getElementById('message').hidden, 'the page to say the game ended');
    assert.deepEqual(await violations(page), [], 'after Ctrl+Break');
    await page.closeAll();
  });

  test('in the phone\'s layout, the touch row shown', { skip: onlyIn('chromium', 'Firefox under WebDriver BiDi emulates no touch screen') }, async () => {
    const context = await run.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      await page.goto(run.server.url);
      await waitForScreen(page, (l) => l[0] === paceQuestion, 'the pace question');
      assert.equal(await page.$eval('#touch', (t) => t.hidden), false);
      assert.deepEqual(await violations(page), [], 'on a phone');
    } finally {
      await context.close();
    }
  });
});

describe('names and landmarks', () => {
  // Chromium computes the names and roles a screen reader is given (read through CDP), on a phone,
  // where the touch row is shown; Firefox is read from the page's markup.
  test('the bar is the page\'s banner, the touch field\'s name begins with its label "Keys", the page has a description', async () => {
    const context = await run.browser.createBrowserContext();
    try {
      const page = await context.newPage();
      if (engine === 'chromium') await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      await page.goto(run.server.url);
      await waitForScreen(page, (l) => l[0] === paceQuestion, 'the pace question');
      const label = await page.$eval('label[for="typing"]', (l) => l.textContent.trim());
      assert.equal(label, 'Keys');
      let bar, field;
      if (engine === 'chromium') {
        bar = (await page.accessibility.snapshot({ root: await page.$('#bar'), interestingOnly: false })).role;
        field = (await page.accessibility.snapshot({ root: await page.$('#typing'), interestingOnly: false })).name;
      } else {
        [bar, field] = await page.evaluate(() => {
          const b = document.getElementById('bar');
          const banner = b.localName === 'header' && !b.closest('main, article, aside, nav, section');
          return [banner ? 'banner' : b.getAttribute('role'), document.getElementById('typing').getAttribute('aria-label')];
        });
      }
      assert.equal(bar, 'banner');
      assert.ok(field.startsWith(label), `the field is named "${field}"`);
      // Every control and line of the bar is inside it.
      assert.deepEqual(await page.evaluate(() => ['title', 'download', 'load-button', 'status']
        .filter((id) => !document.getElementById('bar').contains(document.getElementById(id)))), []);
      const description = await page.$eval('meta[name="description"]', (m) => m.content).catch(() => '');
      assert.match(description, /number game/);
    } finally {
      await context.close();
    }
  });
});
