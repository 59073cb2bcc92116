// A PutPixel that records its calls instead of drawing, for the projection tests.
#pragma once

#include <cstdint>
#include <vector>

struct PixelCall {
    int16_t x, y;
    uint16_t colour;
    bool operator==(const PixelCall&) const = default;
};

extern std::vector<PixelCall> PixelCalls;
