// The browser version in a real browser: Debian's Chromium, headless, driven over the
// DevTools protocol (puppeteer-core), with a landscape tablet's touch screen. The page
// loads from the local server, paints, and a round plays by touch: the menu, learn
// shapes and one step, a sort-it-out drag, a puzzle snap. What must happen comes from
// the game itself: with ?trace the page prints the same trace events as a headless
// run, and answers where an object is. The menu must look like the native headless
// screenshot, with WebGL and, in a browser without it or whose WebGL is drawn in
// software, through the rasteriser. Then the
// server stops and a reload still plays.
//
// node tests/web/browser_test.mjs --site build/web/site --native build/asan/shapeplay
//      --assets build/asan/assets [--keep DIR]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  check, drag, eventAfter, events, finish, gameTime, launchChromium, listen, nativeLikeness as sharedLikeness, parseArgs,
  serve, sleep, SWIFTSHADER, tap, trayPicture, waitFor, waitGameTime, where,
} from './lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
if (!args.native || !args.assets) {
  console.error('usage: browser_test.mjs --site DIR --native SHAPEPLAY --assets DIR [--keep DIR]');
  process.exit(2);
}
const native = resolve(args.native);
const nativeAssets = resolve(args.assets);
const keep = args.keep ? resolve(args.keep) : mkdtempSync(join(tmpdir(), 'shapeplay-web-'));
const VIEW = { width: 1024, height: 768 };
const MIN_MENU_PSNR = 40;  // dB against the native screenshot of the same game time

async function open(browser, url) {
  const page = await browser.newPage();
  listen(page);
  await page.setViewport({ ...VIEW, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true });
  const firstFrame = new Promise((ok) => page.on('console', (m) => {
    const f = /first frame at ([0-9.]+) ms/.exec(m.text());
    if (f) ok(Number(f[1]));
  }));
  await page.goto(url, { waitUntil: 'load' });
  const ms = await Promise.race([firstFrame, new Promise((_, no) => setTimeout(() => no(new Error('no first frame')), 20000))]);
  await page.waitForSelector('#start:not([hidden])', { timeout: 5000 });
  return { page, ms };
}

// The play button pulses, so the native picture is taken at the game time of the
// browser's screenshot: each native frame in the span the capture took, the closest.
// An untouched menu presents its breathing 6 times a second, so the frame on the
// screen may be up to 1/6 s older than the clock.
function nativeLikeness(shot, from, to) {
  return sharedLikeness({ shot, from, to, lag: 0.2, native, assets: nativeAssets, width: VIEW.width, height: VIEW.height,
    seed: 7, dir: keep });
}

async function play(page) {
  // The start picture asks for a touch; the title plays after it, with sound.
  let from = events.length;
  const start = await page.$('#start img');
  const box = await start.boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  check(await page.$eval('#start', (e) => e.hidden), 'the start picture goes at the first touch');
  await waitGameTime(page, 0.5);
  check(events[0] && events[0].event === 'scene' && events[0].name === 'InitialisingScene' && events[0].t === 0,
    'the trace starts with the start-up scene at t 0', JSON.stringify(events[0]));
}

// The menu, after its buttons have grown in, against the native screenshot.
async function menuLikeness(page, name) {
  await waitGameTime(page, 5);
  const shot = join(keep, name);
  const before = await gameTime(page);
  writeFileSync(shot, await page.screenshot({ type: 'png' }));
  const after = await gameTime(page);
  return nativeLikeness(shot, before, after);
}

// Home to the menu, and once its buttons are back, a tap on another activity's button.
// Returns where the events of that tap begin.
async function throughTheMenu(page, button) {
  const home = events.length;
  await tap(page, 'HomeButton');
  await waitFor('the menu', eventAfter(home, 'scene', 'InitialisingScene'));
  await sleep(3500);
  const from = events.length;
  await tap(page, button);
  return from;
}

