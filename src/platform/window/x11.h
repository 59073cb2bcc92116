// What the window backend asks the X server itself, where SDL's answer is rounded or missing.
#pragma once

#include <string>

struct _XDisplay;  // Xlib's Display, named without Xlib's macros, which clash with other headers

// The refresh rate of an X mode line: dot clock / (htotal x vtotal), twice that interlaced, half
// that double-scanned; 0 when the line gives no clock.
double ModeLineRefreshHz(unsigned long dot_clock, unsigned htotal, unsigned vtotal, bool interlaced,
                         bool double_scanned);

// The refresh rate of the monitor under the middle of `window`, exactly as its mode line gives
// it (dot clock / (htotal x vtotal), e.g. 59.94); 0 when the server does not say.
double X11MonitorRefreshHz(_XDisplay* display, unsigned long window);

// Sets the window's _NET_WM_NAME to a UTF-8 title, as window managers show it.
void X11SetUtf8Title(_XDisplay* display, unsigned long window, const char* title);

// Whether a window manager runs: one that announces itself as window managers do
// (_NET_SUPPORTING_WM_CHECK on the root window, naming a window that names itself).
bool X11HasWindowManager(_XDisplay* display);

// The window a screensaver's hack draws in, asked on a connection of its own: `window` if it
// exists; for 0 the virtual root a desktop names (__SWM_VROOT on a child of the root window),
// else the root window. 0, and `why`, when there is none.
unsigned long X11FindScreensaverWindow(unsigned long window, std::string& why);

// Asks for the size changes and exposures of a window another program made, as for one's own.
void X11FollowResizes(_XDisplay* display, unsigned long window);
