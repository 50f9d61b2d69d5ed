// Keeps the site for a visit without a network: the first visit stores every file of the
// site; later visits are served from the store. Each build names its own store (the build
// writes its files' digest below); a new build's worker takes over once no page of the old
// one is open, so a page never mixes the files of two builds.
'use strict';

const STORE = 'flameshow-@SITE_DIGEST@';
const FILES = [
  './', 'index.html', 'show.css', 'page.js', 'sound.js', 'flameshow.js', 'flameshow.wasm',
  'still.png', 'manifest.webmanifest', 'icon-48.png', 'icon-128.png', 'icon-256.png', 'LICENSE',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(STORE).then((store) => store.addAll(FILES)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('flameshow-') && name !== STORE) await caches.delete(name);
    }
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const store = await caches.open(STORE);
    const kept = await store.match(request, { ignoreSearch: true });
    return kept ?? fetch(request);
  })());
});
