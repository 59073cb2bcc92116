// The program as a Windows screensaver: named spincloud.scr, it is started with the arguments
// Windows gives screensavers, in any of the forms Windows passes them ("/s", "/S", "-s",
// "/p 1234", "/p:1234", "/c:1234").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ScreensaverMode {
    Program,     // not started as a screensaver
    Settings,    // /c, or no argument: the settings dialog
    FullScreen,  // /s: full-screen on every monitor until a key or the pointer moves
    Preview,     // /p HWND: in the preview window of the settings of the screen saver
    Unknown,     // anything else
};

struct ScreensaverStart {
    ScreensaverMode mode = ScreensaverMode::Program;
    uintptr_t parent = 0;  // the preview's window handle
};

// `args` are the arguments after the program's name.
ScreensaverStart ParseScreensaverArguments(const std::vector<std::string>& args);

// True when the executable's name ends in ".scr", in any case.
bool IsScreensaverName(const std::string& executable);
