// What the window backend asks the Wayland compositor itself, where SDL's answer is rounded.
#pragma once

// The refresh rate of the output at (x, y) of the compositor's space, exactly as the compositor
// gives it in mHz (59940 is 59.94 Hz), else of the first output; 0 when none says. Asked on a
// connection of its own: outputs bound on SDL's would show up in the events of SDL's surfaces.
double WaylandOutputRefreshHz(int x, int y);

struct wl_display;

// Whether the connection `display` has failed: the compositor has gone, or refused a request.
bool WaylandDisplayFailed(wl_display* display);
