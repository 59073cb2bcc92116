// The demo's command line. Started without arguments it runs as it always has.
//
// Every driver-file key is also an option (--display=terminal, --scale 2, --stats), from the
// driver file's table; each overrides the file's line, and the file is still read. Beside them
// the rows of the option table in command_line.cpp: --seed, --fullscreen, --driver-file, --help
// and --version. The web page's address takes the same names through TakeOption.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// --help prints the usage, the options, the Controls and where the driver file is looked for,
// --version the version; both then end the program with exit code 0. --root and --window-id
// (screensaver_arguments.h) make it a screensaver's hack, in any place on the line. A bad option prints a
// line saying so on standard error and ends it with exit code 2.
void ReadCommandLine(int argc, char** argv);

// Takes one option by its name (without the dashes), as the command line or the web page's
// address gives it; `value` is empty for a bare switch. Refuses an option given twice and, on
// the page, those that are only the command line's. False with one line saying why.
bool TakeOption(std::string_view name, std::string_view value, bool on_page, std::string& problem);

// Every option, for --help and the manual: "--scale=V", what V is, what the option does.
struct OptionDoc {
    std::string name;   // without the dashes
    std::string value;  // "" for a switch; "[=on|off]" style for a switch that also takes one
    std::string doc;
};
// this_build_only: the options this program can use (--help), with the displays built into it.
std::vector<OptionDoc> CommandLineOptions(bool this_build_only = false);

// The usage line, the options and the Controls: what --help prints before the driver file's places.
std::string CommandLineHelp();
