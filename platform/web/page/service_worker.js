// Keeps this build's files so that the page loads and plays offline after one visit. Each build has
// a cache of its own, filled whole before it takes over, and the caches of earlier builds are
// deleted after, so a page is never served a mix of two builds' files. The build's name and its
// files are written in when the page is built (platform/web/name_site.py).
'use strict';

const build = '@BUILD@';
const files = ['@FILES@']; // the build's files, written in for the placeholder
const fixed = ['index.html', 'manifest.webmanifest'];
const scope = new URL(self.registration.scope).pathname;
const cachePrefix = 'numbers ' + scope + ' ';
const cacheName = cachePrefix + build;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(cacheName)
    // Every name but the page's and the manifest's is its file's content: a copy the browser holds
    // is the right one. Those two the host is asked for again.
    .then((cache) => cache.addAll(files.map((name) => new Request(name, { cache: fixed.includes(name) ? 'no-cache' : 'default' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(cachePrefix) && n !== cacheName)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin || !url.pathname.startsWith(scope)) return;
  const name = url.pathname.slice(scope.length) || 'index.html';
  if (!files.includes(name)) return;
  e.respondWith(caches.open(cacheName).then((cache) => cache.match(name)).then((hit) => hit || fetch(e.request)));
});
