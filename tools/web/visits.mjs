// A family's first and second visit on a budget phone over mobile data: Chromium's own
// network and CPU throttling (150 ms latency, 200,000 bytes/s down, 93,750 up; a CPU
// four times slower), a landscape phone of 844 x 390 CSS pixels at 3x with a touch
// screen, the site from tools/web/serve.py (compressed) on a loopback port. The first
// visit starts from a new profile; the second comes back to the same one, so it plays
// from the offline copy. The start picture is touched as soon as it shows.
//
// Prints, from the start of each navigation:
//   start picture: the page's start picture (#start) is on the screen, its image loaded;
//   plays: the first game frame after the touch with the clock running (the page's
//          game clock, read through its ?trace hook, has moved past 0; that frame is
//          drawn as it steps);
//   its files in: from the request for the wasm to the last byte of the wasm, the
//          game's script and the menu's pack (the network's part of "plays").
// Goals: first visit start picture <= 1.5 s and plays <= 5 s; second visit plays
// <= 1.5 s. A measurement, not a test.
//
// node tools/web/visits.mjs [--site build/web/site] [--rounds 1] [--keep DIR]
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, parseArgs, serve, SWIFTSHADER } from '../../tests/web/lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const rounds = Number(args.rounds || 1);
// --url-options webgl: more of the page's address options, for comparisons.
const options = args['url-options'] ? '&' + args['url-options'] : '';
const keep = args.keep ? resolve(args.keep) : mkdtempSync(join(tmpdir(), 'shapeplay-visits-'));
mkdirSync(keep, { recursive: true });
const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const NETWORK = { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 93750 };
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

async function visit(profile, url) {
  const browser = await launchChromium(profile, SWIFTSHADER);
  try {
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', NETWORK);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    // Watched from the page itself, every animation frame from the very start: before
    // the touch the game's clock holds at 0, so a clock past 0 is the game playing.
    await page.evaluateOnNewDocument(() => {
      const seen = (window.__visit = { start: 0, plays: 0 });
      const look = () => {
        const now = performance.now();
        const cover = document.getElementById('start');
        const img = cover && cover.querySelector('img');
        if (!seen.start && img && !cover.hidden && img.complete && img.naturalWidth > 0 &&
            img.getBoundingClientRect().width > 0 && getComputedStyle(cover).visibility !== 'hidden') seen.start = now;
        try {
          const w = window.shapeplay && window.shapeplay.where('Main Camera');
          if (w && w.t > 0) seen.plays = now;
        } catch (e) { /* the game is not running yet */ }
        if (!seen.plays) requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    const seen = new Map();  // url: { start, end } in ms of this clock
    page.on('request', (r) => { if (!seen.has(r.url())) seen.set(r.url(), { start: Date.now() }); });
    page.on('requestfinished', (r) => { const t = seen.get(r.url()); if (t && !t.end) t.end = Date.now(); });
    page.goto(url).catch(() => {});
    await page.waitForFunction(() => window.__visit && window.__visit.start > 0, { polling: 50, timeout: 120000 });
    const box = await (await page.$('#start img')).boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => window.__visit.plays > 0, { polling: 50, timeout: 120000 });
    const { start: startPicture, plays } = await page.evaluate(() => window.__visit);
    // The bytes a first play waits for, timed by the network alone: from the request for
    // the wasm to the end of the last of the wasm, the game's script and the menu's pack
    // (a busy machine moves the other times far more).
    // The page's worker fetches the wasm and the packs: timed from the browser's
    // network events, which see a page's and its workers' requests alike.
    const of = (re) => [...seen].filter(([u]) => re.test(new URL(u).pathname)).map(([, t]) => t);
    const wasm = of(/shapeplay-[^/]*\.wasm$/);
    const needed = [...wasm, ...of(/shapeplay-[^/]*\.js$/), ...of(/first-[^/]*\.pack$/)];
    const files = wasm.length && needed.every((t) => t.end) ?
      Math.max(...needed.map((t) => t.end)) - Math.min(...wasm.map((t) => t.start)) : NaN;
    // The offline copy is complete once the service worker is active (it installs only
    // with every file kept).
    await page.waitForFunction(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return !!(r && r.active && r.active.state === 'activated');
    }, { polling: 500, timeout: 300000 });
    return { startPicture, plays, files };
  } finally {
    await browser.close();
  }
}

async function main() {
  const { server, url } = await serve(site);
  const first = [], second = [];
  try {
    for (let i = 0; i < rounds; i++) {
      const profile = join(keep, `profile-${i}`);
      first.push(await visit(profile, url + '?trace' + options));
      second.push(await visit(profile, url + '?trace' + options));
      const f = first[i], s = second[i];
      console.log(`round ${i + 1}: first visit: start picture ${(f.startPicture / 1000).toFixed(2)} s, plays ` +
        `${(f.plays / 1000).toFixed(2)} s (its files in ${(f.files / 1000).toFixed(2)} s); second visit: start picture ${(s.startPicture / 1000).toFixed(2)} s, plays ` +
        `${(s.plays / 1000).toFixed(2)} s`);
    }
  } finally {
    server.kill();
  }
  const m = (xs, k) => (median(xs.map((x) => x[k])) / 1000).toFixed(2);
  console.log(`median of ${rounds}: first visit start picture ${m(first, 'startPicture')} s (goal <= 1.5 s), ` +
    `plays ${m(first, 'plays')} s (goal <= 5 s), its files in ${m(first, 'files')} s; second visit start picture ${m(second, 'startPicture')} s, ` +
    `plays ${m(second, 'plays')} s (goal <= 1.5 s)`);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
