// The screensaver's settings dialog (spincloud.scr /c): the scaling, the aspect and the frame rate
// at the end (stats), saved in the user's own driver file, %APPDATA%\spincloud\EGAVGA.BGI, which
// the screensaver reads before any other (a file beside a .scr in System32 is the administrator's).
#pragma once

#include "platform/settings/driver_file.h"

// The places the screensaver reads its driver file from, the user's first.
DriverFileFolders ScreensaverDriverFileFolders();

// Shows the dialog until OK or Cancel; on OK saves the file. Returns the program's exit code:
// 0, or 1 when the dialog cannot be shown.
int RunScreensaverSettings();
