// Drives the built page (build-web/site/) in Debian's headless Chromium or Firefox ESR (as
// NUMBERS_BROWSER says: chromium, the default, or firefox) through puppeteer-core:
// serves it as ./run.sh --web does or as any static host would, opens fresh pages, reads the
// program's screen and the canvas, types. Where a frame will do, a page's frame can stand in for
// the page (screen, canvas, boxes).
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pageFolder = process.env.NUMBERS_WEB_BUILD || path.join(root, 'build-web', 'site');
export const nativeBuild = process.env.NUMBERS_BUILD || path.join(root, 'build');
// The build's files under their own names, from which the build writes the page's folder.
export const builtFolder = path.join(pageFolder, '..', 'built');

// The page's folder from a folder of the build's files, as the build writes it.
export function nameSite(built, site) {
  execFileSync('python3', [path.join(root, 'platform/web/name_site.py'), built,
    path.join(root, 'platform/web/page/service_worker.js'), site]);
}

// A page's file in `folder` by the name the build gives it before naming it for its content: the
// path of numbers-<digest>.wasm for numbers.wasm. The page's and the manifest's names are fixed.
const fixedNames = ['index.html', 'manifest.webmanifest', 'service_worker.js'];
export const unnamed = (name) => name.replace(/-[0-9a-f]{12}(\.[a-z]+)(\.map)?$/, '$1$2');
export function siteFile(folder, name) {
  if (fixedNames.includes(name)) return path.join(folder, name);
  const found = fs.readdirSync(folder).filter((n) => n !== name && unnamed(n) === name);
  if (found.length !== 1) throw new Error(`${folder} holds ${found.length} files named for ${name}: ${found}`);
  return path.join(folder, found[0]);
}

// How long a test waits for something that must happen; only a hang runs it out.
export const patienceMs = 20000;

// Starts a server on a free port: serve.py as ./run.sh --web runs it, or (plain) Python's own
// static server, which sends no header of ours, for the folder given.
export async function serve({ plain = false, folder = pageFolder } = {}) {
  const args = plain
    ? ['-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder]
    : [path.join(root, 'platform/web/serve.py'), folder, '--port', '0'];
  const child = spawn('python3', args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let seen = '';
  const port = await new Promise((resolve, reject) => {
    const look = (chunk) => {
      seen += chunk;
      const m = /127\.0\.0\.1:(\d+)|port (\d+)/.exec(seen);
      if (m) resolve(Number(m[1] || m[2]));
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => reject(new Error(`server ended with ${code}: ${seen}`)));
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    async stop() {
      child.kill();
      await once(child, 'exit').catch(() => {});
    },
  };
}

// A server and a browser for a whole test file: started before its first test, ended after its
// last; their fields are set once the file's tests run.
export function serverAndBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await serve();
    shared.browser = await launch();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.stop();
  });
  return shared;
}

// The engine the tests drive, and what a test that cannot run in the other one passes as its
// skip: the reason, said with the test's name.
export const engine = process.env.NUMBERS_BROWSER || 'chromium';
export const onlyIn = (name, reason) => (engine === name ? false : `${name} only: ${reason}`);

// Where Firefox saves downloads without asking (Chromium's are routed per page through CDP).
export const firefoxDownloads = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-firefox-downloads-'));
process.on('exit', () => fs.rmSync(firefoxDownloads, { recursive: true, force: true }));

// A browser whose window has the focus, for a test that needs it (a focus ring, a blink on a worker):
// in Firefox a browser of its own, since its window can lose the focus to earlier tests' pages for
// good; elsewhere the shared one. close() ends only a browser of its own.
export async function focusedBrowser(shared) {
  if (engine !== 'firefox') return { browser: shared, close: async () => {} };
  const own = await launch();
  return { browser: own, close: () => own.close() };
}

export async function launch() {
  if (engine === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      extraPrefsFirefox: {
        'browser.download.folderList': 2,
        'browser.download.dir': firefoxDownloads,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream',
        'media.autoplay.default': 0, // sound without a click, as Chromium's autoplay flag
        'media.autoplay.blocking_policy': 0,
        'network.captive-portal-service.enabled': false,
        'browser.safebrowsing.update.enabled': false,
      },
    });
  }
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
}

// A page of its own (its own storage, unless a browser context is given to share) at 1024 x 768,
// with the page's errors collected.
export async function openPage(browser, url, { beforeLoad, context: shared } = {}) {
  const context = shared || (await browser.createBrowserContext());
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport({ width: 1024, height: 768 });
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url);
  // The page in front: Firefox gives a tab behind no focus, and slows its timers and workers.
  await page.bringToFront();
  page.closeAll = () => (shared ? page.close() : context.close());
  return page;
}

