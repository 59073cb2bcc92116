#include "platform/recording/demo_recording.h"

#include "platform/recording/ordered_workers.h"
#include "platform/recording/recording.h"
#include "platform/recording/screenshot.h"
#include "platform/host/host.h"
#include "platform/presentation/letterbox.h"
#include "platform/services/palette.h"
#include "platform/services/page.h"
#ifdef SPINCLOUD_CANVAS
#include "platform/canvas/canvas.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

std::string DemoFileName(const std::string& seed_text, long frame, const char* extension)
{
    return "spincloud-" + seed_text + "-" + std::to_string(frame) + extension;
}

#ifdef SPINCLOUD_DEMO_FILES

namespace {

constexpr size_t MostPagesWaiting = 256;  // 56 MB; beyond it the demo waits for the encoder

// A recording fed from the frame loop and encoded on a thread of its own.
class BackgroundRecording {
public:
    BackgroundRecording(std::unique_ptr<PictureWriter> writer, std::string path)
        : writer_(std::move(writer)), path_(std::move(path)),
          encoder_(1, [this](NothingKept&, Page& page) { Encode(page); })
    {
    }

    const std::string& Path() const { return path_; }

    // The encoder has failed (a full disk, the file-size limit): its file is gone already.
    bool Failed() const { return failed_.load(); }

    void Add(const uint8_t* page)
    {
        encoder_.Give(std::make_shared<Page>(page, page + PageSize));
        ++pictures_;
        encoder_.TakeFinished(MostPagesWaiting, [](Page&) { return true; });
    }

    // Waits for the last picture to be encoded and the file to be put in place.
    bool Finish(long& pictures, std::string& error)
    {
        encoder_.TakeFinished(1, [](Page&) { return true; });
        std::string problem;
        if (error_.empty() && writer_ && !writer_->Finish(problem))
            error_ = problem;
        writer_.reset();  // an unfinished file goes with it
        pictures = pictures_;
        error = error_;
        return error_.empty();
    }

private:
    using Page = std::vector<uint8_t>;
    struct NothingKept {};

    // On the encoder's thread, page by page in order.
    void Encode(Page& page)
    {
        std::string problem;
        if (error_.empty() && !writer_->Add(page.data(), problem)) {
            error_ = problem;
            writer_.reset();  // the unfinished file goes at once, not at the next Ctrl+F7
            failed_.store(true);
        }
        page = {};
    }

    std::unique_ptr<PictureWriter> writer_;
    std::string path_;
    long pictures_ = 0;
    std::string error_;  // the encoder's, read once the pages it was given are done
    std::atomic<bool> failed_{false};
    OrderedWorkers<Page, NothingKept> encoder_;  // last: its thread stops before the rest goes
};

// Never destroyed at exit: a program ended from outside leaves it to the system.
BackgroundRecording* Recording = nullptr;

// The separator a path is written with here: "\\" on Windows, "/" elsewhere.
char FolderSeparator() { return HostFolderSeparators[std::strlen(HostFolderSeparators) - 1]; }

std::string Shown(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : folder + FolderSeparator() + name;
}

bool CapturingAsShown(const ShownPicture& shown)
{
    return shown.settings.capture == CaptureMode::Shown && shown.width > 0 && shown.height > 0;
}

// The page as the window shows it, bars and all, without what is drawn over it; empty unless
// capture = shown.
std::vector<uint32_t> PictureAsShown(const uint8_t* page, const ShownPicture& shown)
{
    std::vector<uint32_t> pixels;
    if (!CapturingAsShown(shown))
        return pixels;
    Letterbox box;
    LayOutLetterbox(box, shown.settings, shown.width, shown.height, true);
    pixels.assign(static_cast<size_t>(box.width) * box.height, StandardPalette[0]);
    if (box.reduced) {
        std::vector<uint8_t> drawn;
        PaintReducedLetterbox(box, page, drawn, [&](int column, int row, uint8_t colour) {
            pixels[static_cast<size_t>(row) * box.width + column] = StandardPalette[colour & 15];
        });
    } else {
        PaintLetterbox(box, page, pixels.data(), box.width);
    }
    return pixels;
}

// How a recording is shaped: as the capture tool's default, or (capture = shown) at the largest
// whole scale of the page that fits the window's picture, in its aspect and scaling.
RecordingSettings RecordingShape(const RecordingFormat& format, const ShownPicture& shown)
{
    RecordingSettings shape;
    if (!CapturingAsShown(shown) || !format.shaped)
        return shape;
    const PictureRect picture = FitPicture(shown.width, shown.height, shown.settings.aspect == AspectMode::Crt,
                                           shown.settings.scaling == ScalingMode::Integer);
    shape.aspect = shown.settings.aspect;
    shape.scale = std::clamp(picture.width / PageWidth, 1, MaxRecordingScale);
    shape.scaling =
        shown.settings.scaling == ScalingMode::Sharp && format.sharp ? ScalingMode::Sharp : ScalingMode::Nearest;
    return shape;
}

// Makes a folder of DemoFileFolders() when it is missing; "." is always there.
bool FolderReady(const std::string& folder, std::string& why)
{
    return folder == "." || HostMakeFolder(folder, why);
}

}  // namespace

