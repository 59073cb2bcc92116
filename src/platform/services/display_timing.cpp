#include "platform/services/display_timing.h"

#include "build_config.h"
#include "platform/host/host.h"
#include "platform/services/port.h"
#include "platform/services/refresh_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct DisplayClock {
    TimingMode mode = TimingMode::Free;
    double start = 0;  // host seconds at refresh 0, moved on by the time the clock was held
    RefreshTiming timing = RefreshTimingOf(TimingMode::Vga, 0);
    bool held = false;
    double held_since = 0;
    long pages_shown = 0;
    double first_shown = 0, last_shown = 0;
    double held_seconds = 0;  // in all, and by the first and the last page shown
    double held_at_first = 0, held_at_last = 0;
};

DisplayClock Clock;

double EmulatedNow() { return Clock.held ? Clock.held_since : HostSeconds(); }

}  // namespace

int VsyncDivisor(double host_refresh_hz)
{
    const int below = std::max(1, static_cast<int>(std::floor(host_refresh_hz / VgaRefreshHz)));
    const auto distance = [host_refresh_hz](int n) { return std::fabs(host_refresh_hz / n - VgaRefreshHz); };
    return distance(below + 1) < distance(below) ? below + 1 : below;
}

RefreshTiming RefreshTimingOf(TimingMode mode, double host_refresh_hz)
{
    double period = VgaRefreshSeconds;
    if (mode == TimingMode::Vsync) {
        const double host = host_refresh_hz > 0 ? host_refresh_hz : 60.0;
        period = VsyncDivisor(host) / host;
    }
    return {period, period * VgaRetraceLines / VgaLinesPerRefresh};
}

bool InRetraceAt(const RefreshTiming& timing, double elapsed)
{
    const double refresh = std::floor(elapsed / timing.period);
    return elapsed - refresh * timing.period >= timing.period - timing.retrace;
}

double PageTakenAt(const RefreshTiming& timing, double elapsed)
{
    const double refresh = std::floor(elapsed / timing.period);
    const double retrace_starts = timing.period - timing.retrace;
    const double target = elapsed - refresh * timing.period < retrace_starts ? refresh : refresh + 1;
    return target * timing.period + retrace_starts;
}

namespace {
std::string FallbackNoted;  // for the statistics; said only once a run
bool FallbackHeldBack = false;
}

void NoteDisplayFallback(const std::string& line, bool held_back)
{
    if (!FallbackNoted.empty())
        return;
    FallbackNoted = line;
    FallbackHeldBack = held_back;
    if (!held_back)
        std::fprintf(stderr, "spincloud: %s\n", line.c_str());
}

void SayHeldBackFallback()
{
    if (FallbackHeldBack)
        std::fprintf(stderr, "spincloud: %s\n", FallbackNoted.c_str());
    FallbackHeldBack = false;
}

void StartDisplayTiming(TimingMode mode, double host_refresh_hz)
{
    Clock = {};
    Clock.mode = mode;
    Clock.timing = RefreshTimingOf(mode, host_refresh_hz);
    HostPreciseWakeups();
    Clock.start = HostSeconds();
}

void WaitForPageTaken()
{
    if (Clock.mode == TimingMode::Free)
        return;
    HostSleepUntil(Clock.start + PageTakenAt(Clock.timing, EmulatedNow() - Clock.start));
}

uint16_t RetraceStatus()
{
    if (Clock.mode == TimingMode::Free)
        return 0;
    const double elapsed = EmulatedNow() - Clock.start;
    if (!InRetraceAt(Clock.timing, elapsed))
        return 0;
    // Whoever reads the register in a retrace reads it until the retrace is over: the time passes
    // in one sleep, not in reads of the clock (a browser's moves in steps of up to a millisecond).
    if (!Clock.held)
        HostSleepUntil(Clock.start + (std::floor(elapsed / Clock.timing.period) + 1) * Clock.timing.period);
    return VerticalRetrace;
}

void HoldDisplayClock(bool held)
{
    if (held == Clock.held)
        return;
    const double now = HostSeconds();
    if (held)
        Clock.held_since = now;
    else
        Clock.start += now - Clock.held_since, Clock.held_seconds += now - Clock.held_since;
    Clock.held = held;
}

void CountPageShown()
{
    const double now = HostSeconds();
    if (Clock.pages_shown++ == 0)
        Clock.first_shown = now, Clock.held_at_first = Clock.held_seconds;
    Clock.last_shown = now;
    Clock.held_at_last = Clock.held_seconds;
}

std::string DisplayStatistics(uint32_t seed)
{
    // The time it was paused or stopped is left out: the rate is that of a running demo.
    const double seconds = Clock.last_shown - Clock.first_shown - (Clock.held_at_last - Clock.held_at_first);
    const double rate = Clock.pages_shown > 1 && seconds > 0 ? (Clock.pages_shown - 1) / seconds : 0.0;
    char line[160];
    std::snprintf(line, sizeof line, "%ld frames shown in %.3f s: %.3f frames a second, seed %08x (version %s)",
                  Clock.pages_shown, seconds, rate, static_cast<unsigned>(seed), SpincloudVersion);
    return FallbackNoted.empty() ? std::string(line) : std::string(line) + "; " + FallbackNoted;
}
