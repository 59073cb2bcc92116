/*
 * Settles the floating-point environment before the main routine: the coprocessor check comes
 * first and can end the program, then rounding and precision are set, then signals are watched.
 */
#include "platform/runtime.h"

#include "platform/program_end.h"

#include <cfenv>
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
    // Only the first character counts: "Yes" means present, "1" means absent.
    return override_value[0] == 'Y' || override_value[0] == 'y';
}

void SetExtendedNearestArithmetic()
{
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    fpu_control_t control_word;
    _FPU_GETCW(control_word);
    // The two masks cover the whole precision and rounding fields, so no old bit survives in them;
    // the exception masks keep their values.
    control_word = (control_word & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED | _FPU_RC_NEAREST;
    _FPU_SETCW(control_word);
#endif
}

}  // namespace

void StartRuntime()
{
    if (!CoprocessorPresent())
        EndWithLine(stdout, "Numeric co-processor required", 255);
    SetExtendedNearestArithmetic();
    WatchSignals(SignalWatch::AtServiceCalls);
}
