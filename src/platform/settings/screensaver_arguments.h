// Running as a screensaver's hack: drawing into a window that the screensaver made (or the root
// window), in the conventions of the X screensaver daemons. Without these arguments and without
// $XSCREENSAVER_WINDOW the demo opens its own window as always.
#pragma once

#include <string_view>

struct ScreensaverTarget {
    bool wanted = false;       // draw into a foreign window, not one of the program's own
    unsigned long window = 0;  // that window; 0: the root window, or the virtual root a desktop names
    bool named_by_argument = false;
};

// Takes argv[index] if it is one of --root, -root, --window-id=ID, --window-id ID, -window-id ID
// (ID decimal or 0x-hex), and moves `index` past it; returns false, `index` unchanged, for any
// other argument. A bad ID, or a build without the window, ends the program with a line and
// exit code 2.
bool TakeScreensaverArgument(int argc, char** argv, int& index);

// After the arguments: $XSCREENSAVER_WINDOW, as the daemon sets it ("0x400EE5"), names the window
// unless --window-id did. A value that is no window id ends the program as above.
void ReadScreensaverEnvironment();

const ScreensaverTarget& Screensaver();

// A window id: decimal, or hex after 0x or 0X in either case, from 1 to 0x1FFFFFFF (X's 29 bits).
bool ParseWindowId(std::string_view text, unsigned long& id);
