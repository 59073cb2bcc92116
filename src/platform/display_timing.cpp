#include "platform/display_timing.h"

#include "build_config.h"

#include "platform/port.h"

#include <chrono>
#include <cstdio>
#include <sys/prctl.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double VgaLine = 31.778e-6;
constexpr int VgaLines = 449;
constexpr int RetraceLines = 2;

TimingMode Mode = TimingMode::Free;
Clock::time_point Start;
Seconds Period{VgaLine * VgaLines};
Seconds Retrace{VgaLine * RetraceLines};

long PagesShown = 0;
Clock::time_point FirstShown, LastShown;

// Time since the clock started, within the current refresh.
Seconds IntoRefresh(Clock::time_point now, long& refresh)
{
    const Seconds elapsed = now - Start;
    refresh = static_cast<long>(elapsed / Period);
    return elapsed - refresh * Period;
}

}  // namespace

void StartDisplayTiming(TimingMode mode, double refresh_hz)
{
    Mode = mode;
    Period = Seconds(VgaLine * VgaLines);
    if (mode == TimingMode::Vsync)
        Period = Seconds(1.0 / (refresh_hz > 0 ? refresh_hz : 60.0));
    Retrace = Period * RetraceLines / VgaLines;
    // Wake-ups as precise as the system allows (50 us late by default): the retrace lasts 64 us.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Start = Clock::now();
    PagesShown = 0;
}

void WaitForPageTaken()
{
    if (Mode == TimingMode::Free)
        return;
    long refresh = 0;
    const Seconds into = IntoRefresh(Clock::now(), refresh);
    const Seconds retrace_starts = Period - Retrace;
    // A page handed over during a retrace waits for the next one.
    const long target = into < retrace_starts ? refresh : refresh + 1;
    std::this_thread::sleep_until(Start + std::chrono::duration_cast<Clock::duration>(target * Period + retrace_starts));
}

bool InVerticalRetrace()
{
    if (Mode == TimingMode::Free)
        return false;
    long refresh = 0;
    return IntoRefresh(Clock::now(), refresh) >= Period - Retrace;
}

uint16_t RetraceStatus() { return InVerticalRetrace() ? VerticalRetrace : 0; }

void CountPageShown()
{
    const Clock::time_point now = Clock::now();
    if (PagesShown++ == 0)
        FirstShown = now;
    LastShown = now;
}

std::string DisplayStatistics()
{
    const double seconds = Seconds(LastShown - FirstShown).count();
    const double rate = PagesShown > 1 && seconds > 0 ? (PagesShown - 1) / seconds : 0.0;
    char line[160];
    std::snprintf(line, sizeof line, "%ld frames shown in %.3f s: %.3f frames a second (version %s)", PagesShown,
                  seconds, rate, SpincloudVersion);
    return line;
}
