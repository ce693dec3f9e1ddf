// The page around the game. It shows its start picture at once and takes the first
// touch (which is what lets a browser play sound) while the game's files arrive: the
// wasm, compiled as it streams in, and two packs (the menu's first, the rest while
// the child plays), each checked against this version's list before the game reads a
// byte of it (both jobs done in a worker, fetcher.js, where the page can have one;
// the site build writes its script into the page).
// Every fetch tries again until it gets through; when the host has moved on to a new
// version, the page reloads into it. Files are kept for offline play.
//
// The site build writes this script into index.html, with its version and the names
// of the game's files in place of the @...@ marks below.
//
// Address options: ?trace prints the game's events to the console and answers
// shapeplay.where(query) (for tests); ?timing prints where the start-up time goes;
// ?seed=N replays a game; ?mute starts silent; ?webgl draws with WebGL even where the
// browser draws WebGL in software (the game's rasteriser is cheaper there).
'use strict';
(() => {
  const VERSION = '@VERSION@';
  const GAME_JS = '@GAME_JS@';
  const GAME_WASM = '@GAME_WASM@';
  // The menu's pack as this version's list names it, so that it is asked for at once
  // rather than after the list (a round trip); the list still says whether the host
  // has moved on.
  const FIRST_PACK = JSON.parse('@FIRST_PACK@');
  // The worker for big arrivals (fetcher.js) is in the page too: one file fewer to wait
  // for before the wasm is asked for.
  const FETCHER_SOURCE = '@FETCHER@';
  const params = new URLSearchParams(location.search);
  const trace = params.has('trace');
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const Module = (window.Module = window.Module || {});
  let leaving = false;   // reloading into the host's new version: nothing more to do here
  let started = false;   // main() has run
  let touched = false;   // the first touch happened
  let shown = false;     // the game's first frame is on the screen
  let wanted = false;    // a scene load waits for the second pack
  let complete = false;  // every file is in the game's file system
  let over = false;      // the game has ended
  const say = (line) => { if (trace) console.log('shapeplay: ' + line); };

  // --- Trying again ---------------------------------------------------------------

  const wakers = new Set();
  addEventListener('online', () => { for (const wake of [...wakers]) wake(); });
  // Waits ms, or less when the browser comes back online.
  const pause = (ms) => new Promise((resolve) => {
    const wake = () => { clearTimeout(timer); wakers.delete(wake); resolve(); };
    const timer = setTimeout(wake, ms);
    wakers.add(wake);
  });
  const never = new Promise(() => {});

  // attempt(n) until it succeeds, pausing half a second, then twice as long each time
  // up to 15 s between tries.
  async function persist(what, attempt) {
    for (let n = 1, wait = 500; ; n++, wait = Math.min(wait * 2, 15000)) {
      try {
        return await attempt(n);
      } catch (e) {
        if (leaving) return never;
        console.warn(`shapeplay: ${what}: ${e.message || e}; trying again in ${wait / 1000} s`);
        await pause(wait);
        if (leaving) return never;
      }
    }
  }

  // --- This version's files ---------------------------------------------------------

  // The kept copies of this version (the service worker's too), where the browser keeps any.
  const cache = 'caches' in self ? caches.open('shapeplay-' + VERSION).catch(() => null) : Promise.resolve(null);
  async function keep(path, response) {
    const c = await cache;
    if (c) await c.put(path, response).catch(() => {});
  }

  // One try at a file: the kept copy, else the host; fresh: past every cache. A file the
  // host does not have may mean it has moved on.
  async function get(path, fresh) {
    const c = await cache;
    const kept = !fresh && c && await c.match(path).catch(() => undefined);
    if (kept) return { response: kept, kept: true };
    const response = await fetch(path, fresh ? { cache: 'reload' } : {});
    if (response.status === 404 || response.status === 410) {
      await checkVersion();
      throw new Error('the host has no ' + path);
    }
    if (!response.ok) throw new Error(path + ': ' + response.status);
    return { response, kept: false };
  }

  // The host's list of its files; a list of another version reloads the page into it.
  async function hostList(fresh) {
    const response = await fetch('files.json?v=' + VERSION, { cache: fresh ? 'reload' : 'no-cache' });
    if (!response.ok) throw new Error('files.json: ' + response.status);
    const list = await response.json();
    if (list.version !== VERSION) {
      moveOn(list.version);
      return never;
    }
    return list;
  }
  const checkVersion = () => Promise.race([hostList(true).catch(() => {}), pause(10000)]);

  // Once per new version, so that a host (or a kept copy) that keeps giving the old page
  // cannot make a loop of it.
  function moveOn(version) {
    if (leaving) return;
    let reloaded = {};
    try {
      reloaded = JSON.parse(sessionStorage.getItem('shapeplay-reloaded') || '{}');
      if (reloaded[version]) {
        console.warn(`shapeplay: the host has version ${version}, this page ${VERSION}, after a reload for it`);
        return;
      }
      reloaded[version] = true;
      sessionStorage.setItem('shapeplay-reloaded', JSON.stringify(reloaded));
    } catch (e) {
      return;  // with nowhere to note the reload, it could be a loop
    }
    leaving = true;
    console.warn(`shapeplay: the host has moved on to version ${version}: reloading`);
    (async () => {
      if ('caches' in self) await caches.delete('shapeplay-' + VERSION).catch(() => {});
      // A service worker of this version would give this page again: the host's new
      // one takes over first.
      const registration = 'serviceWorker' in navigator &&
        await navigator.serviceWorker.getRegistration().catch(() => null);
      if (registration) {
        await Promise.race([registration.update().catch(() => {}), pause(10000)]);
        const next = registration.installing || registration.waiting;
        if (next) {
          await Promise.race([pause(30000), new Promise((done) => next.addEventListener('statechange', () => {
            if (next.state === 'activated' || next.state === 'redundant') done();
          }))]);
        }
      }
      location.reload();
    })();
  }

  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  let jsHasher = null;
  async function sha256(bytes) {
    if (self.crypto && crypto.subtle) return hex(await crypto.subtle.digest('SHA-256', bytes));
    // Plain http on a LAN address is no secure context: no crypto.subtle. The script
    // hashes in slices between frames.
    jsHasher = jsHasher || persist('sha256.js', async (n) => {
      await run('sha256.js', await (await get('sha256.js', n > 1)).response.text());
      if (!window.sha256) throw new Error('sha256.js gave no sha256');
      return window.sha256;
    });
    const hash = (await jsHasher).create();
    for (let at = 0; at < bytes.byteLength; at += 1 << 17) {
      hash.update(new Uint8Array(bytes, at, Math.min(1 << 17, bytes.byteLength - at)));
      await nextTurn();
    }
    return hash.hex();
  }

  function run(name, text) {
    const script = document.createElement('script');
    script.textContent = text + '\n//# sourceURL=' + name;
    document.body.appendChild(script);
  }

  // A pack, checked whole (size and SHA-256) before the game may read it. Other bytes
  // are fetched again, past the caches.
  function fetchPack(pack) {
    return persist(pack.name, async (n) => {
      const answer = await byWorker({ job: 'pack', path: pack.name, fresh: n > 1, bytes: pack.bytes, sha256: pack.sha256 });
      if (answer && answer.bytes instanceof ArrayBuffer) return answer.bytes;
      const { response, kept } = await get(pack.name, n > 1);
      const bytes = await response.arrayBuffer();
      await nextTurn();  // each step a task of its own, none long
      const sum = bytes.byteLength === pack.bytes ? await sha256(bytes) : 'none';
      await nextTurn();
      if (sum !== pack.sha256) {
        if (kept) (await cache).delete(pack.name).catch(() => {});
        await checkVersion();
        throw new Error(`${pack.name} came with other bytes (${bytes.byteLength} of ${pack.bytes})`);
      }
      if (!kept) keep(pack.name, new Response(bytes));
      await nextTurn();
      return bytes;
    });
  }

  // Gives the browser its turn (a frame, a touch) between slices of work.
  const nextTurn = () => (self.scheduler && scheduler.yield ? scheduler.yield() : new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  }));

  // Writes a pack's files into the game's file system, in slices of a few milliseconds.
  // The files keep their place in the pack's bytes (no copies).
  async function unpack(pack, bytes) {
    const made = new Set();
    let since = performance.now();
    for (const [path, offset, length] of pack.files) {
      if (performance.now() - since > 6) {
        await nextTurn();
        since = performance.now();
      }
      const dir = '/' + path.slice(0, path.lastIndexOf('/'));
      if (!made.has(dir)) Module.FS.mkdirTree(dir), made.add(dir);
      Module.FS.writeFile('/' + path, new Uint8Array(bytes, offset, length), { canOwn: true });
    }
  }

  // --- Start --------------------------------------------------------------------------

  // At once, side by side: the wasm (compiled in the worker while it streams in), the
  // menu's pack, the game's script (fetched, not run) and the list of files. None of
  // them runs on the page's main thread before the start picture is on the screen, and
  // the picture is in the page itself, so its paint never waits behind them.
  // A hidden page paints nothing: what waits for the paint starts after half a second.
  //
  // A page from the offline copy has its files at hand: it goes on from the frame that
  // paints (a task queued in an animation frame runs once that frame is painted). A
  // first visit's files are seconds away: it waits for the paint timing entry, which
  // comes once the frame is on the screen (on a slow phone 0.4 s later), so that
  // nothing of the game's can hold that paint up.
  const fromCopy = !!(navigator.serviceWorker && navigator.serviceWorker.controller);
  const painted = new Promise((resolve) => {
    if (fromCopy) requestAnimationFrame(() => setTimeout(resolve, 0));
    else {
      try {
        new PerformanceObserver((entries, observer) => {
          if (!entries.getEntriesByName('first-contentful-paint').length) return;
          observer.disconnect();
          setTimeout(resolve, 0);
        }).observe({ type: 'paint', buffered: true });
      } catch (e) { /* no paint timing: the timer below */ }
    }
    setTimeout(resolve, 500);
  });
  let streaming = !!WebAssembly.compileStreaming;
  // The worker for big arrivals (fetcher.js), or false where there can be none that
  // works for the page: then the page does its jobs itself. One for the page's start,
  // gone once every file is here.
  let fetcher = typeof Worker === 'function' ? null : false;
  const jobs = new Map();  // id: [resolve, reject]
  let jobsMade = 0;
  class NoWorker extends Error {}
  function noFetcher(why) {
    if (fetcher) fetcher.terminate();
    fetcher = false;
    for (const [, reject] of jobs.values()) reject(new NoWorker(why));
    jobs.clear();
  }
  function inWorker(job) {
    if (fetcher === null) {
      let source = null;
      try {
        source = URL.createObjectURL(new Blob([FETCHER_SOURCE], { type: 'text/javascript' }));
        fetcher = new Worker(source);
      } catch (e) {
        noFetcher(String(e));
      }
      // Its script's address is let go once it has spoken: by then it surely has it.
      const spoke = () => { if (source) URL.revokeObjectURL(source), source = null; };
      if (!fetcher) spoke();
      if (fetcher) {
        fetcher.onerror = (e) => { e.preventDefault(); spoke(); noFetcher('the worker stopped'); };
        fetcher.onmessageerror = () => noFetcher('what it made cannot come to the page');
        fetcher.onmessage = ({ data }) => {
          spoke();
          if (data.unable) return noFetcher('it cannot do that here');
          const waiting = jobs.get(data.id);
          jobs.delete(data.id);
          if (waiting) waiting[0](data);
        };
      }
    }
    if (!fetcher) return Promise.reject(new NoWorker('no worker'));
    const id = ++jobsMade;
    // Its script has no address of its own to find the site's files from: the page's.
    fetcher.postMessage({ ...job, id, base: location.href, cacheName: 'shapeplay-' + VERSION });
    return new Promise((resolve, reject) => jobs.set(id, [resolve, reject]));
  }
  function fetcherDone() {
    if (fetcher && !jobs.size) fetcher.terminate();
    fetcher = false;
  }
  // A job for the worker; undefined when the page must do it itself. A 404 may mean the
  // host has moved on.
  async function byWorker(job) {
    if (fetcher === false) return undefined;
    try {
      const answer = await inWorker(job);
      if (!answer.error) return answer;
      if (answer.status === 404 || answer.status === 410 || answer.mismatch) await checkVersion();
      throw Object.assign(new Error(answer.error), answer);
    } catch (e) {
      if (e instanceof NoWorker) return undefined;
      throw e;
    }
  }
  const wasm = persist(GAME_WASM, async (n) => {
    try {
      const answer = await byWorker({ job: 'wasm', path: GAME_WASM, fresh: n > 1, stream: streaming });
      if (answer && answer.module instanceof WebAssembly.Module) return answer.module;
      if (answer) noFetcher('no module came');
    } catch (e) {
      if (e.compiling) streaming = false;  // a host that gives wasm another type cannot stream it
      throw e;
    }
    const { response, kept } = await get(GAME_WASM, n > 1);
    const copy = kept ? null : response.clone();
    let module;
    try {
      module = streaming ? await WebAssembly.compileStreaming(response)
        : await WebAssembly.compile(await response.arrayBuffer());
    } catch (e) {
      streaming = false;  // a host that gives wasm another type cannot stream it
      throw e;
    }
    if (copy) keep(GAME_WASM, copy);  // the game need not wait for the disk
    return module;
  });
  const first = fetchPack(FIRST_PACK);
  // A script of its own (not text run by this one), so that the browser keeps its
  // compiled code for the next visit. Fetched now, run once the page has painted.
  const preload = document.createElement('link');
  Object.assign(preload, { rel: 'preload', as: 'script', href: GAME_JS });
  document.head.appendChild(preload);
  const game = painted.then(() => persist(GAME_JS, (n) => new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = n > 1 ? `${GAME_JS}?try=${n}` : GAME_JS;
    script.onload = resolve;
    script.onerror = () => {
      script.remove();
      checkVersion().then(() => reject(new Error(GAME_JS + ' did not load')));
    };
    document.body.appendChild(script);
  })));
  const list = persist('files.json', () => hostList(false));
  // What draws WebGL: as a visit before found it, kept under the key the game keeps it
  // under too (renderer_choice.cpp), else asked in the worker (a throwaway context
  // costs the page a long task, and the answer waits on the GPU process). The game asks
  // itself where the worker cannot.
  const rendererKey = 'shapeplay-webgl ' + navigator.userAgent;  // a new browser asks again
  let rendererKept = null;
  try { rendererKept = localStorage.getItem(rendererKey); } catch (e) { /* no storage */ }
  const renderer = rendererKept ? Promise.resolve({ renderer: rendererKept }) : painted.then(() =>
    Promise.race([byWorker({ job: 'renderer' }).catch(() => undefined), pause(3000)])).then((answer) => {
    if (answer && answer.renderer) try { localStorage.setItem(rendererKey, answer.renderer); } catch (e) { /* no storage */ }
    return answer;
  });
  const runtimeReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });
  let firstFrameShown;
  const firstFrame = new Promise((resolve) => { firstFrameShown = resolve; });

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
    // The rest once the menu's files are here, so that it takes no bandwidth from them.
    const rest = Promise.all([list, first, wasm, game]).then(([files]) => fetchPack(files.rest));
    const [bytes, gpu] = await Promise.all([first, renderer, runtimeReady]);
    if (gpu && gpu.renderer) Module.webglRenderer = gpu.renderer;
    await nextTurn();  // the runtime's start had its task
    await unpack(FIRST_PACK, bytes);
    await nextTurn();
    started = true;
    Module.callMain(gameArguments());
    if (touched) Module._shapeplay_play();
    away();
    // Not before the menu is on the screen: its start has the main thread first.
    const restBytes = await rest;
    await firstFrame;
    await nextTurn();  // not in the first frame's task
    await unpack((await list).rest, restBytes);
    fetcherDone();
    Module._shapeplay_files_complete();
    complete = true;
    say('every file is here at ' + performance.now().toFixed(1) + ' ms');
    sign();
    keepForOffline();
  }

  // Once everything is here (and kept), the service worker takes over, so the next
  // visit starts with no network at all.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('shapeplay: no offline copy:', e));
  }

  // --- The page ---------------------------------------------------------------------

  // The calm sign that the game is coming: after the touch, until the game is on the
  // screen, and while a scene waits for its files.
  function sign() {
    $('loading').hidden = !(touched && !over && (!shown || (wanted && !complete)));
  }

  // Sound may start only inside a touch. The game's runtime may not be there yet: the
  // audio context made here is the one SDL finds and uses (Module.SDL2.audioContext).
  function unlockSound() {
    if (!touched) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    const SDL2 = (Module.SDL2 = Module.SDL2 || {});
    try {
      const audio = (SDL2.audioContext = SDL2.audioContext || new Context());
      if (audio.state === 'running') return;
      audio.resume().catch(() => {});
      // WebKit unlocks a context for good only when something plays inside the touch.
      const silence = audio.createBufferSource();
      silence.buffer = audio.createBuffer(1, 1, audio.sampleRate);
      silence.connect(audio.destination);
      silence.start(0);
    } catch (e) {
      console.warn('shapeplay: no sound:', e);
    }
  }

  function firstTouch(event) {
    event.preventDefault();
    if (over) return location.reload();
    if (touched) return;
    touched = true;
    unlockSound();
    $('start').hidden = true;
    sign();
    // On a phone or tablet in a browser tab, play full screen, lying down.
    const standalone = matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
    if (!standalone && matchMedia('(pointer: coarse)').matches && document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen({ navigationUI: 'hide' })
        .then(() => screen.orientation && screen.orientation.lock && screen.orientation.lock('landscape'))
        .catch(() => {});
    }
    if (started) Module._shapeplay_play();
    canvas.focus();
  }

  const portrait = matchMedia('(max-aspect-ratio: 5/6)');  // as index.html shows its picture
  function away() { if (started) Module._shapeplay_set_away(portrait.matches ? 1 : 0); }
  portrait.addEventListener('change', away);

  Object.assign(Module, {
    canvas,
    preRun: [() => {
      if (params.has('timing')) Module.ENV.SHAPEPLAY_TIMING = '1';
      if (params.has('webgl')) Module.ENV.SDL_RENDER_DRIVER = 'opengles2';
    }],
    print: (line) => { if (trace) console.log(line); },
    printErr: (line) => (line.startsWith('shapeplay: timing:') ? console.log : console.warn)(line),
    instantiateWasm(imports, done) {
      // The instance, and the runtime's start (every static constructor), a task each.
      wasm.then(async (module) => {
        await nextTurn();
        const instance = await WebAssembly.instantiate(module, imports);
        await nextTurn();
        done(instance, module);
      }).catch((e) => console.error('shapeplay: cannot start:', e));
      return {};
    },
    onFirstFrame() {
      shown = true;
      firstFrameShown();
      sign();
      away();
      say('first frame at ' + performance.now().toFixed(1) + ' ms');
    },
    onFilesWanted() {
      wanted = true;
      sign();
      say('a scene waits for its files');
    },
    onGameOver() {
      // The child left the game: a touch starts it again.
      over = true;
      $('start').hidden = false;
      sign();
    },
  });

  $('start').addEventListener('pointerdown', firstTouch);
  // A touch counts as the user's only when it lifts: sound unlocks then at the latest.
  for (const type of ['pointerup', 'touchend', 'click', 'keydown']) {
    document.addEventListener(type, unlockSound, { passive: true });
  }
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  if (trace) {
    window.shapeplay = {
      version: VERSION,
      // Before the game runs (the start picture takes a touch at once) there is no clock.
      where: (query) => (started ? JSON.parse(Module.ccall('shapeplay_where', 'string', ['string'], [query]))
        : { t: -1, error: 'the game has not started yet' }),
    };
  }
  start().catch((e) => console.error('shapeplay: cannot start:', e));
})();
