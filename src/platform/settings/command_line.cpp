/*
 * Turns arguments into settings through two tables: the Options rows here and the driver file's
 * keys. ReadCommandLine first takes out the screensaver's arguments, answers --help and --version,
 * then splits each remaining argument into name and value and passes them to TakeOption, which
 * also serves the web page's address. TakeOption refuses repeats through the list in Given and
 * leaves most results in CommandLineOverrides, while the seed goes straight to the random
 * generator. The help text is built from the same tables, so a new row appears there too.
 */
#include "platform/settings/command_line.h"

#include "build_config.h"
#include "platform/controls/demo_controls.h"
#include "platform/settings/displays.h"
#include "platform/settings/driver_file.h"
#include "platform/settings/option_values.h"
#include "platform/services/program_end.h"
#include "platform/services/random.h"
#include "platform/settings/screensaver_arguments.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

constexpr const char* Usage = "usage: spincloud [--help | --version | OPTION...]\n";

// Who takes an option: the command line, the web page's address, or both.
enum class Taker { CommandLine, Both, Page };

// One row of Options. The address of a row also serves as its identity in Given, so rows must stay
// in place while the program runs.
struct ProgramOption {
    const char* name;   // without the dashes
    const char* value;  // what the value is, for --help; nullptr: a switch, it takes none
    const char* doc;
    Taker taker;
    bool (*take)(std::string_view value, std::string& problem);  // nullptr: --help and --version, alone
    bool hack_argument = false;  // an X screensaver's (TakesHackArguments)
};

// The arguments of an X screensaver's hack (--root, --window-id, $XSCREENSAVER_WINDOW). On Windows
// the screensaver is spincloud.scr, which takes Windows' own arguments (win32/screensaver.h).
#ifdef _WIN32
constexpr bool TakesHackArguments = false;
#else
constexpr bool TakesHackArguments = true;
#endif

// The options that are not driver-file keys; those come from the driver file's table.
const ProgramOption Options[] = {
    {"seed", "N",
     "start from this state of the random generator (a 32-bit whole number, decimal or 0x-hex) instead of "
     "the time of day: the seed a screenshot, the title or spincloud-capture names",
     Taker::Both,
     [](std::string_view value, std::string& problem) {
         // Parsed into a local first, so a bad value leaves the generator's seeding as it was.
         uint32_t seed = 0;
         if (!ParseSeed(value, seed)) {
             const std::string shown = Shown(value);  // not a temporary: GCC 12 warns of an overlap after "'" + it
             problem = "'" + shown + "' is not a seed (" + SeedForm + ")";
             return false;
         }
         FixRandomizeSeed(seed);
         return true;
     }},
    {"fullscreen", nullptr, "start the window full-screen", Taker::CommandLine,
     [](std::string_view, std::string&) {
         CommandLineOverrides().full_screen = true;
         return true;
     }},
    {"driver-file", "PATH", "read this driver file instead of looking for one", Taker::CommandLine,
     [](std::string_view value, std::string& problem) {
         // Reached with --driver-file= and nothing after the sign.
         if (value.empty()) {
             problem = "needs the path of a driver file";
             return false;
         }
         CommandLineOverrides().path = value;
         return true;
     }},
    // Taken before the others, wherever they are, by TakeScreensaverArgument (screensaver_arguments.h).
    {"root", nullptr,
     "as a screensaver's hack: draw on the root window (or the desktop's virtual root), or in "
     "$XSCREENSAVER_WINDOW when the screensaver sets it",
     Taker::CommandLine, nullptr, true},
    {"window-id", "ID",
     "as a screensaver's hack: draw in the window ID (decimal or 0x-hex), at its size; it comes before "
     "$XSCREENSAVER_WINDOW, and not with --root",
     Taker::CommandLine, nullptr, true},
    {"fps", nullptr, "as XScreenSaver's hacks take it (-fps, \"Show frame rate\"): --stats=on; --no-fps: --stats=off",
     Taker::CommandLine, nullptr, true},
    {"visual", "ID",
     "with --window, --install and --noinstall: XScreenSaver's standard arguments of a hack, taken and of no "
     "meaning here (the picture is in true colour, in the window's own visual)",
     Taker::CommandLine, nullptr, true},
    {"help", nullptr, "this text", Taker::CommandLine, nullptr},
    {"version", nullptr, "the version", Taker::CommandLine, nullptr},
    // The page's own, as spincloud-capture --frames: the run ends after that frame.
    {"frames", "N", "end the run after frame N", Taker::Page,
     [](std::string_view value, std::string& problem) {
         unsigned long long frames = 0;
         // Accepts 1 to MaxFrames; zero parses as a whole number and so needs its own test.
         if (!ParseWhole(value, MaxFrames, frames) || frames < 1) {
             problem = "takes " + FramesValues();
             return false;
         }
         CommandLineOverrides().frames = static_cast<long>(frames);
         return true;
     }},
};

