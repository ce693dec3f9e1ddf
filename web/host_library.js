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
