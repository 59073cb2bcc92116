/*
 * Turns 640x350 pages of colour numbers into the output that the options ask for.
 * OpenPictureWriter opens the OutputFile first and hands its ownership to one writer, chosen by
 * format. The caller then gives pages to Add and ends with Finish, which commits the file for the
 * raw and PNG writers here. The scaling functions fix how page pixels map to picture pixels.
 */
#include "capture/writers.h"

#include "capture/gif_writer.h"
#include "platform/recording/apng_writer.h"
#include "platform/recording/real_pace.h"
#include "platform/recording/y4m_writer.h"
#ifdef SPINCLOUD_VIDEO
#include "platform/recording/mp4_writer.h"
#endif
#include "platform/backend.h"
#include "platform/palette.h"

#include <algorithm>
#include <cstring>
#include <png.h>

// Crt stretches the 350 page rows to 480 before scaling: scale 2 gives 1280x960, against 1280x700
// for the other shape.
PictureSize ScaledSize(int scale, Aspect aspect)
{
    return {PageWidth * scale, (aspect == Aspect::Crt ? 480 : PageHeight) * scale};
}

// Multiplies before dividing, and rounds down. At height 480, rows 0 and 1 show page row 0, row 2
// shows row 1, and row 479 shows row 349, the last. The result stays on the page only while
// picture_row is below size.height.
int SourceRow(int picture_row, PictureSize size) { return picture_row * PageHeight / size.height; }

void ScalePage(const uint8_t* page, int scale, Aspect aspect, std::vector<uint8_t>& picture)
{
    const PictureSize size = ScaledSize(scale, aspect);
    picture.resize(static_cast<size_t>(size.width) * size.height);
    // Matches no page row, so the first row is always built from the page and the copy below never
    // reaches before the picture's start.
    int previous_source = -1;
    for (int row = 0; row < size.height; ++row) {
        uint8_t* out = &picture[static_cast<size_t>(row) * size.width];
        const int source_row = SourceRow(row, size);
        // SourceRow never decreases down the picture, so rows that share a page row are neighbours
        // and the finished row above can be copied.
        if (source_row == previous_source) {
            std::memcpy(out, out - size.width, size.width);
            continue;
        }
        previous_source = source_row;
        const uint8_t* in = page + source_row * PageWidth;
        for (int x = 0; x < PageWidth; ++x)
            std::fill_n(out + x * scale, scale, in[x]);
    }
}

namespace {

class RawWriter final : public PictureWriter {
public:
    explicit RawWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
    bool Add(const uint8_t* page, std::string& error) override { return file_->Write(page, PageSize, error); }
    bool Finish(std::string& error) override { return file_->Commit(error); }

private:
    std::unique_ptr<OutputFile> file_;
};

// Each Add overwrites last_, so the cost of scaling and compressing is paid once, in Finish. With
// no Add at all, the picture is a page of colour 0, as last_ starts zeroed.
class PngWriter final : public PictureWriter {
public:
    PngWriter(std::unique_ptr<OutputFile> file, int scale, Aspect aspect)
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
        // The casts keep the low eight bits after each shift: 0xAA5500 becomes red AA, green 55,
        // blue 00.
        for (int i = 0; i < 16; ++i)
            colours[i] = {static_cast<png_byte>(StandardPalette[i] >> 16),
                          static_cast<png_byte>(StandardPalette[i] >> 8), static_cast<png_byte>(StandardPalette[i])};
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(size.width);
        image.height = static_cast<png_uint_32>(size.height);
        // With a colour map, the picture's bytes are indices into colours, so page values must
        // stay below 16.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 16;
        if (!png_image_write_to_stdio(&image, file_->Stream(), 0, picture.data(), 0, colours)) {
            error = "cannot write " + file_->Path() + ": " + image.message;
            return false;
        }
        // Reached only after libpng has written the whole picture; a failed write returns without
        // committing.
        return file_->Commit(error);
    }

private:
    std::unique_ptr<OutputFile> file_;
    int scale_;
    Aspect aspect_;
    std::vector<uint8_t> last_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenPictureWriter(const CaptureOptions& options, std::string& error)
{
    auto file = std::make_unique<OutputFile>();
    if (!file->Open(options.out, error))
        return nullptr;
    const RecordingSettings settings{options.scale, options.aspect, options.real_pace};
    switch (options.format) {
    case CaptureFormat::Raw:
        return std::make_unique<RawWriter>(std::move(file));
    case CaptureFormat::Png:
        return std::make_unique<PngWriter>(std::move(file), options.scale, options.aspect);
    case CaptureFormat::Apng:
        return OpenApngWriter(std::move(file), settings, error);
    case CaptureFormat::Y4m:
        return OpenY4mWriter(std::move(file), settings, error);
    case CaptureFormat::Mp4:
#ifdef SPINCLOUD_VIDEO
        return OpenMp4Writer(std::move(file), settings, error);
#else
        error = "this build writes no .mp4";
        return nullptr;
#endif
    case CaptureFormat::Gif:
        break;
    }
    auto gif = OpenGifWriter(std::move(file), options.scale, options.aspect, error);
    // A null gif is passed on as the failure, without being wrapped; the pacing wrapper goes only
    // around a writer that opened.
    return gif && settings.real_pace ? KeepPicturesDueAtGifTicks(std::move(gif)) : std::move(gif);
}