const ProgramOption* FindOption(std::string_view name)
{
    for (const ProgramOption& option : Options)
        if (name == option.name)
            return &option;
    return nullptr;
}

// The driver-file key an option names; older names are taken in the file only.
const DriverKey* FindKeyOption(std::string_view name)
{
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key)
        if (key->same_as == nullptr && name == key->name)
            return key;
    return nullptr;
}

// The options and keys given so far, each once.
std::vector<const void*>& Given()
{
    // Lives as long as the program, so repeats are caught across separate TakeOption calls, as
    // when a page passes its options one by one.
    static std::vector<const void*> given;
    return given;
}

std::string Places(unsigned places)
{
    // A control that works everywhere gets no note, which keeps the help to the exceptions.
    return places == Everywhere ? "" : " (" + ControlPlaceNames(places) + ")";
}

// `left`, then `text` in lines of at most 100 columns, the ones after the first indented as far.
std::string Item(std::string left, size_t indent, const std::string& text)
{
    // At least two spaces follow the left part. With an indent of 22, "  --seed=N" (10 columns) is
    // padded to 22, while a left part of 25 columns pushes its first line of text to column 27.
    left.resize(std::max(left.size() + 2, indent), ' ');
    std::string item = left;
    size_t column = left.size();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        // The second test keeps a word too long for any line from leaving an empty line before it:
        // at the indent it is written as it is and runs over.
        if (column + word.size() > 100 && column > indent) {
            item.append(1, '\n').append(indent, ' ');
            column = indent;
        } else if (column > left.size() || at > 0) {
            // A space goes before each word except the first and those that open a new line, where
            // the padding or indent already separates them.
            item += ' ';
            ++column;
        }
        item += word;
        column += word.size();
        at = end + 1;
    }
    return item + "\n";
}

// "Exit codes: 0 after Escape ..., 128 + N when ended by signal N.", in lines of at most 84 columns.
std::string ExitCodesHelp()
{
    std::string text = "Exit codes:";
    // The last entry is told by its address and ends with a period, the others with a comma.
    for (const ExitCodeDoc& exit : ExitCodeDocs())
        text += ' ' + (ExitCodeText(exit.code) + " " + exit.brief + (&exit == &ExitCodeDocs().back() ? "." : ","));
    std::string lines;
    size_t line_start = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at + 1);
        if (end == std::string::npos)
            end = text.size();
        // Here `at` is the space before the word and `end` the position just past it. If the line
        // began at 0 and the word would end at 90, the line is cut at `at`, and the next one
        // starts at at + 1, dropping the space.
        if (end - line_start > 84) {
            lines += text.substr(line_start, at - line_start) + "\n";
            line_start = at + 1;
        }
        at = end;
    }
    return lines + text.substr(line_start) + "\n";
}

// Where the program is described further, on this host.
#ifdef _WIN32
constexpr const char* FurtherReading =
    "The screensaver, spincloud.scr, reads %APPDATA%\\spincloud\\EGAVGA.BGI first: its settings\n"
    "dialog saves that file. See README.txt beside the program.\n";
#else
constexpr const char* FurtherReading = "See spincloud(1).\n";
#endif

// The views of the native program that this build lacks, of those the controls name.
constexpr unsigned PlacesNotBuilt = 0
#if !defined(SPINCLOUD_WINDOW) && !defined(SPINCLOUD_WIN32)
                                    | InWindow
#endif
#ifndef SPINCLOUD_TERMINAL
                                    | InTerminal
#endif
    ;

