/*
 * Turns a screensaver's command line into a mode and, for a preview, a parent window handle, and
 * tests a file name for the screensaver ending. The parser starts from Unknown once there is an
 * argument, and a form must match in full, argument count included, to change that. Nothing here
 * keeps state or calls the system.
 */
#include "platform/win32/screensaver.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A window handle, as Windows writes it: decimal.
bool ParseHandle(const std::string& text, uintptr_t& handle)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        // Unsigned arithmetic wraps past 64 bits; dividing back by ten then no longer gives the
        // old value.
        const unsigned long long next = value * 10 + static_cast<unsigned>(c - '0');
        if (next / 10 != value)
            return false;
        value = next;
    }
    handle = static_cast<uintptr_t>(value);
    // Refuses zero, and a number too wide for a 32-bit uintptr_t; handle is already written by
    // then.
    return value != 0 && handle == value;
}

}  // namespace

ScreensaverStart ParseScreensaverArguments(const std::vector<std::string>& args)
{
    ScreensaverStart start;
    if (args.empty()) {
        start.mode = ScreensaverMode::Settings;
        return start;
    }
    const std::string& first = args[0];
    start.mode = ScreensaverMode::Unknown;
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-'))
        return start;
    // "/p:1234" and "/p 1234" alike; a letter alone or followed by ':' and the handle.
    const char letter = Lower(first[1]);
    std::string value;
    bool value_inline = false;
    if (first.size() > 2) {
        if (first[2] != ':')
            return start;
        value = first.substr(3);
        value_inline = true;
    }
    // "/p:1234" is one argument, "/p 1234" two.
    const size_t expected_count = value_inline ? 1 : 2;
    switch (letter) {
    case 's':
        if (!value_inline && args.size() == 1)
            start.mode = ScreensaverMode::FullScreen;
        break;
    case 'c':  // with or without the handle of the dialog that asks: the message has no owner
        if (args.size() <= expected_count)
            start.mode = ScreensaverMode::Settings;
        break;
    case 'p':
        // The count is tested first, so args[1] exists when read; "/p:" fails on its empty handle.
        if (args.size() == expected_count && ParseHandle(value_inline ? value : args[1], start.parent))
            start.mode = ScreensaverMode::Preview;
        break;
    default:
        break;
    }
    // Clears what a refused handle left behind.
    if (start.mode != ScreensaverMode::Preview)
        start.parent = 0;
    return start;
}

bool IsScreensaverName(const std::string& executable)
{
    if (executable.size() < 4)
        return false;
    std::string end = executable.substr(executable.size() - 4);
    for (char& c : end)
        c = Lower(c);
    return end == ".scr";
}
