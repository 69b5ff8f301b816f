// The page on a host that leaves caching to the browser: one build's files are never mixed with
// another's. The host here is Python's own static server, which sends no Cache-Control, so the
// browser keeps what it fetched by its own heuristics, the longer the older the files' dates.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { builtFolder, launch, nameSite, openPage, pageFolder, serve, siteFile, unnamed, waitFor, waitForScreen } from './helpers.mjs';

const paceQuestion = 'numbers--(a)automatic (m)manual?';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// A build of its own, told apart by `mark`: its page, its page's script and the program's runtime
// each say which build they are. Its files are dated `date`, as a release unpacked keeps them, and
// it has no service worker, as where the browser refuses one.
function markedBuild(mark, date) {
  const built = fs.mkdtempSync(path.join(os.tmpdir(), `numbers-built-${mark}-`));
  fs.cpSync(builtFolder, built, { recursive: true });
  fs.appendFileSync(path.join(built, 'index.html'), `<script>window.numbersTestPage = "${mark}";</script>\n`);
  fs.appendFileSync(path.join(built, 'page.js'), `\nwindow.numbersTestScript = "${mark}";\n`);
  fs.appendFileSync(path.join(built, 'numbers.js'), `\nwindow.numbersTestRuntime = "${mark}";\n`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `numbers-build-${mark}-`));
  nameSite(built, folder);
  fs.rmSync(built, { recursive: true, force: true });
  fs.rmSync(path.join(folder, 'service_worker.js'));
  for (const name of fs.readdirSync(folder)) fs.utimesSync(path.join(folder, name), date, date);
  return folder;
}

// The host's folder becomes `build`, as a release unpacked over the last one: nothing of the old
// one left, the new one's dates kept.
function host(folder, build) {
  for (const name of fs.readdirSync(folder)) fs.rmSync(path.join(folder, name), { recursive: true });
  fs.cpSync(build, folder, { recursive: true, preserveTimestamps: true });
}

// Which build each part of the page came from, and every file of the host it loaded.
const parts = (page) => page.evaluate(() => ({
  page: window.numbersTestPage,
  script: window.numbersTestScript,
  runtime: window.numbersTestRuntime,
  files: performance.getEntriesByType('resource').map((e) => new URL(e.name))
    .filter((u) => u.origin === location.origin).map((u) => u.pathname.slice(1)),
}));

test('two builds served in turn, old dates, no Cache-Control, no service worker: after a reload the second, whole', async () => {
  const first = markedBuild('first', new Date('2020-03-01T12:00:00Z'));
  const second = markedBuild('second', new Date('2021-03-01T12:00:00Z'));
  const hosted = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-hosted-'));
  host(hosted, first);
  const plain = await serve({ plain: true, folder: hosted });
  try {
    const page = await openPage(browser, plain.url);
    await waitForScreen(page, (l) => l[0] === paceQuestion, 'the pace question of the first build');
    await waitFor(page, () => window.numbersTestRuntime !== undefined, 'the first build\'s runtime');
    const seen = await parts(page);
    assert.deepEqual([seen.page, seen.script, seen.runtime], ['first', 'first', 'first']);
    assert.equal(await page.evaluate(() => navigator.serviceWorker?.controller ?? null), null);

    host(hosted, second);
    const secondFiles = new Set(fs.readdirSync(second));
    // Twice: the reload after the change, and one more, with the second build's files in the cache now.
    for (const reload of ['the reload after the new build', 'the reload after that']) {
      await page.reload();
      await waitForScreen(page, (l) => l[0] === paceQuestion, `the pace question at ${reload}`);
      await waitFor(page, () => window.numbersTestRuntime !== undefined, `the runtime at ${reload}`);
      const now = await parts(page);
      assert.deepEqual([now.page, now.script, now.runtime], ['second', 'second', 'second'],
        `at ${reload}: the page, its script and the runtime`);
      for (const name of ['page.js', 'numbers.js', 'numbers.wasm'])
        assert.ok(now.files.includes(path.basename(siteFile(second, name))), `at ${reload}: the second build's ${name}`);
      const strays = now.files.filter((n) => !secondFiles.has(n));
      assert.deepEqual(strays, [], `at ${reload}: files not of the second build`);
      assert.deepEqual(page.errors, []);
    }
    await page.closeAll();
  } finally {
    await plain.stop();
    for (const folder of [first, second, hosted]) fs.rmSync(folder, { recursive: true, force: true });
  }
});

// What index.html, the manifest and the service worker name, as the build wrote them.
function named(folder) {
  const page = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
  const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'manifest.webmanifest'), 'utf8'));
  const worker = fs.readFileSync(path.join(folder, 'service_worker.js'), 'utf8');
  return {
    page: [...page.matchAll(/\s(?:href|src|data-[a-z]+)="([^"]+)"/g)].map((m) => m[1]),
    manifest: manifest.icons.map((i) => i.src),
    worker: JSON.parse(/const files = (\[[^\]]*\]);/.exec(worker)[1]),
  };
}

test('a file changed gets a new name, and only it: index.html and the worker name it, the other names stay', () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-names-'));
  const built = fs.mkdtempSync(path.join(os.tmpdir(), 'numbers-built-'));
  try {
    const before = named(pageFolder);
    const files = fs.readdirSync(pageFolder);
    // Every name the page and the manifest use is a file of the folder, and every file but the
    // fixed ones and the source maps is named there; only the fixed names have no digest.
    const fixed = ['index.html', 'manifest.webmanifest', 'service_worker.js'];
    assert.deepEqual([...new Set([...before.page, ...before.manifest, 'index.html', 'service_worker.js'])].sort(),
      files.filter((n) => !n.endsWith('.map')).sort());
    for (const name of files) assert.equal(unnamed(name) === name, fixed.includes(name), name);

    // The program changed (a custom section added, which the browser ignores), nothing else.
    fs.cpSync(builtFolder, built, { recursive: true });
    const section = Buffer.concat([Buffer.from([0, 5, 4]), Buffer.from('test')]);
    fs.appendFileSync(path.join(built, 'numbers.wasm'), section);
    nameSite(built, folder);
    const after = named(folder);
    const renamed = fs.readdirSync(folder).filter((n) => !files.includes(n));
    assert.deepEqual(renamed.map(unnamed), ['numbers.wasm']);
    assert.ok(after.page.includes(renamed[0]) && after.worker.includes(renamed[0]));
    assert.ok(!after.page.includes(path.basename(siteFile(pageFolder, 'numbers.wasm'))));
    assert.deepEqual(after.page.filter((n) => n !== renamed[0]), before.page.filter((n) => unnamed(n) !== 'numbers.wasm'));
    assert.deepEqual(after.manifest, before.manifest);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
    fs.rmSync(built, { recursive: true, force: true });
  }
});
