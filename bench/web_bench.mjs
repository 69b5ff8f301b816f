// The page's figures in headless Chromium, side by side for this build and (when given) the page as
// built before it went single-threaded: its files' size gzip-compressed, what a player fetches
// before the first screen, navigation to the pace question on the canvas, idle cost at the pace
// question beside a page holding only a focused text field (Chromium's own TaskDuration over the
// same seconds), key press to the changed frame, and the page's memory (JS heap and wasm memory).
// Then, for this build, the same on a phone (390 x 844 at 3x, touch): navigation, idle, and a tap
// on the game at the manual pace's stops to the changed frame; and what the service worker adds.
// Last, the page's layout shift while it loads on a slow network, on a phone and a desktop.
// usage: node bench/web_bench.mjs [seconds [threaded-site-folder threaded-serve.py]]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, openPage, pageFolder, serve, unnamed, waitForScreen } from '../tests/web/helpers.mjs';

// The page as shipped (./bench.sh measures a build of it with measurement hooks, NUMBERS_WEB_BUILD).
const shippedFolder = process.env.NUMBERS_WEB_SHIPPED || pageFolder;

const seconds = Number(process.argv[2] || 20);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const question = 'numbers--(a)automatic (m)manual?';

// The earlier build needs its own server, which sends the isolation headers its threads need.
async function serveWith(script, folder) {
  const child = spawn('python3', [script, folder, '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (c) => {
      seen += c;
      const m = /127\.0\.0\.1:(\d+)/.exec(seen);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`server ended with ${code}`)));
  });
  return { url: `http://127.0.0.1:${port}/`, stop: () => child.kill() };
}

// The program's script copy is fetched only where the module cannot be: it is counted apart.
// Files are named for their content: each is found by the name the build gives it first.
const copyName = 'numbers_copy.js';
const inFolder = (folder, name) => fs.readdirSync(folder).find((n) => unnamed(n) === unnamed(name));
const gzipped = (folder, name) => zlib.gzipSync(fs.readFileSync(path.join(folder, inFolder(folder, name))), { level: 9 }).length;

function fileSizes(folder) {
  let total = 0;
  const names = fs.readdirSync(folder).filter((n) => /\.(html|js|wasm)$/.test(n) && unnamed(n) !== copyName).sort();
  for (const name of names) total += gzipped(folder, name);
  return { names, total };
}

