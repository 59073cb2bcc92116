#include "platform/controls/demo_controls.h"

#include "platform/display_backend.h"
#include "platform/services/display_timing.h"
#include "platform/settings/doc_text.h"
#include "platform/host/host.h"
#include "platform/services/key_queue.h"
#include "platform/presentation/pc_keys.h"
#include "platform/services/program_end.h"
#include "platform/recording/ordered_workers.h"
#include "platform/recording/recording.h"
#include "platform/recording/screenshot.h"
#include "platform/presentation/letterbox.h"
#include "platform/services/palette.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr double NoticeSeconds = 4;

#ifdef SPINCLOUD_DEMO_FILES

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

#else

class BackgroundRecording {  // never made: this program writes no files
public:
    bool Failed() const { return false; }
    void Add(const uint8_t*) {}
};

#endif

struct ControlsState {
    uint32_t seed = 0;
    DriverSettings settings;
    int shown_width = 0, shown_height = 0;  // the window's surface; 0: no window
    bool hold_messages = false;
    std::vector<std::string> held;
    long pages_shown = 0;
    bool screenshot = false, toggle_recording = false, toggle_pause = false;  // asked for
    bool paused = false;
    bool help = false;
    std::string notice;  // the last line said, shown over the picture until notice_until
    double notice_until = 0;
    // Never destroyed at exit: a program ended from outside leaves it to the system.
    BackgroundRecording* recording = nullptr;
};

ControlsState State;

// A line for standard error (held back while the display draws on its terminal), also shown
// over the picture for a while.
void Say(const std::string& line)
{
    State.notice = line;
    State.notice_until = HostSeconds() + NoticeSeconds;
    if (State.hold_messages) {
        State.held.push_back(line);
        return;
    }
    std::fprintf(stderr, "spincloud: %s\n", line.c_str());
    std::fflush(stderr);
}

#ifdef SPINCLOUD_DEMO_FILES

// The separator a path is written with here: "\\" on Windows, "/" elsewhere.
char FolderSeparator() { return HostFolderSeparators[std::strlen(HostFolderSeparators) - 1]; }

// Where files go: the current folder, unless it is the home folder (a program started from a
// desktop's menu) or cannot be written; then spincloud/ in the user's pictures folder, made when needed.
std::vector<std::string> Folders()
{
    std::vector<std::string> folders;
    if (!HostIsHomeFolder("."))
        folders.push_back(".");
    if (const std::string pictures = HostPicturesFolder(); !pictures.empty())
        folders.push_back(pictures + FolderSeparator() + "spincloud");
    return folders;
}

// Makes a folder of Folders() when it is missing; "." is always there.
bool FolderReady(const std::string& folder, std::string& why)
{
    return folder == "." || HostMakeFolder(folder, why);
}

std::string FileName(long frame, const char* extension)
{
    return "spincloud-" + DemoSeedText() + "-" + std::to_string(frame) + extension;
}

std::string Shown(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : folder + FolderSeparator() + name;
}

bool CapturingAsShown() { return State.settings.capture == CaptureMode::Shown && State.shown_width > 0; }

