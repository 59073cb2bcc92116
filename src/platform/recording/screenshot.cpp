#include "platform/recording/screenshot.h"

#include "platform/palette.h"
#include "platform/recording/png_chunks.h"
#include "platform/recording/recording.h"

bool WriteScreenshot(const uint8_t* page, const std::string& path, const PngText& text, std::string& error)
{
    const RecordingSettings settings;
    const PictureSize size = ScaledSize(settings.scale, settings.aspect);
    std::vector<uint8_t> picture;
    ScalePage(page, settings.scale, settings.aspect, picture);
    // A byte a pixel, each row unfiltered.
    std::vector<uint8_t> rows;
    rows.reserve(picture.size() + size.height);
    for (int y = 0; y < size.height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < size.width; ++x)
            rows.push_back(picture[static_cast<size_t>(y) * size.width + x] & 15);
    }
    uLongf deflated_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> deflated(deflated_size);
    if (compress2(deflated.data(), &deflated_size, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_SPEED) !=
        Z_OK) {
        error = "cannot write " + path + ": zlib could not compress the picture";
        return false;
    }
    deflated.resize(deflated_size);

    std::vector<uint8_t> header, palette;
    PutBigEndian(header, static_cast<uint32_t>(size.width));
    PutBigEndian(header, static_cast<uint32_t>(size.height));
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices, deflate, no interlace
    for (uint32_t colour : StandardPalette)
        palette.insert(palette.end(), {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                       static_cast<uint8_t>(colour)});
    OutputFile file;
    if (!file.Open(path, error) || !file.Write(PngSignature, sizeof PngSignature, error) ||
        !WritePngChunk(file, "IHDR", header, error) || !WritePngChunk(file, "PLTE", palette, error))
        return false;
    for (const auto& [keyword, value] : text) {
        std::vector<uint8_t> chunk(keyword.begin(), keyword.end());
        chunk.push_back(0);
        chunk.insert(chunk.end(), value.begin(), value.end());
        if (!WritePngChunk(file, "tEXt", chunk, error))
            return false;
    }
    return WritePngChunk(file, "IDAT", deflated, error) && WritePngChunk(file, "IEND", {}, error) && file.Commit(error);
}
