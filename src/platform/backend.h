// The contract between the services (graph.cpp, keyboard.cpp, port.cpp) and a display backend.
//
// A backend shows the visual page, turns what the user types into characters of the key queue,
// and keeps the display's time (the retrace bit of the status register). The two pages live
// here, in the services, so PutPixel and ClearDevice never reach a backend.
#pragma once

#include "platform/driver_file.h"

#include <csignal>
#include <cstdint>
#include <string>

constexpr int PageWidth = 640;
constexpr int PageHeight = 350;
constexpr int PageSize = PageWidth * PageHeight;

// One page's colour numbers, row-major, top row first.
const uint8_t* PagePixels(int page);
int VisualPage();
int ActivePage();

struct DisplayBackend {
    const char* name;        // the driver file's `display` value that picks it
    bool tried_by_auto;      // `display = auto` tries it, in table order
    // Opens the display. On failure returns false and puts the cause in `why`.
    bool (*open)(const DriverSettings& settings, std::string& why);
    // Page `page` has become the visual page; returns when the display has taken it.
    void (*show)(int page);
    // Moves what was typed into the key queue; never waits.
    void (*poll)();
    // Input status register 1: bit 3 set while the display is in vertical retrace.
    uint16_t (*status)();
    // Closes the display. Also called on the way out of the program (break, failures).
    void (*close)();
};

// The backend of the open display; nullptr while none is open.
const DisplayBackend* OpenDisplay();

// Opens `backend` at the next InitGraph, whatever the driver file says, without reading it.
void ForceDisplay(const DisplayBackend* backend);

// Closes the open display, if any, before the program ends on its own.
void CloseDisplayForExit();

// Lets the open display, if any, move what was typed into the key queue.
void PollDisplay();

// The key queue, filled by the backends and the break watch, emptied by ReadKey.
void QueueKey(unsigned char character);
void QueueTwoCharacterKey(unsigned char scan_code);  // 0, then the scan code
// Typed text, UTF-8: ASCII as it is, other characters in code page 437, the rest dropped.
void QueueText(const char* utf8);
void QueueBreak();
void ClearKeyQueue();

// Set by the signal handlers, the only state shared with them: Ctrl+Break (SIGINT), and a
// request to end (SIGTERM, SIGHUP, SIGQUIT: the signal's number).
extern volatile std::sig_atomic_t BreakRequested;
extern volatile std::sig_atomic_t EndRequested;

// Ends the program at once if a signal asked for it: the display is closed first, a line on
// standard error names the signal, and the exit code is 128 + its number.
void EndIfRequested();
