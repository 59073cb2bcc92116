#include "platform/command_line.h"

#include "build_config.h"
#include "platform/driver_file.h"
#include "platform/program_end.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* Usage = "usage: spincloud [--help | --version]\n";

// An argument as a message shows it: printable, and not endless.
std::string Shown(const char* argument)
{
    std::string shown;
    const std::string text = argument;
    for (size_t i = 0; i < text.size() && i < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text.size() > 60 ? shown + "..." : shown;
}

void PrintHelp()
{
    std::fputs(Usage, stdout);
    std::fputs("\n"
               "Spins a cloud of 4096 points on an emulated 640x350, 16-colour VGA display until\n"
               "Escape is pressed. Ctrl+C in the terminal, or Ctrl+Pause in the window, breaks it.\n"
               "\n"
               "The display settings are read from the first driver file found of:\n",
               stdout);
    for (const std::string& place : DriverFilePlaces("bgi", ThisProgramsDriverFileFolders()))
        std::printf("  %s\n", place.c_str());
    std::fputs("\n"
               "  --help      this text\n"
               "  --version   the version\n"
               "\n"
               "Exit codes: 0 after Escape or when the window is closed, 1 when the display cannot\n"
               "be opened, 255 after Ctrl+C, 128 + N when ended by signal N. See spincloud(1).\n",
               stdout);
}

}  // namespace

void ReadCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return;
    const std::string argument = argv[1];
    if (argc == 2 && (argument == "--help" || argument == "-h")) {
        PrintHelp();
        EndProgram(0);
    }
    if (argc == 2 && argument == "--version") {
        std::printf("spincloud %s\n", SpincloudVersion);
        EndProgram(0);
    }
    const char* unexpected = argv[1];
    if (argument == "--help" || argument == "-h" || argument == "--version")
        unexpected = argv[2];
    std::fprintf(stderr, "spincloud: unexpected argument '%s'\n%s", Shown(unexpected).c_str(), Usage);
    EndProgram(2);
}
