// The site's compressed copies and how tools/web/serve.py hands them out. The built
// site: every .br and .gz beside a file decodes to that file's bytes, and the files a
// first visit waits for have both. The server, on a small folder made here: the coding
// a request's Accept-Encoding weighs highest, the file as it is when none fits, and a
// copy older than its file (the file was written again) never sent.
//
// node tests/web/site_test.mjs --site build/web/site
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync } from 'node:zlib';
import { check, finish, parseArgs, serve } from './lib.mjs';

const args = parseArgs();
const site = resolve(args.site || 'build/web/site');
if (!existsSync(join(site, 'files.json'))) {
  console.error(`no browser version in ${site}: run tools/web/build first (./test does)`);
  process.exit(2);
}

const walk = (dir) => readdirSync(dir, { withFileTypes: true })
  .flatMap((e) => (e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)]));
const decode = { br: brotliDecompressSync, gzip: gunzipSync, identity: (b) => b };

function builtCopies() {
  const files = walk(site);
  const wrong = [];
  let copies = 0;
  for (const file of files) {
    const coding = file.endsWith('.br') ? 'br' : file.endsWith('.gz') ? 'gzip' : null;
    if (!coding) continue;
    copies++;
    const original = file.slice(0, file.lastIndexOf('.'));
    let same = false;
    try {
      same = existsSync(original) && decode[coding](readFileSync(file)).equals(readFileSync(original));
    } catch (e) { /* not that coding at all */ }
    if (!same) wrong.push(file.slice(site.length + 1));
  }
  check(copies > 0 && wrong.length === 0, 'every compressed copy in the site decodes to its file\'s bytes',
    `${copies} copies${wrong.length ? ', wrong: ' + wrong.join(' ') : ''}`);
  const list = JSON.parse(readFileSync(join(site, 'files.json'), 'utf8'));
  const firstVisit = ['index.html', 'files.json', list.game.js, list.game.wasm, list.first.name];
  const without = firstVisit.filter((f) => !existsSync(join(site, f + '.br')) || !existsSync(join(site, f + '.gz')));
  check(without.length === 0, 'what a first visit waits for has a Brotli and a gzip copy', without.join(' '));
}

// One request: its status, headers and body as sent.
function get(url, headers = {}, method = 'GET') {
  return new Promise((ok, no) => {
    const req = request(url, { method, headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on('error', no);
    req.end();
  });
}

async function negotiation() {
  const dir = mkdtempSync(join(tmpdir(), 'shapeplay-site-'));
  const text = Buffer.from('<!doctype html>' + 'a calm page '.repeat(400));
  const script = Buffer.from('let x = 1;\n'.repeat(300));
  const picture = Buffer.from('\x89PNG not really, but never compressed'.repeat(50));
  writeFileSync(join(dir, 'index.html'), text);
  writeFileSync(join(dir, 'index.html.br'), brotliCompressSync(text));
  writeFileSync(join(dir, 'index.html.gz'), gzipSync(text));
  writeFileSync(join(dir, 'game.js'), script);  // no copies: gzip made by the server
  writeFileSync(join(dir, 'icon.png'), picture);
  // A file written again after its copies were made: they hold its old bytes.
  const fresh = Buffer.from('{"version": "new"}'.repeat(100));
  writeFileSync(join(dir, 'files.json.br'), brotliCompressSync(Buffer.from('{"version": "old"}'.repeat(100))));
  writeFileSync(join(dir, 'files.json.gz'), gzipSync(Buffer.from('{"version": "old"}'.repeat(100))));
  writeFileSync(join(dir, 'files.json'), fresh);
  const later = statSync(join(dir, 'files.json')).mtimeMs / 1000 + 5;
  utimesSync(join(dir, 'files.json'), later, later);

  const { server, url } = await serve(dir);
  try {
    const cases = [
      // [path, Accept-Encoding, the coding sent, the file's bytes]
      ['', 'gzip, deflate, br, zstd', 'br', text],
      ['index.html', 'gzip, deflate', 'gzip', text],
      ['index.html', undefined, 'identity', text],
      ['index.html', 'identity', 'identity', text],
      ['index.html', 'br;q=0, gzip', 'gzip', text],
      ['index.html', 'gzip;q=1.0, br;q=0.5', 'gzip', text],
      ['index.html', 'BR', 'br', text],
      ['index.html', '*', 'br', text],
      ['index.html', 'gzip;q=0, br;q=0', 'identity', text],
      ['game.js', 'br, gzip', 'gzip', script],
      ['game.js', 'br', 'identity', script],
      ['icon.png', 'br, gzip', 'identity', picture],
      ['files.json', 'br, gzip', 'gzip', fresh],
    ];
    for (const [path, accept, want, bytes] of cases) {
      const r = await get(url + path, accept === undefined ? {} : { 'Accept-Encoding': accept });
      const sent = r.headers['content-encoding'] || 'identity';
      let body = null;
      try { body = decode[sent](r.body); } catch (e) { /* checked below */ }
      const varies = (r.headers.vary || '').toLowerCase().includes('accept-encoding');
      check(r.status === 200 && sent === want && body && body.equals(bytes) &&
        Number(r.headers['content-length']) === r.body.length && varies === (path !== 'icon.png'),
      `/${path} asked with ${accept === undefined ? 'no Accept-Encoding' : `"${accept}"`}: ${want}, its own bytes`,
      `status ${r.status}, sent ${sent}, vary ${r.headers.vary}, ${r.body.length} bytes`);
    }
    const head = await get(url + 'index.html', { 'Accept-Encoding': 'br' }, 'HEAD');
    const full = await get(url + 'index.html', { 'Accept-Encoding': 'br' });
    check(head.status === 200 && head.body.length === 0 && head.headers['content-encoding'] === 'br' &&
      head.headers['content-length'] === full.headers['content-length'] &&
      head.headers['content-type'] === full.headers['content-type'] && /text\/html/.test(head.headers['content-type']),
    'HEAD answers with the headers of the same GET and no body', JSON.stringify(head.headers));
    const range = await get(url + 'index.html', { 'Accept-Encoding': 'br, gzip', Range: 'bytes=0-9' });
    check(!range.headers['content-encoding'] && range.body.equals(text),
      'a request for a range gets the file as it is', `${range.headers['content-encoding']} ${range.body.length}`);
  } finally {
    server.kill();
    rmSync(dir, { recursive: true, force: true });
  }
}

builtCopies();
await negotiation();
finish();
