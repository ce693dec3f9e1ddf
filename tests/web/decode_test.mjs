// Pictures decode in the page's picture worker (decoder.js, decoder.wasm), off the
// main thread: the menu's pictures arrive from it, and a page whose worker cannot
// start decodes them itself and draws the very same first frame. Then learn shapes
// opens with pictures of the second pack, decoded in the worker too.
//
// node tests/web/decode_test.mjs --site build/web/site [--keep DIR]
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  check, eventAfter, events, finish, launchChromium, listen, parseArgs, faultyHost, psnr, SWIFTSHADER, tap, waitFor,
} from './lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const keep = args.keep ? resolve(args.keep) : mkdtempSync(join(tmpdir(), 'shapeplay-decode-'));
const VIEW = { width: 1024, height: 768, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true };

const decoder = (page) => page.evaluate(() => {
  const d = window.Module && window.Module.pictureDecoder;
  return d ? { ready: d.ready, broken: d.broken, decoded: d.decoded } : null;
});

// The first frame, before the first touch: the game's clock holds at 0, so two pages
// draw the same picture. The page's own covers are hidden for the screenshot.
async function firstFrame(browser, url, name) {
  const page = await browser.newPage();
  listen(page);
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning' || m.type() === 'error') warnings.push(m.text()); });
  await page.setViewport(VIEW);
  const shown = new Promise((ok) => page.on('console', (m) => { if (/first frame at/.test(m.text())) ok(); }));
  await page.goto(url, { waitUntil: 'load' });
  await Promise.race([shown, new Promise((_, no) => setTimeout(() => no(new Error('no first frame: ' + name)), 20000))]);
  const covers = await page.addStyleTag({ content: 'body > :not(canvas) { visibility: hidden !important; }' });
  const shot = join(keep, name);
  writeFileSync(shot, await page.screenshot({ type: 'png' }));
  await covers.evaluate((e) => e.remove());
  return { page, shot, warnings };
}

async function main() {
  // The second page's picture worker cannot load.
  const host = await faultyHost(site);
  const address = host.url + '?trace&seed=7';
  const browsers = [];
  try {
    // A profile each: no offline copy, so both fetch everything as a first visit does.
    const withWorker = await launchChromium(join(keep, 'profile-worker'), SWIFTSHADER);
    browsers.push(withWorker);
    const on = await firstFrame(withWorker, address, 'first-frame-worker.png');
    const d = await decoder(on.page);
    check(d && d.ready && !d.broken && d.decoded > 0, 'the first frame\'s pictures come from the picture worker', JSON.stringify(d));
    const bad = on.warnings.filter((w) => /picture/.test(w));
    check(bad.length === 0, 'and none is refused or decoded on the page', bad.join(' | '));

    const without = await launchChromium(join(keep, 'profile-no-worker'), SWIFTSHADER);
    browsers.push(without);
    host.setRoute((request, path) => (path === '/decoder.js' ? 'fail' : false));
    const off = await firstFrame(without, address, 'first-frame-no-worker.png');
    host.setRoute(null);
    const e = await decoder(off.page);
    const db = psnr(on.shot, off.shot);
    check(e && e.broken && e.decoded === 0 && db >= 60,
      `without its worker the page decodes the pictures itself: the same first frame (PSNR ${db.toFixed(1)} dB)`, JSON.stringify(e));

    // Learn shapes draws pictures of the second pack: the worker decodes those too.
    const start = await on.page.$('#start img');
    const box = await start.boundingBox();
    await on.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await on.page.evaluate(() => new Promise((ok) => setTimeout(ok, 3500)));
    const before = (await decoder(on.page)).decoded;
    const from = events.length;
    await tap(on.page, 'LearnButton');
    await waitFor('learn shapes', eventAfter(from, 'scene', 'LearnShapes'));
    await waitFor('its pictures', async () => (await decoder(on.page)).decoded > before, 10000).catch(() => false);
    const after = await decoder(on.page);
    check(after.decoded > before && !after.broken, `learn shapes' pictures come from the worker (${before} -> ${after.decoded})`);
  } finally {
    for (const b of browsers) await b.close();
    host.close();
  }
  finish();
}

main().catch((e) => {
  check(false, 'the decode test runs', e.stack || String(e));
  finish();
});
