// Starts the picture worker (decoder.js) while the page loads, so that it is ready
// before the game asks for its first pictures. picture_loader.cpp talks to it.
Module['pictureDecoder'] = (function () {
  var d = { worker: null, done: [], ready: false, broken: false, decoded: 0 };
  function broke(why) {
    if (d.broken) return;
    d.broken = true;
    console.warn('shapeplay: the picture worker stopped (' + why + '): pictures decode on the page');
  }
  try {
    d.worker = new Worker('decoder.js');
  } catch (e) {
    d.broken = true;
    return d;
  }
  d.worker.onmessage = function (e) {
    var m = e.data;
    if (m.ready) d.ready = true;
    else if (m.failed) broke(m.failed);
    else {
      d.decoded++;
      d.done.push(m);
    }
  };
  d.worker.onerror = function (e) { broke(e.message || 'no worker'); };
  return d;
})();
