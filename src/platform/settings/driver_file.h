// The driver file: the display settings InitGraph reads, a short text of `key = value` lines.
//
//   spincloud-driver 1          first line: the format and its version
//   # a comment                 '#' starts a comment, anywhere on a line
//   display = auto              a key and its value; a key left out keeps its default
//
// The keys, their defaults, values and docs are the one table `Keys` in driver_file.cpp, read
// through DriverKeysBegin/End; bgi/EGAVGA.BGI, the manual and the command line's options are
// written from it.
#pragma once

#include "platform/services/display_timing.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr const char* DriverFileName = "EGAVGA.BGI";
constexpr const char* DriverFileHeader = "spincloud-driver 1";
constexpr long MaxDriverFileSize = 64 * 1024;
constexpr double MinRefreshHz = 30, MaxRefreshHz = 500;

enum class AspectMode { Crt, Square };
// sharp: every page pixel the same size and weight, blended where it covers part of a window
// pixel; nearest: each window pixel shows one page pixel; integer: nearest, the vertical factor
// a whole number.
enum class ScalingMode { Sharp, Nearest, Integer };
enum class ColourSetting { Auto, Palette256, TrueColour };
enum class CaptureMode { Page, Shown };
// How the terminal view draws: auto asks the terminal (kitty graphics, then sixel, then braille).
enum class TerminalSetting { Auto, Kitty, Sixel, Braille };

// The settings a driver file gives, each at the default of its key in Keys (driver_file.cpp).
struct DriverSettings {
    std::string display = "auto";
    AspectMode aspect = AspectMode::Crt;
    int scale = 0;  // 0: auto, the largest of 2 and less that fits the desktop
    ScalingMode scaling = ScalingMode::Sharp;
    TimingMode timing = TimingMode::Vga;
    double refresh_hz = 0;  // 0: auto, what the host display reports
    bool stats = false;
    CaptureMode capture = CaptureMode::Page;
    ColourSetting colours = ColourSetting::Auto;
    TerminalSetting terminal = TerminalSetting::Auto;
    bool full_screen = false;  // not a key: the command line's --fullscreen
    bool operator==(const DriverSettings&) const = default;
};

// One key of the driver file: the one description of it, from which the file is read, the
// shipped file and the manual are written and the command line takes its options.
struct DriverKey {
    const char* name;
    const char* default_value;  // as the shipped file has it
    const char* values;         // the values it takes, for messages; nullptr: the displays' names
    const char* doc;            // the shipped file's comment above it; lines "  value  what it does" list values
    const char* switch_value;   // what a bare --name on the command line sets (stats: on); nullptr: none
    bool on_page;               // the web page's driver file has it too
    bool (*set)(DriverSettings& settings, std::string_view value);  // false: not a value of the key
    const char* same_as = nullptr;  // an older name of that key: the two cannot both be set; not offered
};

// Every key, in the order the shipped file has them.
const DriverKey* DriverKeysBegin();
const DriverKey* DriverKeysEnd();

// "crt or square": the values of a key, for messages.
std::string DriverKeyValues(const DriverKey& key);

// Checks `value` for the key `name` as a line of the file would be checked; on a problem says
// it in the file's words ("'9' is not a value of scale (auto or a whole number from 1 to 8)").
bool CheckDriverKey(std::string_view name, std::string_view value, std::string& problem);

// What the command line (or the web page's address) gives: each checked key overrides the
// driver file's line, `path` is read instead of the places searched, and the window may start
// full-screen. The driver file is read all the same; LoadDriverFile applies these after it.
struct DriverOverrides {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string path;  // empty: the usual places
    bool full_screen = false;
};
DriverOverrides& CommandLineOverrides();

struct DriverFileProblem {
    size_t line = 0;
    std::string what;
};

// Reads the text of a driver file. On a problem returns false and says where and what it is.
bool ParseDriverFile(std::string_view text, DriverSettings& settings, DriverFileProblem& problem);

// The folders an installed program also looks in, after path/ and the current folder.
struct DriverFileFolders {
    std::string user;       // $XDG_CONFIG_HOME/spincloud or ~/.config/spincloud; empty: neither is known
    std::string installed;  // the installation's share/spincloud, from the executable's folder (for a
                            // program in its build folder, the checkout's bgi); empty: unknown
    char separator = '/';   // between a folder and a name in the places looked in
};

// The folders for these values of XDG_CONFIG_HOME and HOME (null: not set) and this executable's folder.
DriverFileFolders DriverFileFoldersFor(const char* xdg_config_home, const char* home,
                                       const std::string& executable_folder);

// On Windows: %APPDATA%\spincloud (null: not set), and the executable's own folder, where the
// unpacked zip has its driver file; names joined with '\'.
DriverFileFolders WindowsDriverFileFoldersFor(const char* appdata, const std::string& executable_folder);

// This program's: from its environment and where its executable is.
DriverFileFolders ThisProgramsDriverFileFolders();

// Every place looked in, in order: path/EGAVGA.BGI, EGAVGA.BGI in the current folder, then the folders.
// A path that ends in a separator ('/', and '\\' on Windows) gets none added.
std::vector<std::string> DriverFilePlaces(const char* path, const DriverFileFolders& folders);

// Reads the first of the places that exists. `file` is the name of the file read; `error` names the
// file and the problem, or when none exists every place tried.
bool LoadDriverFile(const char* path, const DriverFileFolders& folders, DriverSettings& settings,
                    std::string& file, std::string& error);

// The same, in this program's folders (or the file CommandLineOverrides names), then the overrides.
bool LoadDriverFile(const char* path, DriverSettings& settings, std::string& file, std::string& error);
