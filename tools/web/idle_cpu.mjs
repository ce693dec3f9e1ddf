// Measures what the untouched menu costs: the CPU time of every process of headless
// Chromium (browser, renderer, GPU, utility) over a span of the menu after the first
// touch, as a share of one core. SwiftShader draws WebGL in software here, so a frame
// that is drawn shows up as CPU time. A measurement, not a test.
//
// It also counts, over the same span, what the page asked of the browser (its canvas
// calls are wrapped before its scripts run): presents (tasks that drew on the canvas),
// tasks that called WebGL without drawing and which calls those were, animation-frame
// callbacks, the game's own frame and draw rates (?timing) and the page's CSS
// animations still running. With --trace FILE, a Chromium trace of 5 s of the span
// (the compositor's and the GPU process's categories) is written and summed up: the
// compositor's frames and where the GPU process's time goes.
//
// node tools/web/idle_cpu.mjs [--site build/web/site] [--seconds 20] [--view all|tablet|phone]
//      [--query '?mute'] [--no-webgl]   (without WebGL the game's rasteriser draws)
//      [--rounds N] [--trace FILE] [--eval 'JS']
// --eval runs a script in the page just before the span, for trials of what the span
// costs without something (e.g. 'Module.SDL2.audioContext.suspend()').
import { readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, parseArgs, serve, sleep, SWIFTSHADER } from '../../tests/web/lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const seconds = Number(args.seconds || 20);
const VIEWS = {
  tablet: { width: 1024, height: 768, deviceScaleFactor: 1 },
  phone: { width: 844, height: 390, deviceScaleFactor: 3 },
};
const which = !args.view || args.view === 'all' ? Object.keys(VIEWS) : [args.view];

// utime + stime of each live process (clock ticks), by pid.
function cpuTicks() {
  const out = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out.set(Number(name), { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) });
    } catch (e) { /* gone meanwhile */ }
  }
  return out;
}
function treeOf(root, all) {
  const tree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, p] of all) if (!tree.has(pid) && tree.has(p.ppid)) { tree.add(pid); grew = true; }
  }
  return tree;
}
// Chromium's name for the process: browser, renderer, gpu-process, utility (audio, network...).
function kind(pid) {
  try {
    const argv = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
    const type = argv.find((a) => a.startsWith('--type='));
    const sub = argv.find((a) => a.startsWith('--utility-sub-type='));
    return type ? type.slice(7) + (sub ? ' ' + sub.slice(19).split('.').pop() : '') : 'browser';
  } catch (e) { return 'gone'; }
}
// Ticks the tree spent between two readings (processes new since the first count whole),
// in all and by kind of process.
function spent(root, before, after) {
  const by = new Map();
  let sum = 0;
  for (const pid of treeOf(root, after)) {
    const t = after.get(pid).ticks - (before.get(pid)?.ticks ?? 0);
    sum += t;
    by.set(kind(pid), (by.get(kind(pid)) || 0) + t);
  }
  return { sum, by };
}

// Runs in the page before its own scripts: wraps every call of the canvas contexts and
// the animation-frame requests, and sums them up per task (a microtask closes a task's
// tally) once window.__idle.on is set.
function counters() {
  const s = (window.__idle = { on: false, tasks: 0, presents: 0, idleGl: 0, idleCalls: {}, presentCalls: {}, frames: 0, draws: 0 });
  let open = null;
  const close = () => {
    const t = open;
    open = null;
    s.tasks++;
    if (t.draws) {
      s.presents++;
      s.draws += t.draws;
      for (const n in t.names) s.presentCalls[n] = (s.presentCalls[n] || 0) + t.names[n];
    } else if (t.gl) {
      s.idleGl++;
      for (const n in t.names) s.idleCalls[n] = (s.idleCalls[n] || 0) + t.names[n];
    }
  };
  const note = (name, draw, gl) => {
    if (!s.on) return;
    if (!open) {
      open = { draws: 0, gl: false, names: {} };
      queueMicrotask(close);
    }
    open.names[name] = (open.names[name] || 0) + 1;
    if (draw) open.draws++;
    if (gl) open.gl = true;
  };
  const wrap = (proto, draws, gl) => {
    if (!proto) return;
    for (const key of Object.getOwnPropertyNames(proto)) {
      const d = Object.getOwnPropertyDescriptor(proto, key);
      if (key === 'constructor' || !d || typeof d.value !== 'function') continue;
      const f = d.value, draw = draws.includes(key);
      proto[key] = function (...a) { note(key, draw, gl); return f.apply(this, a); };
    }
  };
  const glDraws = ['drawArrays', 'drawElements', 'drawRangeElements', 'drawArraysInstanced', 'drawElementsInstanced'];
  wrap(window.WebGLRenderingContext && WebGLRenderingContext.prototype, glDraws, true);
  wrap(window.WebGL2RenderingContext && WebGL2RenderingContext.prototype, glDraws, true);
  wrap(window.CanvasRenderingContext2D && CanvasRenderingContext2D.prototype, ['putImageData', 'drawImage', 'fillRect'], false);
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => raf((t) => { if (s.on) s.frames++; f(t); });
}

// What is still animating on the page, and whether it can be seen.
function running() {
  return document.getAnimations().filter((a) => a.playState === 'running').map((a) => {
    const e = a.effect && a.effect.target;
    const seen = !!e && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    return `${a.animationName || a.constructor.name} on ${e ? e.tagName.toLowerCase() + (e.parentElement && e.parentElement.id ? ' in #' + e.parentElement.id : '') : '?'}${seen ? '' : ' (unseen)'}`;
  });
}

