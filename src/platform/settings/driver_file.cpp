/*
 * Turns driver file text into display settings and finds the file to read. One table holds a
 * setter for each key, and parsing, checking a single key and rewriting a file's text all go
 * through it. Loading lists the places, reads the first file that exists, parses it into fresh
 * settings, then lays the command line's overrides on top and checks the combination again. The
 * overrides sit in one process-wide object that has to be filled with checked names and values
 * before loading. An older key name shares the slot of the setting it stands for, so the two count
 * as one.
 */
#include "platform/settings/driver_file.h"

#include "build_config.h"
#include "platform/settings/displays.h"
#include "platform/settings/doc_text.h"
#include "platform/host/host.h"
#include "platform/services/printable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace {

template <typename T>
struct Choice {
    std::string_view word;
    T value;
};

// Sets `setting` to the value that `word` names, if one of `choices` names it.
template <typename T>
bool Choose(std::string_view word, std::initializer_list<Choice<T>> choices, T& setting)
{
    for (const Choice<T>& choice : choices) {
        if (word == choice.word) {
            setting = choice.value;
            return true;
        }
    }
    // `setting` is untouched when no word matches, so a refused value leaves the earlier one in
    // place.
    return false;
}

bool OnOff(std::string_view word, bool& setting) { return Choose(word, {{"on", true}, {"off", false}}, setting); }

// A decimal such as 59.94 or 144, read without the locale's decimal point.
bool Decimal(std::string_view word, double& value)
{
    // Refuses signs, exponents, a missing whole part (".5") and a bare point ("60."). A second
    // point fails too, because it lands in `fraction`, where only digits pass.
    const size_t point = word.find('.');
    const std::string_view whole = word.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : word.substr(point + 1);
    const auto digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (whole.empty() || whole.size() > 6 || fraction.size() > 6 || !digits(whole) || !digits(fraction) ||
        (point != std::string_view::npos && fraction.empty()))
        return false;
    // Collects the digits of both parts in one integer and divides once: "59.94" gives number 5994
    // and scale 100. With at most six digits on each side the number stays below 10^12, far inside
    // long long and exact as a double.
    long long number = 0, scale = 1;
    for (char c : whole)
        number = number * 10 + (c - '0');
    for (char c : fraction) {
        number = number * 10 + (c - '0');
        scale *= 10;
    }
    value = static_cast<double>(number) / static_cast<double>(scale);
    return true;
}

