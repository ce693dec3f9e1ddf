// The site's compressed copies and how tools/web/serve.py hands them out, and the font
// the site cuts to the game's letters. The built site: every .br and .gz beside a file
// decodes to that file's bytes, and the files a first visit waits for have both; the
// font in the menu's pack has a glyph for every letter of every text the game can show. The server, on a small folder made here: the coding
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

// The characters an OpenType font maps to glyphs (its cmap: formats 4 and 12).
function fontCharacters(font) {
  const tables = font.readUInt16BE(4);
  let cmap = -1;
  for (let i = 0; i < tables; i++)
    if (font.toString('latin1', 12 + i * 16, 16 + i * 16) === 'cmap') cmap = font.readUInt32BE(12 + i * 16 + 8);
  if (cmap < 0) throw new Error('the font has no cmap');
  const chars = new Set();
  for (let i = 0, n = font.readUInt16BE(cmap + 2); i < n; i++) {
    const at = cmap + font.readUInt32BE(cmap + 4 + i * 8 + 4);
    const format = font.readUInt16BE(at);
    if (format === 4) {
      const segments = font.readUInt16BE(at + 6) / 2;
      const ends = at + 14, starts = ends + segments * 2 + 2, deltas = starts + segments * 2, offsets = deltas + segments * 2;
      for (let s = 0; s < segments; s++) {
        const end = font.readUInt16BE(ends + s * 2), delta = font.readUInt16BE(deltas + s * 2);
        const offset = font.readUInt16BE(offsets + s * 2);
        for (let c = font.readUInt16BE(starts + s * 2); c <= end && c !== 0xffff; c++) {
          const glyph = offset === 0 ? (c + delta) & 0xffff
            : font.readUInt16BE(offsets + s * 2 + offset + (c - font.readUInt16BE(starts + s * 2)) * 2);
          if (glyph !== 0) chars.add(c);
        }
      }
    } else if (format === 12) {
      for (let g = 0, groups = font.readUInt32BE(at + 12); g < groups; g++) {
        const start = font.readUInt32BE(at + 16 + g * 12), end = font.readUInt32BE(at + 20 + g * 12);
        for (let c = start; c <= end; c++) chars.add(c);
      }
    }
  }
  return chars;
}

// Every text the game can show: the scenes' texts, and the names it writes itself with a
// capital (a shape's picture name, an object's name: the puzzles' vehicles), in both packs.
function gameTexts(list) {
  const files = {};
  for (const pack of [list.first, list.rest]) {
    const bytes = readFileSync(join(site, pack.name));
    for (const [path, offset, length] of pack.files) files[path] = bytes.subarray(offset, offset + length);
  }
  const texts = new Set();
  const capital = (name) => name.charAt(0).toUpperCase() + name.slice(1);
  const walk = (value, key) => {
    if (typeof value === 'string') {
      if (key === 'text') texts.add(value);
      if (key === 'name') texts.add(capital(value));
    } else if (value && typeof value === 'object') {
      for (const [k, v] of Object.entries(value)) walk(v, Array.isArray(value) ? key : k);
    }
  };
  for (const [path, bytes] of Object.entries(files))
    if (path.startsWith('assets/scenes/') || path === 'assets/manifest.json') walk(JSON.parse(bytes.toString('utf8')));
  return { texts, font: files['assets/fonts/ComicNeue-Bold.otf'] };
}

function fontCovers() {
  const list = JSON.parse(readFileSync(join(site, 'files.json'), 'utf8'));
  const inFirst = list.first.files.some(([path]) => path === 'assets/fonts/ComicNeue-Bold.otf');
  const { texts, font } = gameTexts(list);
  const has = fontCharacters(font);
  const missing = new Set();
  for (const text of texts) for (const c of text) if (!has.has(c.codePointAt(0))) missing.add(c);
  check(inFirst && texts.size > 50 && texts.has('Circle') && missing.size === 0,
    'the font in the menu\'s pack has every letter of every text the game can show',
    `${texts.size} texts, ${has.size} characters in the font${missing.size ? ', missing: ' + [...missing].join('') : ''}`);
  const full = fontCharacters(readFileSync('/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf'));
  const printable = [...Array(0x7f - 0x20).keys()].map((i) => i + 0x20).filter((c) => full.has(c) && !has.has(c));
  check(printable.length === 0, 'and every printable ASCII character the full font has',
    printable.map((c) => String.fromCharCode(c)).join(''));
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
fontCovers();
await negotiation();
finish();