// A trace's complete events, summed: the compositor's frames (viz's DrawAndSwap) and
// the GPU process's busiest events, by name, with their total time per second.
function sumTrace(file, seconds) {
  const { traceEvents } = JSON.parse(readFileSync(file, 'utf8'));
  const names = new Map(), threads = new Map();
  for (const e of traceEvents) {
    if (e.ph === 'M' && e.name === 'process_name') names.set(e.pid, e.args.name);
    if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  }
  const by = new Map();
  let swaps = 0;
  for (const e of traceEvents) {
    if (e.ph !== 'X' || !e.dur) continue;
    if (e.name === 'Display::DrawAndSwap') swaps++;
    const proc = names.get(e.pid) || String(e.pid);
    if (!/GPU/i.test(proc)) continue;
    const key = `${threads.get(`${e.pid}:${e.tid}`) || e.tid}: ${e.name}`;
    const v = by.get(key) || { n: 0, us: 0, self: 0 };
    v.n++;
    v.us += e.dur;
    by.set(key, v);
  }
  const top = [...by].sort((a, b) => b[1].us - a[1].us).slice(0, 14)
    .map(([k, v]) => `    ${k}: ${(v.n / seconds).toFixed(1)}/s, ${(v.us / 1e3 / seconds).toFixed(1)} ms/s`);
  return `  trace (${seconds} s): ${(swaps / seconds).toFixed(1)} compositor frames a second (Display::DrawAndSwap); ` +
    `the GPU process's longest events, summed (nested ones count in their parents too):\n${top.join('\n')}`;
}

const TRACE_CATEGORIES = ['viz', 'gpu', 'cc', 'benchmark', 'toplevel', 'disabled-by-default-gpu.service',
  'disabled-by-default-viz.gpu_composite_time'];

async function measure(url, view) {
  const profile = mkdtempSync(join(tmpdir(), 'shapeplay-idle-'));
  const browser = await launchChromium(profile, 'no-webgl' in args ? ['--disable-3d-apis'] : SWIFTSHADER);
  try {
    const page = await browser.newPage();
    const timing = [];
    page.on('console', (m) => { if (/timing: [0-9.]+ fps/.test(m.text())) timing.push(m.text()); });
    await page.evaluateOnNewDocument(counters);
    await page.setViewport({ ...view, isMobile: true, hasTouch: true, isLandscape: true });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
    const box = await page.$eval('#start img', (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    await page.touchscreen.tap(box[0], box[1]);
    await sleep(4000);  // the menu's own start, and the second pack arriving
    const pid = browser.process().pid;
    const hz = 100;  // USER_HZ on Linux
    if (args.eval) await page.evaluate(args.eval);
    await sleep(500);
    await page.evaluate(() => { window.__idle.on = true; });
    const fromLine = timing.length;
    const before = cpuTicks();
    const t0 = Date.now();
    let traced = '';
    if (args.trace) {
      await sleep(Math.max(0, seconds - 5) * 500);
      await page.tracing.start({ path: args.trace, categories: TRACE_CATEGORIES });
      await sleep(5000);
      await page.tracing.stop();
      traced = sumTrace(args.trace, 5);
      await sleep(Math.max(0, seconds * 1000 - (Date.now() - t0)));
    } else {
      await sleep(seconds * 1000);
    }
    const after = cpuTicks();
    const wall = (Date.now() - t0) / 1000;
    const counted = await page.evaluate(() => ({ ...window.__idle }));
    const animations = await page.evaluate(running);
    const sound = await page.evaluate(() => (window.Module && Module.SDL2 && Module.SDL2.audioContext
      ? Module.SDL2.audioContext.state : 'none'));
    const { sum, by } = spent(pid, before, after);
    const parts = [...by].filter(([, t]) => t > 0).sort((a, b) => b[1] - a[1])
      .map(([k, t]) => `${k} ${(t / hz / wall * 100).toFixed(1)} %`);
    const idleCalls = Object.entries(counted.idleCalls).sort((a, b) => b[1] - a[1]).slice(0, 8)
      .map(([k, n]) => `${k} ${n}`).join(', ');
    const perPresent = Object.entries(counted.presentCalls).sort((a, b) => b[1] - a[1])
      .map(([k, n]) => `${k} ${(n / Math.max(1, counted.presents)).toFixed(1)}`).join(', ');
    const lines = [
      `  ${(counted.presents / wall).toFixed(1)} presents a second (${(counted.draws / Math.max(1, counted.presents)).toFixed(1)} draw calls each), ` +
      `${(counted.frames / wall).toFixed(1)} animation-frame callbacks a second, ` +
      `${(counted.idleGl / wall).toFixed(1)} tasks a second that called WebGL without drawing${idleCalls ? ` (${idleCalls})` : ''}`,
      `  calls per present: ${perPresent || 'none'}`,
      `  CSS animations running: ${animations.length ? animations.join(', ') : 'none'}; the sound at the end: ${sound}`,
    ];
    for (const l of timing.slice(fromLine)) lines.push('  game: ' + l.replace(/^shapeplay: timing: /, ''));
    if (traced) lines.push(traced);
    return { share: sum / hz / wall, parts, lines };
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const { server, url } = await serve(site);
try {
  for (const name of which) {
    const v = VIEWS[name];
    for (let round = 0; round < Number(args.rounds || 1); round++) {
      const { share, parts, lines } = await measure(url + (args.query || ''), v);
      console.log(`${name} ${v.width}x${v.height}@${v.deviceScaleFactor}x: the untouched menu costs ` +
        `${(share * 100).toFixed(1)} % of a core across Chromium's processes (${seconds} s` +
        `${'no-webgl' in args ? ', no WebGL' : ''}, load average ${loadavg()[0].toFixed(1)}): ${parts.join(', ')}`);
      for (const l of lines) console.log(l);
    }
  }
} finally {
  server.kill();
}
