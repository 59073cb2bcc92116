/*
 * Runs an emulated display's time off the host clock: refreshes of a fixed period follow each
 * other from a start moment, and the last part of each is the vertical retrace. The status bit and
 * the wait for a page read the same clock, which StartDisplayTiming resets. Holding it freezes
 * that time, and releasing it moves the start on. The page counts behind the statistics use plain
 * host time, so pauses stay in them.
 */
#include "platform/display_timing.h"

#include "build_config.h"
#include "platform/demo_controls.h"
#include "platform/host.h"
#include "platform/port.h"
#include "platform/refresh_rate.h"

#include <cmath>
#include <cstdio>

namespace {

struct DisplayClock {
    TimingMode mode = TimingMode::Free;
    double start = 0;  // host seconds at refresh 0, moved on by the time the clock was held
    double period = VgaRefreshSeconds;
    double retrace = VgaRefreshSeconds * VgaRetraceLines / VgaLinesPerRefresh;
    bool held = false;
    double held_since = 0;
    long pages_shown = 0;
    double first_shown = 0, last_shown = 0;
};

DisplayClock Clock;

double EmulatedNow() { return Clock.held ? Clock.held_since : HostSeconds(); }

// Time since the clock started, within the current refresh.
double IntoRefresh(double now, double& refresh)
{
    const double elapsed = now - Clock.start;
    refresh = std::floor(elapsed / Clock.period);
    return elapsed - refresh * Clock.period;
}

bool InVerticalRetrace()
{
    if (Clock.mode == TimingMode::Free)
        return false;
    double refresh = 0;
    return IntoRefresh(EmulatedNow(), refresh) >= Clock.period - Clock.retrace;
}

}  // namespace

void StartDisplayTiming(TimingMode mode, double host_refresh_hz)
{
    Clock = {};
    Clock.mode = mode;
    if (mode == TimingMode::Vsync)
        Clock.period = 1.0 / (host_refresh_hz > 0 ? host_refresh_hz : 60.0);
    // Worked out again because vsync may have changed the period; the retrace keeps its share of
    // it.
    Clock.retrace = Clock.period * VgaRetraceLines / VgaLinesPerRefresh;
    HostPreciseWakeups();
    Clock.start = HostSeconds();
}

void WaitForPageTaken()
{
    if (Clock.mode == TimingMode::Free)
        return;
    double refresh = 0;
    const double into = IntoRefresh(EmulatedNow(), refresh);
    const double retrace_starts = Clock.period - Clock.retrace;
    // A page handed over during a retrace waits for the next one.
    const double target = into < retrace_starts ? refresh : refresh + 1;
    // A page handed over in refresh 7 before its retrace has target 7, and the sleep ends as that
    // retrace starts.
    HostSleepUntil(Clock.start + target * Clock.period + retrace_starts);
}

uint16_t RetraceStatus() { return InVerticalRetrace() ? VerticalRetrace : 0; }

void HoldDisplayClock(bool held)
{
    if (held == Clock.held)
        return;
    // Held from 10 s to 13 s, the start moves on by 3 s, so the refresh resumes at the point where
    // it stopped.
    const double now = HostSeconds();
    if (held)
        Clock.held_since = now;
    else
        Clock.start += now - Clock.held_since;
    Clock.held = held;
}

void CountPageShown()
{
    const double now = HostSeconds();
    if (Clock.pages_shown++ == 0)
        Clock.first_shown = now;
    Clock.last_shown = now;
}

std::string DisplayStatistics()
{
    const double seconds = Clock.last_shown - Clock.first_shown;
    // 61 pages have 60 intervals between them, so over 1 s they make 60 frames a second; a single
    // page gives 0.
    const double rate = Clock.pages_shown > 1 && seconds > 0 ? (Clock.pages_shown - 1) / seconds : 0.0;
    char line[160];
    std::snprintf(line, sizeof line, "%ld frames shown in %.3f s: %.3f frames a second, seed %s (version %s)",
                  Clock.pages_shown, seconds, rate, DemoSeedText().c_str(), SpincloudVersion);
    return line;
}
