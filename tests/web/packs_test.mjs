// The page's files under a network that misbehaves, in headless Chromium: each case is
// a first visit (a browser context of its own), with a host in front of the site's that
// holds a file back, fails it, or answers it with other bytes, and a host that moves on
// to a new version of the site mid-visit. What must happen comes from the
// game's trace (?trace) and the page itself.
//
// node tests/web/packs_test.mjs --site build/web/site [--keep DIR]
import { cpSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import {
  check, eventAfter, events, faultyHost, finish, launchChromium, listen, parseArgs, sleep, SWIFTSHADER, tap, waitFor,
  waitGameTime,
} from './lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
if (!existsSync(join(site, 'files.json'))) {
  console.error(`no browser version in ${site}: run tools/web/build first (./test does)`);
  process.exit(2);
}
const keep = args.keep ? resolve(args.keep) : mkdtempSync(join(tmpdir(), 'shapeplay-packs-'));
const VIEW = { width: 1024, height: 768, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true };
const list = JSON.parse(readFileSync(join(site, 'files.json'), 'utf8'));
const sha256 = (data) => createHash('sha256').update(data).digest('hex');
const console_ = [];  // every console line of the current case

// A first visit in a fresh browser context; route(request, path) answers a request of
// the host's (its page's and workers' alike) as faultyHost says, or returns false to let
// it through.
async function visit(browser, host, route = () => false, before = async () => {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await before(page);
  events.length = 0;
  console_.length = 0;
  listen(page);
  page.on('console', (m) => console_.push(m.text()));
  await page.setViewport(VIEW);
  host.setRoute(route);
  await page.goto(host.url + '?trace&seed=7', { waitUntil: 'domcontentloaded' });
  return { page, context };
}

async function touchStart(page) {
  const box = await (await page.$('#start img')).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}
// The first touch, and the menu once its buttons have grown in.
async function toTheMenu(page) {
  await page.waitForSelector('#start:not([hidden])');
  await touchStart(page);
  await waitFor('the first frame', firstFrame, 20000);
  await waitGameTime(page, 3.5);
}
const shown = (page, id) => page.$eval('#' + id, (e) => !e.hidden);
const trouble = () => events.find((e) => e.event === 'error' || e.event === 'warning');
const firstFrame = () => console_.some((l) => l.includes('first frame at'));
const nameOf = (path) => path.split('/').pop();
const isPack = (path, pack) => path === '/' + pack.name;

// The start picture is there before the wasm, and takes the touch; the calm sign shows
// until the game is ready, which then plays with its sound unlocked.
async function beforeTheWasm(browser, host) {
  let release;
  const held = new Promise((r) => { release = r; });
  let asked = false;
  const { page, context } = await visit(browser, host, async (request, path) => {
    if (!path.endsWith('.wasm') || path.endsWith('/decoder.wasm')) return false;
    asked = true;
    await held;
    return false;
  });
  try {
    await waitFor('the wasm request', () => asked, 10000);
    const picture = await page.$eval('#start img', (img) => img.complete && img.naturalWidth > 0);
    check(picture && (await shown(page, 'start')) && !firstFrame(), 'the start picture shows while the wasm is on its way');
    await touchStart(page);
    await waitFor('the sound to unlock', () => page.evaluate(() => Module.SDL2?.audioContext?.state === 'running'), 3000)
      .catch(() => {});
    const running = await page.evaluate(() => Module.SDL2?.audioContext?.state);
    check(!(await shown(page, 'start')) && (await shown(page, 'loading')) && running === 'running' && !firstFrame(),
      'the touch takes the start picture, unlocks sound and shows the calm sign before the game is there',
      `sound ${running}`);
    await sleep(500);
    check(await shown(page, 'loading'), 'the sign stays while the game is not ready');
    release();
    await waitFor('the first frame', firstFrame, 20000);
    await waitGameTime(page, 1);
    check(!(await shown(page, 'loading')) && events.some((e) => e.event === 'clip' && e.name === 'click') &&
      (await page.evaluate(() => Module.SDL2.audioContext.state)) === 'running',
    'then the sign goes, the game plays its title with sound');
  } finally {
    release();
    await context.close();
  }
}

// The second pack fails (the network drops); the menu plays on; an activity pressed
// meanwhile shows the sign and opens once the pack gets through.
async function secondPackFails(browser, host) {
  let failing = true, failed = 0;
  const { page, context } = await visit(browser, host, async (request, path) => {
    if (!isPack(path, list.rest) || !failing) return false;
    failed++;
    return 'fail';
  });
  try {
    await toTheMenu(page);
    // After the fifth failure the page pauses 8 s before it tries again.
    await waitFor('the second pack to fail five times', () => failed >= 5, 20000);
    const from = events.length;
    await tap(page, 'LearnButton');
    await page.waitForSelector('#loading:not([hidden])', { timeout: 3000 }).catch(() => {});
    check(await shown(page, 'loading'), 'an activity pressed while its files are missing shows the calm sign');
    await sleep(1000);
    check(!eventAfter(from, 'scene', 'LearnShapes')(), 'and waits for them', `the pack failed ${failed} time(s)`);
    // Back online: the page tries again at once.
    failing = false;
    await page.setOfflineMode(true);
    await page.setOfflineMode(false);
    const online = Date.now();
    await waitFor('learn shapes after the retry', eventAfter(from, 'scene', 'LearnShapes'), 10000);
    const took = Date.now() - online;
    await sleep(300);
    check(took < 4000 && !(await shown(page, 'loading')) && !trouble(),
      'back online, the pack comes at once, the activity opens and the sign goes',
      `${took} ms after online ${JSON.stringify(trouble() || '')}`);
  } finally {
    await context.close();
  }
}

// Each pack answered once with the bytes of another version (same size, one byte
// changed, in a scene the game would read): fetched again, and no scene fails.
async function wrongBytes(browser, host) {
  const asked = { first: 0, rest: 0 };
  const { page, context } = await visit(browser, host, async (request, path) => {
    for (const [kind, file] of [['first', 'assets/manifest.json'], ['rest', 'assets/scenes/SortItOut.json']]) {
      const pack = list[kind];
      if (!isPack(path, pack) || asked[kind]++ > 0) continue;
      const bytes = readFileSync(join(site, pack.name));
      const [, offset] = pack.files.find(([name]) => name === file);
      bytes[offset] ^= 0x55;  // a scene or the manifest that is not JSON
      return { body: bytes };
    }
    return false;
  });
  try {
    await toTheMenu(page);
    const from = events.length;
    await tap(page, 'SortButton');
    await waitFor('sort it out', eventAfter(from, 'scene', 'SortItOut'), 15000);
    const bad = console_.find((l) => /not valid JSON|cannot start/.test(l));
    check(asked.first >= 2 && asked.rest >= 2 && !trouble() && !bad,
      'a pack with other bytes is fetched again and every scene loads',
      `asked ${JSON.stringify(asked)} ${JSON.stringify(trouble() || bad || '')}`);
  } finally {
    await context.close();
  }
}

// The page's worker for its big files cannot start (its script is the page's own, run
// from a blob: address, which some browsers refuse): the page compiles the wasm and
// checks the packs itself, and plays.
async function noFetcher(browser, host) {
  const { page, context } = await visit(browser, host, () => false, (p) => p.evaluateOnNewDocument(() => {
    const Real = window.Worker;
    window.__refused = 0;
    window.Worker = function (url, options) {
      if (String(url).startsWith('blob:')) {
        window.__refused++;
        throw new DOMException('refused', 'SecurityError');
      }
      return new Real(url, options);
    };
  }));
  try {
    await toTheMenu(page);
    const from = events.length;
    await tap(page, 'TriviaButton');
    await waitFor('trivia', eventAfter(from, 'scene', 'Triva'), 15000);
    const refused = await page.evaluate(() => window.__refused);
    check(refused > 0 && !trouble(), 'without its worker the page fetches and checks its files itself and plays',
      `the worker refused ${refused} time(s)`);
  } finally {
    await context.close();
  }
}

// A second version of the site: the same game with both packs changed (a byte more
// at their ends), so every pack name, check and the version differ.
function secondVersion(from, to) {
  // The first version's compressed copies of the files written here would be its bytes.
  const stale = new Set(['index.html', 'sw.js', 'files.json', list.first.name, list.rest.name]
    .flatMap((f) => [f + '.br', f + '.gz']));
  cpSync(from, to, { recursive: true, filter: (src) => !stale.has(src.slice(from.length + 1)) });
  const next = JSON.parse(readFileSync(join(to, 'files.json'), 'utf8'));
  for (const kind of ['first', 'rest']) {
    const bytes = Buffer.concat([readFileSync(join(from, next[kind].name)), Buffer.from('\n')]);
    rmSync(join(to, next[kind].name));
    const name = `packs/${kind}-${sha256(bytes).slice(0, 16)}.pack`;
    next[kind] = { ...next[kind], name, bytes: bytes.length, sha256: sha256(bytes) };
    writeFileSync(join(to, name), bytes);
  }
  next.version = sha256(next.version).slice(0, 16);
  for (const file of ['index.html', 'sw.js']) {
    const text = readFileSync(join(to, file), 'utf8');
    if (!text.includes(`'${list.version}'`)) throw new Error(`${file} does not name version ${list.version}`);
    writeFileSync(join(to, file), text.replaceAll(`'${list.version}'`, `'${next.version}'`));
  }
  // The page names its menu's pack itself.
  const text = readFileSync(join(to, 'index.html'), 'utf8');
  if (!text.includes(JSON.stringify(list.first))) throw new Error('index.html does not name the menu\'s pack as files.json does');
  writeFileSync(join(to, 'index.html'), text.replace(JSON.stringify(list.first), JSON.stringify(next.first)));
  const page = readFileSync(join(to, 'index.html'));
  next.checks['index.html'] = { bytes: page.length, sha256: sha256(page) };
  writeFileSync(join(to, 'files.json'), JSON.stringify(next));
  return next.version;
}

// The host moves on while a first visit is under way: when the page asks for files.json
// (the version it names is not the page's) or for a pack (gone from the host), the page
// reloads into the new version, once, and plays it.
async function hostMovesOn(browser) {
  const one = join(keep, 'one'), two = join(keep, 'two'), current = join(keep, 'current');
  const version = secondVersion(site, two);
  symlinkSync(site, one);
  symlinkSync(one, current);
  const host = await faultyHost(current);
  try {
    for (const when of ['files.json', 'the menu\'s pack']) {
      if (when !== 'files.json') pointAt(current, one);
      let moved = false, navigations = 0;
      const { page, context } = await visit(browser, host, async (request, path) => {
        if (request.headers['sec-fetch-mode'] === 'navigate') navigations++;
        const here = when === 'files.json' ? nameOf(path) === 'files.json' : isPack(path, list.first);
        if (here && !moved) {
          moved = true;
          pointAt(current, two);
        }
        return false;
      });
      try {
        await waitFor('the new version', async () =>
          (await page.evaluate(() => window.shapeplay?.version).catch(() => null)) === version, 15000);
        await toTheMenu(page);
        const from = events.length;
        await tap(page, 'LearnButton');
        await waitFor('learn shapes', eventAfter(from, 'scene', 'LearnShapes'), 15000);
        const now = await page.evaluate(() => window.shapeplay.version);
        check(moved && now === version && navigations === 2 && !trouble(),
          `the host moving on at ${when}: the page reloads once into the new version and plays`,
          `version ${now}, ${navigations} navigation(s)`);
      } finally {
        await context.close();
      }
    }
    host.setRoute(null);
    await betweenVisits(browser, host.url, current, one, two, version);
  } finally {
    host.close();
  }
}

const pointAt = (current, target) => {
  symlinkSync(target, current + '.new');
  renameSync(current + '.new', current);
};

// The host moves on between visits: the kept copy plays the old version once more,
// the new version's service worker takes over with a copy of its own version only, and
// the next visit plays the new version.
async function betweenVisits(browser, url, current, one, two, version) {
  pointAt(current, one);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    events.length = 0;
    listen(page);
    await page.setViewport(VIEW);
    await page.goto(url + '?trace&seed=7');
    await toTheMenu(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller, { timeout: 20000 });
    pointAt(current, two);
    await page.reload();
    const kept = await page.evaluate(() => window.shapeplay.version);
    await page.waitForFunction(async (v) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === 'shapeplay-' + v;
    }, { timeout: 30000, polling: 200 }, version);
    await page.reload();
    await toTheMenu(page);
    const from = events.length;
    await tap(page, 'LearnButton');
    await waitFor('learn shapes', eventAfter(from, 'scene', 'LearnShapes'), 15000);
    const now = await page.evaluate(() => window.shapeplay.version);
    check(kept === list.version && now === version && !trouble(),
      'an update between visits: the kept copy plays once more, then only the new version is kept and plays',
      `kept ${kept}, then ${now}`);
  } finally {
    await context.close();
  }
}

