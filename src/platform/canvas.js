// The page's side of the canvas display (canvas.cpp): the picture, the display's clock and the keys.
//
// The display's clock is performance.now() less the time the page was hidden or stalled. The
// program's clock runs with it, but a page that falls due by the current animation frame is
// taken at once: the program's clock is then set back to the moment the page was due, so every
// page of the emulated refresh is taken, and the newest of them is on the canvas when the
// browser paints.
mergeInto(LibraryManager.library, {
  $CanvasDisplay: {
    StallMs: 250,   // a longer gap between animation frames (a hidden tab, a stall) does not count
    BudgetMs: 50,   // the longest the program runs in one animation frame before the browser's turn
    page: null,     // the web page's side: Module.page
    context: null,
    image: null,
    words: null,    // the image's pixels, one 32-bit word each
    palette: null,
    held: 0,        // ms of performance.now() that do not count: hidden, stalled
    behind: 0,      // how far the program's clock is behind the display's
    frameTime: 0,   // the current animation frame, on the display's clock
    turnStart: 0,   // performance.now() when the program's current turn began
    lastStamp: 0,
    interval: 1000 / 60,
    taken: 0,
    shown: 0,
    displayNow: function() { return performance.now() - CanvasDisplay.held; },
    startTurn: function(stamp) {
      var d = CanvasDisplay, gap = stamp - d.lastStamp;
      if (gap > d.StallMs)
        d.held += gap - d.interval;
      else if (gap > 0)
        d.interval = gap;
      d.lastStamp = stamp;
      d.frameTime = stamp - d.held;
      d.turnStart = performance.now();
    },
    present: function(page) {
      var d = CanvasDisplay, words = d.words, palette = d.palette;
      var pixels = HEAPU8.subarray(page, page + words.length);
      for (var i = 0; i < words.length; ++i)
        words[i] = palette[pixels[i] & 15];
      d.context.putImageData(d.image, 0, 0);
      ++d.shown;
      d.page.counted(d.taken, d.shown);
      d.page.presented();
    },
    // Shows `showing` and gives the browser its turn until an animation frame satisfies `due`.
    waitFor: function(showing, due) {
      var d = CanvasDisplay;
      return Asyncify.handleSleep(function(wakeUp) {
        if (showing)
          d.present(showing);
        function onAnimationFrame(stamp) {
          d.startTurn(stamp);
          if (due())
            wakeUp();
          else
            requestAnimationFrame(onAnimationFrame);
        }
        requestAnimationFrame(onAnimationFrame);
      });
    },
  },

  canvas_page_present: function() {
    return typeof document == 'object' && Module['page'] ? 1 : 0;
  },

  canvas_open__deps: ['$CanvasDisplay'],
  canvas_open: function(palette, seed) {
    var d = CanvasDisplay;
    d.page = Module['page'];
    d.context = d.page.screen.getContext('2d', {alpha: false});
    d.image = d.context.createImageData(640, 350);
    d.words = new Uint32Array(d.image.data.buffer);
    d.palette = new Uint32Array(16);
    for (var i = 0; i < 16; ++i) {
      var rgb = HEAPU32[(palette >> 2) + i];
      d.palette[i] = 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    d.lastStamp = d.turnStart = performance.now();
    d.frameTime = d.displayNow();
    d.page.opened(seed >>> 0);
  },

  canvas_frame_limit: function() {
    return Module['page'].frames || 0;
  },

  canvas_clock_ms__deps: ['$CanvasDisplay'],
  canvas_clock_ms: function() {
    return CanvasDisplay.displayNow() - CanvasDisplay.behind;
  },

  canvas_sleep_until__deps: ['$CanvasDisplay', '$Asyncify'],
  canvas_sleep_until: function(clock, showing) {
    var d = CanvasDisplay;
    if (performance.now() - d.turnStart < d.BudgetMs) {
      if (clock <= d.displayNow() - d.behind)
        return;
      if (clock <= d.frameTime) {
        d.behind = d.displayNow() - clock;
        return;
      }
    }
    return d.waitFor(showing, function() {
      if (clock > d.frameTime)
        return false;
      d.behind = Math.min(d.behind, d.displayNow() - clock);
      return true;
    });
  },

  canvas_wait_animation_frame__deps: ['$CanvasDisplay', '$Asyncify'],
  canvas_wait_animation_frame: function(showing) {
    var d = CanvasDisplay;
    return d.waitFor(showing, function() {
      d.behind = Math.min(d.behind, d.displayNow() - d.frameTime);
      return true;
    });
  },

  canvas_take__deps: ['$CanvasDisplay'],
  canvas_take: function(page) {
    var d = CanvasDisplay;
    d.page.counted(++d.taken, d.shown);
  },

  canvas_next_key: function(buffer, size) {
    var key = Module['page'].nextKey();
    if (!key)
      return -1;
    stringToUTF8(key.key, buffer, size);
    return key.modifiers;
  },

  canvas_file_size: function(name) {
    var files = typeof document == 'object' && Module['page'] ? Module['page'].files : {};
    var text = files[UTF8ToString(name)];
    return typeof text == 'string' ? lengthBytesUTF8(text) : -1;
  },

  canvas_read_file: function(name, buffer, size) {
    stringToUTF8(Module['page'].files[UTF8ToString(name)], buffer, size);
  },

  canvas_close__deps: ['$CanvasDisplay'],
  canvas_close: function(page) {
    var d = CanvasDisplay;
    if (page)
      d.present(page);
    d.page.closed();
  },
});