async function measure(browser, label, folder, server) {
  console.log(`-- ${label}`);
  // Sizes are the shipped page's: the measured build differs only by its measurement hooks.
  const sizeFolder = folder === pageFolder ? shippedFolder : folder;
  const { names, total } = fileSizes(sizeFolder);
  console.log(`page files, gzip -9 (html, js and wasm but the program's script copy): ${(total / 1024).toFixed(1)} KB ` +
    '(goal: at most 100 KB)');
  console.log(`  they are: ${names.map(unnamed).sort().join(', ')}`);
  if (inFolder(sizeFolder, copyName))
    console.log(`the program's script copy, gzip -9: ${(gzipped(sizeFolder, copyName) / 1024).toFixed(1)} KB`);

  // What a player's browser fetches before the first screen, nothing cached: each file gzip -9.
  {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const fetched = new Set();
    page.on('request', (r) => {
      const url = new URL(r.url());
      if (url.href.startsWith(server.url)) fetched.add(url.pathname.slice(new URL(server.url).pathname.length) || 'index.html');
    });
    await page.goto(server.url);
    await waitForScreen(page, (l) => l[0] === question, 'the pace question');
    const shown = [...fetched].sort();
    await context.close();
    const bytes = shown.filter((n) => inFolder(sizeFolder, n))
      .map((n) => gzipped(sizeFolder, n)).reduce((a, b) => a + b, 0);
    console.log(`fetched before the first screen from a host, gzip -9 each: ${(bytes / 1024).toFixed(1)} KB ` +
      '(goal: at most 45 KB)');
    console.log(`  they are: ${shown.map(unnamed).join(', ')}`);
  }

  const loads = [];
  const withoutWait = [];
  for (let i = 0; i < 9; ++i) {
    // Loads one after another would keep one phase against the second the program waits for.
    await new Promise((r) => setTimeout(r, Math.random() * 1000));
    const page = await openPage(browser, server.url);
    await waitForScreen(page, (l) => l[0] === question, 'the pace question');
    // The first frame holding the question, shown: painted, then the next animation frame.
    await page.waitForFunction(() => window.numbersQuestionShown !== undefined, { timeout: 20000 });
    const [shown, reads] = await page.evaluate(() => [window.numbersQuestionShown, window.numbersCalendarReads || []]);
    loads.push(shown);
    // The program's wait for the next whole second: from its first look at the calendar to its last.
    if (reads.length >= 2) withoutWait.push(shown - (reads[reads.length - 1] - reads[0]));
    await page.closeAll();
  }
  console.log(`navigation to the pace question on the canvas: median ${median(loads).toFixed(0)} ms, ` +
    `worst ${Math.max(...loads).toFixed(0)} ms (9 loads)`);
  if (withoutWait.length)
    console.log(`  the same without the program's wait for the next whole second: median ` +
      `${median(withoutWait).toFixed(0)} ms, worst ${Math.max(...withoutWait).toFixed(0)} ms (goal: median at most 300 ms)`);

  const game = await openPage(browser, server.url);
  await waitForScreen(game, (l) => l[0] === question, 'the pace question');
  await game.focus('canvas');
  const field = await openPage(browser, 'about:blank');
  await field.setContent('<input id="f" autofocus>');
  await field.focus('#f');
  const sessions = [await game.createCDPSession(), await field.createCDPSession()];
  for (const s of sessions) await s.send('Performance.enable');
  const metric = async (s, name) => (await s.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const before = await Promise.all(sessions.map((s) => metric(s, 'TaskDuration')));
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await Promise.all(sessions.map((s) => metric(s, 'TaskDuration')));
  console.log(`idle at the pace question, ${seconds} s, Chromium's TaskDuration: the game ` +
    `${((after[0] - before[0]) * 1000).toFixed(1)} ms, a focused text field ${((after[1] - before[1]) * 1000).toFixed(1)} ms`);
  await field.closeAll();

  const heap = await metric(sessions[0], 'JSHeapUsedSize');
  const wasm = await game.evaluate(() => Module.HEAPU8.buffer.byteLength);
  console.log(`the page's memory at the pace question: JS heap ${(heap / 1048576).toFixed(1)} MB, ` +
    `wasm memory ${(wasm / 1048576).toFixed(1)} MB, together ${((heap + wasm) / 1048576).toFixed(1)} MB`);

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
}

const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function onPhone(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(phone);
  await page.goto(url);
  page.closeAll = () => context.close();
  await waitForScreen(page, (l) => l[0] === question, 'the pace question');
  return page;
}

async function measurePhone(browser, server) {
  console.log('-- this build on a phone (390 x 844 at 3x, touch)');
  const worker = ['service_worker.js', 'manifest.webmanifest']
    .map((n) => gzipped(shippedFolder, n))
    .reduce((a, b) => a + b, 0);
  console.log(`what the service worker adds, gzip -9 (service_worker.js, manifest.webmanifest): ` +
    `${(worker / 1024).toFixed(1)} KB (goal: at most 5 KB)`);
  const loads = [];
  for (let i = 0; i < 9; ++i) {
    await new Promise((r) => setTimeout(r, Math.random() * 1000));
    const page = await onPhone(browser, server.url);
    await page.waitForFunction(() => window.numbersQuestionShown !== undefined, { timeout: 20000 });
    const [shown, reads] = await page.evaluate(() => [window.numbersQuestionShown, window.numbersCalendarReads || []]);
    loads.push(shown - (reads.length >= 2 ? reads[reads.length - 1] - reads[0] : 0));
    await page.closeAll();
  }
  console.log(`navigation to the pace question, without the program's wait for the next whole second: ` +
    `median ${median(loads).toFixed(0)} ms, worst ${Math.max(...loads).toFixed(0)} ms (9 loads; goal: median at most 300 ms)`);

  const game = await onPhone(browser, server.url);
  const fieldContext = await browser.createBrowserContext();
  const blank = await fieldContext.newPage();
  await blank.setViewport(phone);
  await blank.setContent('<meta name="viewport" content="width=device-width"><input id="f" autofocus>');
  await blank.focus('#f');
  const sessions = [await game.createCDPSession(), await blank.createCDPSession()];
  for (const s of sessions) await s.send('Performance.enable');
  const task = async (s) => (await s.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await Promise.all(sessions.map(task));
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await Promise.all(sessions.map(task));
  console.log(`idle at the pace question, ${seconds} s, Chromium's TaskDuration: the game ` +
    `${((after[0] - before[0]) * 1000).toFixed(1)} ms, a focused text field ${((after[1] - before[1]) * 1000).toFixed(1)} ms`);
  await fieldContext.close();

  const middle = await game.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return [b.left + b.width / 2, b.top + b.height / 2];
  });
  const cdp = await game.createCDPSession();
  await game.touchscreen.tap(middle[0], middle[1]);
  await cdp.send('Input.insertText', { text: 'm' });
  await cdp.send('Input.insertText', { text: '\n' });
  await waitForScreen(game, (l) => l[l.length - 1] === 'press any key to continue', 'the first stop');
  await game.evaluate(() => {
    window.tapTimes = [];
    // The tap is made as the finger lifts.
    document.addEventListener('pointerup', (e) => window.tapTimes.push(e.timeStamp), true);
  });
  const latencies = [];
  for (let i = 0; i < 30; ++i) {
    await waitForScreen(game, (l) => ['press any key to continue', 'too many moves'].includes(l[l.length - 1]) ||
      l[0] === 'High Scores', 'a stop');
    await new Promise((r) => setTimeout(r, 100)); // the stop's own frame shown first
    const taps = await game.evaluate(() => window.tapTimes.length);
    await game.touchscreen.tap(middle[0], middle[1]);
    await game.waitForFunction((n) => window.tapTimes.length > n && window.numbersLastFrameShown > window.tapTimes[n],
      { timeout: 25000 }, taps);
    latencies.push(await game.evaluate((n) => [window.numbersLastPaint - window.tapTimes[n],
      window.numbersLastFrameShown - window.tapTimes[n]], taps));
  }
  const painted = latencies.map((l) => l[0]), shown = latencies.map((l) => l[1]);
  console.log(`tap on the game to the changed frame shown: median ${median(shown).toFixed(1)} ms, ` +
    `worst ${Math.max(...shown).toFixed(1)} ms (30 taps; goal: median at most 16 ms); ` +
    `to the canvas painted: median ${median(painted).toFixed(1)} ms`);
  await game.closeAll();
}

