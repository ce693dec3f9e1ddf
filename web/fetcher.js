// The page's big arrivals, handled away from its main thread so that a phone's page
// keeps answering touches meanwhile: the game's wasm, compiled as it streams in (the
// page only instantiates the module), and the packs, checked whole (size and SHA-256)
// and kept before their bytes go to the page. It also asks what draws WebGL, which
// costs a context of its own. The page numbers its jobs; each answer names its job.
'use strict';
const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// The kept copy, else the host; fresh: past every cache. Paths are the site's, from the
// page's address (this script is the page's own text, with no address to go from); the
// answer has the full address, which is also the copy's key.
async function get(cache, path, fresh, base) {
  const url = new URL(path, base).href;
  const kept = !fresh && cache && await cache.match(url).catch(() => undefined);
  const response = kept || await fetch(url, fresh ? { cache: 'reload' } : {});
  if (!response.ok) throw Object.assign(new Error(path + ': ' + response.status), { status: response.status });
  return { response, kept: !!kept, url };
}

async function wasm({ path, fresh, stream, base }, cache, answer) {
  const { response, kept, url } = await get(cache, path, fresh, base);
  const copy = kept || !cache ? null : response.clone();
  let module;
  try {
    module = stream ? await WebAssembly.compileStreaming(response) : await WebAssembly.compile(await response.arrayBuffer());
  } catch (e) {
    throw Object.assign(new Error(String(e.message || e)), { compiling: true });
  }
  answer({ module });  // the game need not wait for the disk
  if (copy) await cache.put(url, copy).catch(() => {});
}

async function pack({ path, fresh, bytes: size, sha256, base }, cache, answer) {
  const { response, kept, url } = await get(cache, path, fresh, base);
  const bytes = await response.arrayBuffer();
  const sum = bytes.byteLength === size ? hex(await crypto.subtle.digest('SHA-256', bytes)) : 'none';
  if (sum !== sha256) {
    if (kept) await cache.delete(url).catch(() => {});
    throw Object.assign(new Error(`${path} came with other bytes (${bytes.byteLength} of ${size})`), { mismatch: true });
  }
  const copy = !kept && cache ? new Response(bytes) : null;  // of its own bytes: these go to the page
  answer({ bytes }, [bytes]);
  if (copy) await cache.put(url, copy).catch(() => {});
}

function renderer(answer) {
  let name = '';
  const gl = self.OffscreenCanvas && new OffscreenCanvas(1, 1).getContext('webgl');
  if (gl) {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '?');
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  }
  answer({ renderer: name });
}

onmessage = async ({ data }) => {
  const answer = (message, transfer = []) => postMessage({ ...message, id: data.id }, transfer);
  try {
    if (data.job === 'renderer') return renderer(answer);
    // Hashing needs a secure context; without it the page does this job itself.
    if (data.job === 'pack' && !(self.crypto && crypto.subtle)) return answer({ unable: true });
    const cache = self.caches ? await caches.open(data.cacheName).catch(() => null) : null;
    await (data.job === 'wasm' ? wasm : pack)(data, cache, answer);
  } catch (e) {
    answer({ error: String((e && e.message) || e), status: (e && e.status) || 0, mismatch: !!(e && e.mismatch),
      compiling: !!(e && e.compiling) });
  }
};
