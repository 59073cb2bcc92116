// The picture writer of builds without libpng and giflib (the WebAssembly build): raw pages only.
#include "capture/writers.h"

#include "platform/backend.h"

namespace {

// Pages go out as they arrive, PageSize bytes each with nothing between them. The writer owns the
// OutputFile, and only Finish commits it.
class RawWriter final : public PictureWriter {
public:
    explicit RawWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
    bool Add(const uint8_t* page, std::string& error) override { return file_->Write(page, PageSize, error); }
    bool Finish(std::string& error) override { return file_->Commit(error); }

private:
    std::unique_ptr<OutputFile> file_;
};

}  // namespace

std::unique_ptr<PictureWriter> OpenPictureWriter(const CaptureOptions& options, std::string& error)
{
    // Tested before an OutputFile exists, so a refused format returns null with the reason in
    // error and never reaches options.out.
    if (options.format != CaptureFormat::Raw) {
        error = "this build writes raw pages only ('-' or a .raw file)";
        return nullptr;
    }
    auto file = std::make_unique<OutputFile>();
    if (!file->Open(options.out, error))
        return nullptr;
    return std::make_unique<RawWriter>(std::move(file));
}
