// What the browser tests share: the local server, Chromium, the checks they print, the
// game's trace events read from the console, and touches aimed at the game's objects
// (the page's test hook, ?trace, says where an object lands on the screen).
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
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
