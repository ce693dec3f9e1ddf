// What a phone does to the browser version, provoked in headless Chromium: the WebGL
// context lost and given back (the menu is drawn again), lost for good (the game's own
// rasteriser takes over), a touch the system cancels mid-drag (nothing is counted, the
// picture goes home), the tab hidden (silent and still, then on again), twenty quick
// presses on "next level" (one load, one advert request at most), a 3x screen's canvas
// sized to what draws it, and a console free of complaints about touch listeners.
//
// node tests/web/phone_test.mjs --site build/web/site [--keep DIR]
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  check, eventAfter, events, finish, gameTime, launchChromium, listen, parseArgs, psnr, serve, sleep, SWIFTSHADER,
  tap, trayPicture, waitFor, waitGameTime, where,
} from './lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
if (!existsSync(join(site, 'index.html'))) {
  console.error(`no browser version in ${site}: run tools/web/build first (./test does)`);
  process.exit(1);
}
const keep = args.keep ? resolve(args.keep) : mkdtempSync(join(tmpdir(), 'shapeplay-phone-'));
const VIEW = { width: 1024, height: 768, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true };
const SAME_MENU_PSNR = 25;  // dB: the same menu, but for the play button's breathing

const complaints = [];  // console lines about touch listeners
const pageLines = [];   // every console line, for the painter's "drawing again with ..." notes

async function open(browser, url) {
  const page = await browser.newPage();
  listen(page);
  page.on('console', (m) => {
    const text = m.text();
    pageLines.push(text);
    if (/Ignored attempt to cancel|passive event listener/i.test(text)) complaints.push(text);
  });
  await page.setViewport(VIEW);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
  const box = await (await page.$('#start img')).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await waitGameTime(page, 5);  // the menu's buttons have grown in
  return page;
}

async function shoot(page, name) {
  const file = join(keep, name);
  writeFileSync(file, await page.screenshot({ type: 'png' }));
  return file;
}
const drawnWith = (from, painter) => () => pageLines.slice(from).some((l) => l.includes('drawing again with ' + painter));

// loseContext, then restoreContext unless told not to; the extension stays on the page.
async function loseContext(page, restoreAfterMs) {
  await page.evaluate((ms) => {
    const gl = Module.canvas.getContext('webgl2') || Module.canvas.getContext('webgl');
    const lose = gl.getExtension('WEBGL_lose_context');
    lose.loseContext();
    if (ms >= 0) setTimeout(() => lose.restoreContext(), ms);
  }, restoreAfterMs);
}

async function contextLostAndBack(page) {
  const before = await shoot(page, 'menu-before.png');
  const from = pageLines.length;
  await loseContext(page, 600);
  await sleep(300);
  const lost = await shoot(page, 'menu-lost.png');
  await waitFor('the renderer made again', drawnWith(from, 'opengles2'), 10000);
  await sleep(800);  // its pictures decoded again
  const after = await shoot(page, 'menu-restored.png');
  const same = psnr(before, after), blank = psnr(before, lost);
  check(same >= SAME_MENU_PSNR && same > blank,
    'the WebGL context lost and restored: the menu is drawn again',
    `PSNR ${same.toFixed(1)} dB against the menu before, ${blank.toFixed(1)} dB while lost`);
  const at = events.length;
  await tap(page, 'SortButton');
  await waitFor('sort it out', eventAfter(at, 'scene', 'SortItOut'));
  check(true, 'and its buttons still take touches');
}

