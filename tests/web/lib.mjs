// What the browser tests share: the local server, Chromium, the checks they print, the
// game's trace events read from the console, and touches aimed at the game's objects
// (the page's test hook, ?trace, says where an object lands on the screen). For the other
// engines: Firefox, an X server, helper processes that go when the test does, and
// screenshots compared with the native runner's.
import { execFileSync, spawn } from 'node:child_process';
import { request as httpRequest, createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --name value pairs from the command line.
export function parseArgs(argv = process.argv.slice(2)) {
  return Object.fromEntries(argv.reduce((pairs, a, i, all) =>
    (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));
}

let failures = 0;
export function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
  return ok;
}
export const failed = () => failures;
// The last line and the exit status of a browser test.
export function finish() {
  console.log(failures ? `${failures} check(s) failed` : 'every check passed');
  process.exit(failures ? 1 : 0);
}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':'))
    for (const name of ['chromium', 'chromium-browser'])
      if (existsSync(join(dir, name))) return join(dir, name);
  throw new Error('no chromium on PATH (install the Debian package chromium, or set CHROMIUM)');
}

// The site on a loopback port of its own (0: any free one), as tools/web/serve.py serves it.
export function serve(site, port = 0) {
  return new Promise((ok, no) => {
    const server = spawn('python3', [resolve('tools/web/serve.py'), site, '--port', String(port)],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    server.stdout.on('data', (d) => {
      const m = /http:\/\/[0-9.]+:([0-9]+)\//.exec(String(d));
      if (m) ok({ server, url: m[0], port: Number(m[1]) });
    });
    server.on('exit', (code) => no(new Error('the server stopped: ' + code)));
  });
}

// A host in front of serve.py whose answers a test chooses. route(request, path)
// returns false to pass the request on, 'fail' to drop the connection (the page sees a
// network error), or { status, type, body } to answer; it may wait first (a file held
// back). Unlike puppeteer's request interception, which can leave a worker's requests
// hanging, this sees the requests of a page and of its workers alike.
export async function faultyHost(site) {
  const upstream = await serve(site);
  let route = () => false;
  const server = createHttpServer(async (req, res) => {
    let answer = false;
    try {
      answer = await route(req, new URL(req.url, 'http://host').pathname);
    } catch (e) {
      console.log('  host: ' + e.message);
    }
    if (answer === 'fail') return req.socket.destroy();
    if (answer) {
      res.writeHead(answer.status || 200, { 'Content-Type': answer.type || 'application/octet-stream',
        'Cache-Control': 'no-store' });
      return res.end(answer.body);
    }
    const onward = httpRequest({ host: '127.0.0.1', port: upstream.port, path: req.url, method: req.method,
      headers: req.headers }, (r) => {
      res.writeHead(r.statusCode, r.headers);
      r.pipe(res);
    });
    onward.on('error', () => req.socket.destroy());
    req.pipe(onward);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`, port,
    setRoute(next) { route = next || (() => false); },
    close() { server.close(); server.closeAllConnections(); upstream.server.kill(); },
  };
}

// Headless Chromium with a profile of its own; graphics: e.g. SwiftShader's WebGL flags.
export function launchChromium(profileDir, graphics = []) {
  return puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: profileDir,
    args: [...graphics, '--no-first-run', '--disable-quic',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
}
export const SWIFTSHADER = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

// The game's trace events (JSON console lines of a page opened with ?trace), in order.
export const events = [];
export function listen(page) {
  page.on('console', (msg) => {
    const text = msg.text();
    if (text.startsWith('{')) {
      try { events.push(JSON.parse(text)); return; } catch (e) { /* not a trace line */ }
    }
    if (msg.type() === 'error' || msg.type() === 'warn') console.log('  page: ' + text);
  });
  page.on('pageerror', (e) => { check(false, 'no error in the page', e.message); });
}

export async function waitFor(what, test, ms = 15000) {
  const until = Date.now() + ms;
  for (;;) {
    const found = await test();
    if (found) return found;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}
export const eventAfter = (from, kind, name) => () =>
  events.slice(from).find((e) => e.event === kind && (name === undefined || e.name === name));

// Where a touch on the object lands, in CSS pixels, with the game's clock and scene.
export async function where(page, query) {
  const p = await page.evaluate((q) => window.shapeplay.where(q), query);
  if (p.error) throw new Error(`where ${query}: ${p.error}`);
  return p;
}
// Game time as the page reports it.
export async function gameTime(page) { return (await page.evaluate(() => window.shapeplay.where('Main Camera'))).t; }
export async function waitGameTime(page, t) {
  const until = Date.now() + 20000;
  while ((await gameTime(page)) < t) {
    if (Date.now() > until) throw new Error('the game clock stands still');
    await sleep(50);
  }
}

// A sort-it-out picture waiting on the tray, on the screen: its query, its row and where
// it is; null when there is none.
export async function trayPicture(page, view) {
  for (let row = 1; row <= 3; row++) {
    for (let i = 0; i < 3; i++) {
      const query = `Controller_SortItOut.Shape_${row}_Match[${i}]`;
      const p = await where(page, query);
      if (p.active && p.x > 0 && p.x < view.width && p.y > 0 && p.y < view.height) return { query, row, ...p };
    }
  }
  return null;
}

export async function tap(page, query) {
  const p = await where(page, query);
  await page.touchscreen.tap(p.x, p.y);
}

export async function drag(page, from, to, steps = 24) {
  const a = await where(page, from), b = await where(page, to);
  await page.touchscreen.touchStart(a.x, a.y);
  for (let i = 1; i <= steps; i++) {
    await page.touchscreen.touchMove(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
    await sleep(16);
  }
  await page.touchscreen.touchEnd();
}

// The first of the names on PATH, or the environment variable's choice.
export function findProgram(names, envVar) {
  if (envVar && process.env[envVar]) return process.env[envVar];
  for (const dir of (process.env.PATH || '').split(':'))
    for (const name of names)
      if (existsSync(join(dir, name))) return join(dir, name);
  throw new Error(`none of ${names.join(', ')} on PATH${envVar ? ` (or set ${envVar})` : ''}`);
}

// Debian's Firefox ESR, headless (and so without WebGL), over WebDriver BiDi.
export function launchFirefox(profileDir) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: findProgram(['firefox-esr', 'firefox'], 'FIREFOX'),
    headless: true,
    userDataDir: profileDir,
    timeout: 90000,  // a first start on a loaded 2-core machine
  });
}

// Helper processes (an X server, a WebDriver and the browser it starts) each lead a
// process group of their own, and the whole group goes when the test ends, however it
// ends: a browser left behind would hold a CI machine's cores.
// (A child spawned without a group of its own, like serve()'s, goes by itself.)
const owned = new Set();
function end(pid, signal) {
  try { process.kill(-pid, signal); } catch (e) {
    try { process.kill(pid, signal); } catch (e2) { /* already gone */ }
  }
}
// A group outlives its leader (a driver that crashed leaves its browser), so it stays on
// the list until disowned.
export function own(child) {
  if (child.pid) owned.add(child.pid);
  return child;
}
export function disown(child) {
  if (owned.delete(child.pid)) end(child.pid, 'SIGTERM');
}
process.on('exit', () => { for (const pid of owned) end(pid, 'SIGKILL'); });
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(1));

// A test that stops itself (and so cleans up) before ctest's timeout kills it.
export function deadline(seconds) {
  setTimeout(() => {
    check(false, `the test ends within ${seconds} s`);
    finish();
  }, seconds * 1000).unref();
}

// An X server of its own on a display nobody uses (Xvfb picks it and tells).
export function startXvfb(screen = '1280x1024x24') {
  return new Promise((ok, no) => {
    const xvfb = own(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'], detached: true }));
    let said = '', err = '';
    xvfb.stdio[3].on('data', (d) => {
      said += d;
      if (said.includes('\n')) ok({ xvfb, display: ':' + said.trim() });
    });
    xvfb.stderr.on('data', (d) => { err += d; });
    xvfb.on('error', no);
    xvfb.on('exit', (code) => no(new Error(`Xvfb stopped (${code}): ${err.trim().split('\n').pop()}`)));
  });
}

// A loopback port nobody listens on just now.
export function freePort() {
  return new Promise((ok, no) => {
    const s = createServer();
    s.on('error', no);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

// The number of colours in a picture: a blank canvas has one or two.
export function colours(png) {
  return Number(execFileSync('identify', ['-format', '%k', png], { encoding: 'utf8' }));
}

export function psnr(a, b) {
  try {
    execFileSync('compare', ['-metric', 'PSNR', a, b, 'null:'], { stdio: ['ignore', 'ignore', 'pipe'] });
    return Infinity;
  } catch (e) {
    const text = String(e.stderr);  // compare exits 1 when the pictures differ, and some versions when they do not
    if (/^inf/.test(text)) return Infinity;
    const value = parseFloat(text);
    return Number.isFinite(value) ? value : NaN;
  }
}

// How close a browser's screenshot of the game (taken between game times from and to,
// at the given size and seed) comes to the native headless runner's frames of that span:
// the best PSNR in dB. lag: how many seconds the picture on the screen may trail the game
// (a browser that composites late). The native pictures go into dir.
const MAX_NATIVE_FRAMES = 40;

export function nativeLikeness({ shot, from, to, lag = 0, native, assets, width, height, seed, dir }) {
  const dt = 1 / 60, first = Math.max(0, Math.floor((from - lag) / dt) - 1), last = Math.ceil(to / dt) + 1;
  // A slow browser's screenshot can span seconds of game time: a few dozen frames
  // spread over it find the closest, where every frame would take the sanitizer build
  // minutes to shoot.
  const step = Math.max(1, Math.ceil((last - first + 1) / MAX_NATIVE_FRAMES));
  const frames = [];
  for (let f = first; f <= last; f += step) frames.push(f);
  const lines = [`frames ${first}`];
  for (const f of frames) lines.push(`screenshot ${join(dir, `native-${f}.png`)}`, `frames ${step}`);
  execFileSync(native, ['--headless', '--assets', assets, '--screen', `${width}x${height}`, '--seed', String(seed),
    '--script', '-'], { input: lines.join('\n') + '\n', stdio: ['pipe', 'ignore', 'inherit'] });
  let best = -Infinity;
  for (const f of frames) best = Math.max(best, psnr(shot, join(dir, `native-${f}.png`)));
  return best;
}

// Where a test keeps its pictures and profiles: --keep DIR, or a temporary folder that
// goes when the test ends, however it ends.
export function workDir(keep, prefix) {
  if (keep) {
    mkdirSync(resolve(keep), { recursive: true });
    return resolve(keep);
  }
  const dir = mkdtempSync(join(tmpdir(), prefix));
  process.on('exit', () => rmSync(dir, { recursive: true, force: true, maxRetries: 3 }));
  return dir;
}
