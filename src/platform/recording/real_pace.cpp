#include "platform/recording/real_pace.h"

#include "platform/services/refresh_rate.h"

int64_t PictureDueAtGifTick(int64_t tick)
{
    // tick * 2/100 s, in refreshes of 1796/125875 s, rounded down.
    return tick * GifTickHundredths * VgaRefreshNumerator / (100 * VgaRefreshDenominator);
}

namespace {

class DueAtTicks final : public PictureWriter {
public:
    explicit DueAtTicks(std::unique_ptr<PictureWriter> writer) : writer_(std::move(writer)) {}

    bool Add(const uint8_t* page, std::string& error) override
    {
        // A tick is longer than a refresh, so no picture is due at two ticks.
        if (picture_++ != PictureDueAtGifTick(tick_))
            return true;
        ++tick_;
        return writer_->Add(page, error);
    }

    bool Finish(std::string& error) override { return writer_->Finish(error); }

private:
    std::unique_ptr<PictureWriter> writer_;
    int64_t picture_ = 0, tick_ = 0;
};

}  // namespace

std::unique_ptr<PictureWriter> KeepPicturesDueAtGifTicks(std::unique_ptr<PictureWriter> writer)
{
    return std::make_unique<DueAtTicks>(std::move(writer));
}