// A picture on the tray, held over its own shape, and the system cancels the touch.
async function cancelledDrag(page) {
  const scene = events.slice().reverse().find((e) => e.event === 'scene' && e.name === 'SortItOut');
  await waitGameTime(page, scene.t + 5.5);  // the pictures have popped onto the tray
  const picture = await trayPicture(page, VIEW);
  if (!check(picture !== null, 'a sort-it-out picture waits on the tray')) return;
  const shape = await where(page, `Shape_${picture.row}`);
  const cdp = await page.createCDPSession();
  const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: type === 'touchCancel' ? [] : [{ x, y, id: 1 }] });
  const from = events.length;
  await touch('touchStart', picture.x, picture.y);
  for (let i = 1; i <= 12; i++) {
    await touch('touchMove', picture.x + (shape.x - picture.x) * i / 12, picture.y + (shape.y - picture.y) * i / 12);
    await sleep(16);
  }
  await sleep(200);
  const held = await where(page, picture.query);
  await touch('touchCancel');
  await sleep(1200);
  const after = await where(page, picture.query);
  const spoken = events.slice(from).filter((e) => e.event === 'clip').map((e) => e.name);
  check(Math.hypot(held.x - shape.x, held.y - shape.y) < 60 && Math.hypot(after.x - picture.x, after.y - picture.y) < 3,
    'a drag the system cancels counts nothing: the picture goes home from over its shape',
    `held at ${held.x.toFixed(0)},${held.y.toFixed(0)} over the shape at ${shape.x.toFixed(0)},${shape.y.toFixed(0)}; ` +
    `home ${picture.x.toFixed(0)},${picture.y.toFixed(0)}, now ${after.x.toFixed(0)},${after.y.toFixed(0)}; said ${spoken.join(', ')}`);
  await cdp.detach();
  return picture;
}

// Another tab brought to the front hides this one.
// The sound's state: 'running', 'suspended', or 'calm' (suspended while the game is
// calm and silent: it comes back with the first input or sound).
const audioState = (page) => page.evaluate(() => {
  const a = Module.SDL2 && Module.SDL2.audioContext;
  return a && (a.state === 'suspended' && Module.shapeplayQuiet ? 'calm' : a.state);
});
// Input that wakes the game and does nothing else: a key the game has no use for.
const nudge = (page) => page.keyboard.press('Shift');

// A calm game mixes no silence: untouched and silent for a few seconds, its sound is
// suspended (timer frames, few presents); input brings it back in its own event.
async function calmIsQuiet(page) {
  await nudge(page);
  await sleep(100);
  const nudged = await audioState(page);
  let calm = null;
  await waitFor('a calm menu', async () => (calm = await audioState(page)) === 'calm', 8000).catch(() => {});
  // Timed in the page, from the key's own event to the sound running again.
  await page.evaluate(() => {
    window.__woken = null;
    addEventListener('keydown', () => {
      const t0 = performance.now(), a = Module.SDL2.audioContext;
      const seen = () => { if (a.state === 'running') window.__woken = performance.now() - t0; else setTimeout(seen, 5); };
      seen();
    }, { once: true });
  });
  await nudge(page);
  const woken = await waitFor('the sound back', () => page.evaluate(() => window.__woken), 2000).catch(() => null);
  check(nudged === 'running' && calm === 'calm' && woken !== null && woken < 500,
    'an untouched, silent game suspends its sound; input brings it back at once',
    `sound ${nudged} after a key, ${calm} untouched, running again ${woken === null ? 'never' : woken.toFixed(0) + ' ms'} after the next key`);
}

async function hiddenIsSilent(page) {
  const audio = () => audioState(page);
  await nudge(page);
  await sleep(100);
  const running = await audio();
  const other = await page.browser().newPage();
  await other.bringToFront();
  await sleep(300);
  const state = await page.evaluate(() => document.visibilityState);
  const whileHidden = await audio();
  const t0 = await gameTime(page);
  await sleep(700);
  const stood = (await gameTime(page)) - t0;
  await page.bringToFront();
  await other.close();
  // A loaded machine may take a while to give a tab its frames back.
  const t1 = await gameTime(page);
  const went = await waitFor('the clock going on', async () => {
    const moved = (await gameTime(page)) - t1;
    return moved > 0.2 && moved;
  }, 10000).catch(async () => (await gameTime(page)) - t1);
  const back = await audio();
  check(running === 'running' && state === 'hidden' && whileHidden === 'suspended' && stood < 0.05,
    'a hidden tab is silent: its sound is suspended and its clock stands',
    `sound ${running} before, ${whileHidden} hidden; clock moved ${stood.toFixed(2)} s`);
  check((back === 'running' || back === 'calm') && went > 0.2, 'shown again, its sound and clock go on',
    `sound ${back}, clock ${went.toFixed(2)} s`);
}

