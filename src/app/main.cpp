#include "app/demo.h"
#include "platform/runtime.h"

int main()
{
    StartRuntime();
    MainRoutine();
    return 0;
}
