#include "app/demo.h"
#include "platform/settings/command_line.h"
#include "platform/services/runtime.h"

int main(int argc, char** argv)
{
    ReadCommandLine(argc, argv);
    StartRuntime();
    MainRoutine();
    return 0;
}
