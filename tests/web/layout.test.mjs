// The page's layout from its first paint: while it loads, the game's place is kept, so that
// nothing (the bar, the touch row, the game) moves when the game appears, on a phone and a
// desktop, upright and on its side. Both engines compare where things stand; Chromium also
// reports each shift as it reports them to a page (`layout-shift` entries), on a slow network.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { engine, onlyIn, serverAndBrowser, waitForScreen } from './helpers.mjs';

const paceQuestion = 'numbers--(a)automatic (m)manual?';

const run = serverAndBrowser();

// Notes where the bar, the game's place and the touch row stand once the page's own script has run
// (the game not yet shown), and every layout shift the run.browser reports.
function watchLayout() {
  window.layoutSeen = { loading: null, shifts: [] };
  const where = () => Object.fromEntries(['bar', 'screen', 'touch'].map((id) => {
    const b = document.getElementById(id).getBoundingClientRect();
    return [id, [b.left, b.top, b.width, b.height].map((v) => Math.round(v * 100) / 100)];
  }));
  window.layoutWhere = where;
  document.addEventListener('DOMContentLoaded', () => {
    window.layoutSeen.loading = { where: where(), status: document.getElementById('status').textContent };
  });
  if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes.includes('layout-shift')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (!e.hadRecentInput) window.layoutSeen.shifts.push(e.value);
      }
    }).observe({ type: 'layout-shift', buffered: true });
  }
}

const devices = [
  ['a phone upright', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ['a phone on its side', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }],
  ['a desktop', { width: 1280, height: 800 }],
  ['a desktop screen upright', { width: 800, height: 1280 }],
];
const touchOnly = onlyIn('chromium', 'Firefox under WebDriver BiDi emulates no touch screen or mobile viewport');

describe('the layout from the first paint', () => {
  for (const [name, viewport] of devices) {
    test(`${name}: nothing moves when the game appears`, { skip: viewport.hasTouch && touchOnly }, async () => {
      const context = await run.browser.createBrowserContext();
      try {
        const page = await context.newPage();
        await page.setViewport(viewport);
        await page.evaluateOnNewDocument(watchLayout);
        // A slow network stretches the wait between the first paint and the game (Chromium only:
        // the other engine is driven without a way to slow it).
        if (engine === 'chromium') await page.emulateNetworkConditions({ download: 200000, upload: 100000, latency: 150 });
        await page.goto(run.server.url);
        await waitForScreen(page, (l) => l[0] === paceQuestion, 'the pace question');
        const { loading } = await page.evaluate(() => window.layoutSeen);
        assert.equal(loading.status, 'Loading...', 'noted while it loads');
        const shown = await page.evaluate(() => window.layoutWhere());
        assert.deepEqual(shown, loading.where);
        // The touch row is there from the first paint on a touch screen, and only there.
        assert.equal(shown.touch[3] > 0, Boolean(viewport.hasTouch), JSON.stringify(shown.touch));
        // The game stands in its place, whole.
        const game = await page.evaluate(() => {
          const c = document.getElementById('canvas').getBoundingClientRect();
          const s = document.getElementById('screen').getBoundingClientRect();
          return c.top >= s.top - 0.01 && c.bottom <= s.bottom + 0.01 && c.left >= s.left - 0.01 && c.right <= s.right + 0.01;
        });
        assert.ok(game, 'the game inside its place');
        if (engine === 'chromium') {
          // Shifts come with the frames after a change: the game's first frames included.
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          assert.deepEqual(await page.evaluate(() => window.layoutSeen.shifts), [], 'layout shifts reported');
        }
      } finally {
        await context.close();
      }
    });
  }
});
