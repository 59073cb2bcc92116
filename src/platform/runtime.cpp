#include "platform/runtime.h"

#include "platform/backend.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

namespace {

// The environment variable 87 overrides the detection; every x86-64 processor has the unit.
bool CoprocessorPresent()
{
    const char* override_value = std::getenv("87");
    if (override_value == nullptr)
        return true;
    return override_value[0] == 'Y' || override_value[0] == 'y';
}

void SetExtendedNearestArithmetic()
{
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    fpu_control_t control_word;
    _FPU_GETCW(control_word);
    control_word = (control_word & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED | _FPU_RC_NEAREST;
    _FPU_SETCW(control_word);
#endif
}

extern "C" void OnBreak(int) { BreakRequested = 1; }

void WatchForBreak()
{
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void StartRuntime()
{
    if (!CoprocessorPresent()) {
        std::fputs("Numeric co-processor required\n", stdout);
        std::fflush(stdout);
        std::exit(255);
    }
    SetExtendedNearestArithmetic();
    WatchForBreak();
}
