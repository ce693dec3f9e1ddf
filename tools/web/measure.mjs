// Measures the browser version in Debian's headless Chromium, from the local server:
//   first painted game frame after navigation (cold: a new profile, and warm: the
//   service worker's copy), the frame rate while a puzzle piece is dragged, every byte
//   the server sent for a first visit (compressed as sent), and the tab's memory.
// Medians of several rounds; a measurement, not a test.
//
// node tools/web/measure.mjs [--site build/web/site] [--rounds 5]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, a, i, all) =>
  (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));
const site = resolve(args.site || 'build/web/site');
const rounds = Number(args.rounds || 5);
const VIEW = { width: 1024, height: 768, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':'))
    if (existsSync(join(dir, 'chromium'))) return join(dir, 'chromium');
  throw new Error('no chromium on PATH');
}

function serve() {
  return new Promise((ok, no) => {
    const server = spawn('python3', [resolve('tools/web/serve.py'), site, '--port', '0'],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, SHAPEPLAY_SERVE_BYTES: '1' } });
    server.sent = 0;
    server.stderr.on('data', (d) => {
      for (const m of String(d).matchAll(/served ([0-9]+) bytes/g)) server.sent = Number(m[1]);
    });
    server.stdout.on('data', (d) => {
      const m = /http:\/\/[0-9.]+:[0-9]+\//.exec(String(d));
      if (m) ok({ server, url: m[0] });
    });
    server.on('exit', (c) => no(new Error('server stopped ' + c)));
  });
}

async function launch(profile) {
  return puppeteer.launch({
    executablePath: chromium(), headless: true, userDataDir: profile,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run', '--disable-quic',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setViewport(VIEW);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  const first = new Promise((ok) => page.on('console', (m) => {
    const f = /first frame at ([0-9.]+) ms/.exec(m.text());
    if (f) ok(Number(f[1]));
  }));
  await page.goto(url);
  const ms = await Promise.race([first, sleep(30000).then(() => NaN)]);
  return { page, ms, lines };
}

// Memory of the tab's processes: the renderer's (the page and its wasm) and the GPU
// process's (WebGL), as proportional set sizes from /proc.
function memory(browser) {
  const root = browser.process().pid;
  const all = readdirSync('/proc').filter((p) => /^[0-9]+$/.test(p));
  const kids = new Map();
  for (const pid of all) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(pid));
    } catch (e) { /* gone */ }
  }
  const tree = [];
  const walk = (pid) => { tree.push(pid); for (const k of kids.get(pid) || []) walk(k); };
  walk(root);
  // Private memory (what the process alone holds, as Chrome's task manager counts a
  // tab's footprint) and PSS (shared pages split among their users).
  const out = { renderer: 0, renderer_pss: 0, gpu: 0, browser: 0 };
  for (const pid of tree) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kb = (key) => Number(new RegExp(key + ':\\s+([0-9]+) kB').exec(rollup)[1]) / 1024;
      const own = kb('Private_Clean') + kb('Private_Dirty');
      if (cmd.includes('--type=renderer')) { out.renderer += own; out.renderer_pss += kb('Pss'); }
      else if (cmd.includes('--type=gpu-process')) out.gpu += own;
      else if (!cmd.includes('--type=')) out.browser += own;
    } catch (e) { /* gone */ }
  }
  return out;
}

async function where(page, q) { return page.evaluate((x) => window.shapeplay.where(x), q); }
async function waitTime(page, t) {
  for (let i = 0; i < 600 && (await where(page, 'Main Camera')).t < t; i++) await sleep(50);
}

