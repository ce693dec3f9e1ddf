// The page's picture decoder (decoder.js in the site): PNG files come in as bytes
// the game has checked, pixels go back, so decoding never holds up a frame. The
// decoder itself is decoder.wasm (png_decode.cpp).
'use strict';
const decoder = (async () => {
  const imports = {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: { proc_exit(code) { throw new Error('the decoder stopped (' + code + ')'); } },
  };
  const response = fetch('decoder.wasm');
  const { instance } = WebAssembly.instantiateStreaming
    ? await WebAssembly.instantiateStreaming(response, imports)
    : await WebAssembly.instantiate(await (await response).arrayBuffer(), imports);
  instance.exports._initialize();
  return instance.exports;
})();
decoder.then(() => postMessage({ ready: true }), (e) => postMessage({ failed: String(e) }));

function text(memory, at) {
  const bytes = new Uint8Array(memory.buffer, at);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

function decode(x, id, bytes) {
  const input = new Uint8Array(bytes);
  const at = x.malloc(input.length);
  if (!at) return { id, error: 'out of memory' };
  new Uint8Array(x.memory.buffer, at, input.length).set(input);
  const where = x.decode(at, input.length);  // may grow the memory: views come after
  const answer = new Int32Array(x.memory.buffer, where, 5).slice();
  x.free(at);
  const [width, height, channels, pixels, why] = answer;
  if (!pixels) return { id, error: text(x.memory, why) };
  const out = new Uint8Array(width * height * channels);
  out.set(new Uint8Array(x.memory.buffer, pixels, out.length));
  x.release(pixels);
  return { id, width, height, channels, pixels: out.buffer };
}

onmessage = async (event) => {
  const { id, bytes } = event.data;
  let x;
  try {
    x = await decoder;
  } catch (e) {
    return;  // the page was told, and decodes on its own
  }
  let reply;
  try {
    reply = decode(x, id, bytes);
  } catch (e) {
    reply = { id, error: String(e) };
  }
  postMessage(reply, reply.pixels ? [reply.pixels] : []);
};
