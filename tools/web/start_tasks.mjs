// The main thread's long tasks from navigation until the game plays, as a budget phone
// would run them: Chromium's CPU throttling (rate 4) and slow 4G (as visits.mjs), 844 x
// 390 at 3x with touch, the start picture touched as soon as it shows. A CDP trace of
// each visit (a new profile, then the same one again: the offline copy) lists every
// task of 50 ms or more with what ran in it, and the blocked time they add up to
// (each task's time past 50 ms, as Lighthouse counts it). A measurement, not a test.
//
// node tools/web/start_tasks.mjs [--site build/web/site] [--rounds 1] [--url-options timing]
//     [--untouched SECONDS] [--functions yes] [--cpu 4] [--network none]
//   --untouched  as Lighthouse sees a page: nothing touches it; the trace runs that long
//   --functions  the functions that ran longest in each task (sampled; names need a
//                build linked with --profiling-funcs)
//   --cpu        the CPU throttling rate (1: none, as Lighthouse traces before it
//                scales the tasks by four)
//   --network    none: no network throttling (files arrive at once, as in the trace
//                Lighthouse's simulation starts from)
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, parseArgs, serve, sleep, SWIFTSHADER } from '../../tests/web/lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const rounds = Number(args.rounds || 1);
const extra = args['url-options'] ? '&' + args['url-options'] : '';
const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const NETWORK = { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 93750 };
const LONG = Number(args.long || 50) * 1000;  // µs
const untouched = args.untouched ? Number(args.untouched) : 0;
const functions = args.functions === 'yes';
const cpuRate = Number(args.cpu || 4);
const fastNetwork = args.network === 'none';

// The sampled CPU profile of the main thread: [time µs, function name] for every sample.
function samples(events, pid, tid) {
  // The profile is named on the thread it samples; its chunks come from the sampler's.
  const start = events.find((e) => e.name === 'Profile' && e.pid === pid && e.tid === tid);
  if (!start) return [];
  const nodes = new Map();  // id: { name, parent }
  const out = [];
  let t = start.args.data.startTime;
  for (const e of events) {
    if (e.name !== 'ProfileChunk' || e.pid !== pid || e.id !== start.id) continue;
    const p = e.args.data.cpuProfile || {};
    for (const n of p.nodes || []) {
      nodes.set(n.id, { name: n.callFrame.functionName || `(${n.callFrame.url || 'program'})`, parent: n.parent });
    }
    const deltas = e.args.data.timeDeltas || [];
    (p.samples || []).forEach((id, i) => { t += deltas[i] || 0; out.push([t, id]); });
  }
  // Each sample: its function, and every function it was called from.
  return out.map(([at, id]) => {
    const stack = [];
    for (let n = nodes.get(id); n; n = nodes.get(n.parent)) stack.push(n.name);
    return [at, stack];
  });
}

