// The contract between the graphics services and a display backend.
//
// The services own the pages, the display's time (when a new visual page is taken, the
// retrace bit of the status register, the statistics line) and the way out of the program.
// A backend only opens a display, shows a page, turns what the user types into the key queue
// and closes the display again. What a new backend owes:
//  - open: opens the display for the driver file's settings, or says why not (`why`, one line,
//    no newline) and leaves nothing open; reports the host display's refresh rate in Hz, or 0;
//  - show: puts a page on the display; the services have already waited for the emulated
//    display to take it, so show returns as soon as it can (a slow display drops pictures);
//  - poll: moves what was typed into the key queue (key_queue.h); never waits;
//  - close: gives the display back; called once after a successful open, also on the way out
//    of the program (break, signals, failures), so it must not depend on the frame loop;
//  - its state in one struct, reset whole at open; its functions in a namespace of its own;
//  - an "Implemented:" list at the top of its file, pointing at the tables (the Controls, the
//    driver file's keys) rather than repeating them, and a "Missing:" list of what it cannot do;
//    a row in the table in displays.cpp, compiled in by its CMake option.
#pragma once

#include "platform/settings/settings.h"
#include "platform/services/page.h"

#include <cstdint>
#include <string>

struct DisplayBackend {
    bool (*open)(const DriverSettings& settings, double& host_refresh_hz, std::string& why);
    void (*show)(const uint8_t* pixels);
    void (*poll)();
    void (*close)();
    // Whether show reads PutsOnPage for the pages it is given: only then do the services keep
    // them, a store in PutPixel for every point drawn.
    bool reads_puts = false;
};
