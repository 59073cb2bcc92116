// The last picture, as a PNG.
#include "platform/recording/writers.h"

#include "platform/page.h"
#include "platform/palette.h"
#include "platform/scaler.h"

#include <cstring>
#include <png.h>

namespace {

class PngWriter final : public PictureWriter {
public:
    PngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings)
        : file_(std::move(file)), scale_(settings.scale), aspect_(settings.aspect), scaling_(settings.scaling),
          last_(PageSize)
    {
    }
    bool Add(const uint8_t* page, std::string&) override
    {
        std::memcpy(last_.data(), page, PageSize);
        return true;
    }
    bool Finish(std::string& error) override
    {
        const PictureSize size = ScaledSize(scale_, aspect_);
        if (scaling_ == ScalingMode::Sharp && size.height % PageHeight != 0)
            return FinishBlended(size, error);
        std::vector<uint8_t> picture;
        ScalePage(last_.data(), scale_, aspect_, picture);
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
    // Sharp scaling, its blends in true colour.
    bool FinishBlended(PictureSize size, std::string& error)
    {
        std::vector<uint32_t> colours(static_cast<size_t>(size.width) * size.height);
        PaintSharpPicture(MakeSharpPicture(0, 0, size.width, size.height), last_.data(), colours.data(), size.width);
        std::vector<uint8_t> rgb(colours.size() * 3);
        for (size_t i = 0; i < colours.size(); ++i) {
            rgb[3 * i] = static_cast<uint8_t>(colours[i] >> 16);
            rgb[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
            rgb[3 * i + 2] = static_cast<uint8_t>(colours[i]);
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(size.width);
        image.height = static_cast<png_uint_32>(size.height);
        image.format = PNG_FORMAT_RGB;
        if (!png_image_write_to_stdio(&image, file_->Stream(), 0, rgb.data(), 0, nullptr)) {
            error = "cannot write " + file_->Path() + ": " + image.message;
            return false;
        }
        return file_->Commit(error);
    }

    std::unique_ptr<OutputFile> file_;
    int scale_;
    AspectMode aspect_;
    ScalingMode scaling_;
    std::vector<uint8_t> last_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenPngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string&)
{
    return std::make_unique<PngWriter>(std::move(file), settings);
}
