#include "platform/recording/mp4_writer.h"

#include "platform/recording/mp4_libraries.h"

#include "platform/services/page.h"
#include "platform/recording/ordered_workers.h"
#include "platform/recording/y4m_writer.h"
#include "platform/recording/writers.h"
#include "platform/recording/yuv_picture.h"
#include "platform/services/refresh_rate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>


namespace {

// What the muxer hands the write callback: FFmpeg 7 (libavformat 61) made the bytes const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using AvioBytes = const uint8_t;
#else
using AvioBytes = uint8_t;
#endif

// Loaded before the first writer opens.
const Mp4Libraries& Av() { return *LoadMp4Libraries(); }

constexpr int IoBufferSize = 1 << 16;
// Each run of pictures starts with a key frame and is encoded on a worker of its own, so runs
// are encoded side by side: half a second each.
constexpr int RunPictures = 35;
constexpr unsigned MostWorkers = 8;
// An encoder holds about eight pictures of its size (references, look-ahead, the frame being
// converted): the encoders side by side stay within this, fewer of them for large pictures
// (four at --scale 8, about 0.9 GB in all).
constexpr double EncodersMemory = 1024.0 * 1024 * 1024;

unsigned WorkersFor(const RecordingSettings& settings)
{
    const PictureSize size = ScaledSize(settings.scale, settings.aspect);
    const double encoder = 8 * 1.5 * size.width * size.height;
    // An encoder for 5120 by 3840 counts 235,929,600 bytes, so 4.55 fit and 4 are used; at 1920 by
    // 1440, 32 would fit and MostWorkers holds it to 8. A picture too large for the allowance
    // truncates to 0, which max lifts to one worker.
    return std::max(1u, std::min(MostWorkers, static_cast<unsigned>(EncodersMemory / encoder)));
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, text, sizeof text);
    return text;
}

// Pages kept two pixels a byte until a worker takes them.
void Pack(const uint8_t* page, std::vector<uint8_t>& packed)
{
    const size_t at = packed.size();
    packed.resize(at + PageSize / 2);
    // Pixels 3 and 10 become the byte 0x3A, the first in the high half; bits above the low four
    // are dropped.
    for (int i = 0; i < PageSize / 2; ++i)
        packed[at + i] = static_cast<uint8_t>((page[2 * i] & 15) << 4 | (page[2 * i + 1] & 15));
}

void Unpack(const uint8_t* packed, uint8_t* page)
{
    for (int i = 0; i < PageSize / 2; ++i) {
        page[2 * i] = packed[i] >> 4;
        page[2 * i + 1] = packed[i] & 15;
    }
}

// A run of pictures and, once a worker has encoded it, its packets.
struct Run {
    // Place in the whole recording; packets are stamped from 0 within their run until WriteRun
    // adds this.
    int64_t first_picture = 0;
    int pictures = 0;
    std::vector<uint8_t> packed_pages;
    std::vector<AVPacket*> packets;
    std::string error;

    ~Run()
    {
        for (AVPacket*& packet : packets)
            Av().av_packet_free(&packet);
    }
};

struct Encoder {
    AVCodecContext* context = nullptr;
    ~Encoder() { Av().avcodec_free_context(&context); }
};