// The functions that ran longest in a task: on their own (self), and with what they
// called (whole), each as a share of the task's samples.
function topFunctions(profile, task) {
  const self = new Map(), whole = new Map();
  let all = 0;
  for (const [t, stack] of profile) {
    if (t < task.ts || t > task.ts + task.dur || stack[0] === '(idle)') continue;
    self.set(stack[0], (self.get(stack[0]) || 0) + 1);
    for (const name of new Set(stack)) whole.set(name, (whole.get(name) || 0) + 1);
    all++;
  }
  const top = (m, n, skip) => [...m].filter(([name]) => !skip || !/^\(|js-to-wasm|wasm-to-js|^dynCall|^invoke_/.test(name))
    .sort((a, b) => b[1] - a[1]).slice(0, n)
    .map(([name, k]) => `${name.slice(0, 60)} ${Math.round((100 * k) / all)}%`).join(', ');
  return `self: ${top(self, 6)}\n      whole: ${top(whole, 14, true)}`;
}

// What a task ran: its longest direct parts, named.
function parts(task, children) {
  const named = children.map((e) => {
    const d = (e.args && e.args.data) || {};
    const name = d.functionName || d.type || d.url || '';
    return { what: e.name + (name ? ` ${String(name).slice(-60)}` : ''), dur: e.dur || 0 };
  });
  named.sort((a, b) => b.dur - a.dur);
  return named.slice(0, 3).map((p) => `${p.what} ${Math.round(p.dur / 1000)} ms`).join(', ');
}

function longTasks(events, since) {
  const main = events.find((e) => e.name === 'thread_name' && e.args && e.args.name === 'CrRendererMain' &&
    events.some((t) => t.pid === e.pid && t.name === 'FunctionCall'));
  if (!main) return [];
  const mine = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X');
  const all = mine.filter((e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask');
  // The outermost of tasks nested in one another.
  const tasks = all.filter((t) => !all.some((o) => o !== t && o.ts <= t.ts && o.ts + o.dur >= t.ts + t.dur &&
    (o.ts < t.ts || o.dur > t.dur || all.indexOf(o) < all.indexOf(t))));
  const out = [];
  const profile = functions ? samples(events, main.pid, main.tid) : [];
  for (const t of tasks) {
    if (t.dur < LONG || t.ts < since) continue;
    const inside = mine.filter((e) => e !== t && e.ts >= t.ts && e.ts + (e.dur || 0) <= t.ts + t.dur &&
      e.name !== 'RunTask' && e.name !== 'ThreadControllerImpl::RunTask');
    // Direct parts: not inside another part.
    const direct = inside.filter((e) => !inside.some((o) => o !== e && o.ts <= e.ts && o.ts + o.dur >= e.ts + e.dur &&
      (o.ts < e.ts || o.dur > e.dur)));
    out.push({ at: (t.ts - since) / 1000, dur: t.dur / 1000, what: parts(t, direct),
      functions: functions ? topFunctions(profile, t) : '' });
  }
  return out;
}

function navigationStart(events) {
  const nav = events.find((e) => e.name === 'navigationStart' && e.args && e.args.data && e.args.data.isLoadingMainFrame &&
    /^http/.test(e.args.data.documentLoaderURL || ''));
  return nav ? nav.ts : events.reduce((least, e) => (e.ts > 0 && e.ts < least ? e.ts : least), Infinity);
}

async function visit(profile, url) {
  const browser = await launchChromium(profile, SWIFTSHADER);
  try {
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    if (!fastNetwork) await cdp.send('Network.emulateNetworkConditions', NETWORK);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuRate });
    const lines = [];
    page.on('console', (m) => { if (/timing|first frame/.test(m.text())) lines.push(m.text()); });
    const categories = ['devtools.timeline', 'toplevel', 'v8.execute', 'disabled-by-default-devtools.timeline'];
    if (functions) categories.push('disabled-by-default-v8.cpu_profiler');
    await page.tracing.start({ categories });
    page.goto(url).catch(() => {});
    if (untouched) {
      await sleep(untouched * 1000);
      const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8'));
      const events = trace.traceEvents || trace;
      return { plays: NaN, tasks: longTasks(events, navigationStart(events)), lines };
    }
    await page.waitForFunction(() => {
      const c = document.getElementById('start');
      const img = c && c.querySelector('img');
      return img && !c.hidden && img.complete && img.naturalWidth > 0;
    }, { polling: 50, timeout: 120000 });
    const box = await (await page.$('#start img')).boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => {
      try { return window.shapeplay.where('Main Camera').t > 0; } catch (e) { return false; }
    }, { polling: 50, timeout: 120000 });
    const plays = await page.evaluate(() => performance.now());
    await sleep(1000);
    const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8"));
    const events = trace.traceEvents || trace;
    const since = navigationStart(events);
    await page.waitForFunction(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return !!(r && r.active && r.active.state === 'activated');
    }, { polling: 500, timeout: 300000 });
    return { plays, tasks: longTasks(events, since), lines };
  } finally {
    await browser.close();
  }
}

async function main() {
  const { server, url } = await serve(site);
  const keep = mkdtempSync(join(tmpdir(), 'shapeplay-start-tasks-'));
  try {
    for (let i = 0; i < rounds; i++) {
      const profile = join(keep, `profile-${i}`);
      for (const which of untouched ? ['untouched'] : ['first', 'second']) {
        const v = await visit(profile, url + '?trace' + extra);
        const blocked = v.tasks.reduce((sum, t) => sum + Math.max(0, t.dur - 50), 0);
        const when = untouched ? `${untouched} s` : `plays at ${(v.plays / 1000).toFixed(2)} s`;
        console.log(`round ${i + 1}, ${which} visit: ${when}; ` +
          `${v.tasks.length} tasks of 50 ms or more, ${Math.round(blocked)} ms past 50 ms in all`);
        for (const t of v.tasks) {
          console.log(`   ${Math.round(t.dur)} ms at ${Math.round(t.at)} ms: ${t.what}`);
          if (t.functions) console.log(`      ${t.functions}`);
        }
        for (const l of v.lines) console.log('   ' + l);
      }
    }
  } finally {
    server.kill();
  }
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