// A key's index in this table is its identity in the parser's bookkeeping and in SettingOf. The
// setters get values that Lowered has already folded, so the words they compare with must be lower
// case. Each returns false without changing the settings when the value is not one of its own.
const DriverKey Keys[] = {
    {"display", "auto", nullptr,
     SPINCLOUD_DOC("Where the picture goes:\n"
     "  auto      a window where a display server answers, else the terminal where standard\n"
     "            output is one\n"
     "  window    a window (SDL2)\n"
     "  terminal  braille characters in the terminal\n"
     "  headless  a display in memory only, shown to nobody (for measuring; Ctrl+C ends it)"),
     nullptr, true,
     [](DriverSettings& settings, std::string_view value) {
         // Accepts each name in the display table, even one whose backend is null in this build;
         // the parser does not look at what is built in.
         if (!IsDisplayName(value))
             return false;
         settings.display = value;
         return true;
     }},
    {"aspect", "crt", "crt or square",
     SPINCLOUD_DOC("The shape of the picture:\n"
     "  crt       the 4:3 picture of the monitor the 640x350 mode was made for\n"
     "  square    1:1 pixels, 640x350"),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value, {{"crt", AspectMode::Crt}, {"square", AspectMode::Square}}, settings.aspect);
     }},
    {"scale", "auto", "auto or a whole number from 1 to 8",
     SPINCLOUD_DOC("The window's size: auto, the largest of 2 and less that fits the desktop, or 1 to 8 times\n"
     "640x480 (crt) or 640x350 (square)."),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         if (value == "auto") {
             settings.scale = 0;
             return true;
         }
         // One character from '1' to '8' is the whole grammar, so "0", "10" and "2.0" are refused,
         // and 0 stays free to mean auto.
         if (value.size() != 1 || value[0] < '1' || value[0] > '8')
             return false;
         settings.scale = value[0] - '0';
         return true;
     }},
    {"scaling", "sharp", "sharp, nearest, integer or crt",
     SPINCLOUD_DOC("How page pixels fill the window:\n"
     "  sharp     every point the same size: each page pixel the largest whole number of window\n"
     "            pixels that fits, the rest blended at its edges only\n"
     "  nearest   each page pixel the window pixels nearest to it (points 2 or 3 rows tall at 1280x960)\n"
     "  integer   nearest, with a whole vertical factor (the older integer_scaling = on)\n"
     "  crt       the 4:3 monitor: each page line a scanline with dark gaps, bright points glowing\n"
     "            wider, an aperture grille; from 1050 rows (1080p), sharp below (said once); not\n"
     "            with aspect = square"),
     nullptr, true,
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value,
                       {{"sharp", ScalingMode::Sharp}, {"nearest", ScalingMode::Nearest},
                        {"integer", ScalingMode::Integer}, {"crt", ScalingMode::Crt}},
                       settings.scaling);
     }},
    {"integer_scaling", "off", "on or off",
     SPINCLOUD_DOC("The older form of scaling: on is scaling = integer, off is scaling = nearest."),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         // Writes the same field as `scaling`. The name "scaling" given after this setter makes
         // both keys share one slot, which is how the parser notices a file that sets both.
         return Choose(value, {{"on", ScalingMode::Integer}, {"off", ScalingMode::Nearest}}, settings.scaling);
     },
     "scaling"},
    {"timing", "vga", "vga, vsync or free",
     SPINCLOUD_DOC("How pages are paced:\n"
     "  vga       an emulated VGA display, 70.0863 frames a second (25.175 MHz / 800 / 449)\n"
     "  vsync     a frame every n refreshes of the host display, n the whole number that brings\n"
     "            the rate closest to the VGA's (144 Hz: 72 frames a second; 60 Hz: 60)\n"
     "  free      no waiting (for measuring)"),
     nullptr, true,
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value, {{"vga", TimingMode::Vga}, {"vsync", TimingMode::Vsync}, {"free", TimingMode::Free}},
                       settings.timing);
     }},
    {"refresh", "auto", "auto or a rate in Hz from 30 to 500",
     SPINCLOUD_DOC("The host display's refresh rate for vsync: auto (what the system reports; 60 when it\n"
     "reports nothing) or a rate in Hz from 30 to 500, such as 59.94, where the report is wrong."),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         double hz = 0;
         if (value == "auto") {
             settings.refresh_hz = 0;
             return true;
         }
         // Both limits are allowed values. As the lowest is 30, no accepted rate can be mistaken
         // for the 0 that stands for auto.
         if (!Decimal(value, hz) || hz < MinRefreshHz || hz > MaxRefreshHz)
             return false;
         settings.refresh_hz = hz;
         return true;
     }},
    {"stats", "off", "on or off",
     SPINCLOUD_DOC("on: the frames shown, the seconds and the frames a second on standard error at the end."),
     "on", true,
     [](DriverSettings& settings, std::string_view value) { return OnOff(value, settings.stats); }},
    {"capture", "page", "page or shown",
     SPINCLOUD_DOC("What the window's Ctrl+F5 and Ctrl+F7 save:\n"
     "  page      the page as the capture tool draws it: 640x480 (640x350 with aspect = square)\n"
     "  shown     the picture as the window shows it: a screenshot at the window's size and scaling,\n"
     "            bars included, a recording at the largest whole scale of the page that fits it"),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value, {{"page", CaptureMode::Page}, {"shown", CaptureMode::Shown}}, settings.capture);
     }},
    {"colours", "auto", "auto, 256 or truecolor",
     SPINCLOUD_DOC("The terminal's colours: auto (COLORTERM decides), 256 or truecolor."),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value,
                       {{"auto", ColourSetting::Auto}, {"256", ColourSetting::Palette256},
                        {"truecolor", ColourSetting::TrueColour}},
                       settings.colours);
     },
     nullptr, "terminal"},
    {"terminal", "auto", "auto, kitty, sixel or braille",
     SPINCLOUD_DOC("How the terminal view draws: auto (what the terminal answers: kitty graphics, then sixel,\n"
                   "then braille; braille inside tmux and screen), kitty, sixel or braille."),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value,
                       {{"auto", TerminalSetting::Auto}, {"kitty", TerminalSetting::Kitty},
                        {"sixel", TerminalSetting::Sixel}, {"braille", TerminalSetting::Braille}},
                       settings.terminal);
     },
     nullptr, "terminal"},
    {"kitty_scaling", "own", "own or terminal",
     SPINCLOUD_DOC("Who scales the picture in kitty graphics:\n"
     "  own       spincloud, as scaling says: the picture the window shows\n"
     "  terminal  the terminal, sent the 640x350 page: less work and fewer bytes, but the\n"
     "            terminal decides how the points look"),
     nullptr, false,
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value, {{"own", KittyScaling::Own}, {"terminal", KittyScaling::Terminal}},
                       settings.kitty_scaling);
     },
     nullptr, "terminal"},
};

}  // namespace

