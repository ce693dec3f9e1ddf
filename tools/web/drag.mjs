// Measures a puzzle piece dragged in a slow circle for 3 s, as a phone would run it:
// headless Chromium, a landscape phone of 844 x 390 CSS pixels at 3x with touch, the CPU
// slowed 4 times (Chromium's throttling), WebGL through SwiftShader or, with --no-webgl,
// the game's rasteriser on a 2D canvas. Prints the frame rate (animation frames) and
// the longest gap between two frames, per round and their medians. A measurement, not
// a test.
//
// node tools/web/drag.mjs [--site build/web/site] [--rounds 3] [--cpu 4] [--no-webgl]
//      [--view phone|tablet] [--query '&webgl']
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, parseArgs, serve, sleep, SWIFTSHADER, where, waitGameTime } from '../../tests/web/lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const rounds = Number(args.rounds || 3);
const rate = Number(args.cpu || 4);
const VIEWS = {
  phone: { width: 844, height: 390, deviceScaleFactor: 3 },
  tablet: { width: 1024, height: 768, deviceScaleFactor: 1 },
};
const view = VIEWS[args.view || 'phone'];
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

async function round(url) {
  const profile = mkdtempSync(join(tmpdir(), 'shapeplay-drag-'));
  const browser = await launchChromium(profile, 'no-webgl' in args ? ['--disable-3d-apis'] : SWIFTSHADER);
  try {
    const page = await browser.newPage();
    await page.setViewport({ ...view, isMobile: true, hasTouch: true, isLandscape: true });
    await page.goto(url + '?trace&mute' + (args.query || ''), { waitUntil: 'load' });
    await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
    const box = await page.$eval('#start img', (e) => { const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; });
    await page.touchscreen.tap(box[0], box[1]);
    await page.waitForFunction(() => window.shapeplay && window.shapeplay.where('Main Camera').t > 0, { timeout: 60000 });
    await waitGameTime(page, 4);
    const button = await where(page, 'PuzzleButton');
    await page.touchscreen.tap(button.x, button.y);
    for (let i = 0; i < 400 && !(await where(page, 'Main Camera')).scene.startsWith('Puzzle_'); i++) await sleep(50);
    const start = (await where(page, 'Main Camera')).t;
    await waitGameTime(page, start + 2.5);
    const a = await where(page, 'piece1');
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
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
      await page.touchscreen.touchMove(a.x + 0.14 * view.width * Math.sin(k), a.y + 0.2 * view.height * (1 - Math.cos(k)));
      await sleep(8);
    }
    await page.touchscreen.touchEnd();
    const frames = await page.evaluate(() => window.__frames.slice(2));
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    const span = (frames[frames.length - 1] - frames[0]) / 1000;
    const gaps = frames.slice(1).map((t, i) => t - frames[i]);
    return { fps: (frames.length - 1) / span, worst: Math.max(...gaps) };
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const { server, url } = await serve(site);
try {
  const fps = [], worst = [];
  for (let r = 0; r < rounds; r++) {
    const got = await round(url);
    fps.push(got.fps);
    worst.push(got.worst);
    console.log(`round ${r + 1}: ${got.fps.toFixed(1)} fps, longest frame ${got.worst.toFixed(1)} ms (load average ${loadavg()[0].toFixed(1)})`);
  }
  console.log(`${args.view || 'phone'} ${view.width}x${view.height}@${view.deviceScaleFactor}x, CPU ${rate}x slower, ` +
    `${'no-webgl' in args ? 'no WebGL' : 'SwiftShader'}${args.query ? ', ' + args.query : ''}: puzzle drag median ` +
    `${median(fps).toFixed(1)} fps, longest frame median ${median(worst).toFixed(1)} ms`);
} finally {
  server.kill();
}
