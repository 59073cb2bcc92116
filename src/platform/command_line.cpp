/*
 * Sorts out the program's arguments before the demo starts. Screensaver options are taken out
 * first, wherever they stand, and what is left decides the rest: nothing left lets the demo run, a
 * lone help or version option prints its text, and anything else is refused with the usage. Each
 * case but the first goes to EndProgram.
 */
#include "platform/command_line.h"

#include "build_config.h"
#include "platform/driver_file.h"
#include "platform/printable.h"
#include "platform/program_end.h"
#include "platform/screensaver.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* Usage = "usage: spincloud [--help | --version]\n";

// An argument as a message shows it: printable, and not endless.
std::string Shown(const char* argument) { return Printable(argument, 60); }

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
               "  --root      as a screensaver's hack: draws on the root window (or the desktop's\n"
               "              virtual root), or in $XSCREENSAVER_WINDOW when the screensaver sets it\n"
               "  --window-id=ID  as a hack: draws in the window ID (decimal or 0x-hex), at its size\n"
               "\n"
               "Exit codes: 0 after Escape or when the window is closed, 1 when the display cannot\n"
               "be opened, 255 after Ctrl+C, 128 + N when ended by signal N. See spincloud(1).\n",
               stdout);
}

}  // namespace

void ReadCommandLine(int argc, char** argv)
{
    std::vector<char*> others = {argv[0]};
    // The loop steps i only past arguments it keeps, so TakeScreensaverArgument has to move i past
    // those it takes, or the loop would not end.
    for (int i = 1; i < argc;)
        if (!TakeScreensaverArgument(argc, argv, i))
            others.push_back(argv[i++]);
    argc = static_cast<int>(others.size());
    // From here argv points into others, which has no closing null pointer, so only indexes below
    // argc may be read.
    argv = others.data();
    if (argc <= 1) {
        ReadScreensaverEnvironment();
        return;
    }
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
    // Getting here with a known option means argc is at least 3, so argv[2] exists: for "--help x"
    // the message names x, not --help.
    if (argument == "--help" || argument == "-h" || argument == "--version")
        unexpected = argv[2];
    std::fprintf(stderr, "spincloud: unexpected argument '%s'\n%s", Shown(unexpected).c_str(), Usage);
    EndProgram(2);
}