const DriverKey* DriverKeysBegin() { return std::begin(Keys); }
const DriverKey* DriverKeysEnd() { return std::end(Keys); }

std::string DriverKeyValues(const DriverKey& key) { return key.values != nullptr ? key.values : DisplayNames(); }

// A key tied to a display belongs to this build only if that display's row has a backend. A
// display with no row at all, such as "terminal" in the page build, also gives false.
bool DriverKeyInThisBuild(const DriverKey& key)
{
    if (key.display == nullptr)
        return true;
    for (const DisplayRow* row = DisplaysBegin(); row != DisplaysEnd(); ++row)
        if (key.display == std::string_view(row->name))
            return row->backend != nullptr;
    return false;
}

namespace {

// The key whose setting Keys[k] sets: itself, or the key it is an older name of.
size_t SettingOf(size_t k)
{
    // The condition tests k, not i, so a key that is no older name skips the loop and returns
    // itself. For integer_scaling (index 4) the loop stops at scaling (index 3). Only one step is
    // followed, so `same_as` has to name a current key, not another older name.
    for (size_t i = 0; Keys[k].same_as != nullptr && i < std::size(Keys); ++i)
        if (std::string_view(Keys[i].name) == Keys[k].same_as)
            return i;
    return k;
}

// Values are taken in any case ("ON", "Crt"); keys are not.
std::string Lowered(std::string_view text)
{
    // Changes only the ASCII letters, whatever the locale is; other bytes pass through unchanged.
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::string KeyNames()
{
    std::string names;
    for (const DriverKey& key : Keys)
        if (key.same_as == nullptr)  // older names are taken, not offered
            names += (names.empty() ? "" : ", ") + std::string(key.name);
    return names;
}

// Counts '\r' as blank, so files with Windows line ends parse like others. '\n' is not stripped;
// callers cut it off first. The result is a view into the caller's text and lives no longer than
// that text.
std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A piece of the file, quoted for a one-line message: short and printable.
std::string Quote(std::string_view text)
{
    const std::string shown = Printable(text, 40);  // not a temporary: GCC 12 warns of an overlap after "'" + it
    return "'" + shown + "'";
}

// Returns a pointer into Keys itself, so subtracting Keys from it gives the key's index, as
// DriverFileWithKeys does. The match is exact, including case.
const DriverKey* FindKey(std::string_view name)
{
    for (const DriverKey& key : Keys)
        if (name == key.name)
            return &key;
    return nullptr;
}

// Takes the value as the user wrote it, not the lowered copy, so the message shows what stands in
// the file or on the command line.
std::string NotAValue(std::string_view value, const DriverKey& key)
{
    return Quote(value) + " is not a value of " + key.name + " (" + DriverKeyValues(key) + ")";
}

}  // namespace

// Covers rules that span two keys, which a single setter cannot check because the other key may
// still follow. It is therefore called once all values are in: at the end of parsing and again
// after the overrides. An empty result means no conflict.
std::string SettingsConflict(const DriverSettings& settings)
{
    if (settings.scaling == ScalingMode::Crt && settings.aspect == AspectMode::Square)
        return "scaling = crt draws the monitor's 4:3 picture and cannot be used with aspect = square";
    return "";
}

bool CheckDriverKey(std::string_view name, std::string_view value, std::string& problem)
{
    const DriverKey* key = FindKey(name);
    if (key == nullptr) {
        problem = "unknown key " + Quote(name) + " (the keys are " + KeyNames() + ")";
        return false;
    }
    // Runs the real setter on throwaway settings, so the check cannot differ from what parsing
    // accepts. Conflicts between keys are not looked for here; they show up when the file is
    // loaded.
    DriverSettings scratch;
    if (!key->set(scratch, Lowered(value))) {
        problem = NotAValue(value, *key);
        return false;
    }
    return true;
}

DriverOverrides& CommandLineOverrides()
{
    // Made on the first call and kept until the program ends. Callers get a reference, so what
    // option handling stores here is what LoadDriverFile later reads.
    static DriverOverrides overrides;
    return overrides;
}

bool ParseDriverFile(std::string_view text, DriverSettings& settings, DriverFileProblem& problem)
{
    const auto fail = [&problem](size_t line, std::string what) {
        problem = {line, std::move(what)};
        return false;
    };
    // Values gather here and reach the caller's `settings` only at the very end, so a file with a
    // bad line changes nothing. Keys the file leaves out get their defaults, not whatever the
    // caller had before.
    DriverSettings read;
    // Indexed by setting rather than by key name. Lines count from 1, so 0 means not set yet.
    std::vector<size_t> set_on_line(std::size(Keys), 0);
    std::vector<size_t> set_as(std::size(Keys), 0);  // the name it was set by
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";  // as some editors begin a UTF-8 text
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    size_t number = 0;
    // The second condition lets an empty text go round once, so it is refused for its missing
    // header instead of passing as a file of defaults. A final '\n' leaves the text empty and adds
    // no extra line.
    while (!text.empty() || number == 0) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;

        if (line.find('\0') != std::string_view::npos)
            return fail(number, "contains a NUL byte; this is not a text file");
        if (number == 1) {
            // The header may have blanks around it and a comment after it, like any other line.
            line = Trim(line.substr(0, line.find('#')));
            if (line == DriverFileHeader)
                continue;
            // The 17 characters are the header's word and its space, so "spincloud-driver 2" is
            // reported as an unsupported version '2' and not as some other kind of file.
            if (line.substr(0, 17) == "spincloud-driver ")
                return fail(1, "format version " + Quote(line.substr(17)) +
                                   " is not supported (this program reads " + DriverFileHeader + ")");
            return fail(1, "not a spincloud driver file (the first line must be '" +
                               std::string(DriverFileHeader) + "')");
        }

        // The comment goes before '=' is looked for, so "# scale = 2" sets nothing. It also means
        // a value can never contain '#'.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // Splits at the first '='; a later one stays in the value and is left for the setter to
        // judge.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail(number, "expected 'key = value', found " + Quote(line));
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        size_t k = 0;
        while (k < std::size(Keys) && key != Keys[k].name)
            ++k;
        if (k == std::size(Keys))
            return fail(number, "unknown key " + Quote(key) + " (the keys are " + KeyNames() + ")");
        const size_t setting = SettingOf(k);
        if (set_on_line[setting] != 0)  // named as the user wrote it, and as it was first
            return fail(number, Quote(Keys[k].name) + " is set twice (first " +
                                    (set_as[setting] != k ? "as " + Quote(Keys[set_as[setting]].name) + " " : "") +
                                    "on line " + std::to_string(set_on_line[setting]) + ")");
        if (!Keys[k].set(read, Lowered(value)))
            return fail(number, NotAValue(value, Keys[k]));
        set_on_line[setting] = number;
        set_as[setting] = k;
    }
    if (const std::string conflict = SettingsConflict(read); !conflict.empty()) {
        size_t last = 0;  // the later of the lines that set them
        for (size_t k = 0; k < std::size(Keys); ++k)
            if (std::string_view(Keys[k].name) == "scaling" || std::string_view(Keys[k].name) == "aspect")
                last = std::max(last, set_on_line[k]);
        return fail(last, conflict);
    }
    settings = read;
    return true;
}

