// The APNG, GIF and MP4 writers on page sequences made from arbitrary bytes: each page is the
// previous one with runs of pixels painted over, so the change detection sees rectangles of
// every size and place, from nothing changed to the whole page. The sanitizers catch a read or
// write out of bounds; the fuzzer checks that the changed rectangle is exactly the one that
// changed and that the APNG refuses a page exactly when it holds a colour other than the greys.
// (The pictures the writers make are decoded and compared in tests/recording_test.cpp.)
//
// Input: a byte of settings, then 6 bytes an operation: what (colour, direction, page done),
// x (2 bytes), y (2 bytes), length.
#include "platform/services/page.h"
#include "platform/recording/recording.h"
#include "platform/recording/writers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MostPages = 40;
constexpr uint8_t Greys[] = {0, 7, 8, 15};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// ChangedRectangle against the pixels themselves: every difference inside, each edge touching one.
void CheckChangedRectangle(const uint8_t* page, const uint8_t* previous)
{
    int left = -2, top = -2, right = -2, bottom = -2;
    const bool changed = ChangedRectangle(page, previous, left, top, right, bottom);
    Check(changed == (std::memcmp(page, previous, PageSize) != 0));
    if (!changed)
        return;
    Check(0 <= left && left <= right && right < PageWidth && 0 <= top && top <= bottom && bottom < PageHeight);
    bool on_left = false, on_right = false, on_top = false, on_bottom = false;
    for (int y = 0; y < PageHeight; ++y)
        for (int x = 0; x < PageWidth; ++x) {
            if (page[y * PageWidth + x] == previous[y * PageWidth + x])
                continue;
            Check(x >= left && x <= right && y >= top && y <= bottom);
            on_left |= x == left;
            on_right |= x == right;
            on_top |= y == top;
            on_bottom |= y == bottom;
        }
    Check(on_left && on_right && on_top && on_bottom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t setup = data[0];
    const char* const extensions[] = {".apng", ".gif", ".mp4"};
    const char* extension = extensions[(setup & 3) % 3];
    const RecordingFormat* format = FindRecordingFormat(std::string("x") + extension);
    if (format == nullptr || !RecordingFormatProblem(*format).empty())
        return 0;
    RecordingSettings settings;
    settings.scale = 1 + (setup >> 2 & 1);
    settings.aspect = setup & 8 ? AspectMode::Square : AspectMode::Crt;
    settings.scaling = setup & 16 && format->sharp ? ScalingMode::Sharp : ScalingMode::Nearest;
    settings.real_pace = setup & 32 && format->paced;
    std::string error;
    // A file of this process's own, as the formats that seek back need, removed after each input.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("spincloud-fuzz-" + std::to_string(getpid()) + extension))
                                 .string();
    auto writer = OpenRecording(*format, path, settings, error);
    Check(writer != nullptr);

    std::vector<uint8_t> page(PageSize, 0), previous;
    bool foreign = false, failed = false;
    size_t pages = 0;
    const auto add = [&] {
        if (!previous.empty())
            CheckChangedRectangle(page.data(), previous.data());
        previous = page;
        foreign = foreign || std::any_of(page.begin(), page.end(), [](uint8_t c) { return c != 0 && c != 7 && c != 8 && c != 15; });
        failed = failed || !writer->Add(page.data(), error);
        ++pages;
    };
    for (size_t at = 1; at + 6 <= size && pages < MostPages; at += 6) {
        const uint8_t what = data[at];
        const int x = (data[at + 1] | data[at + 2] << 8) % PageWidth;
        const int y = (data[at + 3] | data[at + 4] << 8) % PageHeight;
        const int length = 1 + data[at + 5];
        const uint8_t colour = what & 0x80 ? (what & 15) : Greys[what & 3];
        if (what & 0x20) {
            for (int k = 0; k < length && y + k < PageHeight; ++k)
                page[(y + k) * PageWidth + x] = colour;
        } else {
            std::fill_n(&page[y * PageWidth + x], std::min(length, PageWidth - x), colour);
        }
        if (what & 0x40)
            add();
    }
    add();
    failed = failed || !writer->Finish(error);
    writer.reset();
    std::filesystem::remove(path);
    // Only the APNG refuses pages: a colour other than black and the greys.
    Check(failed == (foreign && format->extension == std::string(".apng")));
    Check(!failed || !error.empty());
    return 0;
}
