// JavaScript the game's web host links in (emcc --js-library), beside host_web.cpp.
mergeInto(LibraryManager.library, {
  // The canvas's backing store is at most twice its CSS size: a phone with 3x pixels
  // would be asked to fill 2.25 times as many for a picture no child can tell apart.
  // The game may ask for less (host::cap_pixel_ratio). SDL sizes the canvas by this,
  // and the game's screen follows.
  emscripten_get_device_pixel_ratio__sig: 'd',
  emscripten_get_device_pixel_ratio: function() {
    return Math.min((typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0, Module['shapeplayPixelCap'] || 2);
  },

  // The game's canvas's 2D context, made once per canvas (a lost WebGL context brings a
  // fresh canvas). Opaque: the page need not be blended under it.
  $shapeplayCanvas2D: function() {
    var canvas = Module['canvas'];
    var s = Module['shapeplayPut'] || (Module['shapeplayPut'] = {});
    if (s.canvas !== canvas) {
      s.canvas = canvas;
      s.ctx = canvas.getContext('2d', { alpha: false });
      s.image = null;
      s.ready = false;
    }
    return s;
  },

  // Only the changed rectangle is put on the canvas. The picture it is put from is a view
  // of the game's own pixels where their rows are packed (no copy, no second frame of
  // memory), else a copy of the changed rows.
  shapeplay_put_pixels__deps: ['$shapeplayCanvas2D'],
  shapeplay_put_pixels: function(pixels, pitch, w, h, x, y, rw, rh) {
    var s = shapeplayCanvas2D();
    if (!s.ctx) return;
    s.ready = true;
    var packed = pitch === w * 4;
    // A grown heap is a new buffer: a view of the old one is empty.
    if (!s.image || s.image.width !== w || s.image.height !== h || s.view !== (packed ? pixels : -1) ||
        (packed && s.image.data.buffer !== HEAPU8.buffer)) {
      s.view = packed ? pixels : -1;
      s.image = packed ? new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4), w, h)
                       : s.ctx.createImageData(w, h);
    }
    if (!packed) {
      var data = new Uint32Array(s.image.data.buffer);
      for (var row = y; row < y + rh; row++) {
        var from = ((pixels + row * pitch) >> 2) + x;
        data.set(HEAPU32.subarray(from, from + rw), row * w + x);
      }
    }
    s.ctx.putImageData(s.image, 0, 0, x, y, rw, rh);
  },

  // The context made, and its pixels written once, in the page's own colour (an opaque
  // canvas is black until drawn), before the first frame needs them.
  shapeplay_ready_canvas__deps: ['$shapeplayCanvas2D'],
  shapeplay_ready_canvas: function() {
    var s = shapeplayCanvas2D();
    if (!s.ctx || s.ready) return;
    s.ready = true;
    s.ctx.fillStyle = getComputedStyle(document.body).backgroundColor || '#fff';
    s.ctx.fillRect(0, 0, s.canvas.width, s.canvas.height);
  },

  // A lost context took every GL object with it: forget them, so that freeing the old
  // renderer does not hand the restored context objects it never made.
  shapeplay_forget_gl_objects__deps: ['$GL'],
  shapeplay_forget_gl_objects: function() {
    ['buffers', 'programs', 'framebuffers', 'renderbuffers', 'textures', 'shaders', 'vaos', 'queries', 'samplers']
      .forEach(function(kind) {
        var table = GL[kind];
        if (table) for (var i = 1; i < table.length; i++) table[i] = null;
      });
  },
});
