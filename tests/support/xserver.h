// A private X server (Xvfb) for the window tests, with screenshots and synthetic input.
#pragma once

#include "support/process.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class XServer {
public:
    // Starts Xvfb on a free display, 1920x1200 (or `size`), 24-bit; with two screens, :N.0 and
    // :N.1 alike.
    explicit XServer(int screens = 1, const std::string& size = "1920x1200");
    ~XServer();
    void Stop();  // the server goes away, as when a desktop session ends
    const std::string& Display() const { return display_; }  // ":N"
    bool Started() const { return !display_.empty(); }

    // Starts a window manager (needed for polite close requests), stopped with the server;
    // whether it came up: it may take many seconds on a busy machine.
    [[nodiscard]] bool StartWindowManager();

    // Runs an X client (xdotool, import, wmctrl) on this display; returns its standard output.
    std::string Client(std::vector<std::string> args, int* exit_code = nullptr) const;

    // The id of the first window named `title`, or `title` and a space and more (the demo adds
    // its seed),
    // waiting up to `timeout_ms`; empty if none.
    std::string FindWindow(const std::string& title, int timeout_ms = 5000) const;

private:
    int pid_ = -1;
    std::unique_ptr<Child> window_manager_;
    std::string display_;
};

// A screenshot of one window, as 0xRRGGBB pixels.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool TakeScreenshot(const XServer& server, const std::string& window, Screenshot& shot);

// What a screenshot of the window shows over the picture: pixels of the overlay's ground (in
// all; in the top-left corner where the paused marker goes, the top-right one of the recording
// mark, the bottom left of the notices; and in the middle, between the top and bottom eighths,
// where the help goes) and of its ink (in all, and in the middle).
struct OverlaySeen {
    long ground = 0, ink = 0, ground_top_left = 0, ground_top_right = 0, ground_bottom_left = 0;
    long ground_middle = 0, ink_middle = 0;
};
OverlaySeen OverlayOn(const XServer& server, const std::string& window);
