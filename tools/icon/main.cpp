// spincloud-icon: the program's icon from a picture of the demo (a PNG from spincloud-capture).
// Takes the centred square of the picture and shrinks it to the icon's size. Each icon pixel is
// the mean of the picture pixels under it, brightened so that the densest part of the cloud is
// white: a single point is far smaller than an icon pixel at the small sizes.
//
// With --ico, puts icons of several sizes made so into one Windows icon file, for the Windows
// programs' resources: the sizes under 256 as 32-bit bitmaps, as every version of Windows reads
// them, 256 as the PNG itself.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

void PutLittle(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// One image of an icon file: a square grey icon as a bitmap with its (empty) transparency mask,
// bottom row first, or at 256 the PNG's own bytes.
bool IconImage(const char* name, int& size, std::string& image)
{
    std::ifstream file(name, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    png_image icon{};
    icon.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&icon, png.data(), png.size()) ||
        icon.width != icon.height || icon.width > 256)
        return false;
    size = static_cast<int>(icon.width);
    icon.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(icon));
    if (!png_image_finish_read(&icon, nullptr, grey.data(), 0, nullptr))
        return false;
    if (size == 256) {
        image = png;
        return true;
    }
    const uint32_t mask_row = (static_cast<uint32_t>(size) + 31) / 32 * 4;
    const uint32_t pixels = static_cast<uint32_t>(size * size) * 4;
    image.clear();
    PutLittle(image, 40, 4);  // BITMAPINFOHEADER
    PutLittle(image, static_cast<uint32_t>(size), 4);
    PutLittle(image, static_cast<uint32_t>(size) * 2, 4);  // the picture and its mask
    PutLittle(image, 1, 2);
    PutLittle(image, 32, 2);
    PutLittle(image, 0, 4);
    PutLittle(image, pixels + mask_row * static_cast<uint32_t>(size), 4);
    image.append(16, '\0');
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            const uint8_t value = grey[static_cast<size_t>(y) * size + x];
            image += {static_cast<char>(value), static_cast<char>(value), static_cast<char>(value), '\xFF'};
        }
    image.append(mask_row * static_cast<size_t>(size), '\0');  // every pixel opaque
    return true;
}

int WriteIconFile(const char* name, char** pngs, int count)
{
    std::string header, images;
    PutLittle(header, 0, 2);
    PutLittle(header, 1, 2);  // an icon, not a cursor
    PutLittle(header, static_cast<uint32_t>(count), 2);
    for (int i = 0; i < count; ++i) {
        int size = 0;
        std::string image;
        if (!IconImage(pngs[i], size, image))
            return Fail(std::string(pngs[i]) + ": not a square grey icon of at most 256x256");
        header += static_cast<char>(size & 0xFF);  // 256 is written as 0
        header += static_cast<char>(size & 0xFF);
        header += std::string(2, '\0');
        PutLittle(header, 1, 2);
        PutLittle(header, 32, 2);
        PutLittle(header, static_cast<uint32_t>(image.size()), 4);
        PutLittle(header, static_cast<uint32_t>(6 + 16 * count + images.size()), 4);
        images += image;
    }
    std::ofstream out(name, std::ios::binary);
    out << header << images;
    out.close();
    if (!out)
        return Fail(std::string(name) + ": cannot be written");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--ico")
        return WriteIconFile(argv[2], argv + 3, argc - 3);
    if (argc != 4)
        return Fail("usage: spincloud-icon PICTURE.png SIZE ICON.png, or spincloud-icon --ico ICON.ico ICON.png...");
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