namespace {

enum class ReadResult { Read, Missing, Failed };

// Reduces the host's kinds of file to the three outcomes the search needs. Missing is kept apart
// from Failed because only a missing file lets LoadFirstOf try the next place. Each kind but an
// unreadable one gets its message here; for that one `error` stays as the host call left it.
ReadResult ReadSmallTextFile(const std::string& name, std::string& text, std::string& error)
{
    long long size = 0;
    switch (HostReadSmallFile(name, static_cast<size_t>(MaxDriverFileSize), text, size, error)) {
    case HostFileKind::Missing:
        return ReadResult::Missing;
    case HostFileKind::Unreadable:
        return ReadResult::Failed;
    case HostFileKind::Directory:
        error = "is a directory, not a driver file";
        return ReadResult::Failed;
    case HostFileKind::Other:
        error = "is not a regular file";
        return ReadResult::Failed;
    case HostFileKind::TooLarge:
        error = "is too large for a driver file (" + std::to_string(size) + " bytes; at most " +
                std::to_string(MaxDriverFileSize) + ")";
        return ReadResult::Failed;
    case HostFileKind::Regular:
        break;
    }
    return ReadResult::Read;
}

}  // namespace

DriverFileFolders DriverFileFoldersFor(const char* xdg_config_home, const char* home,
                                       const std::string& executable_folder)
{
    // A folder that cannot be worked out stays empty, and DriverFilePlaces skips it. An empty
    // XDG_CONFIG_HOME does not begin with '/', so it falls through to HOME as well.
    DriverFileFolders folders;
    // A relative XDG_CONFIG_HOME is to be ignored, as an unset one.
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
        folders.user = std::string(xdg_config_home) + "/spincloud";
    else if (home != nullptr && home[0] != '\0')
        folders.user = std::string(home) + "/.config/spincloud";
    // lexically_normal tidies the path as text alone: it resolves "." and ".." without touching
    // the disk, so the folder need not exist.
    if (!executable_folder.empty())
        folders.installed =
            (std::filesystem::path(executable_folder) / SharedFilesBesideExecutable).lexically_normal().string();
    return folders;
}

