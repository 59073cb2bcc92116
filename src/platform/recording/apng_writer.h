// The animated PNG writer (OpenApngWriter in writers.h): every picture, looping, lossless, each
// shown for one refresh of the demo's display, put together from the PNG encoder's chunks
// (png_encoder.h). Pictures are compressed on worker threads and written in
// order; each frame after the first holds only the rectangle that changed. The file's palette is
// black and the three greys the demo draws with; a page with another colour is refused.
#pragma once

#include "platform/recording/recording.h"

#include <cstdint>

struct SixteenBitFraction {
    uint16_t numerator, denominator;
};

// The fraction with both terms from 1 to 65535 closest to numerator/denominator; of equally
// close ones, the one with the smallest denominator.
SixteenBitFraction ClosestSixteenBitFraction(int64_t numerator, int64_t denominator);

// Each frame's delay in seconds: one refresh, 1796/125875 s, as closely as APNG can say it.
SixteenBitFraction ApngFrameDelay();
