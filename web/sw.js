// Keeps every file of this version of ShapePlay, so the game starts and plays with no
// network at all after the first visit. The site build writes the version below;
// a new version of the site is a new worker with a new copy, and the old copy goes.
// A worker keeps its own version's files or none, each checked against files.json.
'use strict';
const VERSION = '@VERSION@';
const CACHE = 'shapeplay-' + VERSION;

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

async function checked(cache, path, want) {
  const kept = await cache.match(path);
  const response = kept || await fetch(path, { cache: 'no-cache' });
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  const bytes = await response.arrayBuffer();
  if (bytes.byteLength !== want.bytes || hex(await crypto.subtle.digest('SHA-256', bytes)) !== want.sha256) {
    if (kept) await cache.delete(path);
    throw new Error(`${path} is not version ${VERSION}'s`);
  }
  const type = response.headers.get('Content-Type');
  if (!kept) await cache.put(path, new Response(bytes, { headers: type ? { 'Content-Type': type } : {} }));
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const list = await (await fetch('files.json', { cache: 'no-store' })).json();
    // The host may have moved on since this worker came: then this one keeps nothing
    // (the browser fetches the new worker at the next visit).
    if (list.version !== VERSION) throw new Error(`the host has version ${list.version}, this worker ${VERSION}`);
    const cache = await caches.open(CACHE);
    // The page has kept most files already while it loaded them; fetch the others.
    for (const path of list.shell) await checked(cache, path, list.checks[path]);
    for (const pack of [list.first, list.rest]) await checked(cache, pack.name, pack);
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

// The kept copy first; the network for what this version does not have, and for a page
// that asks for fresh bytes (it found a copy wrong, or asks whether the host moved
// on). Keys are the site's relative paths, so the site may live in any folder of a host.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  if (request.cache === 'reload' || request.cache === 'no-store') return;
  if (!url.href.startsWith(self.registration.scope)) return;
  const path = url.href.slice(self.registration.scope.length).replace(/[?#].*/, '');
  // This version's list is for a page of this version only.
  if (path === 'files.json' && url.searchParams.get('v') !== VERSION) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request.mode === 'navigate' ? 'index.html' : path);
    return kept || fetch(request);
  })());
});
