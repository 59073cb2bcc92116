// The sums of the crt fixture page's pictures (support/crt_fixture.h) as the Windows build's
// scaler paints them, one line each, "WIDTHxHEIGHT SUM": run under Wine by windows_test.cpp.
#include "platform/presentation/scaler.h"
#include "support/crt_fixture.h"

#include <cinttypes>
#include <cstdio>

int main()
{
    const std::vector<uint8_t> page = CrtFixturePage();
    for (const CrtFixtureSum& fixture : CrtFixtureSums) {
        const CrtPicture picture = MakeCrtPicture(0, 0, fixture.width, fixture.height);
        std::vector<uint32_t> pixels(static_cast<size_t>(fixture.width) * static_cast<size_t>(fixture.height));
        PaintCrtPicture(picture, page.data(), pixels.data(), fixture.width);
        std::printf("%dx%d %" PRIu64 "\n", fixture.width, fixture.height,
                    CrtPictureSum(pixels.data(), fixture.width, fixture.height, fixture.width));
    }
    return 0;
}
