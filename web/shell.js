// The page around the game: fetches the game's files in two packs (the menu's first,
// the rest while the child plays), keeps them for offline play, waits for the first
// touch (which is what lets a browser play sound) and hands the game its canvas.
//
// Address options: ?trace prints the game's events to the console and answers
// shapeplay.where(query) (for tests); ?timing prints where the start-up time goes;
// ?seed=N replays a game; ?mute starts silent.
'use strict';
(() => {
  const params = new URLSearchParams(location.search);
  const trace = params.has('trace');
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const files = fetch('files.json', { cache: 'no-cache' }).then((r) => {
    if (!r.ok) throw new Error('files.json: ' + r.status);
    return r.json();
  });
  let cache = null;       // the Cache for this version of the site, when the browser has one
  let started = false;    // main() has run
  let touched = false;    // the first touch happened
  let over = false;       // the game has ended
  const Module = (window.Module = window.Module || {});

  // Every file goes through here: from the kept copy when there is one, else from
  // the network, and kept for the next visit.
  async function fetchKept(path) {
    if (cache) {
      const kept = await cache.match(path);
      if (kept) return kept;
    }
    const response = await fetch(path);
    if (!response.ok) throw new Error(path + ': ' + response.status);
    if (cache) await cache.put(path, response.clone()).catch(() => {});
    return response;
  }

  async function openCache(version) {
    if (!('caches' in self)) return null;
    try { return await caches.open('shapeplay-' + version); } catch (e) { return null; }
  }

  const runtimeReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });

  // Fetches a pack and writes each of its files into the game's file system (once the
  // game's runtime is there to hold them).
  async function load(pack) {
    const bytes = await (await fetchKept(pack.name)).arrayBuffer();
    await runtimeReady;
    for (const [path, offset, length] of pack.files) {
      Module.FS.mkdirTree('/' + path.slice(0, path.lastIndexOf('/')));
      Module.FS.writeFile('/' + path, new Uint8Array(bytes, offset, length));
    }
  }

  function gameArguments() {
    const args = ['--assets', '/assets'];
    if (trace) args.push('--trace');
    const seed = params.get('seed');
    if (seed !== null && /^[0-9]{1,18}$/.test(seed)) args.push('--seed', seed);
    if (params.has('mute')) args.push('--mute');
    if (params.has('nohints')) args.push('--no-hints');
    return args;
  }

  async function start() {
    const list = await files;
    cache = await openCache(list.version);
    await Promise.all([runtimeReady, load(list.first)]);
    started = true;
    Module.callMain(gameArguments());
    // The rest arrives while the menu plays; a scene that needs it waits for it.
    await load(list.rest);
    Module._shapeplay_files_complete();
    if (trace) console.log('shapeplay: every file is here');
    keepForOffline(list);
  }

  // Once everything is here (and kept), the service worker takes over, so the next
  // visit starts with no network at all.
  function keepForOffline(list) {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('shapeplay: no offline copy:', e));
    if (cache) {
      // Old versions' copies go; the service worker does the same when it takes over.
      caches.keys().then((names) => names.forEach((n) => {
        if (n.startsWith('shapeplay-') && n !== 'shapeplay-' + list.version) caches.delete(n);
      }));
    }
  }

  function firstTouch(event) {
    event.preventDefault();
    if (over) return location.reload();
    if (touched || !started) return;
    touched = true;
    $('start').hidden = true;
    // Sound may start only inside a touch: resume the game's audio here.
    const audio = Module.SDL2 && Module.SDL2.audioContext;
    if (audio && audio.state === 'suspended') audio.resume();
    // On a phone or tablet in a browser tab, play full screen, lying down.
    const standalone = matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
    if (!standalone && matchMedia('(pointer: coarse)').matches && document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen({ navigationUI: 'hide' })
        .then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock('landscape'))
        .catch(() => {});
    }
    Module._shapeplay_play();
    canvas.focus();
  }

  const portrait = matchMedia('(max-aspect-ratio: 5/6)');  // as index.html shows its picture
  function away() { if (started) Module._shapeplay_set_away(portrait.matches ? 1 : 0); }
  portrait.addEventListener('change', away);

  Object.assign(Module, {
    canvas,
    preRun: [() => { if (params.has('timing')) Module.ENV.SHAPEPLAY_TIMING = '1'; }],
    print: (line) => { if (trace) console.log(line); },
    printErr: (line) => (line.startsWith('shapeplay: timing:') ? console.log : console.warn)(line),
    // The wasm comes through the same kept copies as every other file.
    instantiateWasm(imports, done) {
      files.then((list) => openCache(list.version)).then((c) => {
        cache = cache || c;
        return fetchKept('shapeplay.wasm');
      }).then((response) => (WebAssembly.instantiateStreaming
        ? WebAssembly.instantiateStreaming(response, imports)
        : response.arrayBuffer().then((b) => WebAssembly.instantiate(b, imports)))
      ).then((result) => done(result.instance), (e) => failed(e));
      return {};
    },
    onFirstFrame() {
      $('loading').hidden = true;
      if (!touched) $('start').hidden = false;
      away();
      if (trace) console.log('shapeplay: first frame at ' + performance.now().toFixed(1) + ' ms');
    },
    onGameOver() {
      // The child left the game: a touch starts it again.
      over = true;
      $('start').hidden = false;
    },
  });

  function failed(e) {
    console.error('shapeplay: cannot start:', e);
    $('loading').hidden = false;
  }

  $('start').addEventListener('pointerdown', firstTouch);
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  if (trace) {
    window.shapeplay = {
      where: (query) => JSON.parse(Module.ccall('shapeplay_where', 'string', ['string'], [query])),
    };
  }

  const script = document.createElement('script');
  script.src = 'shapeplay.js';
  script.onerror = () => failed(new Error('shapeplay.js did not load'));
  document.body.appendChild(script);
  start().catch(failed);
})();