// For arguments of the wrong form, which get the usage line as well. A problem reported by
// TakeOption is printed by ReadCommandLine without it; both exit with ExitUsage.
[[noreturn]] void Refuse(const std::string& line)
{
    std::fprintf(stderr, "%s\n%s", ProgramLine(line).c_str(), Usage);
    EndProgram(ExitUsage);
}

}  // namespace

// On false, `problem` holds a phrase to be put after the option's name. A name is looked up in
// Options first, so a driver-file key of the same name would be hidden by the row there.
bool TakeOption(std::string_view name, std::string_view value, bool on_page, std::string& problem)
{
    const ProgramOption* option = FindOption(name);
    const DriverKey* key = option == nullptr ? FindKeyOption(name) : nullptr;
    // Rows without a take function are refused here for both callers, so on the page --root or
    // --help is "not an option" rather than "for the command line only". On the command line a
    // page option such as --frames ends here too.
    if ((option == nullptr && key == nullptr) || (option != nullptr && option->take == nullptr) ||
        (!on_page && option != nullptr && option->taker == Taker::Page)) {
        problem = "is not an option";
        return false;
    }
    if (on_page && option != nullptr && option->taker == Taker::CommandLine) {
        problem = "is for the command line only";
        return false;
    }
    // Untyped, so that rows of both tables fit in one list.
    const void* row = option != nullptr ? static_cast<const void*>(option) : key;
    if (std::find(Given().begin(), Given().end(), row) != Given().end()) {
        problem = "is given twice";
        return false;
    }
    // Noted before the value is checked, so an option refused for its value still counts as given.
    Given().push_back(row);
    if (option != nullptr)
        return option->take(value, problem);
    // On the command line this also covers a key with an empty value, so --stats= means the same
    // as --stats.
    if (value.empty() && key->switch_value != nullptr)
        value = key->switch_value;  // ?stats on the page, as --stats
    if (!CheckDriverKey(key->name, value, problem))
        return false;
    // Only checked values get here, and in the order given; ReadCommandLine looks through them
    // afterwards for the display.
    CommandLineOverrides().keys.emplace_back(key->name, std::string(value));
    return true;
}

// Lists the driver file's keys first, then the rows of Options, leaving out the page's own. With
// this_build_only, keys and screensaver arguments that this build does not take are dropped as
// well.
std::vector<OptionDoc> CommandLineOptions(bool this_build_only)
{
    std::vector<OptionDoc> docs;
    for (const DriverKey* key = DriverKeysBegin(); key != DriverKeysEnd(); ++key) {
        if (key->same_as != nullptr || (this_build_only && !DriverKeyInThisBuild(*key)))
            continue;
        // A key without a values text is the one whose values are display names; for this build
        // only the displays built in are named.
        const std::string values =
            this_build_only && key->values == nullptr ? BuiltDisplayNames() : DriverKeyValues(*key);
        docs.push_back({key->name, key->switch_value != nullptr ? "[=V]" : "=V",
                        "the driver file's " + std::string(key->name) + ", V " + values +
                            (key->switch_value != nullptr ? " (alone: " + std::string(key->switch_value) + ")" : "")});
    }
    for (const ProgramOption& option : Options)
        if (option.taker != Taker::Page && (!this_build_only || TakesHackArguments || !option.hack_argument))
            docs.push_back({option.name, option.value != nullptr ? std::string("=") + option.value : "", option.doc});
    return docs;
}

std::string CommandLineHelp()
{
    std::string help = std::string(Usage) +
                       "\n"
                       "Spins a cloud of 4096 points on an emulated 640x350, 16-colour VGA display until\n"
                       "Escape is pressed.\n"
                       "\n"
                       "Options (a value also as the next argument: --seed 0x1234). Each driver-file key is\n"
                       "an option that overrides the file's line; the driver file is still read, and without\n"
                       "one the display does not open.\n";
    for (const OptionDoc& option : CommandLineOptions(true))
        help += Item("  --" + option.name + option.value, 22, option.doc);
    help += "\nControls (the demo itself sees none of them but Escape):\n";
    for (const ControlKey* control = ControlKeysBegin(); control != ControlKeysEnd(); ++control) {
        // The page is a program of its own, and named as it is; a view this program lacks is not.
        const unsigned places = control->places == Everywhere ? Everywhere : control->places & ~PlacesNotBuilt;
        // Zero means that the control works only in views this build lacks, so its line is left
        // out.
        if (places != 0)
            help += Item(std::string("  ") + control->keys, 14, control->brief + Places(places));
    }
    return help;
}