async function round(page) {
  await play(page);
  const db = await menuLikeness(page, 'menu-browser.png');
  check(db >= MIN_MENU_PSNR, `the menu looks as natively drawn (PSNR ${db.toFixed(1)} dB, at least ${MIN_MENU_PSNR})`);

  // Learn shapes, and one step.
  let from = events.length;
  await tap(page, 'LearnButton');
  await waitFor('learn shapes', eventAfter(from, 'scene', 'LearnShapes'));
  check(true, 'the learn-shapes button opens learn shapes');
  await waitFor('the first shape\'s name', eventAfter(from, 'clip', 'circle'));
  await sleep(3500);  // the buttons come back after the pictures
  from = events.length;
  await tap(page, 'NextButton');
  await waitFor('the second shape\'s name', eventAfter(from, 'clip', 'crescent'));
  check(true, 'the next arrow names the next shape');

  // Sort it out: a picture dragged onto its shape says its name.
  await sleep(3500);  // the buttons come back after the step
  from = await throughTheMenu(page, 'SortButton');
  const sortScene = await waitFor('sort it out', eventAfter(from, 'scene', 'SortItOut'));
  await waitGameTime(page, sortScene.t + 5);  // the pictures have popped onto the tray
  const picture = await trayPicture(page, VIEW);
  if (check(picture !== null, 'a sort-it-out picture waits on the tray')) {
    from = events.length;
    await drag(page, picture.query, `Shape_${picture.row}`);
    await sleep(800);
    const spoken = events.slice(from).filter((e) => e.event === 'clip').map((e) => e.name);
    check(spoken.includes(picture.sprite) && !spoken.includes('Wrong Snap'),
      `a sort-it-out picture dropped on its shape says its name (${picture.sprite})`, spoken.join(', '));
    const after = await where(page, picture.query);
    check(Math.hypot(after.x - picture.x, after.y - picture.y) > 20, 'and stays in its row, off the tray');
  }

  // A puzzle: a piece dragged onto its shadow snaps.
  from = await throughTheMenu(page, 'PuzzleButton');
  const puzzle = await waitFor('a puzzle', () => events.slice(from).find((e) => e.event === 'scene' && e.name.startsWith('Puzzle_')));
  await waitGameTime(page, puzzle.t + 2.5);
  from = events.length;
  await drag(page, 'piece1', 'piece1_T');
  await waitFor('the snap', eventAfter(from, 'clip', 'puzzle_match'), 3000);
  check(true, `a piece dragged onto its shadow snaps (${puzzle.name})`);
  await pauses(page);
  check(!events.some((e) => e.event === 'error' || e.event === 'warning'), 'no errors or warnings in the trace',
    JSON.stringify(events.find((e) => e.event === 'error' || e.event === 'warning') || ''));
}

// The game waits while its tab is hidden and while the device is held upright (where a
// picture asks to turn it), and goes on from where it was.
async function pauses(page) {
  const still = async () => {
    const a = await gameTime(page);
    await sleep(700);
    return (await gameTime(page)) - a;
  };
  const other = await page.browser().newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => document.visibilityState);
  const whileHidden = await still();
  await page.bringToFront();
  await other.close();
  await sleep(300);
  const after = await still();
  check(hidden === 'hidden' && whileHidden < 0.05 && after > 0.3,
    'the game waits while its tab is hidden, then goes on', `clock moved ${whileHidden.toFixed(2)} s hidden, ${after.toFixed(2)} s after`);

  await page.setViewport({ width: VIEW.height, height: VIEW.width, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: false });
  await sleep(300);
  const turn = await page.$eval('#turn', (e) => getComputedStyle(e).display !== 'none');
  const upright = await still();
  await page.setViewport({ ...VIEW, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true });
  await sleep(300);
  const lying = await still();
  const gone = await page.$eval('#turn', (e) => getComputedStyle(e).display === 'none');
  check(turn && gone && upright < 0.05 && lying > 0.3, 'held upright, a picture asks to turn the device and the game waits',
    `clock moved ${upright.toFixed(2)} s upright, ${lying.toFixed(2)} s lying`);
}

const launch = (profile, graphics) => launchChromium(join(keep, profile), graphics);

// The game's own rasteriser draws into the canvas in a browser without WebGL, and in
// one whose WebGL is drawn in software (SwiftShader here) unless the address asks for it.
async function withTheRasteriser(graphics, url, what, file) {
  const browser = await launch('profile-' + file, graphics);
  try {
    events.length = 0;
    const { page } = await open(browser, url);
    await play(page);
    const db = await menuLikeness(page, `menu-${file}.png`);
    const twoD = await page.evaluate(() => !!Module.canvas.getContext('2d'));
    check(twoD && db >= MIN_MENU_PSNR, `${what}, the rasteriser draws the menu (PSNR ${db.toFixed(1)} dB)`,
      twoD ? '' : 'the canvas has WebGL');
    const from = events.length;
    await tap(page, 'LearnButton');
    await waitFor(`learn shapes ${what}`, eventAfter(from, 'scene', 'LearnShapes'));
    check(true, `${what}, learn shapes opens`);
  } finally {
    await browser.close();
  }
}

