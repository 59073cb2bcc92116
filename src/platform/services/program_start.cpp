/*
 * Hands the arguments to the Windows screensaver's reader first, where that is built in, and
 * otherwise to ReadCommandLine.
 */
#include "platform/services/program_start.h"

#include "platform/services/program_end.h"
#include "platform/settings/command_line.h"
#ifdef SPINCLOUD_WIN32
#include "platform/win32/win32.h"
#endif

void ReadProgramArguments(int argc, char** argv)
{
#ifdef SPINCLOUD_WIN32
    if (int exit_code = 0; StartAsScreensaver(argc, argv, exit_code)) {
        // A negative code means the program carries on.
        if (exit_code >= 0)
            EndProgram(exit_code);
        return;
    }
#endif
    ReadCommandLine(argc, argv);
}