// An encoder as every run uses it: the same settings give the same sequence and picture
// parameters, which the file holds once.
bool OpenEncoder(const RecordingSettings& settings, Encoder& encoder, std::string& why)
{
    const AVCodec* codec = Av().avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        why = "this libavcodec has no libx264 encoder";
        return false;
    }
    encoder.context = Av().avcodec_alloc_context3(codec);
    if (encoder.context == nullptr) {
        why = AvError(AVERROR(ENOMEM));
        return false;
    }
    AVCodecContext* context = encoder.context;
    const PictureSize size = ScaledSize(settings.scale, settings.aspect);
    const SampleAspect aspect = FourThreeSampleAspect(size);
    context->width = size.width;
    context->height = size.height;
    context->sample_aspect_ratio = {aspect.width, aspect.height};
    context->time_base = {static_cast<int>(VgaRefreshDenominator), static_cast<int>(VgaRefreshNumerator)};
    context->framerate = {static_cast<int>(VgaRefreshNumerator), static_cast<int>(VgaRefreshDenominator)};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->color_range = AVCOL_RANGE_JPEG;
    context->colorspace = AVCOL_SPC_SMPTE170M;
    context->color_primaries = AVCOL_PRI_SMPTE170M;
    context->color_trc = AVCOL_TRC_SMPTE170M;
    context->gop_size = RunPictures;
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fastest preset, with the 8x8 transform that makes it High profile, and without
    // deblocking, which would smear the single points. A run's first picture is asked for as a
    // key frame, and comes as one a decoder may start at (IDR).
    Av().av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    Av().av_opt_set(context->priv_data, "profile", "high", 0);
    Av().av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    Av().av_opt_set(context->priv_data, "x264-params", "8x8dct=1", 0);
    Av().av_opt_set_int(context->priv_data, "qp", Mp4Quantiser, 0);
    Av().av_opt_set_int(context->priv_data, "forced-idr", 1, 0);
    const int code = Av().avcodec_open2(context, codec, nullptr);
    if (code < 0) {
        why = "cannot start libx264: " + AvError(code);
        return false;
    }
    return true;
}

// What a worker keeps from run to run: its encoder, opened for its first run, and the picture
// it converts pages into.
struct KeptEncoder {
    std::unique_ptr<Encoder> encoder;
    AVFrame* frame = nullptr;
    ~KeptEncoder() { Av().av_frame_free(&frame); }
};

// A worker's encoder for the next run: the one kept, or `spare` (the one the file's headers came
// from) where there is one left, or a new one.
bool ReadyEncoder(const RecordingSettings& settings, KeptEncoder& kept, std::mutex& spare_lock,
                  std::unique_ptr<Encoder>& spare, std::string& why)
{
    if (!kept.encoder) {
        {
            const std::lock_guard<std::mutex> hold(spare_lock);
            kept.encoder = std::move(spare);
        }
        if (!kept.encoder) {
            kept.encoder = std::make_unique<Encoder>();
            if (!OpenEncoder(settings, *kept.encoder, why)) {
                kept.encoder.reset();
                return false;
            }
        }
    }
    if (kept.frame == nullptr) {
        kept.frame = Av().av_frame_alloc();
        if (kept.frame == nullptr) {
            why = AvError(AVERROR(ENOMEM));
            return false;
        }
        const AVCodecContext* context = kept.encoder->context;
        kept.frame->format = context->pix_fmt;
        kept.frame->width = context->width;
        kept.frame->height = context->height;
        kept.frame->color_range = context->color_range;
        const int code = Av().av_frame_get_buffer(kept.frame, 0);
        if (code < 0) {
            why = AvError(code);
            Av().av_frame_free(&kept.frame);
            return false;
        }
    }
    return true;
}

// Takes the packets the encoder has ready; false with the code of a failure.
int ReceivePackets(AVCodecContext* context, Run& run)
{
    for (;;) {
        AVPacket* packet = Av().av_packet_alloc();
        if (packet == nullptr)
            return AVERROR(ENOMEM);
        const int code = Av().avcodec_receive_packet(context, packet);
        if (code < 0) {
            Av().av_packet_free(&packet);
            return code == AVERROR(EAGAIN) || code == AVERROR_EOF ? 0 : code;
        }
        run.packets.push_back(packet);
    }
}