// Any window shape: a long phone and a square window. Every button of the menu and of
// learn shapes is on the screen, and a touch on it works.
async function shapesOfScreens(browser, url) {
  for (const size of [{ width: 880, height: 400, what: 'a 2.2:1 phone' }, { width: 700, height: 700, what: 'a square window' }]) {
    events.length = 0;
    const page = await browser.newPage();
    listen(page);
    await page.setViewport({ width: size.width, height: size.height, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    const first = new Promise((ok) => page.on('console', (m) => { if (/first frame at/.test(m.text())) ok(); }));
    await page.goto(url);
    await first;
    await page.waitForSelector('#start:not([hidden])');
    await play(page);
    await waitGameTime(page, 3.5);
    const inside = async (names) => {
      const out = [];
      for (const n of names) {
        const p = await where(page, n);
        if (!(p.x > 0 && p.x < size.width && p.y > 0 && p.y < size.height)) out.push(`${n} at (${p.x.toFixed(0)}, ${p.y.toFixed(0)})`);
      }
      return out;
    };
    const menuOff = await inside(['PlayButton', 'LearnButton', 'SortButton', 'TriviaButton', 'PuzzleButton', 'RateButton', 'QuitButton']);
    const from = events.length;
    await tap(page, 'LearnButton');
    await waitFor('learn shapes', eventAfter(from, 'scene', 'LearnShapes'));
    await sleep(3500);
    const learnOff = await inside(['HomeButton', 'PreviousButton', 'NextButton', 'Shape']);
    check(menuOff.length === 0 && learnOff.length === 0, `on ${size.what} (${size.width}x${size.height}) every button is on the screen`,
      [...menuOff, ...learnOff].join(', '));
    await page.close();
  }
}

async function main() {
  const { server, url } = await serve(site);
  const browser = await launch('profile', SWIFTSHADER);
  let stopped = false;
  try {
    // WebGL, as a real GPU draws it, though SwiftShader draws it here.
    const address = url + '?trace&seed=7&webgl';
    const first = await open(browser, address);
    check(first.ms < 20000, `the page paints its first game frame (${first.ms.toFixed(0)} ms after navigation)`);
    check(await first.page.evaluate(() => !Module.canvas.getContext('2d')), 'asked for WebGL, the game draws with it');
    await round(first.page);
    await shapesOfScreens(browser, address);
    await first.page.evaluate(() => navigator.serviceWorker.ready);
    await waitFor('the offline copy', () => true);
    const kept = await first.page.evaluate(async () => {
      const names = await caches.keys();
      const list = await (await fetch('files.json')).json();
      const cache = await caches.open('shapeplay-' + list.version);
      let missing = 0;
      for (const f of [...list.shell, list.first.name, list.rest.name, 'files.json']) if (!(await cache.match(f))) missing++;
      return { names, missing, controlled: !!navigator.serviceWorker.controller };
    });
    check(kept.missing === 0, 'every file is kept for offline play', JSON.stringify(kept));
    // Chromium's own verdict on adding it to a home screen.
    const cdp = await first.page.createCDPSession();
    const install = await cdp.send('Page.getInstallabilityErrors');
    const manifest = await cdp.send('Page.getAppManifest');
    check(install.installabilityErrors.length === 0 && manifest.errors.length === 0,
      'Chromium finds the app installable and its manifest clean',
      JSON.stringify([...install.installabilityErrors, ...manifest.errors]));
    // Its game plays on (an idle puzzle gives hints): its events must not run into the next page's.
    await cdp.detach();
    await first.page.close();
    await withTheRasteriser(['--disable-3d-apis'], url + '?trace&seed=7', 'without WebGL', 'no-webgl');
    await withTheRasteriser(SWIFTSHADER, url + '?trace&seed=7', 'with WebGL drawn in software', 'software-webgl');

    // Offline: no server at all, and the game still starts and plays.
    server.kill();
    stopped = true;
    await sleep(300);
    events.length = 0;
    const offline = await open(browser, address);
    check(true, `offline, the page paints again (${offline.ms.toFixed(0)} ms)`);
    await play(offline.page);
    const from = events.length;
    await waitGameTime(offline.page, 3.5);
    await tap(offline.page, 'LearnButton');
    await waitFor('learn shapes, offline', eventAfter(from, 'scene', 'LearnShapes'));
    await waitFor('a shape name, offline', eventAfter(from, 'clip', 'circle'));
    check(true, 'offline, learn shapes opens and speaks');
  } catch (e) {
    check(false, 'the round finishes', e.message);
  } finally {
    await browser.close();
    if (!stopped) server.kill();
    if (!args.keep) rmSync(keep, { recursive: true, force: true });
  }
  finish();
}

main();
