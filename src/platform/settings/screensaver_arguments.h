// Running as a screensaver's hack: drawing into a window that the screensaver made (or the root
// window), in the conventions of the X screensaver daemons. Without these arguments and without
// $XSCREENSAVER_WINDOW the demo opens its own window as always.
#pragma once

#include <cstdint>
#include <string_view>

struct ScreensaverTarget {
    bool wanted = false;       // draw into a foreign window, not one of the program's own
    unsigned long window = 0;  // that window; 0: the root window, or the virtual root a desktop names
    bool named_by_argument = false;
    bool root_given = false;
};

// Takes argv[index] if it is one of --root, -root, --window-id=ID, --window-id ID, -window-id ID
// (ID decimal or 0x-hex), or one of the standard arguments XScreenSaver's hacks take: -fps and
// -no-fps (--stats=on and off), -window, -install, -noinstall and -visual ID (taken, and of no
// meaning here); each also with two dashes. Moves `index` past it; returns false, `index`
// unchanged, for any other argument. A bad ID, an argument given twice, --root with --window-id,
// or a build without the window ends the program with a line and exit code 2.
bool TakeScreensaverArgument(int argc, char** argv, int& index);

// After the arguments: unless --window-id named the window, $XSCREENSAVER_WINDOW, as the daemon
// sets it ("0x400EE5"), names it, whatever else the line holds, --root included. A value that is
// no window id ends the program as above, and so does a window to draw in with a display given
// on the line (`display_given`) that is neither window nor auto. A hack's run gets a seed of its
// own, and SIGTERM ends it without a line.
void ReadScreensaverEnvironment(std::string_view display_given);

const ScreensaverTarget& Screensaver();

// A window id: decimal, or hex after 0x or 0X in either case, from 1 to 0x1FFFFFFF (X's 29 bits).
bool ParseWindowId(std::string_view text, unsigned long& id);

// A salt that differs between any two runs, even two started at once for one window or for two
// screens of one display: the window, the display's name, the process and a fine clock mixed.
uint32_t ScreensaverSalt(unsigned long window, std::string_view display_name, unsigned long process,
                         double seconds);