DriverFileFolders WindowsDriverFileFoldersFor(const char* appdata, const std::string& executable_folder)
{
    DriverFileFolders folders;
    folders.separator = '\\';
    // The test for an empty string must come first, since the last character is read at strlen -
    // 1. Both "C:\Data" and "C:\Data\" give "C:\Data\spincloud".
    if (appdata != nullptr && appdata[0] != '\0')
        folders.user = std::string(appdata) + (appdata[std::strlen(appdata) - 1] == '\\' ? "" : "\\") + "spincloud";
    folders.installed = executable_folder;
    return folders;
}

DriverFileFolders ThisProgramsDriverFileFolders()
{
    const std::string executable_folder = HostExecutableFolder();
#ifdef _WIN32
    DriverFileFolders folders = WindowsDriverFileFoldersFor(std::getenv("APPDATA"), executable_folder);
#else
    DriverFileFolders folders =
        DriverFileFoldersFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), executable_folder);
#endif
    // A program in its build folder has no share/spincloud: the build leaves beside it the way to
    // the checkout's driver folder instead (where there can be a build folder at all).
    if constexpr (BuildDriverFolderFile[0] == '\0')
        return folders;
    std::string way, error;
    long long size = 0;
    // Any result but a regular file, such as a missing or too large one, keeps the installed
    // folder worked out above.
    if (!executable_folder.empty() &&
        HostReadSmallFile(executable_folder + "/" + BuildDriverFolderFile, 4096, way, size, error) ==
            HostFileKind::Regular) {
        // A line end left on the text would become part of the folder's name.
        while (!way.empty() && (way.back() == '\n' || way.back() == '\r'))
            way.pop_back();
        // `way` is taken relative to the executable's folder; an absolute one replaces that
        // folder, as std::filesystem's operator/ does.
        if (!way.empty())
            folders.installed = (std::filesystem::path(executable_folder) / way).lexically_normal().string();
    }
    return folders;
}

