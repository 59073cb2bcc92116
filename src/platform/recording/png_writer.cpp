// The last picture, as a PNG.
#include "platform/recording/writers.h"

#include "platform/services/page.h"
#include "platform/services/palette.h"
#include "platform/recording/png_encoder.h"
#include "platform/recording/screenshot.h"
#include "platform/presentation/scaler.h"

#include <cstring>
#include <iterator>

// Both branches fill `pixels` and set the header to match, so one loop can pack either kind. The
// header must be settled before PngRowBytes is asked for the row size.
bool WritePagePng(OutputFile& file, const uint8_t* page, const RecordingSettings& settings, const PngText& text,
                  std::string& error)
{
    const PictureSize size = ScaledSize(settings.scale, settings.aspect);
    PngHeader header;
    header.width = size.width;
    header.height = size.height;
    std::vector<uint8_t> pixels;
    // True colour is needed only where page rows do not divide evenly: 480 rows from 350 leave 130
    // over, so some output rows mix two colours. At 700 rows each page row fills exactly two, and
    // the palette is enough.
    if (settings.scaling == ScalingMode::Sharp && size.height % PageHeight != 0) {
        // The blends of the rows at a page row's edges, in true colour.
        std::vector<uint32_t> colours(static_cast<size_t>(size.width) * size.height);
        PaintSharpPicture(MakeSharpPicture(0, 0, size.width, size.height), page, colours.data(), size.width);
        // The palette stays empty, which marks the picture as 8-bit RGB.
        pixels.resize(colours.size() * 3);
        for (size_t i = 0; i < colours.size(); ++i) {
            pixels[3 * i] = static_cast<uint8_t>(colours[i] >> 16);
            pixels[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
            pixels[3 * i + 2] = static_cast<uint8_t>(colours[i]);
        }
    } else {
        header.bit_depth = 4;
        header.palette.assign(std::begin(StandardPalette), std::end(StandardPalette));
        ScalePage(page, settings.scale, settings.aspect, pixels);
    }
    const size_t row_bytes = PngRowBytes(header);
    // Unpacked bytes in a row: at width 640, 640 colour numbers or 1920 for RGB, against 321 or
    // 1921 in `row_bytes` with the filter byte.
    const size_t pixel_bytes = pixels.size() / size.height;
    std::vector<uint8_t> rows(row_bytes * size.height);
    for (int y = 0; y < size.height; ++y)
        PackPngRow(header, &pixels[y * pixel_bytes], &rows[y * row_bytes]);
    return WritePng(file, header, text, rows, error);
}

namespace {

// Each Add overwrites the page kept before it, and nothing is encoded until Finish, so write
// errors surface only there. With no Add, the page is all colour number 0.
class PngWriter final : public PictureWriter {
public:
    PngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings)
        : file_(std::move(file)), settings_(settings), last_(PageSize)
    {
    }
    bool Add(const uint8_t* page, std::string&) override
    {
        std::memcpy(last_.data(), page, PageSize);
        return true;
    }
    bool Finish(std::string& error) override
    {
        return WritePagePng(*file_, last_.data(), settings_, {}, error) && file_->Commit(error);
    }

private:
    std::unique_ptr<OutputFile> file_;
    RecordingSettings settings_;
    std::vector<uint8_t> last_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenPngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string&)
{
    return std::make_unique<PngWriter>(std::move(file), settings);
}
