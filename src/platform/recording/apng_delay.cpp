// The animated PNG's frame delay, apart from its writer: the web page's recordings, which have
// no zlib of their own, take it too.
#include "platform/recording/apng_writer.h"

#include "platform/services/refresh_rate.h"

#include <algorithm>

SixteenBitFraction ClosestSixteenBitFraction(int64_t numerator, int64_t denominator)
{
    constexpr int64_t Largest = 65535;
    int64_t best_p = 1, best_q = 1;
    int64_t best_error = -1;  // |p/q - n/d| * q * d, compared across q by cross-multiplying
    for (int64_t q = 1; q <= Largest; ++q) {
        const int64_t p = std::clamp<int64_t>((2 * q * numerator + denominator) / (2 * denominator), 1, Largest);
        const int64_t error =
            p * denominator > q * numerator ? p * denominator - q * numerator : q * numerator - p * denominator;
        if (best_error < 0 || error * best_q < best_error * q) {
            best_p = p;
            best_q = q;
            best_error = error;
        }
    }
    return {static_cast<uint16_t>(best_p), static_cast<uint16_t>(best_q)};
}

SixteenBitFraction ApngFrameDelay()
{
    static const SixteenBitFraction delay = ClosestSixteenBitFraction(VgaRefreshDenominator, VgaRefreshNumerator);
    return delay;
}
