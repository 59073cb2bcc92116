// How the demo was started: as Windows' screensaver (spincloud.scr with Windows' arguments), or
// with the command line of command_line.h.
#pragma once

// Reads the arguments. The screensaver's settings dialog and arguments it does not know end the
// program after their message; a bad option or --help ends it as ReadCommandLine says.
void ReadProgramArguments(int argc, char** argv);
