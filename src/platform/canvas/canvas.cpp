// Browser canvas (the WebAssembly build), with its page's side in canvas.js.
// Implemented:
//  - the visual page in the standard palette on the page's 640x350 canvas, scaled by the page
//    as the driver file's `scaling` says (sharp, nearest, integer);
//  - paced by the services on the page's clock (host/web.js): the pages due by an animation
//    frame are taken in it, the newest of them is on the canvas when the browser paints, the
//    others are counted; a hidden page holds the clock, so the demo resumes where it was;
//  - the PC keyboard's characters as in the window: typed text, Enter, Escape, Backspace, Tab,
//    Ctrl+letters, 0 plus a scan code for arrows, Home, End, PgUp, PgDn, Ins, Del, F2-F10, F12 and
//    Alt+letters; Ctrl+Pause is Ctrl+Break; Alt+Pause or Ctrl+F6 pauses and resumes; the page
//    makes a tap on the picture Escape;
//  - the page's `frames` ends the run after that frame, as the capture tool's --frames does,
//    and the page drawn last stays on the canvas;
//  - vga, vsync and free timing (free gives the browser its turn every 50 ms);
//  - the help (F1) and the paused marker as elements of the page over the canvas;
//  - the page's address as the command line's options (spincloud_option).
// The browser gets its turn while the program sleeps (Asyncify), so the frame loop keeps its shape.
#include "platform/canvas/canvas.h"

#include "platform/command_line.h"
#include "platform/demo_controls.h"
#include "platform/host_keys.h"
#include "platform/host/host.h"
#include "platform/key_queue.h"
#include "platform/palette.h"
#include "platform/pc_keys.h"
#include "platform/random.h"

#include <string_view>

// canvas.js
extern "C" {
int canvas_page_present();
// Returns the page's frame limit, 0 for none. Scaling: 0 sharp, 1 nearest, 2 integer.
double canvas_open(const uint32_t* palette, uint32_t seed, int scaling);
void canvas_take(const uint8_t* pixels);
int canvas_next_key(char* key, int size);  // the key's modifiers, -1 when none waits
void canvas_close(const uint8_t* last_page);
void canvas_overlay(const char* help, int help_shown, int paused);
}

namespace canvas_backend {

constexpr int CtrlHeld = 1, AltHeld = 2;

struct CanvasState {
    long frames_flipped = 0;
    long escape_at_frame = 0;  // 0: never
    bool help_shown = false, paused_shown = false;  // what the page shows over the picture
};

CanvasState State;

const struct {
    std::string_view key;  // KeyboardEvent.key
    NamedKey named;
} NamedKeys[] = {
    {"ArrowUp", NamedKey::Up},       {"ArrowDown", NamedKey::Down},     {"ArrowLeft", NamedKey::Left},
    {"ArrowRight", NamedKey::Right}, {"Home", NamedKey::Home},          {"End", NamedKey::End},
    {"PageUp", NamedKey::PageUp},    {"PageDown", NamedKey::PageDown},  {"Insert", NamedKey::Insert},
    {"Delete", NamedKey::Delete},    {"F1", NamedKey::F1},              {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},            {"F4", NamedKey::F4},              {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},            {"F7", NamedKey::F7},              {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},            {"F10", NamedKey::F10},            {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
};

const struct {
    std::string_view key;
    HostKeyKind kind;
} PlainKeys[] = {
    {"Enter", HostKeyKind::Enter},         {"Escape", HostKeyKind::Escape}, {"Backspace", HostKeyKind::Backspace},
    {"Tab", HostKeyKind::Tab},             {"Pause", HostKeyKind::Pause},
    {"Cancel", HostKeyKind::Pause},  // Ctrl+Pause arrives as Cancel in some browsers
};

// The browser's key as the shared translation names it (host_keys.h).
HostKey HostKeyOf(std::string_view key, int modifiers)
{
    HostKey host;
    host.ctrl = (modifiers & CtrlHeld) != 0;
    host.alt = (modifiers & AltHeld) != 0;
    for (const auto& plain : PlainKeys)
        if (key == plain.key)
            host.kind = plain.kind;
    for (const auto& named : NamedKeys) {
        if (key == named.key) {
            host.kind = HostKeyKind::Named;
            host.named = named.named;
        }
    }
    // Text is one character; the other keys' names (Shift, CapsLock, ...) are longer.
    const auto* text = reinterpret_cast<const unsigned char*>(key.data());
    if (host.kind == HostKeyKind::Other && !key.empty() && NextCodePoint(text) != 0xFFFFFFFF && *text == 0) {
        const bool letter = key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'));
        host.kind = letter ? HostKeyKind::Letter : HostKeyKind::Printable;
        host.letter = static_cast<char>(key[0] | 0x20);
    }
    return host;
}

void TakeKey(const std::string& key, int modifiers)
{
    const HostKey host = HostKeyOf(key, modifiers);
    // Full screen is the page's own (Alt+Enter and F11 never get here); a page types no Ctrl text.
    if (TranslateHostKey(host) == HostKeyResult::Type && host.kind != HostKeyKind::Other && !host.ctrl)
        QueueText(key.c_str());
}

// The help and the paused marker, elements of the page over the canvas: never in its pixels.
void ShowOverlay()
{
    if (DemoHelpShown() == State.help_shown && DemoPaused() == State.paused_shown)
        return;
    State.help_shown = DemoHelpShown();
    State.paused_shown = DemoPaused();
    std::string help;
    for (const std::string& line : DemoHelpLines(OnPage))
        help += line + "\n";
    canvas_overlay(help.c_str(), State.help_shown, State.paused_shown);
}

void Poll()
{
    char key[64];
    int modifiers = 0;
    while ((modifiers = canvas_next_key(key, sizeof key)) >= 0)
        TakeKey(key, modifiers);
    ShowOverlay();
}

bool Open(const DriverSettings& settings, double& host_refresh_hz, std::string& why)
{
    if (!canvas_page_present()) {
        why = "no web page with a canvas here";
        return false;
    }
    State = {};
    host_refresh_hz = 0;
    // InitGraph follows Randomize, so the generator still holds the seed of this run.
    const int scaling = settings.scaling == ScalingMode::Sharp ? 0 : settings.scaling == ScalingMode::Nearest ? 1 : 2;
    State.escape_at_frame = static_cast<long>(canvas_open(StandardPalette, RandSeed, scaling));
    return true;
}

void Show(const uint8_t* pixels)
{
    if (DemoPaused())
        return;  // the services show the page again while paused: the canvas holds it, and no frame passes
    canvas_take(pixels);
    if (++State.frames_flipped == State.escape_at_frame)
        QueueKey(27);
    HostSleepUntil(HostSeconds());  // the browser's turn, when the program has run long (free timing)
}

void Close()
{
    canvas_overlay("", 0, 0);
    canvas_close(State.frames_flipped >= 1 ? PagePixels(ActivePage()) : nullptr);
}

}  // namespace canvas_backend

const DisplayBackend CanvasBackend = {canvas_backend::Open, canvas_backend::Show, canvas_backend::Poll,
                                      canvas_backend::Close};

// One key=value of the page's address, before the main routine starts, through the command
// line's options (command_line.h): "" when taken, else what is wrong with it.
extern "C" __attribute__((used)) const char* spincloud_option(const char* name, const char* value)
{
    static std::string problem;
    problem.clear();
    if (!TakeOption(name, value, true, problem) && problem.empty())
        problem = "is not taken";
    return problem.c_str();
}
