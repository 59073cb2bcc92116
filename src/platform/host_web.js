// The page's side of host_web.cpp: its clock, its sleeps and its files.
//
// The page's clock is performance.now() less the time the page was hidden or stalled. The
// program's clock runs with it, but a sleep that ends by the current animation frame ends at
// once, the program's clock set back to that moment: every wake-up the program asks for is
// kept, however unevenly the browser calls back, and the program waits in the browser's
// animation frames only for what lies beyond the current one.
mergeInto(LibraryManager.library, {
  $HostWeb: {
    StallMs: 250,   // a longer gap between animation frames (a hidden tab, a stall) does not count
    BudgetMs: 50,   // the longest the program runs in one animation frame before the browser's turn
    held: 0,        // ms of performance.now() that do not count
    behind: 0,      // how far the program's clock is behind the page's
    frameTime: 0,   // the current animation frame, on the page's clock
    turnStart: 0,   // performance.now() when the program's current turn began
    lastStamp: 0,
    interval: 1000 / 60,
    beforeYield: null,  // the canvas shows its newest page here
    pageNow: function() { return performance.now() - HostWeb.held; },
    startTurn: function(stamp) {
      var h = HostWeb, gap = stamp - h.lastStamp;
      if (gap > h.StallMs)
        h.held += gap - h.interval;
      else if (gap > 0)
        h.interval = gap;
      h.lastStamp = stamp;
      h.frameTime = stamp - h.held;
      h.turnStart = performance.now();
    },
    // The program's clock jumps to `clock`, never back.
    wakeAt: function(clock) {
      HostWeb.behind = Math.min(HostWeb.behind, HostWeb.pageNow() - clock);
    },
  },
  $HostWeb__postset: 'HostWeb.lastStamp = HostWeb.turnStart = performance.now();' +
                     'HostWeb.frameTime = HostWeb.pageNow();',

  host_clock_ms__deps: ['$HostWeb'],
  host_clock_ms: function() {
    return HostWeb.pageNow() - HostWeb.behind;
  },

  host_sleep_until__deps: ['$HostWeb', '$Asyncify'],
  host_sleep_until: function(clock) {
    var h = HostWeb;
    if (Asyncify.state === Asyncify.State.Rewinding)  // the program resumes after a wait below
      return Asyncify.handleSleep(function() {});
    if (typeof requestAnimationFrame != 'function') {
      var until = clock - h.pageNow() + h.behind;  // under Node: a plain sleep
      return Asyncify.handleSleep(function(wakeUp) { setTimeout(wakeUp, Math.max(0, until)); });
    }
    if (h.frameTime - clock > h.StallMs) {  // far behind: the time lost does not count
      h.held += h.frameTime - clock;
      h.frameTime = clock;
    }
    if (performance.now() - h.turnStart < h.BudgetMs) {
      if (clock <= h.pageNow() - h.behind)
        return;
      if (clock <= h.frameTime) {
        h.wakeAt(clock);
        return;
      }
    }
    return Asyncify.handleSleep(function(wakeUp) {
      if (h.beforeYield)
        h.beforeYield();
      function onAnimationFrame(stamp) {
        h.startTurn(stamp);
        if (clock <= h.frameTime) {
          h.wakeAt(clock);
          wakeUp();
        } else {
          requestAnimationFrame(onAnimationFrame);
        }
      }
      requestAnimationFrame(onAnimationFrame);
    });
  },

  // The page's files are Module.files: {name: text}.
  host_file_size: function(name) {
    var text = (Module['files'] || {})[UTF8ToString(name)];
    return typeof text == 'string' ? lengthBytesUTF8(text) : -1;
  },

  host_read_file: function(name, buffer, size) {
    stringToUTF8(Module['files'][UTF8ToString(name)], buffer, size);
  },
});
