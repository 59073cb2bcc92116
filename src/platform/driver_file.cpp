/*
 * Finds, reads and parses the small text file that holds the display settings. LoadDriverFile
 * walks a list of candidate paths in order, reads the first that exists into memory under a size
 * limit, and hands the text to ParseDriverFile. The parser looks each key up in a table whose
 * entries check and store their own value. A file that exists but cannot be read or parsed ends
 * the search with an error; the later places are tried only when a file is missing.
 */
#include "platform/driver_file.h"

#include "build_config.h"
#include "platform/executable_folder.h"
#include "platform/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace {

// One row for each key: the parser finds it by name, and its setter returns false for a value it
// refuses, which the parser turns into a message with the expected values.
struct SettingKey {
    const char* name;
    const char* expected;  // the values it takes, for messages; nullptr: the displays' names
    bool (*set)(DriverSettings& settings, std::string_view value);
};

// Pairs a word of the file with the value it stands for. The match is exact, so "On" is not "on".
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
    return false;
}

bool OnOff(std::string_view word, bool& setting) { return Choose(word, {{"on", true}, {"off", false}}, setting); }

// The parser uses a row's index to remember where its key was set, so the order of the rows does
// not matter, but each name must appear once: the search stops at the first match.
const SettingKey Keys[] = {
    {"display", nullptr,
     [](DriverSettings& settings, std::string_view value) {
         if (!IsDisplayName(value))
             return false;
         settings.display = value;
         return true;
     }},
    {"aspect", "crt or square",
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value, {{"crt", AspectMode::Crt}, {"square", AspectMode::Square}}, settings.aspect);
     }},
    {"scale", "auto or a whole number from 1 to 8",
     [](DriverSettings& settings, std::string_view value) {
         if (value == "auto") {
             settings.scale = 0;
             return true;
         }
         // The length is tested first, so an empty value is refused before its first character is
         // read, and "10" or "+2" is refused too.
         if (value.size() != 1 || value[0] < '1' || value[0] > '8')
             return false;
         settings.scale = value[0] - '0';
         return true;
     }},
    {"integer_scaling", "on or off",
     [](DriverSettings& settings, std::string_view value) { return OnOff(value, settings.integer_scaling); }},
    {"timing", "vga, vsync or free",
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value, {{"vga", TimingMode::Vga}, {"vsync", TimingMode::Vsync}, {"free", TimingMode::Free}},
                       settings.timing);
     }},
    {"stats", "on or off",
     [](DriverSettings& settings, std::string_view value) { return OnOff(value, settings.stats); }},
    {"colours", "auto, 256 or truecolor",
     [](DriverSettings& settings, std::string_view value) {
         return Choose(value,
                       {{"auto", ColourSetting::Auto}, {"256", ColourSetting::Palette256},
                        {"truecolor", ColourSetting::TrueColour}},
                       settings.colours);
     }},
};

// Carriage returns count as blanks, so a file with CR LF line ends reads the same as one with LF
// alone.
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
    // Counted in bytes: a longer piece is cut after 40 and marked with dots, and a UTF-8 character
    // of two bytes shows as two question marks.
    constexpr size_t Longest = 40;
    std::string quoted = "'";
    for (size_t i = 0; i < text.size() && i < Longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        quoted += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    if (text.size() > Longest)
        quoted += "...";
    return quoted + "'";
}

}  // namespace

bool ParseDriverFile(std::string_view text, DriverSettings& settings, DriverFileProblem& problem)
{
    const auto fail = [&problem](size_t line, std::string what) {
        problem = {line, std::move(what)};
        return false;
    };
    // Values collect in a fresh copy with the defaults, so a problem on a late line leaves the
    // caller's settings untouched, and a key the file omits gets its default.
    DriverSettings read;
    // Holds the line that set each key; 0 can mean "not yet" because lines are numbered from 1.
    std::vector<size_t> set_on_line(std::size(Keys), 0);
    size_t number = 0;
    // The second condition runs the loop once for an empty file, which then fails on its missing
    // header instead of passing as a file with no settings.
    while (!text.empty() || number == 0) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;

        if (line.find('\0') != std::string_view::npos)
            return fail(number, "contains a NUL byte; this is not a text file");
        if (number == 1) {
            line = Trim(line);
            if (line == DriverFileHeader)
                continue;
            // The prefix is 17 characters long with its space, so "spincloud-driver 2" is reported
            // as an unsupported version "2" and not as a foreign file.
            if (line.substr(0, 17) == "spincloud-driver ")
                return fail(1, "format version " + Quote(line.substr(17)) +
                                   " is not supported (this program reads " + DriverFileHeader + ")");
            return fail(1, "not a spincloud driver file (the first line must be '" +
                               std::string(DriverFileHeader) + "')");
        }

        // The comment goes before the blanks do: "scale = 2  # big" becomes "scale = 2", and a
        // line holding only a comment becomes empty and is skipped.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // Splits at the first equals sign; any later one stays in the value.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail(number, "expected 'key = value', found " + Quote(line));
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        size_t k = 0;
        while (k < std::size(Keys) && key != Keys[k].name)
            ++k;
        if (k == std::size(Keys))
            return fail(number, "unknown key " + Quote(key));
        if (set_on_line[k] != 0)
            return fail(number, Quote(key) + " is set twice (first on line " +
                                    std::to_string(set_on_line[k]) + ")");
        if (!Keys[k].set(read, value))
            return fail(number, Quote(value) + " is not a value of " + Keys[k].name + " (" +
                                    (Keys[k].expected ? Keys[k].expected : DisplayNames()) + ")");
        set_on_line[k] = number;
    }
    settings = read;
    return true;
}

