// Every page as it is: 640x350 bytes of colour numbers, row-major, top row first.
#include "platform/recording/writers.h"

#include "platform/services/page.h"

namespace {

class RawWriter final : public PictureWriter {
public:
    explicit RawWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
    bool Add(const uint8_t* page, std::string& error) override { return file_->Write(page, PageSize, error); }
    bool Finish(std::string& error) override { return file_->Commit(error); }

private:
    std::unique_ptr<OutputFile> file_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenRawWriter(std::unique_ptr<OutputFile> file, const RecordingSettings&,
                                             std::string&)
{
    return std::make_unique<RawWriter>(std::move(file));
}
