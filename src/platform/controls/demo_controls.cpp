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
#ifdef SPINCLOUD_CANVAS
#include "platform/canvas/canvas.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace {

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

#elif defined(SPINCLOUD_CANVAS)

// The page's: encoded by the page, and downloaded when finished (canvas.h).
class BackgroundRecording {
public:
    explicit BackgroundRecording(std::string name) : name_(std::move(name)) { CanvasStartRecording(name_); }
    const std::string& Path() const { return name_; }
    bool Failed() const { return false; }
    void Add(const uint8_t* page)
    {
        CanvasRecordPage(page);
        ++pictures_;
    }
    bool Finish(long& pictures, std::string&)
    {
        CanvasFinishRecording();
        pictures = pictures_;
        return true;
    }

private:
    std::string name_;
    long pictures_ = 0;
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
    bool hold_messages = false;
    std::vector<std::string> held;
    long pages_shown = 0;
    bool screenshot = false, toggle_recording = false, toggle_pause = false;  // asked for
    bool paused = false;
    bool help = false;
    // Never destroyed at exit: a program ended from outside leaves it to the system.
    BackgroundRecording* recording = nullptr;
};

ControlsState State;

void Say(const std::string& line)
{
    if (State.hold_messages) {
        State.held.push_back(line);
        return;
    }
    std::fprintf(stderr, "spincloud: %s\n", line.c_str());
    std::fflush(stderr);
}

#if defined(SPINCLOUD_DEMO_FILES) || defined(SPINCLOUD_CANVAS)

std::string FileName(long frame, const char* extension)
{
    return "spincloud-" + DemoSeedText() + "-" + std::to_string(frame) + extension;
}

// The PNG's text chunks name the seed and frame that replay it.
PngText ScreenshotText(long frame)
{
    return {{"Software", "spincloud"}, {"Seed", "0x" + DemoSeedText()}, {"Frame", std::to_string(frame)}};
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

#endif

#ifdef SPINCLOUD_DEMO_FILES

// Where files go: the current folder, or where pictures live when it cannot be written.
std::vector<std::string> Folders()
{
    std::vector<std::string> folders = {"."};
#ifdef _WIN32
    if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0')
        folders.push_back(std::string(profile) + "\\Pictures");
#else
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures != nullptr && *pictures != '\0')
        folders.push_back(pictures);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        folders.push_back(std::string(home) + "/Pictures");
#endif
    return folders;
}

std::string Shown(const std::string& folder, const std::string& name)
{
#ifdef _WIN32
    return folder == "." ? name : folder + "\\" + name;
#else
    return folder == "." ? name : folder + "/" + name;
#endif
}

void SaveScreenshot(const uint8_t* page)
{
    const long frame = State.pages_shown - 1;  // show k puts up the page drawn in frame k - 1
    const PngText text = ScreenshotText(frame);
    std::string first_error;
    for (const std::string& folder : Folders()) {
        std::string path = Shown(folder, FileName(frame, ScreenshotExtension));
        std::string error;
        if (WriteScreenshot(page, path, text, error)) {
            Say("screenshot saved to " + path);
            return;
        }
        if (first_error.empty())
            first_error = error;
    }
    Say("no screenshot: " + first_error);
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
            OpenRecording(*format, Shown(folder, FileName(frame, format->extension)), {}, error, &path);
        if (writer) {
            State.recording = new BackgroundRecording(std::move(writer), path);
            State.recording->Add(page);
            Say("recording to " + path);
            return;
        }
        if (first_error.empty())
            first_error = error;
    }
    Say("no recording: " + first_error);
}

#elif defined(SPINCLOUD_CANVAS)

// The page's: files the browser downloads.
void SaveScreenshot(const uint8_t* page)
{
    const long frame = State.pages_shown - 1;
    const std::string name = FileName(frame, ".png");
    CanvasDownloadScreenshot(page, name, ScreenshotText(frame));
    Say("screenshot saved to " + name);
}

void StartRecording(const uint8_t* page)
{
    State.recording = new BackgroundRecording(FileName(State.pages_shown - 1, ".apng"));
    State.recording->Add(page);
    Say("recording to " + State.recording->Path());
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
           (State.recording != nullptr ? " — recording" : "") + " — Esc quits";
}

void StartDemoControls(uint32_t seed, bool hold_messages)
{
    if (State.recording != nullptr)
        StopRecording();
    State.seed = seed;
    State.hold_messages = hold_messages;
    State.pages_shown = 0;
    State.screenshot = State.toggle_recording = State.toggle_pause = State.paused = State.help = false;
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

bool DemoHelpShown() { return State.help; }

namespace {

const ControlKey Controls[] = {
    {"F1", Everywhere, "this help; any other key hides it",
     SPINCLOUD_DOC("shows these keys over the picture (a status line in the terminal); any key but these hides it")},
    {"?", InTerminal, "this help, where F1 does not reach", SPINCLOUD_DOC("the same as F1, for terminals that do not send it")},
    {"Escape", Everywhere, "ends the demo",
     SPINCLOUD_DOC("ends the demo (also while paused); in the window, closing it does the same")},
    {"Ctrl+F5", Everywhere, "saves a screenshot",
     SPINCLOUD_DOC("saves the picture on screen as `spincloud-<seed>-<frame>.png`, the 4:3 picture, with the seed and "
                   "frame in its text chunks, in the current folder (or `$XDG_PICTURES_DIR`, or `~/Pictures`, when "
                   "that cannot be written); `spincloud-capture --seed 0x<seed> --frames <frame> --out x.png` writes "
                   "the same pixels. Always a new file: a name already taken (by a file, a link or a named pipe, "
                   "anyone's) gives the next free one, `spincloud-<seed>-<frame>-2.png`. On the web page, the same "
                   "PNG is a download")},
    {"Ctrl+F7", Everywhere, "starts and stops a recording",
     SPINCLOUD_DOC("starts a recording of the pages shown, `spincloud-<seed>-<frame>.mp4` (`.apng` where FFmpeg's "
                   "libraries are not installed or not built in), a new file as with Ctrl+F5, encoded on threads of its own so the demo keeps "
                   "its pace; pressed again, or however the demo ends (Escape, Ctrl+C, a signal, the window or the "
                   "display server or the terminal going away; not SIGKILL), the file is finished and a line says "
                   "where it is. A recording whose writes fail (a full disk, a file-size limit) says so at once, on "
                   "standard error and in the title, its file removed, and the demo goes on. On the web page, an "
                   "animated PNG encoded in the page, downloaded when it stops")},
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