// On a worker: the run, converted and encoded from its key frame to its last picture, its
// pictures numbered in the whole recording. The encoder goes on to the worker's next run; one
// that held a picture back is drained instead, and the next run opens another.
void EncodeRun(const RecordingSettings& settings, KeptEncoder& kept, std::mutex& spare_lock,
               std::unique_ptr<Encoder>& spare, Run& run)
{
    std::vector<uint8_t> page(PageSize);
    if (!ReadyEncoder(settings, kept, spare_lock, spare, run.error))
        return;
    AVCodecContext* context = kept.encoder->context;
    AVFrame* frame = kept.frame;
    int code = 0;
    for (int i = 0; code >= 0 && i < run.pictures; ++i) {
        code = Av().av_frame_make_writable(frame);
        if (code < 0)
            break;
        Unpack(&run.packed_pages[static_cast<size_t>(i) * PageSize / 2], page.data());
        PageToYuv(page.data(), settings,
                  {{frame->data[0], frame->data[1], frame->data[2]},
                   {frame->linesize[0], frame->linesize[1], frame->linesize[2]}});
        frame->pts = run.first_picture + i;
        frame->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        code = Av().avcodec_send_frame(context, frame);
        if (code >= 0)
            code = ReceivePackets(context, run);
    }
    if (code >= 0 && run.packets.size() < static_cast<size_t>(run.pictures)) {
        code = Av().avcodec_send_frame(context, nullptr);  // the end: the rest comes out
        if (code >= 0)
            code = ReceivePackets(context, run);
        kept.encoder.reset();
    }
    if (code < 0) {
        run.error = AvError(code);
        kept.encoder.reset();
    }
    run.packed_pages = {};
}

class Mp4Writer final : public PictureWriter {
public:
    Mp4Writer(std::unique_ptr<OutputFile> file, const RecordingSettings& settings)
        : file_(std::move(file)), settings_(settings),
          workers_(WorkersFor(settings),
                   [this](KeptEncoder& kept, Run& run) { EncodeRun(settings_, kept, spare_lock_, spare_, run); })
    {
    }

    ~Mp4Writer() override
    {
        if (muxer_ != nullptr) {
            if (muxer_->pb != nullptr) {
                // The buffer is freed through the context because libavformat may have replaced
                // the one given in Start, and separately because avio_context_free leaves it
                // alone.
                Av().av_freep(&muxer_->pb->buffer);
                Av().avio_context_free(&muxer_->pb);
            }
            Av().avformat_free_context(muxer_);
        }
    }

    bool Start(std::string& error)
    {
        Av().av_log_set_level(AV_LOG_QUIET);  // problems come back as codes and are told in one line
        std::string why;
        auto headers_encoder = std::make_unique<Encoder>();  // for the parameter sets the file starts with
        if (!OpenEncoder(settings_, *headers_encoder, why))
            return Failed(why, error);
        const Encoder& headers = *headers_encoder;
        if (Av().avformat_alloc_output_context2(&muxer_, nullptr, "mp4", nullptr) < 0 || muxer_ == nullptr)
            return Failed("libavformat has no MP4 muxer", error);
        stream_ = Av().avformat_new_stream(muxer_, nullptr);
        if (stream_ == nullptr)
            return Failed(AvError(AVERROR(ENOMEM)), error);
        stream_->time_base = headers.context->time_base;
        stream_->sample_aspect_ratio = headers.context->sample_aspect_ratio;
        stream_->avg_frame_rate = headers.context->framerate;
        Av().avcodec_parameters_from_context(stream_->codecpar, headers.context);
        time_base_ = headers.context->time_base;

        auto* buffer = static_cast<unsigned char*>(Av().av_malloc(IoBufferSize));
        muxer_->pb = Av().avio_alloc_context(buffer, IoBufferSize, 1, this, nullptr, &Mp4Writer::Output, &Mp4Writer::Seek);
        if (muxer_->pb == nullptr) {
            Av().av_free(buffer);
            return Failed(AvError(AVERROR(ENOMEM)), error);
        }
        const int code = Av().avformat_write_header(muxer_, nullptr);
        if (code < 0)
            return Failed(AvError(code), error);
        const std::lock_guard<std::mutex> hold(spare_lock_);
        spare_ = std::move(headers_encoder);  // the first run's
        return true;
    }