namespace {

// Missing is kept apart from Failed because only the former lets the search go on to the next
// place.
enum class ReadResult { Read, Missing, Failed };

// Fills `text` on Read and `error` on Failed. The kind of file is settled before it is opened, so
// a directory or a device is refused without reading from it.
ReadResult ReadSmallTextFile(const std::string& name, std::string& text, std::string& error)
{
    long long size = 0;
    switch (HostFileInfo(name, size, error)) {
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
    case HostFileKind::Regular:
        break;
    }
    if (size > MaxDriverFileSize) {
        error = "is too large for a driver file (" + std::to_string(size) + " bytes; at most " +
                std::to_string(MaxDriverFileSize) + ")";
        return ReadResult::Failed;
    }
    // Binary mode keeps the bytes as they are; the parser deals with carriage returns itself.
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return ReadResult::Failed;
    }
    // One byte more than the limit, so a file that grew after its size was taken is noticed below:
    // a read of 65537 bytes is too large, one of 65536 is accepted.
    text.assign(static_cast<size_t>(MaxDriverFileSize) + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    // Taken before fclose, after which the stream may no longer be asked.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = "cannot be read";
        return ReadResult::Failed;
    }
    if (got > static_cast<size_t>(MaxDriverFileSize)) {
        error = "is too large for a driver file (at most " + std::to_string(MaxDriverFileSize) + " bytes)";
        return ReadResult::Failed;
    }
    text.resize(got);
    return ReadResult::Read;
}

}  // namespace

DriverFileFolders DriverFileFoldersFor(const char* xdg_config_home, const char* home,
                                       const std::string& executable_folder)
{
    DriverFileFolders folders;
    // A relative XDG_CONFIG_HOME is to be ignored, as an unset one.
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
        folders.user = std::string(xdg_config_home) + "/spincloud";
    else if (home != nullptr && home[0] != '\0')
        folders.user = std::string(home) + "/.config/spincloud";
    // Normalizing folds any ".." by text alone, without looking at the disk, so the error messages
    // show a plain path.
    if (!executable_folder.empty())
        folders.installed =
            (std::filesystem::path(executable_folder) / SharedFilesBesideExecutable).lexically_normal().string();
    return folders;
}

DriverFileFolders ThisProgramsDriverFileFolders()
{
    return DriverFileFoldersFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), HostExecutableFolder());
}

// The order is the precedence: the caller's path, the current folder, the user's folder, then the
// installed one. Unknown folders are left out, so the list always has at least the current
// folder's file.
std::vector<std::string> DriverFilePlaces(const char* path, const DriverFileFolders& folders)
{
    std::vector<std::string> places;
    if (path != nullptr && path[0] != '\0') {
        std::string in_path = path;
        if (in_path.back() != '/')
            in_path += '/';
        places.push_back(in_path + DriverFileName);
    }
    places.push_back(DriverFileName);
    for (const std::string& folder : {folders.user, folders.installed})
        if (!folder.empty())
            places.push_back(folder + (folder.back() == '/' ? "" : "/") + DriverFileName);
    return places;
}

bool LoadDriverFile(const char* path, const DriverFileFolders& folders, DriverSettings& settings,
                    std::string& file, std::string& error)
{
    const std::vector<std::string> places = DriverFilePlaces(path, folders);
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
            // Set before parsing, so the caller learns the file's name even when a line in it is
            // bad.
            file = candidate;
            if (ParseDriverFile(text, settings, bad_line))
                return true;
            error = candidate + ":" + std::to_string(bad_line.line) + ": " + bad_line.what;
            return false;
        }
    }
    // Reached only when every place was missing. Three places read "tried a, b and c"; a single
    // one gets no separator.
    error = "no driver file: tried ";
    for (size_t i = 0; i < places.size(); ++i)
        error += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + places[i];
    return false;
}

bool LoadDriverFile(const char* path, DriverSettings& settings, std::string& file, std::string& error)
{
    return LoadDriverFile(path, ThisProgramsDriverFileFolders(), settings, file, error);
}
