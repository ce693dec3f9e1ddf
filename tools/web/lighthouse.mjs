// Judges the built site as a budget phone on mobile data would see it: Lighthouse's
// mobile profile (slow 4G: 1.6 Mbps and 150 ms; a CPU four times slower; a landscape
// phone of 844 x 390 CSS pixels at 3x) against build/web/site served compressed by
// tools/web/serve.py on a free loopback port, three runs. Prints the median
// performance score, the start picture's time (the largest paint), the blocked time
// and the longest main-thread task after the start picture. Builds nothing; a
// measurement, not a test. Goals: score >= 90, start picture <= 2.5 s, blocked
// <= 200 ms, no task over 200 ms after the start picture.
//
// node tools/web/lighthouse.mjs [--site build/web/site] [--runs 3] [--keep DIR] [--url-options webgl]
//   --url-options  the page's address options, for comparisons (webgl: WebGL even where it is software)
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { findChromium, parseArgs, serve } from '../../tests/web/lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
const runs = Number(args.runs || 3);
const options = args['url-options'] ? '?' + args['url-options'] : '';
const keep = args.keep ? resolve(args.keep) : mkdtempSync(join(tmpdir(), 'shapeplay-lighthouse-'));
mkdirSync(keep, { recursive: true });
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };
const lighthouse = resolve('node_modules/lighthouse/cli/index.js');

function run(url, i) {
  const out = join(keep, `run-${i}.json`);
  execFileSync(process.execPath, [lighthouse, url, '--quiet', '--output=json', `--output-path=${out}`,
    '--only-categories=performance', '--form-factor=mobile', '--screenEmulation.mobile=true',
    '--screenEmulation.width=844', '--screenEmulation.height=390', '--screenEmulation.deviceScaleFactor=3',
    '--chrome-flags=--headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader ' +
      '--disable-background-networking --disable-component-update --disable-sync --no-first-run'],
  { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, CHROME_PATH: findChromium() } });
  const report = JSON.parse(readFileSync(out, 'utf8'));
  const audit = (id) => report.audits[id];
  const lcp = audit('largest-contentful-paint').numericValue;
  const tasks = (audit('long-tasks').details || { items: [] }).items;
  const after = tasks.filter((t) => t.startTime + t.duration > lcp);
  return {
    score: Math.round(report.categories.performance.score * 100),
    fcp: audit('first-contentful-paint').numericValue,
    lcp,
    tbt: audit('total-blocking-time').numericValue,
    longest: Math.max(0, ...after.map((t) => t.duration)),
    tasks: tasks.map((t) => `${Math.round(t.duration)} ms at ${Math.round(t.startTime)} ms (${t.url || 'page'})`),
    bytes: audit('total-byte-weight').numericValue,
  };
}

async function main() {
  const { server, url } = await serve(site);
  const results = [];
  try {
    for (let i = 0; i < runs; i++) {
      const r = run(url + options, i);
      results.push(r);
      console.log(`run ${i + 1}: score ${r.score}, start picture ${(r.lcp / 1000).toFixed(2)} s, blocked ${Math.round(r.tbt)} ms, ` +
        `longest task after it ${Math.round(r.longest)} ms, ${(r.bytes / 1e6).toFixed(2)} MB`);
      for (const t of r.tasks) console.log('   long task ' + t);
    }
  } finally {
    server.kill();
  }
  const m = (k) => median(results.map((r) => r[k]));
  console.log(`median of ${runs}: performance score ${m('score')} (goal >= 90), start picture (largest paint) ` +
    `${(m('lcp') / 1000).toFixed(2)} s (goal <= 2.5 s), first paint ${(m('fcp') / 1000).toFixed(2)} s, ` +
    `blocked time ${Math.round(m('tbt'))} ms (goal <= 200 ms), longest task after the start picture ` +
    `${Math.round(m('longest'))} ms (goal <= 200 ms), ${(m('bytes') / 1e6).toFixed(2)} MB transferred`);
  console.log(`reports in ${keep}`);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
