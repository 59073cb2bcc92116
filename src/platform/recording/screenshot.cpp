/*
 * Writes a picture as a new PNG, from a page or from RGB pixels. Both functions take a free name,
 * encode into the temporary file and commit last; on an earlier return the OutputFile's destructor
 * removes the temporary and the empty file holding the name.
 */
#include "platform/recording/screenshot.h"

bool WriteScreenshot(const uint8_t* page, std::string& path, const PngText& text, std::string& error)
{
    OutputFile file;
    if (!file.OpenNew(path, error))
        return false;
    // Set before encoding, so `path` has changed even when a later step fails.
    path = file.Path();
    return WritePagePng(file, page, RecordingSettings{}, text, error) && file.Commit(error);
}

bool WriteRgbScreenshot(const std::vector<uint32_t>& pixels, int width, int height, std::string& path,
                        const PngText& text, std::string& error)
{
    OutputFile file;
    if (!file.OpenNew(path, error))
        return false;
    path = file.Path();
    PngHeader header;
    header.width = width;
    header.height = height;
    // With no palette and the default depth of 8, a row is 3 * width + 1 bytes.
    const size_t row_bytes = PngRowBytes(header);
    std::vector<uint8_t> rows(row_bytes * static_cast<size_t>(height)), rgb(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            rgb[3 * x] = static_cast<uint8_t>(pixel >> 16);
            rgb[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
            rgb[3 * x + 2] = static_cast<uint8_t>(pixel);
        }
        PackPngRow(header, rgb.data(), &rows[static_cast<size_t>(y) * row_bytes]);
    }
    return WritePng(file, header, text, rows, error) && file.Commit(error);
}
