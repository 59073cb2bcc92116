/*
 * Writes pictures as a YUV4MPEG2 stream, one text header followed by one uncompressed frame per
 * page. OpenY4mWriter hands out a writer only once Start has written the header, so frames can't
 * precede it. Each Add lets PageToYuv fill a buffer laid out as the frame goes to the file, and
 * Finish commits the file. The header and the frames derive their size from the same settings
 * copy, which therefore must not change in between.
 */
#include "platform/recording/y4m_writer.h"

#include "platform/recording/writers.h"
#include "platform/recording/yuv_picture.h"
#include "platform/services/refresh_rate.h"

#include <cstring>
#include <numeric>
#include <vector>

SampleAspect FourThreeSampleAspect(PictureSize size)
{
    // The samples' width over height must be 4 * height / (3 * width) for the picture to show as
    // 4:3. For 640x350 that is 1400 / 1920, and the common divisor 40 makes it 35:48.
    const int width = 4 * size.height, height = 3 * size.width;
    const int common = std::gcd(width, height);
    return {width / common, height / common};
}

namespace {

class Y4mWriter final : public PictureWriter {
public:
    Y4mWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings)
        : file_(std::move(file)), settings_(settings)
    {
    }

    bool Start(std::string& error)
    {
        const PictureSize size = ScaledSize(settings_.scale, settings_.aspect);
        const SampleAspect aspect = FourThreeSampleAspect(size);
        // 4:2:0 with the chroma between the luma samples, progressive, full-range levels.
        const std::string header = "YUV4MPEG2 W" + std::to_string(size.width) + " H" + std::to_string(size.height) +
                                   " F" + std::to_string(VgaRefreshNumerator) + ":" +
                                   std::to_string(VgaRefreshDenominator) + " Ip A" + std::to_string(aspect.width) +
                                   ":" + std::to_string(aspect.height) + " C420jpeg XCOLORRANGE=FULL\n";
        return file_->Write(header.data(), header.size(), error);
    }

    bool Add(const uint8_t* page, std::string& error) override
    {
        // One buffer: the frame's header, then the three planes one after the other.
        const PictureSize size = ScaledSize(settings_.scale, settings_.aspect);
        static const char header[] = "FRAME\n";
        // A quarter of the luma is the exact chroma size only while width and height are even:
        // 640x350 gives 224000 luma bytes and 56000 for each chroma plane.
        const size_t luma = static_cast<size_t>(size.width) * size.height, chroma = luma / 4;
        // The minus one leaves out the string's closing zero byte, which must not reach the
        // stream. The size is the same for each picture, so the buffer is allocated once and then
        // reused.
        frame_.resize(sizeof header - 1 + luma + 2 * chroma);
        std::memcpy(frame_.data(), header, sizeof header - 1);
        uint8_t* planes = frame_.data() + sizeof header - 1;
        PageToYuv(page, settings_,
                  {{planes, planes + luma, planes + luma + chroma}, {size.width, size.width / 2, size.width / 2}});
        return file_->Write(frame_.data(), frame_.size(), error);
    }

    bool Finish(std::string& error) override { return file_->Commit(error); }

private:
    std::unique_ptr<OutputFile> file_;
    RecordingSettings settings_;
    std::vector<uint8_t> frame_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenY4mWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error)
{
    auto writer = std::make_unique<Y4mWriter>(std::move(file), settings);
    // On failure the writer is destroyed here, and with it the output file it owns.
    if (!writer->Start(error))
        return nullptr;
    return writer;
}
