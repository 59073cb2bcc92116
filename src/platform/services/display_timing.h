// The display's refresh as the program sees it through SetVisualPage and the status register.
//
//   vga    an emulated VGA refresh at the mode's own rate (refresh_rate.h), the last 2 of its
//          449 lines in vertical retrace. A new visual page is taken at the start of the next
//          retrace.
//   vsync  the same emulation, a refresh every n host refreshes, with the whole n >= 1 that
//          brings the host's rate over n closest to the VGA's (144 Hz: 72, 120 Hz: 60).
//   free   no waiting at all; never in retrace.
#pragma once

#include <cstdint>
#include <string>

enum class TimingMode { Vga, Vsync, Free };

// One emulated refresh: its length and the part of it at its end in vertical retrace, seconds.
struct RefreshTiming {
    double period, retrace;
};

// The n of `timing = vsync` for a host display refreshing at `host_refresh_hz` (> 0).
int VsyncDivisor(double host_refresh_hz);

// The refresh of a mode; `host_refresh_hz` 0 (unknown) is taken as 60 Hz.
RefreshTiming RefreshTimingOf(TimingMode mode, double host_refresh_hz);

// Whether the display is in vertical retrace `elapsed` seconds after its refresh 0 began.
bool InRetraceAt(const RefreshTiming& timing, double elapsed);

// When a page handed over at `elapsed` is taken: the start of the next retrace, seconds from
// refresh 0. A page handed over during a retrace waits for the next one.
double PageTakenAt(const RefreshTiming& timing, double elapsed);

// A display shows the pages otherwise than the driver file asks, as it must (scaling = crt in too
// few rows): `line` on standard error the first time, and in the statistics. A display that owns
// the terminal holds it back until it has given the terminal back (SayHeldBackFallback).
void NoteDisplayFallback(const std::string& line, bool held_back = false);
void SayHeldBackFallback();

// Starts the refresh clock. `host_refresh_hz` is used by Vsync (0 when unknown: 60).
void StartDisplayTiming(TimingMode mode, double host_refresh_hz);

// Sleeps until the display takes a new page: the start of the next vertical retrace.
void WaitForPageTaken();

// Input status register 1 of the emulated display: bit 3 during vertical retrace. A read in a
// retrace returns once it is over (unless the clock is held), so the next read finds it ended.
uint16_t RetraceStatus();

// While held, no time passes on the emulated display (a paused demo, a hidden page).
void HoldDisplayClock(bool held);

// Counts a page shown, for the statistics line.
void CountPageShown();

// "N frames shown in S s: F frames a second, seed S (version V)", over the time from the first
// page to the last.
std::string DisplayStatistics(uint32_t seed);
