// A Wayland compositor for the window's tests: Debian's weston, nested in a private Xvfb (its
// X11 backend has a seat, which SDL needs; the headless one has none), with screenshots.
#pragma once

#include "support/xserver.h"

#include <memory>
#include <string>
#include <vector>

class Weston {
public:
    Weston();  // one 1280x1024 output at weston's 60 Hz, the pixman renderer, screenshots allowed
    bool Started() const { return started_; }
    void Kill();  // the compositor dies at once (SIGKILL), as in a crash
    // For a Wayland client: the compositor's socket and SDL's Wayland driver, and no X display.
    std::vector<std::string> ClientEnvironment() const;
    // The X server weston shows its output in: xdotool's keys there reach weston's focus.
    const XServer& X() const { return x_; }
    // The whole output as the compositor composes it (weston-screenshooter).
    bool TakeScreenshot(Screenshot& shot) const;

private:
    XServer x_;
    TemporaryDirectory runtime_;  // XDG_RUNTIME_DIR
    std::unique_ptr<Child> weston_;
    bool started_ = false;
};
