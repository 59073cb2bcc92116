// spincloud.scr's arguments, in every form Windows passes them, and what the program makes of them.
#include "platform/win32/screensaver.h"

#include <gtest/gtest.h>

namespace {

// The switch may start with a slash or a dash, its letter may be of either case, and a window
// handle may follow a colon or be the next argument. No arguments at all mean Settings, but one
// empty argument is Unknown.
TEST(ScreensaverArguments, EveryFormWindowsPassesPicksItsMode)
{
    // Parent is nonzero only for Preview: /c accepts a handle, yet leaves parent at 0. /p needs a
    // whole, nonzero decimal number that fits, so 12x, -5 and a 23-digit value all give Unknown,
    // as does anything added to /s.
    const struct {
        std::vector<std::string> args;
        ScreensaverMode mode;
        uintptr_t parent;
    } cases[] = {
        {{}, ScreensaverMode::Settings, 0},
        {{"/s"}, ScreensaverMode::FullScreen, 0},
        {{"/S"}, ScreensaverMode::FullScreen, 0},
        {{"-s"}, ScreensaverMode::FullScreen, 0},
        {{"/c"}, ScreensaverMode::Settings, 0},
        {{"/C"}, ScreensaverMode::Settings, 0},
        {{"/c:4321"}, ScreensaverMode::Settings, 0},
        {{"/c", "4321"}, ScreensaverMode::Settings, 0},
        {{"/p", "1234"}, ScreensaverMode::Preview, 1234},
        {{"/P", "1234"}, ScreensaverMode::Preview, 1234},
        {{"/p:1234"}, ScreensaverMode::Preview, 1234},
        {{"-p", "98765"}, ScreensaverMode::Preview, 98765},
        {{"/p"}, ScreensaverMode::Unknown, 0},
        {{"/p", "0"}, ScreensaverMode::Unknown, 0},
        {{"/p", "12x"}, ScreensaverMode::Unknown, 0},
        {{"/p", "-5"}, ScreensaverMode::Unknown, 0},
        {{"/p", "99999999999999999999999"}, ScreensaverMode::Unknown, 0},
        {{"/p:"}, ScreensaverMode::Unknown, 0},
        {{"/s", "extra"}, ScreensaverMode::Unknown, 0},
        {{"/s:1"}, ScreensaverMode::Unknown, 0},
        {{"/sx"}, ScreensaverMode::Unknown, 0},
        {{"/a"}, ScreensaverMode::Unknown, 0},
        {{"s"}, ScreensaverMode::Unknown, 0},
        {{"/"}, ScreensaverMode::Unknown, 0},
        {{""}, ScreensaverMode::Unknown, 0},
    };
    for (const auto& c : cases) {
        // Quoting each argument tells an empty one, shown as '', from none.
        std::string shown;
        for (const std::string& arg : c.args)
            shown += "'" + arg + "' ";
        const ScreensaverStart start = ParseScreensaverArguments(c.args);
        EXPECT_EQ(start.mode, c.mode) << shown;
        EXPECT_EQ(start.parent, c.parent) << shown;
    }
}

TEST(ScreensaverArguments, OnlyAnExecutableNamedScrIsTheScreensaver)
{
    for (const char* name : {"C:\\Windows\\System32\\spincloud.scr", "spincloud.SCR", "x.Scr"})
        EXPECT_TRUE(IsScreensaverName(name)) << name;
    // Only the final extension counts, and its dot is required: spincloud.scr.exe and a bare scr
    // are both refused.
    for (const char* name : {"spincloud.exe", "scr", ".sc", "spincloud.scr.exe", ""})
        EXPECT_FALSE(IsScreensaverName(name)) << name;
}

}  // namespace
