// The page's side of the canvas display (canvas.cpp): the picture and the keys. The page gives
// Module.page: {screen (the 640x350 canvas), view (a canvas over it, hidden where the page is shown
// itself), frames, opened(seed, scaling), counted(frame, shown), nextKey() -> {key, modifiers} or
// nothing, overlay(help text, help shown, paused), closed()}; the display gives it repaint(), to
// call when the view has a new size.
//
// The view holds the page sharply scaled (canvas_view.js). Only the pixels that changed since the
// page last shown are painted, and only the bands of rows they are in are sent, on both canvases.
mergeInto(LibraryManager.library, {
  $CanvasDisplay__deps: ['$HostWeb', '$MakeView', '$PaintViewPixel', '$PaintWholeView'],
  $CanvasDisplay: {
    BandRows: 14,
    page: null,
    context: null,
    image: null,
    words: null,    // the image's pixels, one 32-bit word each
    palette: null,
    shownPage: null,  // the colour numbers on the canvas
    incoming: null,   // and a place for the next page's
    shownWords: null,  // both four at a time
    incomingWords: null,
    fresh: true,      // nothing on the canvas yet
    newest: 0,      // the page the display took last, while it is not on the canvas
    taken: 0,
    shown: 0,
    view: null,     // canvas_view.js's, for the view's size
    // The view at its canvas's size, all of it to paint (true) or only what changes; null while hidden.
    layOutView: function() {
      var c = CanvasDisplay, canvas = c.page.view;
      if (!canvas || canvas.hidden)
        return c.view = null;
      if (c.view && c.view.width === canvas.width && c.view.height === canvas.height)
        return false;
      c.view = MakeView(canvas);
      return true;
    },
    repaint: function() {
      var c = CanvasDisplay;
      c.view = null;  // a canvas given a size is cleared, even the same size
      if (c.layOutView() && !c.fresh)
        PaintWholeView(c.view, c.shownPage, c.palette);
    },
    present: function(pixels) {
      var c = CanvasDisplay, words = c.words, palette = c.palette, shownPage = c.shownPage, page = c.incoming;
      page.set(HEAPU8.subarray(pixels, pixels + 640 * 350));
      var changed = c.incomingWords, same = c.shownWords;
      var wholeView = c.layOutView() || c.fresh, view = c.view, fresh = c.fresh, changedOnly = view && !wholeView;
      c.fresh = false;
      for (var top = 0; top < 350; top += c.BandRows) {
        var bottom = Math.min(350, top + c.BandRows), left = 640, right = -1;
        for (var word = top * 160, end = bottom * 160; word < end; ++word) {
          if (changed[word] === same[word] && !fresh)
            continue;
          for (var i = word * 4; i < word * 4 + 4; ++i) {
            if (page[i] === shownPage[i] && !fresh)
              continue;
            var y = Math.floor(i / 640), x = i - y * 640;
            words[i] = palette[page[i] & 15];
            if (changedOnly)
              PaintViewPixel(view, page, palette, x, y);
            left = Math.min(left, x);
            right = Math.max(right, x);
          }
        }
        if (right < 0)
          continue;
        c.context.putImageData(c.image, 0, 0, left, top, right + 1 - left, bottom - top);
        if (changedOnly) {
          var columns = view.columns, rows = view.rows, viewTop = rows.first[top];
          view.context.putImageData(view.image, 0, 0, columns.first[left], viewTop,
                                    columns.last[right] + 1 - columns.first[left], rows.last[bottom - 1] + 1 - viewTop);
        }
      }
      c.shownPage = page;
      c.incoming = shownPage;
      c.shownWords = changed;
      c.incomingWords = same;
      if (view && wholeView)
        PaintWholeView(c.view, c.shownPage, c.palette);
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
    c.shownPage = new Uint8Array(640 * 350);
    c.incoming = new Uint8Array(640 * 350);
    c.shownWords = new Uint32Array(c.shownPage.buffer);
    c.incomingWords = new Uint32Array(c.incoming.buffer);
    c.fresh = true;
    c.view = null;
    c.page.repaint = c.repaint;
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

  canvas_overlay: function(help, helpShown, paused) {
    Module['page'].overlay(UTF8ToString(help), !!helpShown, !!paused);
  },
});