async function dragFps(page) {
  // The puzzle button opens a random puzzle; its pieces come loose after 2 s.
  await page.touchscreen.tap(...Object.values(await page.$eval('#start img', (e) => {
    const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];
  })));
  await waitTime(page, 4);
  const button = await where(page, 'PuzzleButton');
  await page.touchscreen.tap(button.x, button.y);
  for (let i = 0; i < 200 && !(await where(page, 'Main Camera')).scene.startsWith('Puzzle_'); i++) await sleep(50);
  const start = (await where(page, 'Main Camera')).t;
  await waitTime(page, start + 2.5);
  const a = await where(page, 'piece1');
  await page.evaluate(() => {
    window.__frames = [];
    const tick = (t) => { window.__frames.push(t); if (window.__frames.length < 100000) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  // Three seconds of a slow circle around the picture, as a child wanders.
  await page.touchscreen.touchStart(a.x, a.y);
  const t0 = Date.now();
  while (Date.now() - t0 < 3000) {
    const k = (Date.now() - t0) / 3000 * Math.PI * 2;
    await page.touchscreen.touchMove(a.x + 120 * Math.sin(k), a.y + 80 * (1 - Math.cos(k)));
    await sleep(8);
  }
  await page.touchscreen.touchEnd();
  const frames = await page.evaluate(() => window.__frames.slice(2));
  const span = (frames[frames.length - 1] - frames[0]) / 1000;
  const gaps = frames.slice(1).map((t, i) => t - frames[i]);
  return { fps: (frames.length - 1) / span, worst_ms: Math.max(...gaps) };
}

async function main() {
  const { server, url } = await serve();
  const cold = [], warm = [], sent = [], fps = [], worst = [], mem = [], heap = [];
  let blank = 0;
  {
    const profile = mkdtempSync(join(tmpdir(), 'shapeplay-measure-'));
    const browser = await launch(profile);
    const page = await browser.newPage();
    await page.goto('about:blank');
    await sleep(1000);
    blank = memory(browser).renderer;
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
  try {
    for (let r = 0; r < rounds; r++) {
      const profile = mkdtempSync(join(tmpdir(), 'shapeplay-measure-'));
      const browser = await launch(profile);
      try {
        const before = server.sent;
        const first = await openPage(browser, url + '?trace');
        cold.push(first.ms);
        // Everything a first visit transfers: until every file is kept for offline play.
        for (let i = 0; i < 600; i++) {
          const done = await first.page.evaluate(() => navigator.serviceWorker.controller !== null);
          if (done && first.lines.some((l) => l.includes('every file is here'))) break;
          await sleep(100);
        }
        await sleep(1000);
        sent.push((server.sent - before) / 1e6);
        const d = await dragFps(first.page);
        fps.push(d.fps);
        worst.push(d.worst_ms);
        mem.push(memory(browser));
        heap.push(await first.page.evaluate(() => (Module.HEAP8 ? Module.HEAP8.length : 0) / 1048576));
        await first.page.close();
        const again = await openPage(browser, url + '?trace');
        warm.push(again.ms);
      } finally {
        await browser.close();
        rmSync(profile, { recursive: true, force: true });
      }
    }
  } finally {
    server.kill();
  }
  const m = (k) => median(mem.map((x) => x[k]));
  console.log(`rounds: ${rounds}, viewport ${VIEW.width}x${VIEW.height}, Chromium headless with SwiftShader WebGL`);
  console.log(`first painted frame after navigation, new profile: median ${median(cold).toFixed(0)} ms  (${cold.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`first painted frame, service worker's copy:       median ${median(warm).toFixed(0)} ms  (${warm.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`puzzle drag: median ${median(fps).toFixed(1)} fps, longest frame gap median ${median(worst).toFixed(1)} ms`);
  console.log(`transferred for a first visit (as sent, gzip for text): median ${median(sent).toFixed(2)} MB`);
  console.log(`tab memory after the drag, private: renderer ${m('renderer').toFixed(0)} MB (PSS ${m('renderer_pss').toFixed(0)} MB), GPU process ${m('gpu').toFixed(0)} MB, browser ${m('browser').toFixed(0)} MB; wasm heap ${median(heap).toFixed(0)} MB`);
  console.log(`an empty page's renderer, private: ${blank.toFixed(0)} MB`);
}

main().catch((e) => { console.error(e); process.exit(1); });