// The page as the window shows it, bars and all, without what is drawn over it; empty unless
// capture = shown.
std::vector<uint32_t> PictureAsShown(const uint8_t* page)
{
    std::vector<uint32_t> pixels;
    if (!CapturingAsShown())
        return pixels;
    Letterbox box;
    LayOutLetterbox(box, State.settings, State.shown_width, State.shown_height, true);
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
RecordingSettings RecordingShape(const RecordingFormat& format)
{
    RecordingSettings shape;
    if (!CapturingAsShown() || !format.shaped)
        return shape;
    const PictureRect picture = FitPicture(State.shown_width, State.shown_height, State.settings.aspect == AspectMode::Crt,
                                           State.settings.scaling == ScalingMode::Integer);
    shape.aspect = State.settings.aspect;
    shape.scale = std::clamp(picture.width / PageWidth, 1, MaxRecordingScale);
    shape.scaling = State.settings.scaling == ScalingMode::Sharp && format.sharp ? ScalingMode::Sharp : ScalingMode::Nearest;
    return shape;
}

void SaveScreenshot(const uint8_t* page)
{
    const long frame = State.pages_shown - 1;  // show k puts up the page drawn in frame k - 1
    // The PNG's text chunks name the seed and frame that replay it.
    const PngText text = {{"Software", "spincloud"}, {"Seed", "0x" + DemoSeedText()}, {"Frame", std::to_string(frame)}};
    const std::vector<uint32_t> as_shown = PictureAsShown(page);
    std::string first_error;
    for (const std::string& folder : Folders()) {
        std::string path = Shown(folder, FileName(frame, ScreenshotExtension));
        std::string error;
        if (FolderReady(folder, error) && (as_shown.empty() ? WriteScreenshot(page, path, text, error)
                                                            : WriteRgbScreenshot(as_shown, State.shown_width,
                                                                                 State.shown_height, path, text, error))) {
            Say("screenshot saved to " + path);
            return;
        }
        if (first_error.empty())
            first_error = error;
    }
    Say("no screenshot: " + (first_error.empty() ? std::string("no folder to save it in") : first_error));
}

void StopRecording()
{
    long pictures = 0;
    std::string error;
    const std::string path = State.recording->Path();
    if (State.recording->Finish(pictures, error))
        Say("recorded " + std::to_string(pictures) + (pictures == 1 ? " picture to " : " pictures to ") + path);
    else
        Say("the recording failed: " + error);
    delete State.recording;
    State.recording = nullptr;
}

void StartRecording(const uint8_t* page)
{
    const RecordingFormat* format = LiveRecordingFormat();
    if (format == nullptr) {
        Say("no recording: this program has no format to record in at the demo's pace");
        return;
    }
    const long frame = State.pages_shown - 1;
    std::string first_error;
    for (const std::string& folder : Folders()) {
        std::string path;
        std::string error;
        std::unique_ptr<PictureWriter> writer =
            FolderReady(folder, error)
                ? OpenRecording(*format, Shown(folder, FileName(frame, format->extension)), RecordingShape(*format),
                                error, &path)
                : nullptr;
        if (writer) {
            State.recording = new BackgroundRecording(std::move(writer), path);
            State.recording->Add(page);
            Say("recording to " + path);
            return;
        }
        if (first_error.empty())
            first_error = error;
    }
    Say("no recording: " + (first_error.empty() ? std::string("no folder to record in") : first_error));
}

#else

void SaveScreenshot(const uint8_t*) { Say("no screenshot: this program writes no files"); }
void StartRecording(const uint8_t*) { Say("no recording: this program writes no files"); }
void StopRecording() {}

#endif

// Acts on what was asked since the last page; true while the demo is paused.
bool ActOnRequests(const uint8_t* page)
{
    if (State.screenshot) {
        State.screenshot = false;
        SaveScreenshot(page);
    }
    if (State.toggle_recording) {
        State.toggle_recording = false;
        if (State.recording != nullptr)
            StopRecording();
        else
            StartRecording(page);
    }
    if (State.toggle_pause) {
        State.toggle_pause = false;
        State.paused = !State.paused;
    }
    return State.paused;
}

}  // namespace

void RequestDemoControl(DemoControl control)
{
    switch (control) {
    case DemoControl::Screenshot:
        State.screenshot = true;
        break;
    case DemoControl::Recording:
        State.toggle_recording = true;
        break;
    case DemoControl::Pause:
        State.toggle_pause = true;
        break;
    case DemoControl::Help:
        State.help = !State.help;
        break;
    }
}

bool TakeDemoControlKey(uint8_t scan_code)
{
    if (scan_code == CtrlScanCode(NamedKey::F5))
        RequestDemoControl(DemoControl::Screenshot);
    else if (scan_code == CtrlScanCode(NamedKey::F6))
        RequestDemoControl(DemoControl::Pause);
    else if (scan_code == CtrlScanCode(NamedKey::F7))
        RequestDemoControl(DemoControl::Recording);
    else if (scan_code == ScanCode(NamedKey::F1))
        RequestDemoControl(DemoControl::Help);
    else
        return false;
    return true;
}

bool DemoPaused() { return State.paused; }

std::string DemoSeedText()
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(State.seed));
    return text;
}

std::string DemoTitle()
{
    return "spincloud — seed " + DemoSeedText() + (State.paused ? " — paused" : "") +
           (State.recording != nullptr ? " — recording" : "") + " — F1 help — Esc quits";
}

void StartDemoControls(uint32_t seed, bool hold_messages, const DriverSettings& settings)
{
    if (State.recording != nullptr)
        StopRecording();
    State.seed = seed;
    State.settings = settings;
    State.shown_width = State.shown_height = 0;
    State.hold_messages = hold_messages;
    State.pages_shown = 0;
    State.screenshot = State.toggle_recording = State.toggle_pause = State.paused = State.help = false;
    State.notice.clear();
}

void AfterPageShown(const uint8_t* page)
{
    ++State.pages_shown;
    if (State.recording != nullptr && State.recording->Failed())
        StopRecording();  // said now, and the title no longer says "recording"
    if (State.recording != nullptr)
        State.recording->Add(page);
    if (!ActOnRequests(page))
        return;
    HoldDisplayClock(true);
    while (ActOnRequests(page) && !EndingKeyQueued() && !BreakRequested) {
        EndIfRequested();
        HostSleepUntil(HostSeconds() + 0.01);
        PollDisplay();
        // The display may need the picture again meanwhile (a terminal resized, or given back
        // at a stop and taken again); it sends only what it does not show already.
        if (const DisplayBackend* display = OpenDisplay(); display != nullptr)
            display->show(page);
    }
    State.paused = false;
    HoldDisplayClock(false);
    PollDisplay();  // the title without "paused"
}

