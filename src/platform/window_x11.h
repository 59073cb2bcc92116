// What the window backend asks the X server itself, where SDL's answer is rounded or missing.
#pragma once

#include <X11/Xlib.h>

// The refresh rate of the monitor under the middle of `window`, exactly as its mode line gives
// it (dot clock / (htotal x vtotal), e.g. 59.94); 0 when the server does not say.
double X11MonitorRefreshHz(::Display* display, ::Window window);

// Whether a window manager runs: one that announces itself as window managers do
// (_NET_SUPPORTING_WM_CHECK on the root window, naming a window that names itself).
bool X11HasWindowManager(::Display* display);