std::vector<std::string> DriverFilePlaces(const char* path, const DriverFileFolders& folders)
{
    const auto in = [&folders](std::string folder) {
        // back() needs a folder that is not empty, which each call below checks first. '/' counts
        // as an ending for Windows paths too, so "C:/bgi/" gets no second separator.
        const bool ends_in_separator = folder.back() == '/' || folder.back() == folders.separator;
        return folder + (ends_in_separator ? "" : std::string(1, folders.separator)) + DriverFileName;
    };
    std::vector<std::string> places;
    if (folders.user_first && !folders.user.empty())
        places.push_back(in(folders.user));
    if (path != nullptr && path[0] != '\0')
        places.push_back(in(path));
    // The bare name means the current folder. It is added unconditionally, so the list is never
    // empty.
    places.push_back(DriverFileName);
    // When the user's folder already went in first, an empty string takes its slot here and is
    // skipped, so it is not listed twice.
    for (const std::string& folder : {folders.user_first ? std::string() : folders.user, folders.installed})
        if (!folder.empty())
            places.push_back(in(folder));
    return places;
}

namespace {

// Reads the first of `places` that exists, as LoadDriverFile says.
bool LoadFirstOf(const std::vector<std::string>& places, DriverSettings& settings, std::string& file,
                 std::string& error)
{
    // The first file that exists settles the matter. If it cannot be read or has a bad line,
    // loading fails with that problem rather than passing quietly to a later place, so the user
    // learns that their own file was not used.
    for (const std::string& candidate : places) {
        std::string text, problem;
        DriverFileProblem bad_line;
        switch (ReadSmallTextFile(candidate, text, problem)) {
        case ReadResult::Missing:
            continue;
        case ReadResult::Failed:
            error = candidate + ": " + problem;
            return false;
        case ReadResult::Read:
            // Set before parsing, so the caller knows which file was chosen even when its text is
            // refused.
            file = candidate;
            if (ParseDriverFile(text, settings, bad_line))
                return true;
            error = candidate + ":" + std::to_string(bad_line.line) + ": " + bad_line.what;
            return false;
        }
    }
    error = "no driver file: tried ";
    // Joins the names as a sentence would: three places read "a, b and c", a single one stands
    // alone.
    for (size_t i = 0; i < places.size(); ++i)
        error += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
    return false;
}

}  // namespace

