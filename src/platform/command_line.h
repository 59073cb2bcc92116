// The demo's command line. Started without arguments it runs as it always has.
#pragma once

// --help prints the usage and where the driver file is looked for, --version the version; both
// then end the program with exit code 0. --root and --window-id (screensaver.h) make it a
// screensaver's hack, in any place on the line. Any other argument prints a line saying so and the
// usage on standard error and ends it with exit code 2.
void ReadCommandLine(int argc, char** argv);
