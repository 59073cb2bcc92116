/*
 * Carries out the demo's keys between pages. Key handlers leave requests as flags in one shared
 * State, and AfterPageShown, called with each page put up, acts on them with that page at hand; a
 * pause is a loop inside that call, so the demo draws nothing until it returns. StartDemoControls
 * resets the state for a run, and EndDemoControls finishes a recording and prints the lines held
 * back. One table of keys serves the matching of keys and the help text alike.
 */
#include "platform/controls/demo_controls.h"

#include "platform/display_backend.h"
#include "platform/services/display.h"
#include "platform/services/display_timing.h"
#include "platform/settings/doc_text.h"
#include "platform/host/host.h"
#include "platform/services/key_queue.h"
#include "platform/presentation/pc_keys.h"
#include "platform/services/program_end.h"
#include "platform/recording/demo_recording.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

constexpr double NoticeSeconds = 4;

struct ControlsState {
    uint32_t seed = 0;
    ShownPicture shown;  // for capture = shown
    bool hold_messages = false;
    std::vector<std::string> held;
    long pages_shown = 0;
    // Set by RequestDemoControl and cleared by ActOnRequests just before it acts. They are flags,
    // not counts: two presses of Ctrl+F7 before the next page toggle the recording once.
    bool screenshot = false, toggle_recording = false, toggle_pause = false;  // asked for
    bool paused = false;
    bool help = false;
    std::string notice;  // the last line said, shown over the picture until notice_until
    double notice_until = 0;
};

ControlsState State;

// A line for standard error (held back while the display draws on its terminal), also shown
// over the picture for a while.
void Say(const std::string& line)
{
    // The notice is set whether or not the line is held back, so the user sees it over the picture
    // even when standard error has to wait for EndDemoControls. A newer line replaces an older one
    // at once.
    State.notice = line;
    State.notice_until = HostSeconds() + NoticeSeconds;
    if (State.hold_messages) {
        State.held.push_back(line);
        return;
    }
    SayLine(line);
}

void StopRecording() { Say(StopDemoRecording()); }

// The frame whose page is on screen: show k puts up the page drawn in frame k - 1.
long ShownFrame() { return State.pages_shown - 1; }

// Acts on what was asked since the last page; true while the demo is paused.
bool ActOnRequests(const uint8_t* page)
{
    // Each flag is cleared before its work, so that a request is carried out once although the
    // pause loop calls this again and again with the same page. With a screenshot and a recording
    // asked for together, both lines are said, but the recording's is the one left as the notice.
    if (State.screenshot) {
        State.screenshot = false;
        Say(SaveDemoScreenshot(page, DemoSeedText(), ShownFrame(), State.shown));
    }
    if (State.toggle_recording) {
        State.toggle_recording = false;
        if (DemoRecordingUnderWay())
            StopRecording();
        else
            Say(StartDemoRecording(page, DemoSeedText(), ShownFrame(), State.shown));
    }
    if (State.toggle_pause) {
        State.toggle_pause = false;
        State.paused = !State.paused;
    }
    return State.paused;
}

}  // namespace

// Screenshot, recording and pause need a page, so they wait as flags for the next ActOnRequests.
// Help only changes what is drawn over the picture and flips at once.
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

// Goes through the table for function keys whose action is a demo control, and returns true when
// the scan code was one of them and its request is noted. Rows of other kinds, such as Alt+Pause
// or "?", and F11, whose action is not a demo control, are passed over.
bool TakeDemoControlKey(uint8_t scan_code)
{
    for (const ControlKey* row = ControlKeysBegin(); row != ControlKeysEnd(); ++row) {
        const ControlBinding& binding = row->binding;
        DemoControl control;
        // The order of the two tests doesn't matter for control, but it is set only when
        // IsDemoControl returns true, so it must not be read before this line has let the row
        // through.
        if (binding.kind != ControlKeyKind::Function || !IsDemoControl(row->action, control))
            continue;
        const bool ctrl = (binding.modifiers & CtrlHeld) != 0;
        // Ctrl with a function key has a scan code of its own, so the row's modifiers choose which
        // code to compare with: the Ctrl+F5 row is tested against CtrlScanCode(F5), the F1 row
        // against ScanCode(F1).
        if (scan_code == (ctrl ? CtrlScanCode(binding.function) : ScanCode(binding.function))) {
            RequestDemoControl(control);
            return true;
        }
    }
    return false;
}