void EndDemoControls()
{
    if (State.recording != nullptr)
        StopRecording();
    State.paused = State.help = false;
    State.hold_messages = false;
    for (const std::string& line : State.held)
        std::fprintf(stderr, "spincloud: %s\n", line.c_str());
    State.held.clear();
}

void HideDemoHelp() { State.help = false; }

void ShowingPictureAt(int width, int height)
{
    State.shown_width = width;
    State.shown_height = height;
}

bool DemoRecording() { return State.recording != nullptr; }

std::string DemoNotice()
{
    if (!State.notice.empty() && HostSeconds() >= State.notice_until)
        State.notice.clear();
    return State.notice;
}

bool DemoHelpShown() { return State.help; }

namespace {

const ControlKey Controls[] = {
    {"F1", Everywhere, "this help; any other key hides it",
     SPINCLOUD_DOC("shows these keys over the picture, the terminal's too; any key but these hides it")},
    {"?", InTerminal, "this help, where F1 does not reach", SPINCLOUD_DOC("the same as F1, for terminals that do not send it")},
    {"Escape", Everywhere, "ends the demo",
     SPINCLOUD_DOC("ends the demo (also while paused); in the window, closing it does the same")},
    {"Ctrl+F5", InWindow | InTerminal, "saves a screenshot",
     SPINCLOUD_DOC("saves the picture on screen as `spincloud-<seed>-<frame>.png`, the 4:3 picture, with the seed and "
                   "frame in its text chunks (`capture = shown`: at the window's size and scaling), in the current "
                   "folder, or in `spincloud/` in the pictures folder (`xdg-user-dir PICTURES`: `$XDG_PICTURES_DIR`, "
                   "`user-dirs.dirs`, `~/Pictures`; `Pictures\\spincloud` on Windows) where the current folder is the "
                   "home folder or cannot be written; a notice over the picture says where. "
                   "`spincloud-capture --seed 0x<seed> --frames <frame> --out x.png` writes "
                   "the same pixels. Always a new file: a name already taken (by a file, a link or a named pipe, "
                   "anyone's) gives the next free one, `spincloud-<seed>-<frame>-2.png`")},
    {"Ctrl+F7", InWindow | InTerminal, "starts and stops a recording",
     SPINCLOUD_DOC("starts a recording of the pages shown, `spincloud-<seed>-<frame>.mp4` (`.apng` where FFmpeg's "
                   "libraries are not installed or not built in), a new file as with Ctrl+F5, encoded on threads of its own so the demo keeps "
                   "its pace, in the folder Ctrl+F5 saves in (`capture = shown`: at the largest whole scale of the "
                   "page the window's picture holds); `recording` shows over the picture meanwhile; pressed again, "
                   "or however the demo ends (Escape, Ctrl+C, a signal, the window or the "
                   "display server or the terminal going away; not SIGKILL), the file is finished and a line says "
                   "where it is. A recording whose writes fail (a full disk, a file-size limit) says so at once, on "
                   "standard error and in the title, its file removed, and the demo goes on")},
    {"Alt+Pause", InWindow | OnPage, "pauses and resumes",
     SPINCLOUD_DOC("pauses and resumes the demo; the emulated display's clock stops too, so it goes on where it was, without a "
     "burst of frames; the window and the page show `paused` over the picture and in the title, the terminal on "
     "its last line")},
    {"Ctrl+F6", Everywhere, "pauses and resumes",
     SPINCLOUD_DOC("the same as Alt+Pause, for keyboards without a Pause key (most laptops) and for terminals, which do not "
     "send it")},
    {"Alt+Enter", InWindow | OnPage, "full screen and back", SPINCLOUD_DOC("full screen and back")},
    {"F11", InWindow | OnPage, "full screen and back", SPINCLOUD_DOC("the same as Alt+Enter")},
    {"Ctrl+Pause", InWindow | OnPage, "breaks the demo: ^C", SPINCLOUD_DOC("Ctrl+Break: `^C`, exit code 255")},
    {"Ctrl+C", InTerminal, "breaks the demo: ^C", SPINCLOUD_DOC("Ctrl+Break: `^C`, exit code 255")},
};

}  // namespace

const ControlKey* ControlKeysBegin() { return std::begin(Controls); }

std::string ControlPlaceNames(unsigned places)
{
    if (places == Everywhere)
        return "";
    std::string names;
    for (const auto& [bit, name] :
         {std::pair<unsigned, const char*>{InWindow, "window"}, {InTerminal, "terminal"}, {OnPage, "page"}})
        if ((places & bit) != 0)
            names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}
const ControlKey* ControlKeysEnd() { return std::end(Controls); }

std::vector<std::string> DemoHelpLines(ControlPlace place)
{
    std::vector<std::string> lines;
    for (const ControlKey& control : Controls) {
        if ((control.places & place) == 0)
            continue;
        std::string line = control.keys;
        line.resize(std::max<size_t>(line.size() + 2, 12), ' ');
        lines.push_back(line + control.brief);
    }
    return lines;
}
