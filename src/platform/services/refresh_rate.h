// The refresh of the VGA's 640x350 mode, from its timing: a 25.175 MHz dot clock, 800 dots a
// line, 449 lines a refresh, the last 2 of them in vertical retrace. Everything that paces or
// time-stamps pictures takes the rate from here.
#pragma once

#include <cstdint>
#include <numeric>

constexpr int64_t VgaDotClockHz = 25175000;
constexpr int64_t VgaDotsPerLine = 800;
constexpr int64_t VgaLinesPerRefresh = 449;
constexpr int64_t VgaRetraceLines = 2;

// The rate as an exact fraction, in lowest terms: 125875/1796 Hz (70.0863 Hz, 14.26812 ms).
constexpr int64_t VgaRefreshNumerator =
    VgaDotClockHz / std::gcd(VgaDotClockHz, VgaDotsPerLine * VgaLinesPerRefresh);
constexpr int64_t VgaRefreshDenominator =
    VgaDotsPerLine * VgaLinesPerRefresh / std::gcd(VgaDotClockHz, VgaDotsPerLine * VgaLinesPerRefresh);
static_assert(VgaRefreshNumerator == 125875 && VgaRefreshDenominator == 1796);

constexpr double VgaRefreshHz = static_cast<double>(VgaRefreshNumerator) / VgaRefreshDenominator;
constexpr double VgaRefreshSeconds = static_cast<double>(VgaRefreshDenominator) / VgaRefreshNumerator;