    bool Add(const uint8_t* page, std::string& error) override
    {
        if (!filling_) {
            filling_ = std::make_shared<Run>();
            filling_->first_picture = next_picture_;
            filling_->packed_pages.reserve(static_cast<size_t>(RunPictures) * PageSize / 2);
        }
        Pack(page, filling_->packed_pages);
        ++filling_->pictures;
        ++next_picture_;
        if (filling_->pictures == RunPictures)
            workers_.Give(std::move(filling_));
        // With four threads the limit is five: handing over a fifth run waits for the oldest, so
        // at most four are in hand after a successful return, which bounds the memory held.
        // Finished runs are written here even when this page filled none.
        return workers_.TakeFinished(workers_.Threads() + 1, [&](Run& run) { return WriteRun(run, error); });
    }

    bool Finish(std::string& error) override
    {
        // The last run may be short: 80 pictures make runs from 0, 35 and 70, and the third, of
        // 10, is handed over only here.
        if (filling_)
            workers_.Give(std::move(filling_));
        if (!workers_.TakeFinished(1, [&](Run& run) { return WriteRun(run, error); }))
            return false;
        if (next_picture_ == 0)
            return Failed("no pictures to put in it", error);
        const int code = Av().av_write_trailer(muxer_);
        // Pushes out what is still buffered, so that a failure of the last write shows in
        // pb->error before the file is committed.
        Av().avio_flush(muxer_->pb);
        if (code < 0 || muxer_->pb->error < 0)
            return Failed(AvError(code < 0 ? code : muxer_->pb->error), error);
        return file_->Commit(error);
    }

private:
    bool WriteRun(Run& run, std::string& error)
    {
        if (!run.error.empty())
            return Failed(run.error, error);
        for (AVPacket* packet : run.packets) {
            Av().av_packet_rescale_ts(packet, time_base_, stream_->time_base);
            packet->stream_index = stream_->index;
            const int code = Av().av_write_frame(muxer_, packet);
            if (code < 0)
                return Failed(AvError(code), error);
        }
        return true;
    }

    static int Output(void* opaque, AvioBytes* data, int size)
    {
        auto* self = static_cast<Mp4Writer*>(opaque);
        if (!self->file_->Write(data, static_cast<size_t>(size), self->write_error_))
            return AVERROR(EIO);
        return size;
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<Mp4Writer*>(opaque);
        std::FILE* stream = self->file_->Stream();
        // libavformat asks for the size this way and expects the position unchanged, hence the
        // trip to the end and back.
        if (whence == AVSEEK_SIZE) {
            const off_t here = ftello(stream);
            if (here < 0 || fseeko(stream, 0, SEEK_END) != 0)
                return AVERROR(errno);
            const off_t size = ftello(stream);
            fseeko(stream, here, SEEK_SET);
            return size;
        }
        // AVSEEK_FORCE is a flag added to whence that fseeko does not know, so it is masked off.
        if (fseeko(stream, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0)
            return AVERROR(errno);
        return ftello(stream);
    }

    bool Failed(const std::string& why, std::string& error)
    {
        // A stored write error already names the file and is the cause behind the muxer's code, so
        // it goes first and without the prefix.
        error = !write_error_.empty() ? write_error_ : "cannot write " + file_->Path() + ": " + why;
        return false;
    }

    std::unique_ptr<OutputFile> file_;
    RecordingSettings settings_;
    AVFormatContext* muxer_ = nullptr;
    AVStream* stream_ = nullptr;
    AVRational time_base_{};
    std::shared_ptr<Run> filling_;  // the run the next pictures join
    int64_t next_picture_ = 0;
    std::string write_error_;
    std::mutex spare_lock_;
    std::unique_ptr<Encoder> spare_;
    OrderedWorkers<Run, KeptEncoder> workers_;  // last: its threads stop before the rest goes
};

}  // namespace

std::unique_ptr<PictureWriter> OpenMp4Writer(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error)
{
    // Must come before any writer exists: Av() uses the loaded table without testing it for null.
    if (const char* missing = Mp4LibrariesMissing()) {
        error = missing;
        return nullptr;
    }
    auto writer = std::make_unique<Mp4Writer>(std::move(file), settings);
    // When Start fails the writer goes, and with it the OutputFile, whose destructor removes the
    // temporary.
    if (!writer->Start(error))
        return nullptr;
    return writer;
}
