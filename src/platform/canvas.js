// The page's side of the canvas display (canvas.cpp): the picture and the keys. The page gives
// Module.page: {screen (the 640x350 canvas), frames, opened(seed, scaling), counted(frame, shown),
// presented(), nextKey() -> {key, modifiers} or nothing, closed()}.
mergeInto(LibraryManager.library, {
  $CanvasDisplay__deps: ['$HostWeb'],
  $CanvasDisplay: {
    page: null,
    context: null,
    image: null,
    words: null,    // the image's pixels, one 32-bit word each
    palette: null,
    newest: 0,      // the page the display took last, while it is not on the canvas
    taken: 0,
    shown: 0,
    present: function(pixels) {
      var c = CanvasDisplay, words = c.words, palette = c.palette;
      var page = HEAPU8.subarray(pixels, pixels + words.length);
      for (var i = 0; i < words.length; ++i)
        words[i] = palette[page[i] & 15];
      c.context.putImageData(c.image, 0, 0);
      c.page.counted(c.taken, ++c.shown);
      c.page.presented();
    },
    presentNewest: function() {
      var c = CanvasDisplay;
      if (c.newest)
        c.present(c.newest);
      c.newest = 0;
    },
  },

  canvas_page_present: function() {
    return typeof document == 'object' && Module['page'] ? 1 : 0;
  },

  canvas_open__deps: ['$CanvasDisplay'],
  canvas_open: function(palette, seed, scaling) {
    var c = CanvasDisplay;
    c.page = Module['page'];
    c.context = c.page.screen.getContext('2d', {alpha: false});
    c.image = c.context.createImageData(640, 350);
    c.words = new Uint32Array(c.image.data.buffer);
    c.palette = new Uint32Array(16);
    for (var i = 0; i < 16; ++i) {
      var rgb = HEAPU32[(palette >> 2) + i];
      c.palette[i] = 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    c.newest = c.taken = c.shown = 0;
    HostWeb.beforeYield = c.presentNewest;
    c.page.opened(seed >>> 0, ['sharp', 'nearest', 'integer'][scaling]);
    return c.page.frames || 0;
  },

  canvas_take__deps: ['$CanvasDisplay'],
  canvas_take: function(pixels) {
    var c = CanvasDisplay;
    c.newest = pixels;
    c.page.counted(++c.taken, c.shown);
  },

  canvas_next_key: function(buffer, size) {
    var key = Module['page'].nextKey();
    if (!key)
      return -1;
    stringToUTF8(key.key, buffer, size);
    return key.modifiers;
  },

  canvas_close__deps: ['$CanvasDisplay'],
  canvas_close: function(pixels) {
    var c = CanvasDisplay;
    HostWeb.beforeYield = null;
    c.newest = 0;
    if (pixels)
      c.present(pixels);
    c.page.closed();
  },
});
