#include "platform/runtime.h"

#include "platform/backend.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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

extern "C" void OnEndRequest(int signal_number) { EndRequested = signal_number; }

void Watch(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// The signals are acted on at the next service call, in the program's own time, so that the
// display is always closed properly.
void WatchSignals()
{
    Watch(SIGINT, OnBreak);
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT})
        Watch(signal_number, OnEndRequest);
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
    WatchSignals();
}
