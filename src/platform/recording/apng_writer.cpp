#include "platform/recording/apng_writer.h"

#include "platform/services/page.h"
#include "platform/services/palette.h"
#include "platform/recording/writers.h"
#include "platform/recording/ordered_workers.h"
#include "platform/recording/png_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/types.h>
#include <vector>

namespace {

// The palette of the file: black, dark grey, light grey, white. A byte a pixel: with fewer bits
// ffmpeg's decoder misplaces a frame's rectangle that does not start at the left edge.
constexpr uint8_t ColoursInUse[] = {0, 8, 7, 15};
constexpr int BitDepth = 8;
constexpr uint8_t NotInPalette = 0xFF;                     // ORed with any index, still itself
constexpr long ActlOffset = 8 + (12 + 13) + (12 + 3 * 4);  // after the signature, IHDR and PLTE

struct Rectangle {
    int left, top, width, height;
};

using PageCopy = std::shared_ptr<const std::vector<uint8_t>>;

// One picture, to be compressed: where it goes and its zlib stream, or why it cannot be written.
struct Frame {
    PageCopy page, previous;  // previous is empty for the first picture
    Rectangle box{};
    std::vector<uint8_t> deflated;
    std::string error;
};

// What each worker keeps from picture to picture: its compressor and the rows.
struct Compressor {
    PngCompressor png;
    std::vector<uint8_t> rows;
};

class ApngWriter final : public PictureWriter {
public:
    ApngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings)
        : file_(std::move(file)), scale_(settings.scale), size_(ScaledSize(settings.scale, settings.aspect)),
          workers_(8, [this](Compressor& compressor, Frame& frame) { Encode(compressor, frame); })
    {
        std::fill(std::begin(palette_index_), std::end(palette_index_), NotInPalette);
        for (size_t i = 0; i < std::size(ColoursInUse); ++i)
            palette_index_[ColoursInUse[i]] = static_cast<uint8_t>(i);
    }

    bool Start(std::string& error)
    {
        PngHeader header;
        header.width = size_.width;
        header.height = size_.height;
        header.bit_depth = BitDepth;
        for (uint8_t colour : ColoursInUse)
            header.palette.push_back(StandardPalette[colour]);
        return WritePngStart(*file_, header, error) && WriteChunk("acTL", AnimationControl(), error);
    }

    bool Add(const uint8_t* page, std::string& error) override
    {
        auto frame = std::make_shared<Frame>();
        frame->page = std::make_shared<const std::vector<uint8_t>>(page, page + PageSize);
        frame->previous = previous_;
        previous_ = frame->page;
        workers_.Give(std::move(frame));
        return workers_.TakeFinished(2 * workers_.Threads(), [&](Frame& done) { return WriteFrame(done, error); });
    }

    bool Finish(std::string& error) override
    {
        if (!workers_.TakeFinished(1, [&](Frame& done) { return WriteFrame(done, error); }))
            return false;
        if (frames_ == 0) {
            error = "cannot write " + file_->Path() + ": no pictures to put in it";
            return false;
        }
        // The frame count, known only now, goes back into the animation control chunk.
        std::FILE* stream = file_->Stream();
        if (!WriteChunk("IEND", {}, error))
            return false;
        if (std::fflush(stream) != 0 || fseeko(stream, ActlOffset, SEEK_SET) != 0 ||
            !WriteChunk("acTL", AnimationControl(), error) || fseeko(stream, 0, SEEK_END) != 0) {
            if (error.empty())
                error = "cannot write " + file_->Path() + ": " + std::strerror(errno);
            return false;
        }
        return file_->Commit(error);
    }

private:
    std::vector<uint8_t> AnimationControl() const
    {
        std::vector<uint8_t> control;
        PutBigEndian(control, frames_);
        PutBigEndian(control, 0);  // plays forever
        return control;
    }

    bool WriteChunk(const char* type, const std::vector<uint8_t>& data, std::string& error)
    {
        return WritePngChunk(*file_, type, data, error);
    }

