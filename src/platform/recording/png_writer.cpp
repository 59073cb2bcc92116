// The last picture, as a PNG.
#include "platform/recording/writers.h"

#include "platform/page.h"
#include "platform/palette.h"

#include <cstring>
#include <png.h>

namespace {

class PngWriter final : public PictureWriter {
public:
    PngWriter(std::unique_ptr<OutputFile> file, int scale, AspectMode aspect)
        : file_(std::move(file)), scale_(scale), aspect_(aspect), last_(PageSize)
    {
    }
    bool Add(const uint8_t* page, std::string&) override
    {
        std::memcpy(last_.data(), page, PageSize);
        return true;
    }
    bool Finish(std::string& error) override
    {
        std::vector<uint8_t> picture;
        ScalePage(last_.data(), scale_, aspect_, picture);
        const PictureSize size = ScaledSize(scale_, aspect_);
        png_color colours[16];
        for (int i = 0; i < 16; ++i)
            colours[i] = {static_cast<png_byte>(StandardPalette[i] >> 16),
                          static_cast<png_byte>(StandardPalette[i] >> 8), static_cast<png_byte>(StandardPalette[i])};
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(size.width);
        image.height = static_cast<png_uint_32>(size.height);
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 16;
        if (!png_image_write_to_stdio(&image, file_->Stream(), 0, picture.data(), 0, colours)) {
            error = "cannot write " + file_->Path() + ": " + image.message;
            return false;
        }
        return file_->Commit(error);
    }

private:
    std::unique_ptr<OutputFile> file_;
    int scale_;
    AspectMode aspect_;
    std::vector<uint8_t> last_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenPngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string&)
{
    return std::make_unique<PngWriter>(std::move(file), settings.scale, settings.aspect);
}