bool DemoPaused() { return State.paused; }

std::string DemoSeedText()
{
    // Eight hex digits and the closing null: a 32-bit seed never needs more, and a small one is
    // padded, so 0x2a gives "0000002a".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(State.seed));
    return text;
}

std::string DemoTitle()
{
    return "spincloud — seed " + DemoSeedText() + (State.paused ? " — paused" : "") +
           (DemoRecordingUnderWay() ? " — recording" : "") + " — F1 help — Esc quits";
}

void StartDemoControls(uint32_t seed, bool hold_messages, const DriverSettings& settings)
{
    // A recording still running is finished before anything is reset, so its last line is said
    // under the old hold_messages. The notice is cleared further down, which keeps that line from
    // showing over the new run.
    if (DemoRecordingUnderWay())
        StopRecording();
    State.seed = seed;
    // The picture's size stays 0 by 0 until ShowingPictureAt reports one.
    State.shown = {settings, 0, 0};
    State.hold_messages = hold_messages;
    State.pages_shown = 0;
    State.screenshot = State.toggle_recording = State.toggle_pause = State.paused = State.help = false;
    State.notice.clear();
}

void AfterPageShown(const uint8_t* page)
{
    // Counted before the requests are acted on, because ShownFrame takes one off: on the first
    // page pages_shown becomes 1 and a screenshot gets frame 0.
    ++State.pages_shown;
    if (DemoRecordingFailed())
        StopRecording();  // said now, and the title no longer says "recording"
    // Comes before ActOnRequests, so a recording stopped on this page has already been handed it,
    // and one started on it gets it only through StartDemoRecording, not a second time here.
    AddDemoRecordingPage(page);
    if (!ActOnRequests(page))
        return;
    HoldDisplayClock(true);
    // Acting on requests again on each turn is what lets a second pause key end the loop, and lets
    // screenshots and recordings work while paused, all with the same frame number. An ending key
    // or a break also leaves the loop, so that the demo can end from a pause.
    while (ActOnRequests(page) && !EndingKeyQueued() && !BreakRequested) {
        EndIfRequested();
        // A turn about every hundredth of a second keeps the keys prompt without keeping the
        // processor busy.
        HostSleepUntil(HostSeconds() + 0.01);
        PollDisplay();
        // The display may need the picture again meanwhile (a terminal resized, or given back
        // at a stop and taken again); it sends only what it does not show already.
        if (const DisplayBackend* display = OpenDisplay(); display != nullptr)
            display->show(page);
    }
    // Still true when an ending key or a break left the loop; cleared so that DemoPaused and the
    // title agree that the demo goes on.
    State.paused = false;
    HoldDisplayClock(false);
    PollDisplay();  // the title without "paused"
}

void EndDemoControls()
{
    // Done while hold_messages still stands, so that a held-back line about the recording joins
    // the end of State.held and is printed after the earlier ones.
    if (DemoRecordingUnderWay())
        StopRecording();
    State.paused = State.help = false;
    State.hold_messages = false;
    for (const std::string& line : State.held)
        SayLine(line);
    // Emptied so that a second call, or the next run's end, doesn't print the same lines again.
    State.held.clear();
}

void HideDemoHelp() { State.help = false; }

void ShowingPictureAt(int width, int height)
{
    State.shown.width = width;
    State.shown.height = height;
}

bool DemoRecording() { return DemoRecordingUnderWay(); }

