/*
 * Reads the arguments and starts the runtime before the demo runs.
 */
#include "app/demo.h"
#include "platform/services/program_start.h"
#include "platform/services/runtime.h"

int main(int argc, char** argv)
{
    ReadProgramArguments(argc, argv);
    StartRuntime();
    MainRoutine();
    return 0;
}