// Works in a fixed order: screensaver arguments, then --help or --version, then the options, and
// last the screensaver's environment, which needs to know the display chosen. An error ends the
// program with ExitUsage, so a return means that the arguments were accepted.
void ReadCommandLine(int argc, char** argv)
{
#ifdef __EMSCRIPTEN__
    (void)argc, (void)argv;
    return;  // a page has no command line; its address comes through TakeOption (canvas.cpp)
#endif
    // Holds the program's name and what the screensaver's reader did not take. argv is pointed
    // into this vector below, so it must live until the parsing is done.
    std::vector<char*> others = {argv[0]};
    // The loop has no step of its own: TakeScreensaverArgument has to move `i` past whatever it
    // takes, or the loop would not end.
    for (int i = 1; i < argc;)
        if (!TakesHackArguments || !TakeScreensaverArgument(argc, argv, i))
            others.push_back(argv[i++]);
    argc = static_cast<int>(others.size());
    argv = others.data();
    // With no options left the environment is still read, since a screensaver may start the
    // program with nothing else.
    if (argc <= 1) {
        if (TakesHackArguments)
            ReadScreensaverEnvironment("");
        return;
    }
    const std::string first = argv[1];
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        std::fputs("\nThe display settings are read from the first driver file found of:\n", stdout);
        for (const std::string& place : DriverFilePlaces("bgi", ThisProgramsDriverFileFolders()))
            std::printf("  %s\n", place.c_str());
        std::fputs(("\n" + ExitCodesHelp()).append(FurtherReading).c_str(), stdout);
        EndProgram(ExitSuccess);
    }
    if (argc == 2 && first == "--version") {
        std::printf("spincloud %s\n", SpincloudVersion);
        EndProgram(ExitSuccess);
    }
    // A lone --help, -h or --version has ended the program above, so there is an argv[2] to show.
    if (first == "--help" || first == "-h" || first == "--version")
        Refuse("unexpected argument '" + Shown(argv[2]) + "'");  // they stand alone
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        // For --seed=0x1234, `equals` is 6, the name "seed" and the value "0x1234". The split is
        // at the first '=', so a value may contain more of them; without one, substr takes the
        // whole argument.
        const std::string name = argument.substr(0, equals).substr(argument.rfind("--", 0) == 0 ? 2 : 0);
        const ProgramOption* option = FindOption(name);
        const DriverKey* key = FindKeyOption(name);
        // The dashes are tested apart from the name, because a plain "seed" gives the same name as
        // "--seed" and would be found in the table.
        if (argument.rfind("--", 0) != 0 || (option == nullptr && key == nullptr) ||
            (option != nullptr && option->take == nullptr))
            Refuse("unexpected argument '" + Shown(argument) + "'");
        // The two tables mark a switch in opposite ways: an Options row by having no value text, a
        // key by having a switch_value.
        const bool is_switch = option != nullptr ? option->value == nullptr : key->switch_value != nullptr;
        std::string value;
        if (equals != std::string::npos) {
            // Only switches from Options refuse a value; a key that is a switch may be given one,
            // as in --stats=off.
            if (option != nullptr && option->value == nullptr)
                Refuse("--" + name + " takes no value");
            value = argument.substr(equals + 1);
        } else if (key != nullptr && is_switch) {
            value = key->switch_value;
        } else if (!is_switch) {
            // The next argument is taken whatever it looks like, so --driver-file --fullscreen
            // reads "--fullscreen" as the path. Stepping `i` keeps it from being parsed again as
            // an option.
            if (i + 1 == argc)
                Refuse("--" + name + " needs a value");
            value = argv[++i];
        }
        std::string problem;
        if (!TakeOption(name, value, false, problem)) {
            // "--seed is given twice", "--scale: '9' is not a value of scale (...)"
            SayLine("--" + name + (problem.rfind("is ", 0) == 0 ? " " : ": ") + problem);
            EndProgram(ExitUsage);
        }
    }
    std::string display;
    // TakeOption refuses a key given twice, so at most one entry matches.
    for (const auto& [name, value] : CommandLineOverrides().keys)
        if (name == "display")
            display = value;
    if (TakesHackArguments)
        ReadScreensaverEnvironment(display);
}