    // Frame control, then the data: the first frame's as IDAT, the default image too; the
    // others' as fdAT, whose sequence number comes before the data.
    bool WriteFrame(Frame& frame, std::string& error)
    {
        if (!frame.error.empty()) {
            error = frame.error;
            return false;
        }
        const SixteenBitFraction delay = ApngFrameDelay();
        std::vector<uint8_t> control;
        PutBigEndian(control, sequence_++);
        PutBigEndian(control, static_cast<uint32_t>(frame.box.width));
        PutBigEndian(control, static_cast<uint32_t>(frame.box.height));
        PutBigEndian(control, static_cast<uint32_t>(frame.box.left));
        PutBigEndian(control, static_cast<uint32_t>(frame.box.top));
        control.insert(control.end(),
                       {static_cast<uint8_t>(delay.numerator >> 8), static_cast<uint8_t>(delay.numerator),
                        static_cast<uint8_t>(delay.denominator >> 8), static_cast<uint8_t>(delay.denominator), 0,
                        0});  // keep it, replace the rectangle
        if (!WriteChunk("fcTL", control, error))
            return false;
        bool written;
        if (frames_ == 0) {
            written = WriteChunk("IDAT", frame.deflated, error);
        } else {
            std::vector<uint8_t> data;
            data.reserve(frame.deflated.size() + 4);
            PutBigEndian(data, sequence_++);
            data.insert(data.end(), frame.deflated.begin(), frame.deflated.end());
            written = WriteChunk("fdAT", data, error);
        }
        ++frames_;
        frame.deflated = {};
        return written;
    }

    // On a worker: the rectangle that changed (all of it for the first picture, one pixel
    // when nothing did), scaled, deflated.
    void Encode(Compressor& scratch, Frame& frame)
    {
        const uint8_t* page = frame.page->data();
        const PageCopy& previous = frame.previous;
        int left = 0, top = 0, right = PageWidth - 1, bottom = PageHeight - 1;
        Rectangle box{0, 0, size_.width, size_.height};
        if (previous != nullptr) {
            if (ChangedRectangle(page, previous->data(), left, top, right, bottom)) {
                int picture_top = 0;
                while (SourceRow(picture_top, size_) < top)
                    ++picture_top;
                int picture_bottom = picture_top;
                while (picture_bottom + 1 < size_.height && SourceRow(picture_bottom + 1, size_) <= bottom)
                    ++picture_bottom;
                box = {left * scale_, picture_top, (right - left + 1) * scale_, picture_bottom - picture_top + 1};
            } else {
                right = left = top = bottom = 0;
                box = {0, 0, 1, 1};
            }
        }
        frame.box = box;

        const size_t row_bytes = 1 + static_cast<size_t>(box.width);
        uint8_t seen = 0;
        std::vector<uint8_t>& rows = scratch.rows;
        rows.resize(row_bytes * box.height);
        for (int y = 0; y < box.height; ++y) {
            uint8_t* out = &rows[static_cast<size_t>(y) * row_bytes];
            if (y > 0 && SourceRow(box.top + y, size_) == SourceRow(box.top + y - 1, size_)) {
                std::memcpy(out, out - row_bytes, row_bytes);
                continue;
            }
            const uint8_t* in = page + SourceRow(box.top + y, size_) * PageWidth + box.left / scale_;
            out[0] = 0;  // unfiltered
            uint8_t* pixel = out + 1;
            if (scale_ == 1) {
                for (int x = 0; x < box.width; ++x) {
                    pixel[x] = palette_index_[in[x]];
                    seen |= pixel[x];
                }
                continue;
            }
            // Whole page pixels, but for the one-pixel box of a picture that did not change.
            for (int x = 0; x < box.width; x += scale_) {
                const uint8_t index = palette_index_[in[x / scale_]];
                seen |= index;
                for (int k = 0; k < scale_ && x + k < box.width; ++k)
                    *pixel++ = index;
            }
        }
        // Outside the rectangle the page is the previous one, whose colours have been seen.
        if (seen == NotInPalette) {
            frame.error = "cannot write " + file_->Path() +
                          ": the page has a colour other than black and the "
                          "greys the APNG holds";
            return;
        }

        if (!scratch.png.Compress(rows, frame.deflated)) {
            frame.error = "cannot write " + file_->Path() + ": zlib could not compress a picture";
            return;
        }
        frame.page = frame.previous = nullptr;
    }

    std::unique_ptr<OutputFile> file_;
    int scale_;
    PictureSize size_;
    uint8_t palette_index_[256];  // by colour number
    PageCopy previous_;
    uint32_t sequence_ = 0, frames_ = 0;
    OrderedWorkers<Frame, Compressor> workers_;  // last: its threads stop before the rest goes
};

}  // namespace

std::unique_ptr<PictureWriter> OpenApngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                              std::string& error)
{
    auto writer = std::make_unique<ApngWriter>(std::move(file), settings);
    if (!writer->Start(error))
        return nullptr;
    return writer;
}
