// The headless display: pages in memory only, shown to nobody. The driver file picks it with
// `display = headless` (paced by `timing` like any display); the capture tool and the tests
// open it unpaced, with a recording.
#pragma once

#include "platform/display_backend.h"

#include <functional>

extern const DisplayBackend HeadlessBackend;

struct HeadlessRecording {
    // Escape is typed at the flip of this frame (counted from 1), before its keyboard drain,
    // so the frame is drawn in full and the run ends. 0: never.
    long escape_at_frame = 0;
    // Called with each picture drawn, in order: the page drawn in frame k, when frame k+1
    // shows it, and the last frame's page when the display closes.
    std::function<void(const uint8_t* pixels)> on_picture;
};

// The next InitGraph opens the headless display with this recording, unpaced (timing = free),
// without a driver file.
void UseHeadlessDisplay(HeadlessRecording recording);
