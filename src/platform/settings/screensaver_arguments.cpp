#include "platform/settings/screensaver_arguments.h"

#include "platform/services/printable.h"
#include "platform/services/program_end.h"
#include "platform/services/random.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

ScreensaverTarget Target;

// A value as a message shows it: printable, and not endless.
std::string Quoted(std::string_view text) { return "'" + Printable(text, 40) + "'"; }

[[noreturn]] void EndWithUsageError(const std::string& line) { EndSaying(line, ExitUsage); }

void RequireWindow(std::string_view argument)
{
#ifndef SPINCLOUD_WINDOW
    EndWithUsageError(std::string(argument) + " draws in an X window, and this program is built without the window");
#else
    (void)argument;
#endif
}

void NameWindow(std::string_view source, std::string_view value)
{
    unsigned long id = 0;
    if (!ParseWindowId(value, id))
        EndWithUsageError(std::string(source) + " needs a window id, decimal or 0x-hex, not " + Quoted(value));
    Target.wanted = true;
    Target.window = id;
}

}  // namespace

bool ParseWindowId(std::string_view text, unsigned long& id)
{
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        unsigned digit = 16;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        if (digit >= base)
            return false;
        value = value * base + digit;
    }
    if (value == 0 || value > 0x1FFFFFFF)
        return false;
    id = static_cast<unsigned long>(value);
    return true;
}

bool TakeScreensaverArgument(int argc, char** argv, int& index)
{
    const std::string_view argument = argv[index];
    if (argument == "--root" || argument == "-root") {
        RequireWindow(argument);
        Target.wanted = true;
        ++index;
        return true;
    }
    constexpr std::string_view WithValue = "--window-id=";
    if (argument.substr(0, WithValue.size()) == WithValue) {
        RequireWindow("--window-id");
        NameWindow("--window-id", argument.substr(WithValue.size()));
        Target.named_by_argument = true;
        ++index;
        return true;
    }
    if (argument == "--window-id" || argument == "-window-id") {
        RequireWindow(argument);
        if (index + 1 >= argc)
            EndWithUsageError(std::string(argument) + " needs a window id, decimal or 0x-hex");
        NameWindow(argument, argv[index + 1]);
        Target.named_by_argument = true;
        index += 2;
        return true;
    }
    return false;
}

void ReadScreensaverEnvironment()
{
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    if (!Target.named_by_argument && named != nullptr && *named != '\0') {
        RequireWindow("XSCREENSAVER_WINDOW");
        NameWindow("XSCREENSAVER_WINDOW", named);
    }
    // The daemon starts one hack per screen at the same moment: each window's run its own seed.
    if (Target.wanted)
        SaltRandomize(static_cast<uint32_t>(Target.window * 2654435761u));
}

const ScreensaverTarget& Screensaver() { return Target; }
