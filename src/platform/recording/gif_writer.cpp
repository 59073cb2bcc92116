// The animated GIF writer.
#include "platform/recording/gif_lzw.h"
#include "platform/recording/ordered_workers.h"
#include "platform/recording/real_pace.h"
#include "platform/recording/writers.h"
#include "platform/services/page.h"
#include "platform/services/palette.h"
#include "platform/presentation/scaler.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <optional>
#include <vector>

namespace {

constexpr int Transparent = 16;
constexpr int PaletteCodeSize = 5;  // a 32-colour table: the 16 colours and the transparent one
constexpr int BlendCodeSize = 8;    // with sharp scaling: 256 colours, blends among them
constexpr int DelayHundredths = 2;
constexpr int BlendLevels = 8;  // a blend is stored as a whole number of eighths of one colour

// The colour table with sharp scaling: the 16 colours, the transparent one, then blends in
// eighths of each colour with black (a lone point's edges), then of the demo's three greys with
// each other; any other blend takes the nearest colour of the table.
struct BlendTable {
    GifColorType colours[1 << BlendCodeSize] = {};
    uint8_t index[16][16][BlendLevels + 1] = {};  // [a][b][eighths of a]

    BlendTable()
    {
        int count = 0;
        const auto add = [&](uint32_t rgb) {
            colours[count++] = {static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                                static_cast<GifByteType>(rgb)};
        };
        for (uint32_t rgb : StandardPalette)
            add(rgb);
        add(0);  // the transparent index
        for (int a = 1; a < 16; ++a)
            for (int level = 1; level < BlendLevels; ++level)
                add(BlendColours(StandardPalette[a], StandardPalette[0], level * FullWeight / BlendLevels));
        const int greys[][2] = {{7, 8}, {7, 15}, {8, 15}};
        for (const auto& pair : greys)
            for (int level = 1; level < BlendLevels; ++level)
                add(BlendColours(StandardPalette[pair[0]], StandardPalette[pair[1]], level * FullWeight / BlendLevels));
        for (int a = 0; a < 16; ++a)
            for (int b = 0; b < 16; ++b)
                for (int level = 0; level <= BlendLevels; ++level)
                    index[a][b][level] = Nearest(
                        BlendColours(StandardPalette[a], StandardPalette[b], level * FullWeight / BlendLevels), count);
    }

    uint8_t Nearest(uint32_t rgb, int count) const
    {
        int best = 0;
        long best_distance = -1;
        for (int i = 0; i < count; ++i) {
            if (i == Transparent)
                continue;
            const long dr = colours[i].Red - static_cast<long>(rgb >> 16 & 0xFF);
            const long dg = colours[i].Green - static_cast<long>(rgb >> 8 & 0xFF);
            const long db = colours[i].Blue - static_cast<long>(rgb & 0xFF);
            const long distance = dr * dr + dg * dg + db * db;
            if (best_distance < 0 || distance < best_distance) {
                best = i;
                best_distance = distance;
            }
        }
        return static_cast<uint8_t>(best);
    }

    uint8_t Blend(uint8_t a, uint8_t b, int weight_of_a) const
    {
        return index[a & 15][b & 15][(weight_of_a * BlendLevels + FullWeight / 2) / FullWeight];
    }
};

const BlendTable& Blends()
{
    static const BlendTable table;
    return table;
}

// Which page rows each picture row shows: with nearest scaling one, with sharp one or two.
AreaAxis RowsOfPicture(PictureSize size, ScalingMode scaling)
{
    if (scaling == ScalingMode::Sharp)
        return MakeAreaAxis(PageHeight, size.height);
    AreaAxis rows;
    rows.first_output.assign(PageHeight, size.height);
    rows.last_output.assign(PageHeight, -1);
    for (int j = 0; j < size.height; ++j) {
        const int source = SourceRow(j, size);
        rows.taps.push_back({source, FullWeight});
        rows.first_output[source] = std::min(rows.first_output[source], j);
        rows.last_output[source] = j;
    }
    return rows;
}

// The colour index a picture row shows at page column x: the page row's, or a blend of it and
// the row below.
inline uint8_t PictureColour(const uint8_t* upper, AreaTap tap, int x)
{
    if (tap.weight == FullWeight || upper[x] == upper[x + PageWidth])
        return upper[x];
    return Blends().Blend(upper[x], upper[x + PageWidth], tap.weight);
}

// One row of the picture as colour indices: `tap` says which page rows, from column `left` to
// `right`, each page pixel `scale` wide. With `previous`, the pixels that show what it showed
// there are transparent.
void PictureRow(const uint8_t* page, const uint8_t* previous, AreaTap tap, int left, int right, int scale, uint8_t* out)
{
    const uint8_t* now = page + tap.source * PageWidth;
    const uint8_t* before = previous != nullptr ? previous + tap.source * PageWidth : nullptr;
    for (int x = left; x <= right; ++x) {
        uint8_t pixel = PictureColour(now, tap, x);
        if (before != nullptr && pixel == PictureColour(before, tap, x))
            pixel = Transparent;
        if (scale == 1) {
            *out++ = pixel;
        } else {
            for (int k = 0; k < scale; ++k)
                *out++ = pixel;
        }
    }
}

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
    std::optional<GifLzwEncoder> encoder;  // made on the worker, for the table's code size
};

