// Text drawn over the picture a window presents (the help, the paused marker, the recording
// mark, the controls' notices), never into the
// pages: a small built-in font of capitals, digits and the punctuation the help uses, as
// rectangles for the window to fill in its own pixel format.
#pragma once

#include <string>
#include <vector>

struct OverlayRect {
    int x, y, width, height;
};

struct OverlayBox {
    OverlayRect box;                   // the ground, OverlayGround
    std::vector<OverlayRect> strokes;  // the letters, OverlayInk
};

constexpr unsigned OverlayGround = 0x0000AA;  // 0xRRGGBB: a colour the demo's pictures never have
constexpr unsigned OverlayInk = 0xFFFF55;

enum class OverlayPlace { Centre, TopLeft, TopRight, BottomLeft };

// `lines` (in any case; shown in capitals) in a box on a surface of that size, the letters sized
// for it (a letter's pixel is 1 surface pixel at 640x480 and less, 2 at 1280x960).
OverlayBox LayOutOverlay(const std::vector<std::string>& lines, OverlayPlace place, int surface_width,
                         int surface_height);

// What a window shows over its picture while the demo runs (demo_controls.h): the help (F1) in
// the middle, "paused" at the top left while the demo is paused, "recording" at the top right
// while it records, and the controls' last notice at the bottom left for a few seconds.
struct DemoOverlay {
    bool help = false, paused = false, recording = false;
    std::string notice;
    bool operator==(const DemoOverlay&) const = default;
    bool Shown() const { return help || paused || recording || !notice.empty(); }
};
DemoOverlay DemoOverlayNow();

// The boxes of `overlay` on a window's surface of that size, to be filled in order.
std::vector<OverlayBox> LayOutDemoOverlay(const DemoOverlay& overlay, int surface_width, int surface_height);
