// What the window backend asks the Wayland compositor itself, where SDL's answer is rounded, and
// what it gives it itself where SDL would take far longer.
#pragma once

#include <cstdint>

// The refresh rate of the output at (x, y) of the compositor's space, exactly as the compositor
// gives it in mHz (59940 is 59.94 Hz), else of the first output; 0 when none says. Asked on a
// connection of its own: outputs bound on SDL's would show up in the events of SDL's surfaces.
double WaylandOutputRefreshHz(int x, int y);

struct wl_display;

// Whether the connection `display` has failed: the compositor has gone, or refused a request.
bool WaylandDisplayFailed(wl_display* display);

// The window's pixels put on its wl_surface in buffers of shared memory of the program's own
// (SDL 2 has none on Wayland: its window surface is a texture that a GL renderer, in software on
// a machine without a GPU, draws whole every frame). Its objects live on an event queue of their
// own on SDL's connection, whose events SDL reads with its own.
struct WaylandShm;
struct Letterbox;

// nullptr where the compositor offers no wl_shm.
WaylandShm* OpenWaylandShm(void* display, void* surface);

// Columns left up to right of rows top up to bottom.
struct WaylandRect {
    int left, top, right, bottom;
};

// Shows `pixels` (0xRRGGBB words, `pitch` words a row), of which `changed` are what changed
// since the last call; false where no buffer could be made. Where the pixels are `box`'s picture
// of `page` and changed with the page alone since the last call, a buffer shown before is brought
// up to date only where the page differs from the one it showed; else `page` is nullptr.
bool ShowWaylandShm(WaylandShm* shm, const uint32_t* pixels, int pitch, int width, int height,
                    const WaylandRect* changed, int count, const Letterbox& box, const uint8_t* page);

void CloseWaylandShm(WaylandShm* shm);
