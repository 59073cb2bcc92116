// The emulated display's refresh, from the VGA mode's timing and the host's rate; and the status
// register read on the host's clock.
#include "platform/services/display_timing.h"
#include "platform/services/port.h"
#include "platform/services/refresh_rate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Checks the display timing as plain arithmetic on elapsed seconds. The VGA timing comes from the
// mode alone, whatever host rate is passed, while the vsync timing lasts a whole number of host
// refreshes; both give the last 2 of 449 lines to the retrace. The page cases then place moments
// within the VGA timing, counted in refreshes.
TEST(DisplayTiming, TheVgaRefreshIsTheModesDotClockOverItsDotsAndLines)
{
    const RefreshTiming vga = RefreshTimingOf(TimingMode::Vga, 144);
    EXPECT_EQ(vga.period, 1796.0 / 125875.0);
    EXPECT_DOUBLE_EQ(1 / vga.period, 25175000.0 / (800 * 449)) << "a 25.175 MHz clock, 800 dots, 449 lines";
    EXPECT_DOUBLE_EQ(vga.period, 800.0 * 449 / 25175000);
    EXPECT_NEAR(vga.retrace, 2.0 / 449 * 1796.0 / 125875.0, 1e-15);
    EXPECT_NEAR(vga.retrace * 1e6, 63.555, 0.0005) << "2 lines of 800 dots at 25.175 MHz";
}

struct DivisorCase {
    double host_hz;
    int divisor;
};

TEST(DisplayTiming, VsyncTakesTheWholeDivisorThatComesClosestToTheVgaRate)
{
    // Closeness is measured in Hz from about 70.09: 93 Hz keeps divisor 1, being 22.9 away where
    // 46.5 is 23.6 away, but 94 Hz takes 2, since 47 is 23.1 away and 94 is 23.9.
    const DivisorCase cases[] = {
        {30, 1},  {50, 1},  {59.94, 1}, {60, 1},  {75, 1},  {85, 1},  {93, 1},  {94, 2},  {100, 2},
        {120, 2}, {144, 2}, {165, 2},   {200, 3}, {240, 3}, {300, 4}, {360, 5}, {500, 7},
    };
    for (const DivisorCase& c : cases) {
        EXPECT_EQ(VsyncDivisor(c.host_hz), c.divisor) << c.host_hz << " Hz";
        const RefreshTiming vsync = RefreshTimingOf(TimingMode::Vsync, c.host_hz);
        EXPECT_DOUBLE_EQ(vsync.period, c.divisor / c.host_hz) << c.host_hz << " Hz";
        EXPECT_DOUBLE_EQ(vsync.retrace, vsync.period * 2 / 449) << c.host_hz << " Hz";
    }
    EXPECT_DOUBLE_EQ(RefreshTimingOf(TimingMode::Vsync, 0).period, 1 / 60.0) << "nothing reported: 60 Hz";
}

struct MomentCase {
    double refreshes;  // the moment, in refreshes since refresh 0 began
    bool in_retrace;
    double taken_at;  // when a page handed over then is taken, in refreshes
};

TEST(DisplayTiming, APageIsTakenAtTheStartOfTheNextRetrace)
{
    const RefreshTiming vga = RefreshTimingOf(TimingMode::Vga, 0);
    // The retrace closes the refresh, so it starts after 447 of the 449 lines, at about 0.9955.
    const double retrace_starts = 447.0 / 449;
    // A page handed over inside a retrace has missed its start and waits for the next: 0.9999
    // gives about 1.9955, not 0.9955.
    const MomentCase cases[] = {
        {0, false, retrace_starts},
        {0.5, false, retrace_starts},
        {retrace_starts - 0.001, false, retrace_starts},
        {retrace_starts + 0.0001, true, 1 + retrace_starts},
        {0.9999, true, 1 + retrace_starts},
        {1.25, false, 1 + retrace_starts},
        {1000.999, true, 1001 + retrace_starts},
    };
    for (const MomentCase& c : cases) {
        const double elapsed = c.refreshes * vga.period;
        EXPECT_EQ(InRetraceAt(vga, elapsed), c.in_retrace) << c.refreshes;
        EXPECT_NEAR(PageTakenAt(vga, elapsed), c.taken_at * vga.period, 1e-12) << c.refreshes;
    }
}

// A reader waiting for a retrace to end, as the frame loop does, finds the retrace over at its next
// read: the retrace's 64 us pass in the host's sleep, not in reads of the clock (a browser's moves
// in steps of up to a millisecond, so a loop of reads spun for as long).
TEST(DisplayTiming, AReadInARetraceReturnsWhenItIsOver)
{
    StartDisplayTiming(TimingMode::Vga, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int retraces = 0;
    while (retraces < 5 && std::chrono::steady_clock::now() < give_up) {
        if ((RetraceStatus() & VerticalRetrace) == 0)
            continue;
        ++retraces;
        int reads_after = 0;
        while ((RetraceStatus() & VerticalRetrace) != 0)
            ++reads_after;
        EXPECT_LE(reads_after, 1) << "retrace " << retraces;  // 1: woken within the clock's last step
    }
    EXPECT_EQ(retraces, 5);
    StartDisplayTiming(TimingMode::Free, 0);
}

}  // namespace
