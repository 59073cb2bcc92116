// The page's side of the canvas display (canvas.cpp): the picture and the keys. The page gives
// Module.page: {screen (the 640x350 canvas), view (a canvas over it, hidden where the page is shown
// itself), frames, opened(seed, scaling), counted(frame, shown), nextKey() -> {key, modifiers} or
// nothing, overlay(help text, help shown, paused), closed()}; the display gives it fit(width,
// height) -> {left, top, width, height}, where the picture goes in a stage of so many device
// pixels, and repaint(), to call when the view has a new size.
//
// canvas.cpp paints both canvases' pixels in the program's memory, the view with the window's
// sharp scaling or its nearest mapping; here one putImageData a canvas sends the rectangle that holds the changes. The
// screen canvas is sent only while it is seen, and once more when the demo ends. No WebGL: where
// the browser has no GPU its software renderer takes whole cores for what a 2D canvas does.
mergeInto(LibraryManager.library, {
  $CanvasDisplay: {
    page: null,
    screen: null,   // {context, image} over the program's memory
    view: null,     // and {width, height, pixels} of the view, while shown
    screenBehind: false,  // the screen canvas has not been sent the pages painted under the view
    newest: 0,      // the page the display took last, while it is not on the canvas
    taken: 0,
    shown: 0,
    // ImageData over the program's memory, made again when the memory has grown.
    image: function(pixels, width, height) {
      return new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    },
    freshImages: function() {
      var c = CanvasDisplay;
      if (c.screen.image.data.buffer !== HEAPU8.buffer)
        c.screen.image = c.image(_canvas_screen_pixels(), 640, 350);
      if (c.view && c.view.image.data.buffer !== HEAPU8.buffer)
        c.view.image = c.image(c.view.pixels, c.view.width, c.view.height);
    },
    // Sends the rectangle of a canvas at `at` in the program's memory (canvas.cpp's CanvasRect).
    send: function(target, at) {
      var left = HEAP32[at], top = HEAP32[at + 1], right = HEAP32[at + 2], bottom = HEAP32[at + 3];
      if (left < right)
        target.context.putImageData(target.image, 0, 0, left, top, right - left, bottom - top);
    },
    sendChanges: function(changes) {
      var c = CanvasDisplay, at = changes >> 2;
      c.freshImages();
      if (c.view)
        c.send(c.view, at + 4);
      if (!c.view)
        c.send(c.screen, at);
      else if (HEAP32[at] < HEAP32[at + 2])
        c.screenBehind = true;
    },
    sendScreen: function() {
      var c = CanvasDisplay;
      c.freshImages();
      c.screen.context.putImageData(c.screen.image, 0, 0);
      c.screenBehind = false;
    },
    // The view at its canvas's size, painted whole from the page shown; none while it is hidden.
    layOutView: function() {
      var c = CanvasDisplay, canvas = c.page.view, hidden = !canvas || canvas.hidden;
      if (hidden ? !c.view : c.view && c.view.width === canvas.width && c.view.height === canvas.height)
        return;
      var pixels = hidden ? _canvas_size_view(0, 0) : _canvas_size_view(canvas.width, canvas.height);
      c.view = !pixels ? null : {width: canvas.width, height: canvas.height, pixels: pixels,
                                 context: canvas.getContext('2d', {alpha: false}), image: null};
      if (c.view)
        c.view.image = c.image(pixels, canvas.width, canvas.height);
      c.sendChanges(_canvas_changes());
      if (!c.view && c.screenBehind)
        c.sendScreen();
    },
    repaint: function() {
      var c = CanvasDisplay;
      if (c.view)
        c.view.width = 0;  // a canvas given a size is cleared, even the same size
      c.layOutView();
    },
    present: function(pixels) {
      var c = CanvasDisplay;
      c.layOutView();
      c.sendChanges(_canvas_paint(pixels));
      c.page.counted(c.taken, ++c.shown);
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

  canvas_open__deps: ['$CanvasDisplay', '$HostWeb'],
  canvas_open: function(seed, scaling) {
    var c = CanvasDisplay;
    c.page = Module['page'];
    c.screen = {context: c.page.screen.getContext('2d', {alpha: false}),
                image: c.image(_canvas_screen_pixels(), 640, 350)};
    c.view = null;
    c.screenBehind = false;
    c.page.repaint = c.repaint;
    c.page.fit = function(width, height) {
      var at = _canvas_fit(width, height) >> 2;
      return {left: HEAP32[at], top: HEAP32[at + 1], width: HEAP32[at + 2], height: HEAP32[at + 3]};
    };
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
    if (c.screenBehind)
      c.sendScreen();
    c.page.closed();
  },

  canvas_overlay: function(help, helpShown, paused) {
    Module['page'].overlay(UTF8ToString(help), !!helpShown, !!paused);
  },
});
