// The page's figures in headless Chromium: its files' size gzip-compressed, navigation to the pace
// question on the canvas, idle cost at the pace question beside a page holding only a focused text
// field (Chromium's own TaskDuration over the same seconds), and key press to the changed frame.
// usage: node bench/web_bench.mjs [seconds]   (after tools/build_web.sh)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, openPage, pageFolder, serve, waitForScreen } from '../tests/web/helpers.mjs';

const seconds = Number(process.argv[2] || 20);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let total = 0;
console.log('page files, gzip -9:');
for (const name of ['index.html', 'page.js', 'cursor.js', 'numbers.js', 'numbers.wasm', 'numbers.worker.js']) {
  const bytes = fs.readFileSync(path.join(pageFolder, name));
  const packed = zlib.gzipSync(bytes, { level: 9 }).length;
  total += packed;
  console.log(`  ${name.padEnd(18)} ${String(bytes.length).padStart(7)} bytes, ${String(packed).padStart(6)} gzipped`);
}
console.log(`  together: ${(total / 1024).toFixed(1)} KB gzipped (goal: at most 250 KB)`);

const server = await serve();
const browser = await launch();
const question = 'numbers--(a)automatic (m)manual?';
try {
  const loads = [];
  for (let i = 0; i < 9; ++i) {
    // Loads one after another would keep one phase against the second the program waits for.
    await new Promise((r) => setTimeout(r, Math.random() * 1000));
    const page = await openPage(browser, server.url);
    await waitForScreen(page, (l) => l[0] === question, 'the pace question');
    // The first frame holding the question, shown: painted, then the next animation frame.
    await page.waitForFunction(() => window.numbersQuestionShown !== undefined, { timeout: 20000 });
    loads.push(await page.evaluate(() => window.numbersQuestionShown));
    await page.closeAll();
  }
  console.log(`navigation to the pace question on the canvas: median ${median(loads).toFixed(0)} ms, ` +
    `worst ${Math.max(...loads).toFixed(0)} ms (9 loads; goal: within 1500 ms)`);

  const game = await openPage(browser, server.url);
  await waitForScreen(game, (l) => l[0] === question, 'the pace question');
  await game.focus('canvas');
  const field = await openPage(browser, 'about:blank');
  await field.setContent('<input id="f" autofocus>');
  await field.focus('#f');
  const sessions = [await game.createCDPSession(), await field.createCDPSession()];
  for (const s of sessions) await s.send('Performance.enable');
  const task = async (s) => (await s.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await Promise.all(sessions.map(task));
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await Promise.all(sessions.map(task));
  console.log(`idle at the pace question, ${seconds} s, Chromium's TaskDuration: the game ` +
    `${((after[0] - before[0]) * 1000).toFixed(1)} ms, a focused text field ${((after[1] - before[1]) * 1000).toFixed(1)} ms`);
  await field.closeAll();

  await game.evaluate(() => {
    window.keyTimes = [];
    document.addEventListener('keydown', (e) => window.keyTimes.push(e.timeStamp), true);
  });
  const latencies = [];
  for (let i = 0; i < 40; ++i) {
    const want = i % 2 ? question : question + ' x';
    await game.keyboard.press(i % 2 ? 'Backspace' : 'x');
    // The first frame shown whose first row holds the key's change (a blink frame may come first).
    await game.waitForFunction((w) => window.numbersLastFrameRow === w, { timeout: 20000 }, want.trimEnd());
    latencies.push(await game.evaluate(() => window.numbersLastFrameShown - window.keyTimes[window.keyTimes.length - 1]));
    await new Promise((r) => setTimeout(r, 50));
  }
  console.log(`key press to the changed frame shown: median ${median(latencies).toFixed(1)} ms, ` +
    `worst ${Math.max(...latencies).toFixed(1)} ms (40 keys; goal: median at most 16 ms)`);
  await game.closeAll();
} finally {
  await browser.close();
  await server.stop();
}
