#include "platform/services/runtime.h"

#include "platform/services/program_end.h"

#include <cfenv>
#include <cstdint>
#include <cstdlib>

namespace {

// The environment variable 87 overrides the detection; every x86-64 processor has the unit.
bool CoprocessorPresent()
{
    const char* override_value = std::getenv("87");
    if (override_value == nullptr)
        return true;
    return override_value[0] == 'Y' || override_value[0] == 'y';
}

// The x87's precision control (bits 8 and 9: 64-bit significands) and rounding control (bits 10
// and 11: to nearest), the same on every x86 system, whose C libraries name them differently.
void SetExtendedNearestArithmetic()
{
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    constexpr uint16_t PrecisionControl = 0x0300, ExtendedPrecision = 0x0300;
    constexpr uint16_t RoundingControl = 0x0C00, RoundToNearest = 0x0000;
    uint16_t control_word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control_word));
    control_word = static_cast<uint16_t>((control_word & ~(PrecisionControl | RoundingControl)) | ExtendedPrecision |
                                         RoundToNearest);
    __asm__ volatile("fldcw %0" : : "m"(control_word));
#endif
}

}  // namespace

void StartRuntime()
{
    if (!CoprocessorPresent())
        EndWithLine(stdout, "Numeric co-processor required", ExitBreak);
    SetExtendedNearestArithmetic();
    WatchSignals(SignalWatch::AtServiceCalls);
}
