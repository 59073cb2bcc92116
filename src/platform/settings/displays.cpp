/*
 * Keeps the fixed table of displays, whose rows depend on the build's macros, and answers
 * questions about display names from it. Outside the page build, a display that is not compiled in
 * keeps its row with a null backend, so its name is still recognised while the list of built
 * displays leaves it out. Both name lists come from one helper that differs only in that filter.
 */
#include "platform/settings/displays.h"

#include "platform/headless/headless.h"
#ifdef SPINCLOUD_WINDOW
#include "platform/window/window.h"
#endif
#ifdef SPINCLOUD_WIN32
#include "platform/win32/win32.h"
#endif
#ifdef SPINCLOUD_TERMINAL
#include "platform/terminal/terminal.h"
#endif
#ifdef SPINCLOUD_CANVAS
#include "platform/canvas/canvas.h"
#endif

#include <iterator>
#include <vector>

namespace {

// The page has its canvas alone: no window, terminal or display in memory it could show.
const DisplayRow Displays[] = {
#ifdef SPINCLOUD_CANVAS
    {"canvas", true, &CanvasBackend},
#else
#if defined(SPINCLOUD_WINDOW)
    {"window", true, &WindowBackend},
#elif defined(SPINCLOUD_WIN32)
    {"window", true, &Win32WindowBackend},
#else
    {"window", true, nullptr},
#endif
#ifdef SPINCLOUD_TERMINAL
    {"terminal", true, &TerminalBackend},
#else
    {"terminal", true, nullptr},
#endif
    {"headless", false, &HeadlessBackend},
#endif
};

}  // namespace

const DisplayRow* DisplaysBegin() { return std::begin(Displays); }
const DisplayRow* DisplaysEnd() { return std::end(Displays); }

bool IsDisplayName(std::string_view name)
{
    if (name == "auto")
        return true;
    for (const DisplayRow& row : Displays)
        if (name == row.name)
            return true;
    return false;
}

namespace {

// Starts with "auto", which has no row, so front() always has an element. With all rows of a
// desktop build it gives "auto, window, terminal or headless".
std::string NamesOf(bool built_only)
{
    std::vector<std::string> names = {"auto"};
    for (const DisplayRow& row : Displays)
        if (!built_only || row.backend != nullptr)
            names.push_back(row.name);
    std::string list = names.front();
    for (size_t i = 1; i < names.size(); ++i)
        list += (i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

}  // namespace

std::string DisplayNames() { return NamesOf(false); }

std::string BuiltDisplayNames() { return NamesOf(true); }