std::string DemoNotice()
{
    // The notice expires when it is asked for, with no timer: one said at second 10 is returned
    // until just before 14, and a call at 14 or later clears it and returns an empty string.
    if (!State.notice.empty() && HostSeconds() >= State.notice_until)
        State.notice.clear();
    return State.notice;
}

bool DemoHelpShown() { return State.help; }

namespace {

// A key is bound to a row when it is held with the row's modifiers, and with no others but
// those the row ignores: Ctrl+F1 is not F1 (the PC keyboard gives it a scan code of its own),
// while Ctrl+Alt+Pause is still Ctrl+Pause, the break.
const ControlKey Controls[] = {
    {"F1", {ControlKeyKind::Function, NamedKey::F1, 0, NoModifier, AltHeld}, ControlAction::Help, Everywhere,
     "this help; any other key hides it",
     SPINCLOUD_DOC("shows these keys over the picture, the terminal's too; any key but these hides it")},
    {"?", {ControlKeyKind::Character, NamedKey::F1, '?'}, ControlAction::Help, InTerminal,
     "this help, where F1 does not reach", SPINCLOUD_DOC("the same as F1, for terminals that do not send it")},
    {"Escape", {ControlKeyKind::Escape, NamedKey::F1, 0, NoModifier, CtrlHeld | AltHeld}, ControlAction::Escape,
     Everywhere, "ends the demo",
     SPINCLOUD_DOC("ends the demo (also while paused); in the window, closing it does the same")},
    {"Ctrl+F5", {ControlKeyKind::Function, NamedKey::F5, 0, CtrlHeld, AltHeld}, ControlAction::Screenshot,
     Everywhere, "saves a screenshot",
     SPINCLOUD_DOC("saves the picture on screen as `spincloud-<seed>-<frame>.png`, the 4:3 picture, with the seed and "
                   "frame in its text chunks (`capture = shown`: at the window's size and scaling), in the current "
                   "folder, or in `spincloud/` in the pictures folder (`xdg-user-dir PICTURES`: `$XDG_PICTURES_DIR`, "
                   "`user-dirs.dirs`, `~/Pictures`; `Pictures\\spincloud` on Windows) where the current folder is the "
                   "home folder or cannot be written; a notice over the picture says where. "
                   "`spincloud-capture --seed 0x<seed> --frames <frame> --out x.png` writes "
                   "the same pixels. Always a new file: a name already taken (by a file, a link or a named pipe, "
                   "anyone's) gives the next free one, `spincloud-<seed>-<frame>-2.png`. On the web page, the same "
                   "PNG is a download")},
    {"Ctrl+F7", {ControlKeyKind::Function, NamedKey::F7, 0, CtrlHeld, AltHeld}, ControlAction::Recording,
     Everywhere, "starts and stops a recording",
     SPINCLOUD_DOC("starts a recording of the pages shown, `spincloud-<seed>-<frame>.mp4` (`.apng` where FFmpeg's "
                   "libraries are not installed or not built in), a new file as with Ctrl+F5, encoded on threads of its own so the demo keeps "
                   "its pace, in the folder Ctrl+F5 saves in (`capture = shown`: at the largest whole scale of the "
                   "page the window's picture holds); `recording` shows over the picture meanwhile; pressed again, "
                   "or however the demo ends (Escape, Ctrl+C, a signal, the window or the "
                   "display server or the terminal going away; not SIGKILL), the file is finished and a line says "
                   "where it is. A recording whose writes fail (a full disk, a file-size limit) says so at once, on "
                   "standard error and in the title, its file removed, and the demo goes on. On the web page, an "
                   "animated PNG encoded in the page, downloaded when it stops")},
    {"Alt+Pause", {ControlKeyKind::Pause, NamedKey::F1, 0, AltHeld}, ControlAction::Pause, InWindow | OnPage,
     "pauses and resumes",
     SPINCLOUD_DOC("pauses and resumes the demo; the emulated display's clock stops too, so it goes on where it was, without a "
     "burst of frames; the window and the page show `paused` over the picture and in the title, the terminal on "
     "its last line")},
    {"Ctrl+F6", {ControlKeyKind::Function, NamedKey::F6, 0, CtrlHeld, AltHeld}, ControlAction::Pause, Everywhere,
     "pauses and resumes",
     SPINCLOUD_DOC("the same as Alt+Pause, for keyboards without a Pause key (most laptops) and for terminals, which do not "
     "send it")},
    {"Alt+Enter", {ControlKeyKind::Enter, NamedKey::F1, 0, AltHeld, CtrlHeld}, ControlAction::FullScreen,
     InWindow | OnPage, "full screen and back", SPINCLOUD_DOC("full screen and back")},
    {"F11", {ControlKeyKind::Function, NamedKey::F11, 0, NoModifier, CtrlHeld | AltHeld}, ControlAction::FullScreen,
     InWindow | OnPage, "full screen and back", SPINCLOUD_DOC("the same as Alt+Enter")},
    {"Ctrl+Pause", {ControlKeyKind::Pause, NamedKey::F1, 0, CtrlHeld, AltHeld}, ControlAction::Break,
     InWindow | OnPage, "breaks the demo: ^C", SPINCLOUD_DOC("Ctrl+Break: `^C`, exit code 255")},
    {"Ctrl+C", {ControlKeyKind::Character, NamedKey::F1, 'c', CtrlHeld}, ControlAction::Break, InTerminal,
     "breaks the demo: ^C", SPINCLOUD_DOC("Ctrl+Break: `^C`, exit code 255")},
};

}  // namespace

