// Keeps every file of this version of ShapePlay, so the game starts and plays with no
// network at all after the first visit. The site build writes the version below;
// a new version of the site is a new worker with a new copy, and the old copy goes.
'use strict';
const VERSION = '@VERSION@';
const CACHE = 'shapeplay-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const list = await (await fetch('files.json', { cache: 'no-cache' })).json();
    const cache = await caches.open(CACHE);
    // The page has kept most files already while it loaded them; fetch the others.
    const all = [...list.shell, list.first.name, list.rest.name];
    for (const path of all) {
      if (!(await cache.match(path))) await cache.add(path);
    }
    // files.json is read by every start: keep the one of this version.
    await cache.put('files.json', new Response(JSON.stringify(list), { headers: { 'Content-Type': 'application/json' } }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('shapeplay-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The kept copy first; the network only for what this version does not have. Keys
// are the site's relative paths, so the site may live in any folder of a host.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request.mode === 'navigate' ? 'index.html' : request);
    return kept || fetch(request);
  })());
});
