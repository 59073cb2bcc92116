// spincloud-icon: the program's icon from a picture of the demo (a PNG from spincloud-capture).
// Takes the centred square of the picture and shrinks it to the icon's size. Each icon pixel is
// the mean of the picture pixels under it, brightened so that the densest part of the cloud is
// white: a single point is far smaller than an icon pixel at the small sizes.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double Brightening = 0.5;  // the power of the normalised mean: lifts faint parts

// A build step's failure: a line, and the exit code that stops the build.
int Fail(const std::string& what)
{
    std::fprintf(stderr, "spincloud-icon: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Fail("usage: spincloud-icon PICTURE.png SIZE ICON.png");
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 1024)
        return Fail(std::string("the size must be 1 to 1024, not '") + argv[2] + "'");

    png_image picture{};
    picture.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&picture, argv[1]))
        return Fail(std::string(argv[1]) + ": " + picture.message);
    picture.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(picture));
    if (!png_image_finish_read(&picture, nullptr, grey.data(), 0, nullptr))
        return Fail(std::string(argv[1]) + ": " + picture.message);
    const int width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
    const int side = std::min(width, height);
    const int left = (width - side) / 2, top = (height - side) / 2;

    // Each icon pixel covers the picture pixels from side*i/size up to side*(i+1)/size.
    std::vector<double> mean(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        const int y0 = side * y / size, y1 = std::max(y0 + 1, side * (y + 1) / size);
        for (int x = 0; x < size; ++x) {
            const int x0 = side * x / size, x1 = std::max(x0 + 1, side * (x + 1) / size);
            double sum = 0;
            for (int py = y0; py < y1; ++py)
                for (int px = x0; px < x1; ++px)
                    sum += grey[static_cast<size_t>(top + py) * width + left + px];
            mean[static_cast<size_t>(y) * size + x] = sum / ((y1 - y0) * (x1 - x0));
        }
    }
    const double brightest = *std::max_element(mean.begin(), mean.end());
    std::vector<uint8_t> icon(mean.size());
    for (size_t i = 0; i < mean.size(); ++i)
        icon[i] =
            brightest > 0 ? static_cast<uint8_t>(std::lround(255 * std::pow(mean[i] / brightest, Brightening))) : 0;

    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = out.height = static_cast<png_uint_32>(size);
    out.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&out, argv[3], 0, icon.data(), 0, nullptr))
        return Fail(std::string(argv[3]) + ": " + out.message);
    return 0;
}
