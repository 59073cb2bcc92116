// The page's side of web.cpp: its clock, its sleeps and its files.
//
// The page's clock is performance.now() less the time the page was hidden or stalled. The
// program's clock runs with it, but a sleep that ends by the current animation frame ends at
// once, the program's clock set back to just after that moment: every wake-up the program asks
// for is kept, however unevenly the browser calls back, and the program waits in the browser's
// animation frames only for what lies beyond the current one.
mergeInto(LibraryManager.library, {
  $HostWeb: {
    StallMs: 250,   // a longer gap between animation frames (a hidden tab, a stall) does not count
    BudgetMs: 50,   // the longest the program runs in one animation frame before the browser's turn
    held: 0,        // ms of performance.now() that do not count
    wokenAt: 0,     // the program's clock at its last wake-up
    wokenPageTime: 0,  // and the page's
    frameTime: 0,   // the current animation frame, on the page's clock
    turnStart: 0,   // performance.now() when the program's current turn began
    lastStamp: 0,
    interval: 1000 / 60,
    lastRead: 0,    // the program's clock when it last read it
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
    // The program's clock goes on from just after `clock` (as a woken thread's would; a clock
    // exactly on a retrace's first moment reads as before it), or from where the program last
    // read it. performance.now() moves in steps of 0.1 ms here, so it may not move in a frame.
    wakeAt: function(clock) {
      HostWeb.wokenAt = Math.max(clock + 0.001, HostWeb.lastRead);
      HostWeb.wokenPageTime = HostWeb.pageNow();
    },
    programNow: function() {
      var h = HostWeb;
      return h.lastRead = Math.max(h.lastRead, h.wokenAt + (h.pageNow() - h.wokenPageTime));
    },
  },
  $HostWeb__postset: 'HostWeb.lastStamp = HostWeb.turnStart = performance.now();' +
                     'HostWeb.frameTime = HostWeb.wokenAt = HostWeb.wokenPageTime = HostWeb.pageNow();',

  host_clock_ms__deps: ['$HostWeb'],
  host_clock_ms: function() {
    return HostWeb.programNow();
  },

  host_sleep_until__deps: ['$HostWeb', '$Asyncify'],
  host_sleep_until: function(clock) {
    var h = HostWeb;
    if (Asyncify.state === Asyncify.State.Rewinding)  // the program resumes after a wait below
      return Asyncify.handleSleep(function() {});
    if (typeof requestAnimationFrame != 'function') {
      var until = clock - h.programNow();  // under Node: a plain sleep
      return Asyncify.handleSleep(function(wakeUp) { setTimeout(wakeUp, Math.max(0, until)); });
    }
    if (h.frameTime - clock > h.StallMs) {  // far behind: the time lost does not count
      h.held += h.frameTime - clock;
      h.frameTime = clock;
    }
    if (performance.now() - h.turnStart < h.BudgetMs) {
      if (clock <= h.programNow())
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

  // Under Node, as Node tells; the runtime's own answer is yes for every standard stream.
  host_is_terminal: function(descriptor) {
    return typeof process == 'object' && require('tty').isatty(descriptor) ? 1 : 0;
  },

  host_umask: function() {
    return typeof process == 'object' ? process.umask() : 18;  // 022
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