std::vector<std::string> DemoFileFolders()
{
    std::vector<std::string> folders;
    if (!HostIsHomeFolder("."))
        folders.push_back(".");
    if (const std::string pictures = HostPicturesFolder(); !pictures.empty())
        folders.push_back(pictures + FolderSeparator() + "spincloud");
    return folders;
}

std::string SaveDemoScreenshot(const uint8_t* page, const std::string& seed_text, long frame,
                               const ShownPicture& shown)
{
    // The PNG's text chunks name the seed and frame that replay it.
    const PngText text = {{"Software", "spincloud"}, {"Seed", "0x" + seed_text}, {"Frame", std::to_string(frame)}};
    const std::vector<uint32_t> as_shown = PictureAsShown(page, shown);
    std::string first_error;
    for (const std::string& folder : DemoFileFolders()) {
        std::string path = Shown(folder, DemoFileName(seed_text, frame, ScreenshotExtension));
        std::string error;
        if (FolderReady(folder, error) &&
            (as_shown.empty() ? WriteScreenshot(page, path, text, error)
                              : WriteRgbScreenshot(as_shown, shown.width, shown.height, path, text, error)))
            return "screenshot saved to " + path;
        if (first_error.empty())
            first_error = error;
    }
    return "no screenshot: " + (first_error.empty() ? std::string("no folder to save it in") : first_error);
}

std::string StartDemoRecording(const uint8_t* page, const std::string& seed_text, long frame,
                               const ShownPicture& shown)
{
    const RecordingFormat* format = LiveRecordingFormat();
    if (format == nullptr)
        return "no recording: this program has no format to record in at the demo's pace";
    std::string first_error;
    for (const std::string& folder : DemoFileFolders()) {
        std::string path;
        std::string error;
        std::unique_ptr<PictureWriter> writer =
            FolderReady(folder, error)
                ? OpenRecording(*format, Shown(folder, DemoFileName(seed_text, frame, format->extension)),
                                RecordingShape(*format, shown), error, &path)
                : nullptr;
        if (writer) {
            Recording = new BackgroundRecording(std::move(writer), path);
            Recording->Add(page);
            return "recording to " + path;
        }
        if (first_error.empty())
            first_error = error;
    }
    return "no recording: " + (first_error.empty() ? std::string("no folder to record in") : first_error);
}

bool DemoRecordingUnderWay() { return Recording != nullptr; }

bool DemoRecordingFailed() { return Recording != nullptr && Recording->Failed(); }

void AddDemoRecordingPage(const uint8_t* page)
{
    if (Recording != nullptr)
        Recording->Add(page);
}

std::string StopDemoRecording()
{
    if (Recording == nullptr)
        return "";
    long pictures = 0;
    std::string error;
    const std::string path = Recording->Path();
    std::string line = "the recording failed: ";
    if (Recording->Finish(pictures, error))
        line = "recorded " + std::to_string(pictures) + (pictures == 1 ? " picture to " : " pictures to ") + path;
    else
        line += error;
    delete Recording;
    Recording = nullptr;
    return line;
}

#elif defined(SPINCLOUD_CANVAS)  // the web page's: files the browser downloads (canvas.h)

namespace {

struct PageRecording {
    std::string name;
    long pictures = 0;
};

PageRecording* Recording = nullptr;

}  // namespace

std::vector<std::string> DemoFileFolders() { return {}; }

std::string SaveDemoScreenshot(const uint8_t* page, const std::string& seed_text, long frame, const ShownPicture&)
{
    const std::string name = DemoFileName(seed_text, frame, ".png");
    CanvasDownloadScreenshot(page, name, {{"Software", "spincloud"}, {"Seed", "0x" + seed_text},
                                          {"Frame", std::to_string(frame)}});
    return "screenshot saved to " + name;
}

std::string StartDemoRecording(const uint8_t* page, const std::string& seed_text, long frame, const ShownPicture&)
{
    Recording = new PageRecording{DemoFileName(seed_text, frame, ".apng")};
    CanvasStartRecording(Recording->name);
    AddDemoRecordingPage(page);
    return "recording to " + Recording->name;
}

bool DemoRecordingUnderWay() { return Recording != nullptr; }
bool DemoRecordingFailed() { return false; }

void AddDemoRecordingPage(const uint8_t* page)
{
    if (Recording == nullptr)
        return;
    CanvasRecordPage(page);
    ++Recording->pictures;
}

std::string StopDemoRecording()
{
    if (Recording == nullptr)
        return "";
    CanvasFinishRecording();
    const std::string line = "recorded " + std::to_string(Recording->pictures) +
                             (Recording->pictures == 1 ? " picture to " : " pictures to ") + Recording->name;
    delete Recording;
    Recording = nullptr;
    return line;
}

#else  // this program writes no files

std::vector<std::string> DemoFileFolders() { return {}; }

std::string SaveDemoScreenshot(const uint8_t*, const std::string&, long, const ShownPicture&)
{
    return "no screenshot: this program writes no files";
}

std::string StartDemoRecording(const uint8_t*, const std::string&, long, const ShownPicture&)
{
    return "no recording: this program writes no files";
}

bool DemoRecordingUnderWay() { return false; }
bool DemoRecordingFailed() { return false; }
void AddDemoRecordingPage(const uint8_t*) {}
std::string StopDemoRecording() { return ""; }

#endif