// With ControlKeysEnd, gives the table as a range to code outside this file, and to
// TakeDemoControlKey, which stands above the table's definition.
const ControlKey* ControlKeysBegin() { return std::begin(Controls); }

// Lists the places a key works in, joined by commas: InWindow | OnPage gives "window, page". A key
// that works everywhere gets an empty string, as there is no limit to tell.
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
        // Pads the key names to a column of 12, with at least two spaces after them: "F1" gets ten
        // spaces and "Ctrl+Pause" two. A name of more than ten letters would push its own text to
        // the right.
        line.resize(std::max<size_t>(line.size() + 2, 12), ' ');
        lines.push_back(line + control.brief);
    }
    return lines;
}

const ControlKey* BoundControl(ControlKeyKind kind, NamedKey function, char character, unsigned modifiers,
                               unsigned places)
{
    for (const ControlKey& row : Controls) {
        const ControlBinding& binding = row.binding;
        // Ignored modifiers are masked out and the rest must equal the row's own: Ctrl+Alt+F5
        // loses Alt and matches Ctrl+F5, while F5 alone does not. A row must therefore not ignore
        // a modifier it asks for, or it could never match. The function and character are compared
        // only for their own kinds, so the F1 in the Escape, Pause and Enter rows is just a
        // filler. The first matching row wins.
        if ((row.places & places) != 0 && binding.kind == kind &&
            (kind != ControlKeyKind::Function || binding.function == function) &&
            (kind != ControlKeyKind::Character || binding.character == character) &&
            (modifiers & ~binding.ignored) == binding.modifiers)
            return &row;
    }
    return nullptr;
}

bool IsDemoControl(ControlAction action, DemoControl& control)
{
    switch (action) {
    case ControlAction::Screenshot:
        control = DemoControl::Screenshot;
        return true;
    case ControlAction::Recording:
        control = DemoControl::Recording;
        return true;
    case ControlAction::Pause:
        control = DemoControl::Pause;
        return true;
    case ControlAction::Help:
        control = DemoControl::Help;
        return true;
    // These actions have no DemoControl: the answer is false and control is left as it was.
    case ControlAction::Escape:
    case ControlAction::FullScreen:
    case ControlAction::Break:
        break;
    }
    return false;
}
