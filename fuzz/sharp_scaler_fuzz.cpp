// The sharp scaler at arbitrary output sizes and places: the axes cover every output pixel in
// order and every page pixel, painting the whole picture stays inside it, and painting one page
// pixel gives what painting the whole picture gave there.
//
// Input: width (2 bytes), height (2 bytes), left, top, then the page's colours, repeated.
#include "platform/services/page.h"
#include "platform/presentation/scaler.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The recordings' largest (scale 8, crt); pictures are painted up to MostPainted pixels, which
// keeps a run quick under the sanitizers.
constexpr int MostWidth = 8 * PageWidth, MostHeight = 8 * 480;
constexpr long MostPainted = 4000000;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckAxis(const AreaAxis& axis, int page_pixels, int output_pixels)
{
    Check(static_cast<int>(axis.taps.size()) == output_pixels);
    Check(static_cast<int>(axis.first_output.size()) == page_pixels);
    Check(static_cast<int>(axis.last_output.size()) == page_pixels);
    int previous_source = 0;
    for (const AreaTap& tap : axis.taps) {
        Check(tap.source >= previous_source && tap.source < page_pixels);
        Check(tap.weight >= 0 && tap.weight <= FullWeight);  // 0: a sliver of `source`, rounded away
        Check(tap.weight == FullWeight || tap.source + 1 < page_pixels);
        previous_source = tap.source;
    }
    for (int i = 0; i < page_pixels; ++i) {
        Check(0 <= axis.first_output[i] && axis.first_output[i] <= axis.last_output[i]);
        Check(axis.last_output[i] < output_pixels);
        Check(i == 0 || axis.first_output[i] <= axis.last_output[i - 1] + 1);
    }
    Check(axis.first_output[0] == 0 && axis.last_output[page_pixels - 1] == output_pixels - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const int width = PageWidth + (data[0] | data[1] << 8) % (MostWidth - PageWidth + 1);
    const int height = PageHeight + (data[2] | data[3] << 8) % (MostHeight - PageHeight + 1);
    const int left = data[4] % 8, top = data[5] % 8;
    std::vector<uint8_t> page(PageSize, 0);
    for (size_t i = 6; i < size; ++i)
        page[(i - 6) % PageSize] = data[i] & 15;

    const SharpPicture picture = MakeSharpPicture(left, top, width, height);
    Check(picture.left == left && picture.top == top);
    CheckAxis(picture.columns, PageWidth, width);
    CheckAxis(picture.rows, PageHeight, height);

    if (static_cast<long>(width) * height > MostPainted)
        return 0;
    // The output exactly as large as the picture and its place: the sanitizer sees any stray pixel.
    const int pitch = left + width;
    std::vector<uint32_t> whole(static_cast<size_t>(pitch) * (top + height), 0);
    PaintSharpPicture(picture, page.data(), whole.data(), pitch);
    std::vector<uint32_t> pixel_by_pixel = whole;
    const int x = (data[0] ^ data[3]) % PageWidth, y = (data[1] ^ data[2]) % PageHeight;
    PaintSharpPixel(picture, page.data(), x, y, pixel_by_pixel.data(), pitch);
    Check(pixel_by_pixel == whole);
    return 0;
}
