// The page's side of the canvas display (canvas.cpp): the picture and the keys. The page gives
// Module.page: {screen (the 640x350 canvas), view (a canvas over it, hidden where the page is shown
// itself), opened(seed, scaling, stats), counted(frame, shown), nextKey() -> {key, modifiers} or
// nothing, overlay(help text, help shown, paused, recording, notice), closed()}; the display gives it fit(width,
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

  // PNG and animated PNG files put together here from rows canvas.cpp paints, deflated by the
  // browser (CompressionStream's 'deflate' is the zlib stream PNG holds), and downloaded.
  $CanvasFiles: {
    crcs: null,
    recording: null,  // {name, header, frames: [promises of deflated rows], control}
    // Big-endian 32-bit words, then bytes.
    bytes: function(words, more) {
      var out = new Uint8Array(4 * words.length + (more ? more.length : 0));
      words.forEach(function(word, i) { new DataView(out.buffer).setUint32(4 * i, word); });
      if (more)
        out.set(more, 4 * words.length);
      return out;
    },
    // Length, type, data, and the CRC of type and data.
    chunk: function(type, data) {
      var f = CanvasFiles, body = f.bytes([0], data), crc = -1;
      for (var i = 0; i < 4; ++i)
        body[i] = type.charCodeAt(i);
      if (!f.crcs) {
        f.crcs = [];
        for (var n = 0; n < 256; ++n) {
          for (var c = n, k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
          f.crcs[n] = c;
        }
      }
      for (i = 0; i < body.length; ++i)
        crc = f.crcs[(crc ^ body[i]) & 0xFF] ^ (crc >>> 8);
      return new Blob([f.bytes([data.length]), body, f.bytes([(crc ^ -1) >>> 0])]);
    },
    deflate: function(rows, size) {
      var stream = new Blob([HEAPU8.slice(rows, rows + size)]).stream().pipeThrough(new CompressionStream('deflate'));
      return new Response(stream).arrayBuffer().then(function(buffer) { return new Uint8Array(buffer); });
    },
    // The signature, IHDR, and PLTE of the `colours` 0xRRGGBB words at `palette` (8 bits a pixel).
    start: function(width, height, palette, colours) {
      var f = CanvasFiles, entries = [];
      for (var i = 0; i < colours; ++i) {
        var rgb = HEAPU32[(palette >> 2) + i];
        entries.push(rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF);
      }
      return [new Uint8Array([0x89, 80, 78, 71, 13, 10, 26, 10]),
              f.chunk('IHDR', f.bytes([width, height], [8, 3, 0, 0, 0])), f.chunk('PLTE', new Uint8Array(entries))];
    },
    download: function(name, parts) {
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(parts.concat(CanvasFiles.chunk('IEND', [])), {type: 'image/png'}));
      link.download = name;
      link.click();
      setTimeout(URL.revokeObjectURL, 60000, link.href);
    },
  },

  canvas_png_download__deps: ['$CanvasFiles'],
  canvas_png_download: function(name, rows, size, width, height, palette, colours, text) {
    var f = CanvasFiles, parts = f.start(width, height, palette, colours);
    name = UTF8ToString(name);
    // Keyword, NUL, its text: Latin-1, here ASCII.
    UTF8ToString(text).split('\n').forEach(function(line) {
      if (line)
        parts.push(f.chunk('tEXt', new TextEncoder().encode(line.replace('=', '\0'))));
    });
    f.deflate(rows, size).then(function(deflated) { f.download(name, parts.concat(f.chunk('IDAT', deflated))); });
  },

  canvas_apng_start__deps: ['$CanvasFiles'],
  canvas_apng_start: function(name, width, height, palette, colours, numerator, denominator) {
    CanvasFiles.recording = {name: UTF8ToString(name), frames: [], header: CanvasFiles.start(width, height, palette, colours),
                             control: [width, height, 0, 0, numerator << 16 | denominator]};
  },

  canvas_apng_add__deps: ['$CanvasFiles'],
  canvas_apng_add: function(rows, size) {
    CanvasFiles.recording.frames.push(CanvasFiles.deflate(rows, size));
  },

  // Every frame whole, shown for the delay, kept; the first frame's data is the default image.
  canvas_apng_finish__deps: ['$CanvasFiles'],
  canvas_apng_finish: function() {
    var f = CanvasFiles, r = f.recording;
    f.recording = null;
    Promise.all(r.frames).then(function(frames) {
      var parts = r.header.concat(f.chunk('acTL', f.bytes([frames.length, 0]))), sequence = 0;
      frames.forEach(function(deflated, i) {
        parts.push(f.chunk('fcTL', f.bytes([sequence++].concat(r.control), [0, 0])),
                   i ? f.chunk('fdAT', f.bytes([sequence++], deflated)) : f.chunk('IDAT', deflated));
      });
      f.download(r.name, parts);
    });
  },

  canvas_page_present: function() {
    return typeof document == 'object' && Module['page'] ? 1 : 0;
  },

  canvas_open__deps: ['$CanvasDisplay', '$HostWeb'],
  canvas_open: function(seed, scaling, stats) {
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
    c.page.opened(seed >>> 0, ['sharp', 'nearest', 'integer', 'crt'][scaling], stats != 0);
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

  canvas_overlay: function(help, helpShown, paused, recording, notice) {
    Module['page'].overlay(UTF8ToString(help), !!helpShown, !!paused, !!recording, UTF8ToString(notice));
  },
});