async function twentyPresses(page) {
  await sleep(3000);  // any load of the drag's level has settled
  const p = await where(page, 'NextLevelButton');
  const from = events.length;
  const started = Date.now();
  // Not a round trip each: on a slow machine twenty awaited taps take seconds, and a
  // press after the load and its guard rightly loads again.
  const cdp = await page.createCDPSession();
  const touch = (type) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y }] });
  const sent = [];
  // 25 ms a press, whatever the replies' pace: twenty well inside the second a press
  // guards after its load, even when a loaded machine stretches them by half.
  for (let i = 0; i < 20; i++) {
    sent.push(touch('touchStart'));
    await sleep(12);
    sent.push(touch('touchEnd'));
    await sleep(13);
  }
  await Promise.all(sent);
  const took = Date.now() - started;
  await cdp.detach();
  await sleep(1500);
  const scenes = events.slice(from).filter((e) => e.event === 'scene');
  const ads = events.slice(from).filter((e) => e.event === 'ad').length;
  // A press that a slow machine stretched past the load and the second it settles
  // (InputSystem::kLoadSettle) rightly loads again; none before it may.
  const gaps = scenes.slice(1).map((e, i) => e.t - scenes[i].t);
  const loads = scenes.length;
  check(loads >= 1 && (loads === 1 || took > 1000) && gaps.every((g) => g >= 1.0) && ads <= loads,
    'twenty presses on next level give one load and one advert request at most (more only a settled load apart)',
    `${loads} loads ${JSON.stringify(gaps.map((g) => +g.toFixed(2)))} s apart, ${ads} advert requests, ` +
    `the presses took ${took} ms`);
}

// A canvas that had WebGL can never draw in 2D: without the context back, the game
// draws on a fresh canvas with its own rasteriser, and the menu is there again.
async function contextLostForGood(browser, url) {
  const page = await open(browser, url);
  const before = await shoot(page, 'menu-before-2.png');
  const from = pageLines.length;
  await loseContext(page, -1);
  await waitFor('the rasteriser', drawnWith(from, 'software'), 10000);
  await sleep(1000);
  const after = await shoot(page, 'menu-rasteriser.png');
  const same = psnr(before, after);
  check(same >= SAME_MENU_PSNR, 'the WebGL context lost for good: the rasteriser draws the menu',
    `PSNR ${same.toFixed(1)} dB against the menu before`);
  const at = events.length;
  await tap(page, 'LearnButton');
  await waitFor('learn shapes', eventAfter(at, 'scene', 'LearnShapes'));
  check(true, 'and its buttons still take touches');
  await page.close();
}

// A 3x phone's canvas: twice its CSS size where WebGL draws, its CSS size where the game's
// rasteriser fills every pixel on the CPU.
async function backingStore(browser, url) {
  for (const [address, most, what] of [[url + '?trace&seed=7&webgl', 2, 'WebGL'], [url + '?trace&seed=7', 1, 'the rasteriser']]) {
    const page = await browser.newPage();
    await page.setViewport({ ...VIEW, width: 844, height: 390, deviceScaleFactor: 3 });
    await page.goto(address, { waitUntil: 'load' });
    await page.waitForSelector('#start:not([hidden])', { timeout: 30000 });
    const box = await (await page.$('#start img')).boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await waitGameTime(page, 1);
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight };
    });
    check(size.w === size.cssW * most && size.h === size.cssH * most,
      `a 3x phone's canvas drawn by ${what} has ${most} device pixel(s) a CSS pixel`, JSON.stringify(size));
    await page.close();
  }
}

async function main() {
  const { server, url } = await serve(site);
  const browser = await launchChromium(join(keep, 'profile'), SWIFTSHADER);
  try {
    // WebGL, as a phone's GPU draws it, though SwiftShader draws it here (where the game
    // would take its rasteriser): its context can be lost.
    const address = url + '?trace&seed=7&webgl';
    const page = await open(browser, address);
    await calmIsQuiet(page);
    await contextLostAndBack(page);
    await cancelledDrag(page);
    await hiddenIsSilent(page);
    await twentyPresses(page);
    await page.close();
    await contextLostForGood(browser, address);
    await backingStore(browser, url);
    check(complaints.length === 0, 'no console complaint about touch listeners', complaints.slice(0, 3).join(' | '));
    check(!events.some((e) => e.event === 'error'), 'no error in the trace',
      JSON.stringify(events.find((e) => e.event === 'error') || ''));
  } catch (e) {
    check(false, 'the phone round finishes', e.stack || e.message);
  } finally {
    await browser.close();
    server.kill();
    if (!args.keep) rmSync(keep, { recursive: true, force: true });
  }
  finish();
}

main();
