// The animated GIF writer.
#include "platform/recording/gif_lzw.h"
#include "platform/recording/ordered_workers.h"
#include "platform/recording/real_pace.h"
#include "platform/recording/writers.h"
#include "platform/page.h"
#include "platform/palette.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <vector>

namespace {

constexpr int Transparent = 16;
constexpr int CodeSize = 5;  // a 32-colour table: the 16 colours and the transparent one
constexpr int DelayHundredths = 2;

using PageCopy = std::shared_ptr<const std::vector<uint8_t>>;

// One picture, compressed: the rectangle it covers and its LZW data blocks.
struct GifFrame {
    int left = 0, top = 0, width = 1, height = 1;
    bool transparent = false;
    std::vector<uint8_t> blocks;
};

struct Job {
    PageCopy page, previous;  // previous is empty for the first picture
    GifFrame frame;
};

struct Compressor {
    GifLzwEncoder encoder{CodeSize};
};

bool ChangedRectangle(const uint8_t* page, const uint8_t* previous, int& left, int& top, int& right, int& bottom)
{
    left = PageWidth;
    top = PageHeight;
    right = bottom = -1;
    for (int y = 0; y < PageHeight; ++y) {
        const uint8_t* now = page + y * PageWidth;
        const uint8_t* before = previous + y * PageWidth;
        if (std::memcmp(now, before, PageWidth) == 0)
            continue;
        top = std::min(top, y);
        bottom = y;
        int x = 0;
        while (now[x] == before[x])
            ++x;
        left = std::min(left, x);
        x = PageWidth - 1;
        while (now[x] == before[x])
            --x;
        right = std::max(right, x);
    }
    return bottom >= 0;
}

// Each picture after the first is stored as the rectangle that changed, with the pixels that
// stayed the same transparent, over the picture before it. Only the rows of the rectangle are
// scaled, straight into the compressor.
void EncodeFrame(const uint8_t* page, const uint8_t* previous, int scale, PictureSize size, GifLzwEncoder& encoder,
                 GifFrame& frame)
{
    int left = 0, top = 0, right = PageWidth - 1, bottom = PageHeight - 1;
    frame.transparent = previous != nullptr;
    std::vector<uint8_t> row;
    encoder.Begin(&frame.blocks);
    if (previous != nullptr && !ChangedRectangle(page, previous, left, top, right, bottom)) {
        frame = {0, 0, 1, 1, true, std::move(frame.blocks)};  // one transparent pixel keeps the time
        const uint8_t nothing = Transparent;
        encoder.Add(&nothing, 1);
        encoder.End();
        return;
    }
    // The rectangle in the picture: whole page pixels across, the rows showing those page rows.
    int picture_top = 0;
    while (SourceRow(picture_top, size) < top)
        ++picture_top;
    int picture_bottom = picture_top;
    while (picture_bottom + 1 < size.height && SourceRow(picture_bottom + 1, size) <= bottom)
        ++picture_bottom;
    frame.left = left * scale;
    frame.top = picture_top;
    frame.width = (right - left + 1) * scale;
    frame.height = picture_bottom - picture_top + 1;

    row.resize(static_cast<size_t>(frame.width));
    int row_source = -1;
    for (int y = picture_top; y <= picture_bottom; ++y) {
        if (SourceRow(y, size) != row_source) {
            row_source = SourceRow(y, size);
            const uint8_t* now = page + row_source * PageWidth;
            const uint8_t* before = previous != nullptr ? previous + row_source * PageWidth : nullptr;
            uint8_t* out = row.data();
            for (int x = left; x <= right; ++x) {
                const uint8_t pixel = (before != nullptr && now[x] == before[x]) ? Transparent : now[x];
                for (int k = 0; k < scale; ++k)
                    *out++ = pixel;
            }
        }
        encoder.Add(row.data(), frame.width);
    }
    encoder.End();
}

class GifWriter final : public PictureWriter {
public:
    GifWriter(std::unique_ptr<OutputFile> file, int scale, AspectMode aspect)
        : file_(std::move(file)), scale_(scale), size_(ScaledSize(scale, aspect)),
          workers_(4, [this](Compressor& compressor, Job& job) {
              EncodeFrame(job.page->data(), job.previous ? job.previous->data() : nullptr, scale_, size_,
                          compressor.encoder, job.frame);
          })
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
        GifColorType colours[1 << CodeSize] = {};
        for (int i = 0; i < 16; ++i)
            colours[i] = {static_cast<GifByteType>(StandardPalette[i] >> 16),
                          static_cast<GifByteType>(StandardPalette[i] >> 8),
                          static_cast<GifByteType>(StandardPalette[i])};
        ColorMapObject* map = GifMakeMapObject(1 << CodeSize, colours);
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
        auto job = std::make_shared<Job>();
        job->page = std::make_shared<const std::vector<uint8_t>>(page, page + PageSize);
        job->previous = previous_;
        previous_ = job->page;
        workers_.Give(job);
        return WriteFinished(2 * workers_.Threads(), error);
    }

    bool Finish(std::string& error) override
    {
        if (!WriteFinished(1, error))
            return false;
        int code = 0;
        const int closed = EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (closed != GIF_OK)
            return Failed(code, error);
        return file_->Commit(error);
    }

private:
    // Writes the pictures compressed so far, in order, until fewer than `limit` are in hand.
    bool WriteFinished(size_t limit, std::string& error)
    {
        return workers_.TakeFinished(limit, [this, &error](Job& job) { return WriteFrame(job.frame, error); });
    }

    bool WriteFrame(const GifFrame& frame, std::string& error)
    {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = DelayHundredths;
        control.TransparentColor = frame.transparent ? Transparent : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
            EGifPutImageDesc(gif_, frame.left, frame.top, frame.width, frame.height, false, nullptr) != GIF_OK)
            return Failed(gif_->Error, error);
        // The image descriptor has put out the code size; the blocks follow, then an empty one.
        for (size_t at = 0; at < frame.blocks.size(); at += frame.blocks[at] + 1u) {
            const GifByteType* block = &frame.blocks[at];
            if ((at == 0 ? EGifPutCode(gif_, CodeSize, block) : EGifPutCodeNext(gif_, block)) != GIF_OK)
                return Failed(gif_->Error, error);
        }
        if (EGifPutCodeNext(gif_, nullptr) != GIF_OK)
            return Failed(gif_->Error, error);
        return true;
    }

    static int Output(GifFileType* gif, const GifByteType* data, int size)
    {
        auto* self = static_cast<GifWriter*>(gif->UserData);
        return self->file_->Write(data, static_cast<size_t>(size), self->write_error_) ? size : 0;
    }

    bool Failed(int code, std::string& error)
    {
        error = !write_error_.empty() ? write_error_ : "cannot write " + file_->Path() + ": " + GifErrorString(code);
        return false;
    }

    std::unique_ptr<OutputFile> file_;
    int scale_;
    PictureSize size_;
    GifFileType* gif_ = nullptr;
    PageCopy previous_;
    std::string write_error_;

    OrderedWorkers<Job, Compressor> workers_;  // last: its threads stop before the rest goes
};

}  // namespace

std::unique_ptr<PictureWriter> OpenGifWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error)
{
    auto writer = std::make_unique<GifWriter>(std::move(file), settings.scale, settings.aspect);
    if (!writer->Start(error))
        return nullptr;
    if (settings.real_pace)
        return KeepPicturesDueAtGifTicks(std::move(writer));
    return writer;
}
