// The desktop window on Windows, plain Win32 and GDI: picked by `display = window`, and first by
// `display = auto`. Also the screensaver's windows.
#pragma once

#include "platform/display_backend.h"
#include "platform/win32/screensaver.h"

extern const DisplayBackend Win32WindowBackend;

// The next open makes the screensaver's windows instead of the program's own.
void UseScreensaver(const ScreensaverStart& start);

// When this executable is the screensaver (its name ends in .scr), takes Windows' arguments and
// returns true: `exit_code` -1 to run the demo on the screensaver's windows, else the program
// ends with it after the settings dialog, or a message for arguments it does not know.
bool StartAsScreensaver(int argc, char** argv, int& exit_code);
