// The browser version in WebKit, the engine of every iPhone and iPad browser: WebKitGTK's
// MiniBrowser on an X server of its own (Xvfb), driven by WebKitWebDriver over plain W3C
// WebDriver HTTP. WebKitGTK has WebGL 1 only, which the game must draw with. The short
// round: the start picture, the first click, the menu drawn, learn shapes opened by a click
// (WebKitGTK has no touch events).
// WebDriver cannot read the console, so the page keeps its own trace lines for the test
// to collect.
//
// node tests/web/webkit_test.mjs --site build/web/site [--native build/asan/shapeplay
//      --assets build/asan/assets] [--keep DIR]
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import {
  check, deadline, disown, findProgram, finish, freePort, own, parseArgs, serve, startXvfb, waitFor, workDir,
} from './lib.mjs';
import { playRound } from './round.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const keep = workDir(args.keep, 'shapeplay-webkit-');
const SEED = 7;
const VIEW = { width: 1024, height: 768 };
deadline(240);

function miniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib64', '/usr/lib']) {
    const path = join(dir, 'webkit2gtk-4.1', 'MiniBrowser');
    if (existsSync(path)) return path;
  }
  throw new Error('no WebKitGTK MiniBrowser (install the Debian package webkit2gtk-driver, or set MINIBROWSER)');
}

// WebKitWebDriver on a free port, answering once it listens. The browser it starts keeps
// its caches and storage (the offline copy among them) in the test's own folder, so that
// every run is a first visit.
async function startDriver(display) {
  const port = await freePort();
  const home = (name) => join(keep, name);
  const env = {
    ...process.env, DISPLAY: display,
    XDG_CACHE_HOME: home('cache'), XDG_DATA_HOME: home('data'), XDG_CONFIG_HOME: home('config'),
  };
  const driver = own(spawn(findProgram(['WebKitWebDriver'], 'WEBKITWEBDRIVER'), [`--port=${port}`],
    { stdio: ['ignore', 'ignore', 'inherit'], detached: true, env }));
  let stopped = null;
  driver.on('exit', (code) => { stopped = code; });
  const base = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => {
    if (stopped !== null) throw new Error(`WebKitWebDriver stopped (${stopped})`);
    try { return (await fetch(base + '/status')).ok; } catch (e) { return false; }
  }, 20000);
  return { driver, base };
}

// The few WebDriver calls the round needs.
async function session(base) {
  const call = async (method, path, body) => {
    const r = await fetch(base + path, {
      method, headers: { 'content-type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await r.json();
    // An error is a failed status (a script's own answer may well hold an "error" field).
    if (!r.ok) {
      const v = answer.value || {};
      throw new Error(`${method} ${path}: ${v.error || r.status}: ${v.message || ''}`);
    }
    return answer.value;
  };
  const created = await call('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] } } },
  });
  const s = `/session/${created.sessionId}`;
  return {
    call: (method, path, body) => call(method, s + path, body),
    end: () => call('DELETE', s).catch(() => {}),
    version: created.capabilities.browserVersion,
  };
}

// From the moment it runs, the page keeps its console lines and errors for the test.
function keepTrace() {
  window.shapeplayLines = [];
  for (const kind of ['log', 'warn', 'error']) {
    const write = console[kind].bind(console);
    console[kind] = (...a) => { window.shapeplayLines.push({ kind, text: a.map(String).join(' ') }); write(...a); };
  }
  addEventListener('error', (e) => window.shapeplayLines.push({ kind: 'pageerror', text: e.message }));
  addEventListener('unhandledrejection', (e) => window.shapeplayLines.push({ kind: 'pageerror', text: String(e.reason) }));
}

async function main() {
  let server = null, xvfb = null, driver = null, wd = null;
  try {
    const served = await serve(site);
    server = own(served.server);
    const url = served.url;
    const x = await startXvfb();
    xvfb = x.xvfb;
    const d = await startDriver(x.display);
    driver = d.driver;
    wd = await session(d.base);
    const js = (fn, ...a) => wd.call('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args: a });
    // The window's rectangle includes its toolbar: make the page itself the tablet's size.
    await wd.call('POST', '/window/rect', VIEW);
    const inner = await js(() => ({ w: innerWidth, h: innerHeight }));
    await wd.call('POST', '/window/rect', { width: 2 * VIEW.width - inner.w, height: 2 * VIEW.height - inner.h });
    // WebGL 1, as every iPhone and iPad draws, though WebKitGTK here draws it in software
    // (where the game would take its rasteriser).
    await wd.call('POST', '/url', { url: `${url}?trace&seed=${SEED}&webgl` });
    await js(keepTrace);

    const events = [];
    const collect = async () => {
      for (const line of await js(() => window.shapeplayLines.splice(0))) {
        if (line.kind === 'log' && line.text.startsWith('{')) {
          try { events.push(JSON.parse(line.text)); continue; } catch (e) { /* not a trace line */ }
        }
        if (line.kind === 'pageerror') check(false, 'no error in the page', line.text);
        else if (line.kind !== 'log') console.log(`  page: ${line.text}`);
      }
      return events;
    };
    // WebKitGTK has no touch events (its WebDriver turns a touch into mouse events), so
    // the round clicks; the game takes both alike.
    const click = (x, y) => wd.call('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
          { type: 'pointerMove', x: Math.round(x), y: Math.round(y) }, { type: 'pointerDown', button: 0 },
          { type: 'pause', duration: 60 }, { type: 'pointerUp', button: 0 }],
      }],
    });
    console.log(`WebKitGTK ${wd.version}, the page ${(await js(() => `${innerWidth}x${innerHeight}`))}`);
    await playRound({
      js,
      press: click,
      pressing: 'click',
      screenshot: async () => Buffer.from(await wd.call('GET', '/screenshot'), 'base64'),
      events: collect,
    }, {
      seed: SEED, hasSound: true, drawsWith: 'WebGL 1', dir: keep,
      native: args.native && resolve(args.native), assets: args.assets && resolve(args.assets),
    });
  } catch (e) {
    check(false, 'the round finishes', e.message);
  } finally {
    if (wd) await wd.end();
    for (const p of [driver, xvfb]) if (p) disown(p);
    if (server) server.kill();
  }
  finish();
}

main();
