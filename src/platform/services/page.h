// The two display pages. They live in the graphics services, so PutPixel and ClearDevice
// never reach a backend; backends, recordings and tests read them from here.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

constexpr int PageWidth = 640;
constexpr int PageHeight = 350;
constexpr int PageSize = PageWidth * PageHeight;

// The page's height on the 4:3 monitor the mode was made for, 640 pixels across: the "crt" aspect.
constexpr int CrtHeight = 480;

// The displays send a page to their screens in bands of this many rows, only those that changed.
constexpr int BandRows = 14;

// One page's colour numbers, row-major, top row first.
const uint8_t* PagePixels(int page);
int VisualPage();
int ActivePage();

// The pixels of a page that may be other than 0: those put since it was last cleared, in the
// order put (some more than once), kept while the open display reads them (reads_puts in
// display_backend.h). Not `known` where more were put than are kept, where they are not kept,
// or for memory that is not one of the two pages: then any pixel may be.
struct PagePuts {
    const int32_t* at;  // row * PageWidth + column
    int count;
    bool known;
};
PagePuts PutsOnPage(const uint8_t* pixels);

// Calls visit(i) for each i below `count` where now[i] differs from before[i], in order: 32 bytes
// at a time where nothing changed (most of a page), and in a word of 8 only the bytes that
// differ. `visit` may set before[i].
template <typename Visit>
void ForEachChangedPixel(const uint8_t* now, const uint8_t* before, int count, Visit&& visit)
{
    constexpr bool little = std::endian::native == std::endian::little;
    const auto visit_word = [&](int at, uint64_t differ) {
        while (differ != 0) {
            const int byte = (little ? std::countr_zero(differ) : std::countl_zero(differ)) / 8;
            differ &= little ? ~(uint64_t{0xFF} << 8 * byte) : ~(uint64_t{0xFF} << (56 - 8 * byte));
            visit(at + byte);
        }
    };
    const auto differ_at = [&](int at) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, now + at, sizeof a);
        std::memcpy(&b, before + at, sizeof b);
        return a ^ b;
    };
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const uint64_t differ[4] = {differ_at(i), differ_at(i + 8), differ_at(i + 16), differ_at(i + 24)};
        if ((differ[0] | differ[1] | differ[2] | differ[3]) == 0)
            continue;
        for (int w = 0; w < 4; ++w)
            visit_word(i + 8 * w, differ[w]);
    }
    for (; i + 8 <= count; i += 8)
        visit_word(i, differ_at(i));
    for (; i < count; ++i)
        if (now[i] != before[i])
            visit(i);
}
