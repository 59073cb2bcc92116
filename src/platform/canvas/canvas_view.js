// The view over the page's canvas (canvas.js): the page sharply scaled to the view's own size, one
// canvas pixel per device pixel, so the browser only copies it to the screen. As the window's sharp
// scaling (scaler.cpp): each page pixel gets the largest whole number of canvas pixels that fits,
// and a canvas pixel at a page pixel's edge shows the page pixels under it by the share of it each
// covers. Colours are the canvas's opaque RGBA words.
mergeInto(LibraryManager.library, {
  // One direction: for each canvas pixel the page pixel `source` it shows by weight / 256, the rest
  // from source + 1; for each page pixel the first and last canvas pixel it shows in.
  $ViewAxis: function(pagePixels, outputPixels) {
    var n = pagePixels, p = outputPixels;
    var axis = {source: new Int32Array(p), weight: new Int32Array(p),
                first: new Int32Array(n).fill(p), last: new Int32Array(n).fill(-1)};
    for (var j = 0; j < p; ++j) {
      var start = j * n, source = Math.floor(start / p);
      var covered = Math.min((source + 1) * p, start + n) - start;
      var weight = Math.floor((covered * 256 + (n >> 1)) / n);
      axis.source[j] = source;
      axis.weight[j] = weight;
      if (weight > 0) {
        axis.first[source] = Math.min(axis.first[source], j);
        axis.last[source] = j;
      }
      if (weight < 256) {
        axis.first[source + 1] = Math.min(axis.first[source + 1], j);
        axis.last[source + 1] = j;
      }
    }
    return axis;
  },

  $MakeView__deps: ['$ViewAxis'],
  $MakeView: function(canvas) {
    var context = canvas.getContext('2d', {alpha: false}), image = context.createImageData(canvas.width, canvas.height);
    return {width: canvas.width, height: canvas.height, context: context, image: image,
            words: new Uint32Array(image.data.buffer), columns: ViewAxis(640, canvas.width),
            rows: ViewAxis(350, canvas.height)};
  },

  // a over b by weight / 256, each channel rounded to nearest.
  $ViewBlend: function(a, b, weight) {
    var rest = 256 - weight;
    return 0xFF000000 | ((a & 0xFF00FF) * weight + (b & 0xFF00FF) * rest + 0x800080) >>> 8 & 0xFF00FF |
           ((a & 0xFF00) * weight + (b & 0xFF00) * rest + 0x8000) >>> 8 & 0xFF00;
  },

  // Canvas pixel (i, j): the page pixels under it, blended across and then down.
  $ViewColour__deps: ['$ViewBlend'],
  $ViewColour: function(view, page, palette, i, j) {
    var across = view.columns.weight[i], down = view.rows.weight[j];
    var at = view.rows.source[j] * 640 + view.columns.source[i], upper = palette[page[at] & 15];
    if (across !== 256 && page[at] !== page[at + 1])
      upper = ViewBlend(upper, palette[page[at + 1] & 15], across);
    if (down === 256)
      return upper;
    at += 640;
    var lower = palette[page[at] & 15];
    if (across !== 256 && page[at] !== page[at + 1])
      lower = ViewBlend(lower, palette[page[at + 1] & 15], across);
    return ViewBlend(upper, lower, down);
  },

  // The canvas pixels page pixel (x, y) shows in. Where it covers whole canvas pixels it shows
  // alone, and canvas pixels with the same taps across show the same colour.
  $PaintViewPixel__deps: ['$ViewColour'],
  $PaintViewPixel: function(view, page, palette, x, y) {
    var columns = view.columns, rows = view.rows, words = view.words, width = view.width;
    var own = palette[page[y * 640 + x] & 15], left = columns.first[x], right = columns.last[x];
    for (var j = rows.first[y], last = rows.last[y]; j <= last; ++j) {
      var line = j * width, wholeRow = rows.weight[j] === 256, source = -1, weight = 0, colour = 0;
      for (var i = left; i <= right; ++i) {
        if (columns.source[i] !== source || columns.weight[i] !== weight) {
          source = columns.source[i];
          weight = columns.weight[i];
          colour = wholeRow && weight === 256 ? own : ViewColour(view, page, palette, i, j);
        }
        words[line + i] = colour;
      }
    }
  },

  // Every page pixel's canvas pixels cover the view; those at shared edges come out the same twice.
  $PaintWholeView__deps: ['$PaintViewPixel'],
  $PaintWholeView: function(view, page, palette) {
    for (var y = 0; y < 350; ++y)
      for (var x = 0; x < 640; ++x)
        PaintViewPixel(view, page, palette, x, y);
    view.context.putImageData(view.image, 0, 0);
  },
});