// Returns the text with each of `keys` set to its value: a line that already sets it is replaced
// where it stands, other lines are copied, and keys without a line are added at the end. Names and
// values are written as given, without a check. `keys` should name each setting once, counting an
// older name as the same setting, because the parser refuses a setting given twice.
std::string DriverFileWithKeys(std::string_view text, const std::vector<std::pair<std::string, std::string>>& keys)
{
    // An empty text starts from the header, as a file without it would not parse.
    if (text.empty())
        text = DriverFileHeader;
    const size_t first_end = text.find('\n');
    // Written lines follow the first line's ending, so a file with "\r\n" keeps that style
    // throughout.
    const std::string end_of_line = first_end != std::string_view::npos && first_end > 0 && text[first_end - 1] == '\r'
                                        ? "\r\n"
                                        : "\n";
    // Gives the setting's index, or the table's size for an unknown name. Going through SettingOf
    // lets a new "scaling" value replace an old "integer_scaling" line instead of clashing with
    // it.
    const auto setting_of = [](std::string_view name) {
        const DriverKey* key = FindKey(name);
        return key == nullptr ? std::size(Keys) : SettingOf(static_cast<size_t>(key - Keys));
    };
    std::vector<bool> written(keys.size(), false);
    std::string out;
    for (size_t number = 1; !text.empty(); ++number) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        const size_t comment = line.find('#');
        const std::string_view code = line.substr(0, comment);
        const size_t equals = code.find('=');
        const size_t setting = number == 1 || equals == std::string_view::npos
                                   ? std::size(Keys)
                                   : setting_of(Trim(code.substr(0, equals)));
        size_t k = 0;
        // The test for the table's size keeps an unknown key in the text from matching an unknown
        // name in `keys`, since both would give that same number.
        while (k < keys.size() && (setting == std::size(Keys) || setting_of(keys[k].first) != setting))
            ++k;
        if (k == keys.size() || written[k]) {
            out += line;
            // Completes a last line that has no line end, so that a key added after it starts on a
            // line of its own.
            if (line.back() != '\n')
                out += end_of_line;
            continue;
        }
        written[k] = true;
        out += keys[k].first + " = " + keys[k].second;
        // Keeps the comment behind the replaced value: "scale = 2 # big" with scale set to 3
        // becomes "scale = 3  # big". The old line end is cut off here, because the chosen one is
        // added next.
        if (comment != std::string_view::npos)
            out += "  " + std::string(Trim(line.substr(comment).substr(0, line.substr(comment).find('\n'))));
        out += end_of_line;
    }
    for (size_t k = 0; k < keys.size(); ++k)
        if (!written[k])
            out += keys[k].first + " = " + keys[k].second + end_of_line;
    return out;
}

bool LoadDriverFile(const char* path, const DriverFileFolders& folders, DriverSettings& settings,
                    std::string& file, std::string& error)
{
    // Uses only the given folders and ignores the command line's overrides, which the other
    // overload applies.
    return LoadFirstOf(DriverFilePlaces(path, folders), settings, file, error);
}

bool LoadDriverFile(const char* path, DriverSettings& settings, std::string& file, std::string& error)
{
    const DriverOverrides& overrides = CommandLineOverrides();
    // A path from the command line is the only place tried, so a mistyped one is an error and does
    // not fall back to another file.
    const std::vector<std::string> places = overrides.path.empty()
                                                ? DriverFilePlaces(path, ThisProgramsDriverFileFolders())
                                                : std::vector<std::string>{overrides.path};
    if (!LoadFirstOf(places, settings, file, error))
        return false;
    // Relies on each name having passed CheckDriverKey: FindKey's result is used without a null
    // test and the setter's answer is dropped. The overrides run in the order given, so of two
    // that write the same field the later one wins.
    for (const auto& [name, value] : overrides.keys)
        FindKey(name)->set(settings, Lowered(value));  // checked when they were given
    settings.full_screen = overrides.full_screen;
    // File and options can each be fine alone and still clash, as with aspect = square in the file
    // and --scaling=crt. The file's name is left out when there are overrides, since the cause may
    // not be in the file. By now `settings` already holds the combined values, unlike after a
    // failed parse.
    if (const std::string conflict = SettingsConflict(settings); !conflict.empty()) {
        error = (overrides.keys.empty() ? file + ": " : "") + conflict;
        return false;
    }
    return true;
}
