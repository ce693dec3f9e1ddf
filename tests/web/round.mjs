// The short round every other browser plays: the start picture, the first touch (or
// click), the menu drawn, and an activity opened the same way. A browser comes as a few calls:
//   js(fn, ...args)  runs fn in the page and answers what it returns
//   press(x, y)      a touch (or where the browser has no touch, a click) at CSS pixels
//   pressing         what press() does: 'touch' or 'click'
//   screenshot()     the page's pixels as PNG bytes
//   events()         the game's trace events so far, in order
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, colours, nativeLikeness, sleep, waitFor } from './lib.mjs';

const PATIENCE = 60000;      // ms for anything that loads: a 2-core CI machine is slow
const MIN_COLOURS = 1000;    // the menu's gradients and edges; a blank page has one
const MIN_MENU_PSNR = 40;    // dB: every engine smooths edges its own way (50-60 dB seen)

const where = (b, query) => b.js((q) => window.shapeplay.where(q), query);
const camera = (b) => where(b, 'Main Camera');

async function waitGameTime(b, t) {
  await waitFor(`game time ${t} s`, async () => (await camera(b)).t >= t, PATIENCE);
}

const isBad = (e) => e.event === 'error' || e.event === 'warning';

// The first such event from index from on; an error on the way ends the wait at once.
async function eventAfter(b, from, kind, name) {
  return waitFor(`the ${kind} event ${name}`, async () => {
    const after = (await b.events()).slice(from);
    const bad = after.find(isBad);
    if (bad) throw new Error(`waiting for the ${kind} event ${name}: ${JSON.stringify(bad)}`);
    return after.find((e) => e.event === kind && e.name === name);
  }, PATIENCE);
}

// How the game draws into its canvas (asked once the game has drawn, so the question
// creates no context of its own).
const drawing = () => {
  const c = document.getElementById('canvas');
  if (c.getContext('webgl2')) return 'WebGL 2';
  if (c.getContext('webgl')) return 'WebGL 1';
  return 'the rasteriser';
};

// seed: the page's ?seed; hasSound: the browser has a sound output to start;
// drawsWith: how the game must draw there (unchecked if absent);
// native and assets: the native runner to compare the menu with (skipped if absent);
// dir: where the pictures go.
export async function playRound(b, { seed, hasSound, drawsWith, native, assets, dir }) {
  const loading = Date.now();
  await waitFor('the start picture', () => b.js(() => !document.getElementById('start').hidden), PATIENCE);
  const shown = Date.now() - loading;
  const start = await b.js(() => {
    const r = document.querySelector('#start img').getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await b.press(start.x, start.y);
  const gone = await waitFor('the start picture to go', () => b.js(() => document.getElementById('start').hidden), 10000)
    .catch(() => false);
  const runs = await waitGameTime(b, 0.5).then(() => true, () => false);
  if (!check(gone && runs, `a ${b.pressing} on the start picture starts the game`,
    `shown ${shown} ms after the page loaded; then ${gone ? 'gone' : 'still there'}, the clock ${runs ? 'runs' : 'stands still'}`)) return;
  if (hasSound) {
    const sound = await b.js(() => window.Module.SDL2 && window.Module.SDL2.audioContext && window.Module.SDL2.audioContext.state);
    check(sound === 'running', `the first ${b.pressing} starts the game's sound`, `audio ${sound}`);
  }

  // The menu, once its buttons have grown in.
  await waitGameTime(b, 5);
  const size = await b.js(() => ({ width: innerWidth, height: innerHeight, ratio: devicePixelRatio }));
  const from = (await camera(b)).t;
  const png = await b.screenshot();
  const to = (await camera(b)).t;
  const shot = join(dir, 'menu.png');
  writeFileSync(shot, png);
  const how = await b.js(drawing);
  const n = colours(shot);
  check(n >= MIN_COLOURS && (!drawsWith || how === drawsWith), `the menu is drawn, with ${how}`,
    `${n} colours (at least ${MIN_COLOURS})${drawsWith ? `, expected ${drawsWith}` : ''}`);
  if (native && size.ratio === 1) {
    const db = nativeLikeness({ shot, from, to, lag: 0.5, native, assets, width: size.width, height: size.height, seed, dir });
    check(db >= MIN_MENU_PSNR, `the menu looks as natively drawn (PSNR ${db.toFixed(1)} dB, at least ${MIN_MENU_PSNR})`,
      `the screenshot taken from t ${from.toFixed(3)} to ${to.toFixed(3)} s`);
  } else if (native) {
    check(false, 'the menu looks as natively drawn', `the page has ${size.ratio} pixels a CSS pixel; the runner has 1`);
  }

  // An activity opened: its scene, and its first spoken name.
  const mark = (await b.events()).length;
  const button = await where(b, 'LearnButton');
  await b.press(button.x, button.y);
  const scene = await eventAfter(b, mark, 'scene', 'LearnShapes');
  await eventAfter(b, mark, 'clip', 'circle');
  const now = await camera(b);
  check(now.scene === 'LearnShapes', `a ${b.pressing} on the learn-shapes button opens learn shapes and names the circle`,
    `at t ${scene.t.toFixed(2)}; the camera is in ${now.scene}`);
  await sleep(1000);
  const all = await b.events();
  const bad = all.filter(isBad);
  check(bad.length === 0, 'no errors or warnings in the trace', bad.map((e) => JSON.stringify(e)).join(' '));
}