// The program's text page, row by row, trailing blanks and empty rows at the end removed.
export async function screenLines(page) {
  return page.evaluate(() => {
    // The program has opened its screen once the page shows it; before, the module may not be up.
    if (document.getElementById('screen').hidden) return [];
    const lines = [];
    for (let row = 1; row <= 25; ++row) {
      let at = Module._web_screen_row(row);
      let text = '';
      for (let c = Module.HEAPU8[at]; c !== 0; c = Module.HEAPU8[++at]) text += String.fromCharCode(c);
      lines.push(text);
    }
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    return lines;
  });
}

export async function waitForScreen(page, ready, what) {
  const deadline = Date.now() + patienceMs;
  for (;;) {
    const lines = await screenLines(page);
    if (ready(lines)) return lines;
    if (Date.now() > deadline) {
      // Where the game never showed, what the page said instead, and its errors.
      const said = await page.evaluate(() => [document.getElementById('status').textContent,
        document.getElementById('message').hidden ? '' : document.getElementById('message').textContent]);
      throw new Error(`waited ${patienceMs} ms for ${what}; the screen:\n${lines.join('\n')}\n` +
        `status line: "${said[0]}"; message: "${said[1]}"; page errors: ${JSON.stringify(page.errors || [])}`);
    }
    await new Promise((r) => setTimeout(r, 10));
  }
}

export const waitForLine = (page, line) => waitForScreen(page, (lines) => lines.includes(line), `"${line}"`);

export async function waitFor(page, fn, what, arg) {
  await page.waitForFunction(fn, { timeout: patienceMs, polling: 20 }, arg).catch((e) => {
    throw new Error(`waited ${patienceMs} ms for ${what}: ${e.message}`);
  });
}

// The canvas's pixels as 0xRRGGBB numbers.
export async function canvasPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const out = new Array(d.length / 4);
    for (let i = 0; i < out.length; ++i) out[i] = (d[4 * i] << 16) | (d[4 * i + 1] << 8) | d[4 * i + 2];
    return out;
  });
}

// Polls an async condition until it holds.
export async function waitUntil(ready, what) {
  const deadline = Date.now() + patienceMs;
  for (;;) {
    if (await ready()) return;
    if (Date.now() > deadline) throw new Error(`waited ${patienceMs} ms for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

// A message box is up, or the page has put its message in place of the game.
export const boxOrMessage = (page) => page.evaluate(() =>
  document.getElementById('box').open || !document.getElementById('message').hidden);

// Plays a manual game to its end, a key at each screen that waits for one and only then, so that
// no key waits in the buffer to skip the table. Returns the last scores seen and the screen
// it stopped at: the table, or whatever stood when a box or the page's message came up.
export async function playManualGameToTheEnd(page, keyboard = page.keyboard) {
  let player = null, cpu = null;
  let last = '';
  const deadline = Date.now() + 10 * 60 * 1000;
  for (;;) {
    let lines = [];
    let stopped = false;
    await waitUntil(async () => {
      lines = await screenLines(page);
      stopped = await boxOrMessage(page);
      return stopped || lines.join('\n') !== last;
    }, 'the next screen').catch((e) => {
      throw new Error(`${e.message}; the screen:\n${lines.join('\n')}`);
    });
    last = lines.join('\n');
    for (const l of lines) {
      let m = /^your score: *(-?\d+)/.exec(l);
      if (m) player = Number(m[1]);
      m = /^CPU score: *(-?\d+)/.exec(l);
      if (m) cpu = Number(m[1]);
    }
    if (stopped || lines[0] === 'High Scores') return { player, cpu, lines, stopped };
    // The manual pace waits for a key once these are printed, each the last line of its screen.
    const lastLine = lines[lines.length - 1];
    if (lastLine === 'press any key to continue' || lastLine === 'too many moves') await keyboard.press(' ');
    if (Date.now() > deadline) throw new Error('the game did not end in ten minutes');
  }
}

// A screenshot's PNG (8 bits a channel, RGB or RGBA, not interlaced) as { width, height, rgb }, rgb
// holding 0xRRGGBB numbers: decoded here, so that comparing it takes nothing from the page's thread.
export function decodePng(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) throw new Error('an unexpected PNG');
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  const rgb = new Uint32Array(width * height);
  for (let i = 0; i < width * height; ++i) {
    rgb[i] = (rows[i * channels] << 16) | (rows[i * channels + 1] << 8) | rows[i * channels + 2];
  }
  return { width, height, rgb };
}
