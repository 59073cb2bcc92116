// The driver file: the display settings InitGraph reads, a short text of `key = value` lines.
//
//   spincloud-driver 1          first line: the format and its version
//   # a comment                 '#' starts a comment, anywhere on a line
//   display = auto              auto | a display of graph.cpp's table (window, terminal, ...)
//   aspect = crt                crt (the 4:3 monitor the mode was made for) | square
//   scale = auto                auto | 1..8: the window's size, 640x480 (crt) times the scale
//   scaling = sharp             sharp | nearest | integer: how page pixels fill the window
//                               (integer_scaling = on / off is the older integer / nearest)
//   timing = vga                vga | vsync | free
//   refresh = auto              auto | 30..500: the host display's refresh in Hz, for vsync
//   stats = off                 on: one line of frame statistics when the display closes
//   colours = auto              auto (COLORTERM decides) | 256 | truecolor: the terminal's colours
//   terminal = auto             auto (what the terminal answers) | kitty | sixel | braille
#pragma once

#include "platform/display_timing.h"

#include <string>
#include <string_view>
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
// How the terminal view draws: auto asks the terminal (kitty graphics, then sixel, then braille).
enum class TerminalSetting { Auto, Kitty, Sixel, Braille };

struct DriverSettings {
    std::string display = "auto";
    AspectMode aspect = AspectMode::Crt;
    int scale = 0;  // 0: auto, the largest of 2 and less that fits the desktop
    ScalingMode scaling = ScalingMode::Sharp;
    TimingMode timing = TimingMode::Vga;
    double refresh_hz = 0;  // 0: auto, what the host display reports
    bool stats = false;
    ColourSetting colours = ColourSetting::Auto;
    TerminalSetting terminal = TerminalSetting::Auto;
};

struct DriverFileProblem {
    size_t line = 0;
    std::string what;
};

// The displays the `display` key names, from the graphics services' table.
bool IsDisplayName(std::string_view name);
std::string DisplayNames();  // "auto, window, ... or headless", for messages

// Reads the text of a driver file. On a problem returns false and says where and what it is.
bool ParseDriverFile(std::string_view text, DriverSettings& settings, DriverFileProblem& problem);

// The folders an installed program also looks in, after path/ and the current folder.
struct DriverFileFolders {
    std::string user;       // $XDG_CONFIG_HOME/spincloud or ~/.config/spincloud; empty: neither is known
    std::string installed;  // the installation's share/spincloud, from the executable's folder (for a
                            // program in its build folder, the checkout's bgi); empty: unknown
};

// The folders for these values of XDG_CONFIG_HOME and HOME (null: not set) and this executable's folder.
DriverFileFolders DriverFileFoldersFor(const char* xdg_config_home, const char* home,
                                       const std::string& executable_folder);

// This program's: from its environment and where its executable is.
DriverFileFolders ThisProgramsDriverFileFolders();

// Every place looked in, in order: path/EGAVGA.BGI, EGAVGA.BGI in the current folder, then the folders.
std::vector<std::string> DriverFilePlaces(const char* path, const DriverFileFolders& folders);

// Reads the first of the places that exists. `file` is the name of the file read; `error` names the
// file and the problem, or when none exists every place tried.
bool LoadDriverFile(const char* path, const DriverFileFolders& folders, DriverSettings& settings,
                    std::string& file, std::string& error);

// The same, in this program's folders.
bool LoadDriverFile(const char* path, DriverSettings& settings, std::string& file, std::string& error);
