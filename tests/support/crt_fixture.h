// A fixed page for the exact bytes of scaling = crt, and the sums of its picture at the sizes
// the tests show it: the scaler's tests check them in every build, the window's that the window
// shows the same bytes.
#pragma once

#include "platform/services/page.h"

#include <cstdint>
#include <vector>

// Points of the three greys in bands as the demo draws them, runs, every colour once, and the corners.
inline std::vector<uint8_t> CrtFixturePage()
{
    std::vector<uint8_t> page(PageSize, 0);
    uint32_t seed = 0x1234;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 134775813u + 1u;
        return static_cast<uint32_t>((static_cast<uint64_t>(seed) * n) >> 32);
    };
    const uint8_t greys[] = {8, 7, 15};
    for (int n = 0; n < 3000; ++n) {
        const uint32_t x = 160 + next(320), y = 40 + next(270);
        page[y * PageWidth + x] = greys[next(3)];
    }
    for (int x = 20; x < 120; ++x)
        page[10 * PageWidth + x] = 15;
    for (int c = 0; c < 16; ++c)
        page[340 * PageWidth + 10 + 3 * c] = static_cast<uint8_t>(c);
    page[0] = page[PageWidth - 1] = page[PageSize - PageWidth] = page[PageSize - 1] = 15;
    return page;
}

// FNV-1a over the red, green and blue of each pixel, row by row; the top byte is left out.
inline uint64_t CrtPictureSum(const uint32_t* pixels, int width, int height, int pitch)
{
    uint64_t sum = 0xcbf29ce484222325u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<long>(y) * pitch + x];
            for (const int shift : {16, 8, 0}) {
                sum ^= p >> shift & 0xFF;
                sum *= 0x100000001b3u;
            }
        }
    }
    return sum;
}

struct CrtFixtureSum {
    int width, height;
    uint64_t sum;
};

inline constexpr CrtFixtureSum CrtFixtureSums[] = {
    {1400, 1050, 4542363124796753924u},
    {1440, 1080, 15827642517433282596u},
    {1920, 1440, 5951685848614545613u},
};