// Plain http on a name that is not this machine's: no secure context, so no
// crypto.subtle and no service worker; the packs are checked by the page's own SHA-256.
async function insecureOrigin(port) {
  const browser = await launchChromium(join(keep, 'profile-insecure'),
    [...SWIFTSHADER, '--host-resolver-rules=MAP shapeplay.test 127.0.0.1']);
  try {
    const { page, context } = await visit(browser, { url: `http://shapeplay.test:${port}/`, setRoute() {} });
    const secure = await page.evaluate(() => window.isSecureContext || !!(window.crypto && crypto.subtle));
    await toTheMenu(page);
    const from = events.length;
    await tap(page, 'PuzzleButton');
    await waitFor('a puzzle', () => events.slice(from).find((e) => e.event === 'scene' && e.name.startsWith('Puzzle_')), 15000);
    check(!secure && !trouble(), 'without crypto.subtle the packs are checked in the page and the game plays');
    await context.close();
  } finally {
    await browser.close();
  }
}

async function main() {
  const host = await faultyHost(site);
  const browser = await launchChromium(join(keep, 'profile'), SWIFTSHADER);
  try {
    for (const round of [beforeTheWasm, secondPackFails, wrongBytes, noFetcher]) {
      try {
        await round(browser, host);
      } catch (e) {
        check(false, round.name + ' finishes', e.message);
      }
    }
    try {
      await hostMovesOn(browser);
    } catch (e) {
      check(false, 'hostMovesOn finishes', e.message);
    }
    try {
      host.setRoute(null);
      await insecureOrigin(host.port);
    } catch (e) {
      check(false, 'insecureOrigin finishes', e.message);
    }
  } finally {
    await browser.close();
    host.close();
    if (!args.keep) rmSync(keep, { recursive: true, force: true });
  }
  finish();
}

main();
