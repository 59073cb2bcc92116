/*
 * Reads the command line, starts the runtime, then runs the demo.
 */
#include "app/demo.h"
#include "platform/command_line.h"
#include "platform/runtime.h"

int main(int argc, char** argv)
{
    ReadCommandLine(argc, argv);
    StartRuntime();
    MainRoutine();
    return 0;
}
