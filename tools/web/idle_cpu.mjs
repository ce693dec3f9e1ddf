// Measures what the untouched menu costs: the CPU time of every process of headless
// Chromium (browser, renderer, GPU, utility) over a span of the menu after the first
// touch, as a share of one core. SwiftShader draws WebGL in software here, so a frame
// that is drawn shows up as CPU time. A measurement, not a test.
//
// node tools/web/idle_cpu.mjs [--site build/web/site] [--seconds 20] [--view all|tablet|phone]
//      [--query '?mute'] [--no-webgl]   (without WebGL the game's rasteriser draws)
import { readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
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

async function measure(url, view) {
  const profile = mkdtempSync(join(tmpdir(), 'shapeplay-idle-'));
  const browser = await launchChromium(profile, 'no-webgl' in args ? ['--disable-3d-apis'] : SWIFTSHADER);
  try {
    const page = await browser.newPage();
    await page.setViewport({ ...view, isMobile: true, hasTouch: true, isLandscape: true });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
    const box = await page.$eval('#start img', (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    await page.touchscreen.tap(box[0], box[1]);
    await sleep(4000);  // the menu's own start, and the second pack arriving
    const pid = browser.process().pid;
    const hz = 100;  // USER_HZ on Linux
    const before = cpuTicks();
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const after = cpuTicks();
    const wall = (Date.now() - t0) / 1000;
    const { sum, by } = spent(pid, before, after);
    const parts = [...by].filter(([, t]) => t > 0).sort((a, b) => b[1] - a[1])
      .map(([k, t]) => `${k} ${(t / hz / wall * 100).toFixed(1)} %`);
    return { share: sum / hz / wall, parts };
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const { server, url } = await serve(site);
try {
  for (const name of which) {
    const v = VIEWS[name];
    const { share, parts } = await measure(url + (args.query || ''), v);
    console.log(`${name} ${v.width}x${v.height}@${v.deviceScaleFactor}x: the untouched menu costs ` +
      `${(share * 100).toFixed(1)} % of a core across Chromium's processes (${seconds} s` +
      `${'no-webgl' in args ? ', no WebGL' : ''}): ${parts.join(', ')}`);
  }
} finally {
  server.kill();
}
