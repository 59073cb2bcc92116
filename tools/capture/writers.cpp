#include "capture/writers.h"

#include "platform/backend.h"
#include "platform/palette.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <png.h>

PictureSize ScaledSize(int scale, Aspect aspect)
{
    return {PageWidth * scale, (aspect == Aspect::Crt ? 480 : PageHeight) * scale};
}

void ScalePage(const uint8_t* page, int scale, Aspect aspect, std::vector<uint8_t>& picture)
{
    const PictureSize size = ScaledSize(scale, aspect);
    picture.resize(static_cast<size_t>(size.width) * size.height);
    int previous_source = -1;
    for (int row = 0; row < size.height; ++row) {
        uint8_t* out = &picture[static_cast<size_t>(row) * size.width];
        const int source_row = row * PageHeight / size.height;
        if (source_row == previous_source) {
            std::memcpy(out, out - size.width, size.width);
            continue;
        }
        previous_source = source_row;
        const uint8_t* in = page + source_row * PageWidth;
        for (int x = 0; x < PageWidth; ++x)
            std::memset(out + x * scale, in[x], scale);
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
    Aspect aspect_;
    std::vector<uint8_t> last_;
};

// Each picture after the first is stored as the rectangle that changed, with the pixels that
// stayed the same transparent, over the picture before it.
class GifWriter final : public PictureWriter {
public:
    static constexpr int Transparent = 16;
    static constexpr int DelayHundredths = 2;

    GifWriter(std::unique_ptr<OutputFile> file, int scale, Aspect aspect)
        : file_(std::move(file)), scale_(scale), aspect_(aspect), size_(ScaledSize(scale, aspect))
    {
    }
    ~GifWriter() override
    {
        if (gif_ != nullptr)
            EGifCloseFile(gif_, nullptr);
    }

    bool Start(std::string& error)
    {
        int code = 0;
        gif_ = EGifOpen(this, &GifWriter::Output, &code);
        if (gif_ == nullptr)
            return Failed(code, error);
        GifColorType colours[32] = {};
        for (int i = 0; i < 16; ++i)
            colours[i] = {static_cast<GifByteType>(StandardPalette[i] >> 16),
                          static_cast<GifByteType>(StandardPalette[i] >> 8),
                          static_cast<GifByteType>(StandardPalette[i])};
        ColorMapObject* map = GifMakeMapObject(32, colours);
        EGifSetGifVersion(gif_, true);
        const bool described = EGifPutScreenDesc(gif_, size_.width, size_.height, 8, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        static const GifByteType netscape[] = "NETSCAPE2.0";
        static const GifByteType loop_forever[] = {1, 0, 0};
        if (!described || EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 11, netscape) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 3, loop_forever) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
            return Failed(gif_->Error, error);
        return true;
    }

    bool Add(const uint8_t* page, std::string& error) override
    {
        ScalePage(page, scale_, aspect_, picture_);
        int left = 0, top = 0, right = size_.width - 1, bottom = size_.height - 1;
        const bool first = previous_.empty();
        if (!first && !ChangedRectangle(left, top, right, bottom))
            left = right = top = bottom = 0;  // nothing changed: one transparent pixel keeps the time

        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = DelayHundredths;
        control.TransparentColor = first ? NO_TRANSPARENT_COLOR : Transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        const int width = right - left + 1, height = bottom - top + 1;
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
            EGifPutImageDesc(gif_, left, top, width, height, false, nullptr) != GIF_OK)
            return Failed(gif_->Error, error);
        row_.resize(static_cast<size_t>(width));
        for (int y = top; y <= bottom; ++y) {
            const size_t at = static_cast<size_t>(y) * size_.width + left;
            for (int x = 0; x < width; ++x)
                row_[x] = (!first && picture_[at + x] == previous_[at + x]) ? Transparent : picture_[at + x];
            if (EGifPutLine(gif_, row_.data(), width) != GIF_OK)
                return Failed(gif_->Error, error);
        }
        previous_.swap(picture_);
        return true;
    }

    bool Finish(std::string& error) override
    {
        int code = 0;
        const int closed = EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (closed != GIF_OK)
            return Failed(code, error);
        return file_->Commit(error);
    }

private:
    static int Output(GifFileType* gif, const GifByteType* data, int size)
    {
        auto* self = static_cast<GifWriter*>(gif->UserData);
        return self->file_->Write(data, static_cast<size_t>(size), self->write_error_) ? size : 0;
    }

    bool Failed(int code, std::string& error)
    {
        error = !write_error_.empty() ? write_error_
                                      : "cannot write " + file_->Path() + ": " + GifErrorString(code);
        return false;
    }

    bool ChangedRectangle(int& left, int& top, int& right, int& bottom) const
    {
        left = size_.width;
        top = size_.height;
        right = bottom = -1;
        for (int y = 0; y < size_.height; ++y) {
            const size_t at = static_cast<size_t>(y) * size_.width;
            if (std::memcmp(&picture_[at], &previous_[at], size_.width) == 0)
                continue;
            top = std::min(top, y);
            bottom = y;
            for (int x = 0; x < size_.width; ++x) {
                if (picture_[at + x] != previous_[at + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return bottom >= 0;
    }

    std::unique_ptr<OutputFile> file_;
    int scale_;
    Aspect aspect_;
    PictureSize size_;
    GifFileType* gif_ = nullptr;
    std::vector<uint8_t> picture_, previous_;
    std::vector<GifPixelType> row_;
    std::string write_error_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenPictureWriter(const CaptureOptions& options, std::string& error)
{
    auto file = std::make_unique<OutputFile>();
    if (!file->Open(options.out, error))
        return nullptr;
    switch (options.format) {
    case CaptureFormat::Raw:
        return std::make_unique<RawWriter>(std::move(file));
    case CaptureFormat::Png:
        return std::make_unique<PngWriter>(std::move(file), options.scale, options.aspect);
    case CaptureFormat::Gif:
        break;
    }
    auto gif = std::make_unique<GifWriter>(std::move(file), options.scale, options.aspect);
    if (!gif->Start(error))
        return nullptr;
    return gif;
}
