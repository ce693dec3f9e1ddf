// The browser version in Firefox: Debian's firefox-esr, headless, driven over WebDriver
// BiDi (puppeteer-core) with a landscape tablet's touch screen. Headless Firefox has no
// WebGL, so the game draws with its own rasteriser. The short round: the start picture,
// the first touch, the menu drawn, learn shapes opened by touch.
//
// node tests/web/firefox_test.mjs --site build/web/site [--native build/asan/shapeplay
//      --assets build/asan/assets] [--keep DIR]
import { join, resolve } from 'node:path';
import { check, deadline, events, finish, launchFirefox, listen, own, parseArgs, serve, workDir } from './lib.mjs';
import { playRound } from './round.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const keep = workDir(args.keep, 'shapeplay-firefox-');
const SEED = 7;
deadline(240);

async function main() {
  let server = null, browser = null;
  try {
    const served = await serve(site);
    server = own(served.server);
    const url = served.url;
    browser = await launchFirefox(join(keep, 'profile'));
    const page = await browser.newPage();
    listen(page);
    await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true });
    await page.goto(`${url}?trace&seed=${SEED}`, { waitUntil: 'load', timeout: 90000 });
    await playRound({
      js: (fn, ...a) => page.evaluate(fn, ...a),
      press: (x, y) => page.touchscreen.tap(x, y),
      pressing: 'touch',
      screenshot: () => page.screenshot({ type: 'png' }),
      events: async () => events,
    }, {
      // Without a sound device, headless Firefox's AudioContext never runs, not even
      // with autoplay allowed.
      seed: SEED, hasSound: false, drawsWith: 'the rasteriser', dir: keep,
      native: args.native && resolve(args.native), assets: args.assets && resolve(args.assets),
    });
  } catch (e) {
    check(false, 'the round finishes', e.message);
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (server) server.kill();
  }
  finish();
}

main();
