/*
 * Reads a PNG through libpng's simplified API in two steps: the header gives the size, then the
 * buffer sized from it takes the converted pixels.
 */
#include "support/png_file.h"

#include <png.h>

bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}