// The page's layout shift while it loads and until the game is up, as Chromium reports it
// (`layout-shift` entries not after input, summed), on a slow network (1.6 Mbit/s, 150 ms, as a
// phone's slow 4G), on a phone upright and on its side and on a desktop.
async function measureLayoutShift(browser, server) {
  const devices = [
    ['a phone upright (390 x 844)', phone],
    ['a phone on its side (844 x 390)', { ...phone, width: 844, height: 390, isLandscape: true }],
    ['a desktop (1280 x 800)', { width: 1280, height: 800 }],
  ];
  for (const [name, viewport] of devices) {
    const shifts = [];
    for (let i = 0; i < 3; ++i) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      await page.evaluateOnNewDocument(() => {
        window.shiftSum = 0;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) if (!e.hadRecentInput) window.shiftSum += e.value;
        }).observe({ type: 'layout-shift', buffered: true });
      });
      await page.emulateNetworkConditions({ download: 200000, upload: 100000, latency: 150 });
      await page.goto(server.url);
      await waitForScreen(page, (l) => l[0] === question, 'the pace question');
      // The game's first frames shown, and half a second more.
      await new Promise((r) => setTimeout(r, 500));
      shifts.push(await page.evaluate(() => window.shiftSum));
      await context.close();
    }
    console.log(`layout shift while the page loads on a slow network, ${name}: worst ${Math.max(...shifts).toFixed(3)} ` +
      '(3 loads; goal: 0)');
  }
}

const browser = await launch();
try {
  const server = await serve();
  try {
    await measure(browser, 'this build (one thread, any static host)', pageFolder, server);
    await measurePhone(browser, server);
    await measureLayoutShift(browser, server);
  } finally {
    await server.stop();
  }
  if (process.argv[3]) {
    const earlier = await serveWith(process.argv[4], process.argv[3]);
    try {
      await measure(browser, 'the earlier threaded build (cross-origin isolated)', process.argv[3], earlier);
    } finally {
      earlier.stop();
    }
  }
} finally {
  await browser.close();
}