// Each picture after the first is stored as the rectangle that changed, with the pixels that
// stayed the same transparent, over the picture before it. Only the rows of the rectangle are
// scaled, straight into the compressor.
void EncodeFrame(const uint8_t* page, const uint8_t* previous, int scale, const AreaAxis& rows, GifLzwEncoder& encoder,
                 GifFrame& frame)
{
    int left = 0, top = 0, right = PageWidth - 1, bottom = PageHeight - 1;
    frame.transparent = previous != nullptr;
    encoder.Begin(&frame.blocks);
    if (previous != nullptr && !ChangedRectangle(page, previous, left, top, right, bottom)) {
        frame = {0, 0, 1, 1, true, std::move(frame.blocks)};  // one transparent pixel keeps the time
        const uint8_t nothing = Transparent;
        encoder.Add(&nothing, 1);
        encoder.End();
        return;
    }
    // The rectangle in the picture: whole page pixels across, the rows showing those page rows.
    const int picture_top = rows.first_output[top], picture_bottom = rows.last_output[bottom];
    frame.left = left * scale;
    frame.top = picture_top;
    frame.width = (right - left + 1) * scale;
    frame.height = picture_bottom - picture_top + 1;

    std::vector<uint8_t> row(static_cast<size_t>(frame.width));
    AreaTap row_tap{-1, 0};
    for (int y = picture_top; y <= picture_bottom; ++y) {
        const AreaTap tap = rows.taps[y];
        if (tap.source != row_tap.source || tap.weight != row_tap.weight) {
            row_tap = tap;
            PictureRow(page, previous, tap, left, right, scale, row.data());
        }
        encoder.Add(row.data(), frame.width);
    }
    encoder.End();
}

class GifWriter final : public PictureWriter {
public:
    GifWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings)
        : file_(std::move(file)), scale_(settings.scale), size_(ScaledSize(settings.scale, settings.aspect)),
          blended_(settings.scaling == ScalingMode::Sharp && size_.height % PageHeight != 0),
          code_size_(blended_ ? BlendCodeSize : PaletteCodeSize),
          rows_(RowsOfPicture(size_, blended_ ? ScalingMode::Sharp : ScalingMode::Nearest)),
          workers_(4, [this](Compressor& compressor, Job& job) {
              if (!compressor.encoder)
                  compressor.encoder.emplace(code_size_);
              EncodeFrame(job.page->data(), job.previous ? job.previous->data() : nullptr, scale_, rows_,
                          *compressor.encoder, job.frame);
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
        GifColorType colours[1 << PaletteCodeSize] = {};
        for (int i = 0; i < 16; ++i)
            colours[i] = {static_cast<GifByteType>(StandardPalette[i] >> 16),
                          static_cast<GifByteType>(StandardPalette[i] >> 8),
                          static_cast<GifByteType>(StandardPalette[i])};
        ColorMapObject* map = GifMakeMapObject(1 << code_size_, blended_ ? Blends().colours : colours);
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
            if ((at == 0 ? EGifPutCode(gif_, code_size_, block) : EGifPutCodeNext(gif_, block)) != GIF_OK)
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
    bool blended_;  // sharp scaling at a factor that is not whole: the table of blends
    int code_size_;
    AreaAxis rows_;
    GifFileType* gif_ = nullptr;
    PageCopy previous_;
    std::string write_error_;

    OrderedWorkers<Job, Compressor> workers_;  // last: its threads stop before the rest goes
};

}  // namespace

std::unique_ptr<PictureWriter> OpenGifWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error)
{
    auto writer = std::make_unique<GifWriter>(std::move(file), settings);
    if (!writer->Start(error))
        return nullptr;
    if (settings.real_pace)
        return KeepPicturesDueAtGifTicks(std::move(writer));
    return writer;
}
