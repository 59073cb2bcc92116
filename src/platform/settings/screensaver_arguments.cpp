/*
 * Gathers the screensaver arguments and the environment into one static target that the rest of
 * the program reads through Screensaver(). The arguments go first, one call each, and set flags as
 * well as the window. ReadScreensaverEnvironment then needs those flags to decide whether the
 * variable may name the window and which source a message blames. A usage error ends the program
 * on the spot, so no caller has to undo a half-taken argument.
 */
#include "platform/settings/screensaver_arguments.h"

#include "platform/host/host.h"
#include "platform/services/printable.h"
#include "platform/services/program_end.h"
#include "platform/services/random.h"
#include "platform/settings/command_line.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ScreensaverTarget Target;
std::vector<std::string> Given;  // the arguments taken so far, by their names without dashes

// A value as a message shows it: printable, and not endless.
std::string Quoted(std::string_view text) { return "'" + Printable(text, 40) + "'"; }

[[noreturn]] void EndWithUsageError(const std::string& line) { EndSaying(line, ExitUsage); }

// The argument goes into the message as typed. In a build with the window this does nothing, and
// the cast keeps the unused parameter from raising a warning.
void RequireWindow(std::string_view argument)
{
#ifndef SPINCLOUD_WINDOW
    EndWithUsageError(std::string(argument) + " draws in an X window, and this program is built without the window");
#else
    (void)argument;
#endif
}

// `source` opens the error message, which lets the argument and the environment variable share one
// check. A window set earlier is overwritten.
void NameWindow(std::string_view source, std::string_view value)
{
    unsigned long id = 0;
    if (!ParseWindowId(value, id))
        EndWithUsageError(std::string(source) + " needs a window id, decimal or 0x-hex, not " + Quoted(value));
    Target.wanted = true;
    Target.window = id;
}

// The argument's name without its dashes, "" when it has none; `value` after an '=' if any.
std::string NameOf(std::string_view argument, std::string_view& value, bool& has_value)
{
    // A plain word or a lone "-" leaves `value` and `has_value` as the caller set them.
    if (argument.size() < 2 || argument[0] != '-')
        return "";
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    const size_t equals = argument.find('=');
    has_value = equals != std::string_view::npos;
    value = has_value ? argument.substr(equals + 1) : std::string_view();
    // Without an '=', `equals` is npos and the whole rest is the name. "--window-id=" gives an
    // empty value but still counts as having one, so the next argument is not taken for it.
    return std::string(argument.substr(0, equals));
}

// Names are compared without dashes, so -root after --root is a repeat. fps and no-fps are
// different names and pass here as a pair.
void TakeOnce(const std::string& name)
{
    if (std::find(Given.begin(), Given.end(), name) != Given.end())
        EndWithUsageError("--" + name + " is given twice");
    Given.push_back(name);
}

// XScreenSaver's "Show frame rate": the statistics line, as --stats gives it.
void TakeFrameRate(const std::string& name, bool on)
{
    // TakeOption's text ends the sentence, after the message has said which --stats value the
    // argument stands for.
    std::string problem;
    if (!TakeOption("stats", on ? "on" : "off", false, problem))
        EndWithUsageError("--" + name + " is --stats=" + (on ? "on" : "off") + ", and --stats " + problem);
}

}  // namespace

bool ParseWindowId(std::string_view text, unsigned long& id)
{
    unsigned base = 10;
    // A bare "0x" stays decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Ten digits are below 2^40 even in hex, so `value` cannot overflow before the range check.
    // Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        // 16 is a digit in neither base, so a sign, a blank or any other character fails the test
        // below.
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
    // Zero is refused because a target window of 0 means the root window. `id` is written only on
    // success.
    if (value == 0 || value > 0x1FFFFFFF)
        return false;
    id = static_cast<unsigned long>(value);
    return true;
}

bool TakeScreensaverArgument(int argc, char** argv, int& index)
{
    const std::string_view argument = argv[index];
    std::string_view value;
    bool has_value = false;
    const std::string name = NameOf(argument, value, has_value);
    const bool with_a_value = name == "window-id" || name == "visual";
    const bool alone = name == "root" || name == "fps" || name == "no-fps" || name == "window" || name == "install" ||
                       name == "noinstall";
    // A value on an argument that takes none, as in --root=1, makes it not ours, and `index` has
    // not moved yet.
    if ((!with_a_value && !alone) || (alone && has_value))
        return false;
    if (with_a_value && !has_value) {
        if (index + 1 >= argc)
            EndWithUsageError("--" + name + (name == "visual" ? " needs a visual" : " needs a window id, decimal or 0x-hex"));
        // The next argument is the value whatever it looks like, even with a dash. From index 3
        // the value is argv[4], and the step below leaves 5.
        value = argv[++index];
    }
    ++index;
    TakeOnce(name);
    if (name == "root" || name == "window-id") {
        RequireWindow(argument.substr(0, argument.find('=')));
        // TakeOnce catches the same name twice; this catches the two different names, in either
        // order.
        if (Target.root_given || Target.named_by_argument)
            EndWithUsageError("--root and --window-id both name the window to draw in: give one of them");
        if (name == "root") {
            Target.root_given = true;
            Target.wanted = true;
        } else {
            NameWindow("--window-id", value);
            Target.named_by_argument = true;
        }
    } else if (name == "fps" || name == "no-fps") {
        TakeFrameRate(name, name == "fps");
    }
    // -window (a window of its own, as without these), -install and -noinstall (a colour map of
    // its own: the picture is in true colour) and -visual (the window's visual is the server's
    // or the screensaver's) change nothing here.
    return true;
}

uint32_t ScreensaverSalt(unsigned long window, std::string_view display_name, unsigned long process, double seconds)
{
    // FNV-1a over every part's bytes: any difference in any part changes the salt.
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    // Widened to 64 bits, so the same number of bytes is mixed whatever the size of unsigned long.
    const uint64_t parts[] = {window, process};
    mix(parts, sizeof parts);
    mix(&seconds, sizeof seconds);
    mix(display_name.data(), display_name.size());
    // The shift binds before the XOR: the high half is folded into the low one, so the bits cut
    // off still count.
    return static_cast<uint32_t>(hash ^ hash >> 32);
}

void ReadScreensaverEnvironment(std::string_view display_given)
{
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    // A variable that is set but empty counts as not set.
    const bool from_environment = !Target.named_by_argument && named != nullptr && *named != '\0';
    if (from_environment) {
        RequireWindow("XSCREENSAVER_WINDOW");
        NameWindow("XSCREENSAVER_WINDOW", named);
    }
    // With no foreign window wanted, the display check, the SIGTERM handling and the salt are all
    // skipped.
    if (!Target.wanted)
        return;
    if (!display_given.empty() && display_given != "window" && display_given != "auto") {
        // The environment comes first because it has replaced the window even when --root was
        // given.
        const char* by = from_environment ? "XSCREENSAVER_WINDOW" : Target.named_by_argument ? "--window-id" : "--root";
        EndWithUsageError("--display=" + Printable(display_given, 40) + " does not draw in the window " + by +
                          " names: a screensaver's hack draws with --display=window or auto");
    }
    EndQuietlyOnSignal(SIGTERM);
    // The daemon starts one hack per screen at the same moment, and two may share a window.
    const char* display_name = std::getenv("DISPLAY");
    SaltRandomize(ScreensaverSalt(Target.window, display_name != nullptr ? display_name : "", HostProcessId(),
                                  HostSeconds()));
}

const ScreensaverTarget& Screensaver() { return Target; }
