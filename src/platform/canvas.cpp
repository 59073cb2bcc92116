// Browser canvas (the WebAssembly build), with its page's side in canvas.js.
// Implemented:
//  - the visual page in the standard palette on the page's 640x350 canvas (the page scales it);
//  - the emulated 70.086 Hz display paced by the browser's animation frames: pages due by an
//    animation frame are taken in it, the newest of them is shown, the others are counted;
//  - a hidden tab holds the display's clock, so the demo resumes where it was;
//  - the PC keyboard's characters as in the window: typed text, Enter, Escape, Backspace, Tab,
//    Ctrl+letters, 0 plus a scan code for arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F12 and
//    Alt+letters; Ctrl+Pause is Ctrl+Break; a tap on the picture is Escape;
//  - the page's `frames` ends the run after that frame, as the capture tool's --frames does;
//  - vga, vsync (one page each animation frame) and free timing, and the statistics line.
// The browser gets its turn while the program waits for the display (Asyncify), so the frame
// loop keeps its shape.
#include "platform/canvas.h"

#include "platform/display_timing.h"
#include "platform/palette.h"
#include "platform/port.h"
#include "platform/pc_keys.h"
#include "platform/random.h"
#include "platform/refresh_rate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

// canvas.js
extern "C" {
int canvas_page_present();
void canvas_open(const uint32_t* palette, uint32_t seed);
double canvas_frame_limit();
double canvas_clock_ms();
void canvas_sleep_until(double clock_ms, const uint8_t* showing);
void canvas_wait_animation_frame(const uint8_t* showing);
void canvas_take(const uint8_t* page);
int canvas_next_key(char* key, int size);
void canvas_close(const uint8_t* last_page);
double canvas_file_size(const char* name);
void canvas_read_file(const char* name, char* text, int size);
}

namespace canvas_backend {

constexpr int CtrlHeld = 1, AltHeld = 2;

struct State {
    DriverSettings settings;
    long frames_flipped = 0;
    long escape_at_frame = 0;  // 0: never
    double start_ms = 0;       // the emulated display's first refresh, on the page's clock
    const uint8_t* showing = nullptr;
};

State Canvas;

constexpr double PeriodMs = VgaRefreshSeconds * 1000;
constexpr double RetraceMs = PeriodMs * VgaRetraceLines / VgaLinesPerRefresh;

// Time since the display started, within the current refresh.
double IntoRefresh(double now_ms, double& refresh)
{
    const double elapsed = now_ms - Canvas.start_ms;
    refresh = std::floor(elapsed / PeriodMs);
    return elapsed - refresh * PeriodMs;
}

// The start of the next vertical retrace: the display takes a page handed over before it.
double NextRetraceStart()
{
    double refresh = 0;
    const double into = IntoRefresh(canvas_clock_ms(), refresh);
    const double retrace_starts = PeriodMs - RetraceMs;
    const double target = into < retrace_starts ? refresh : refresh + 1;
    return Canvas.start_ms + target * PeriodMs + retrace_starts;
}

const struct {
    std::string_view key;  // KeyboardEvent.key
    NamedKey named;
} NamedKeys[] = {
    {"ArrowUp", NamedKey::Up},     {"ArrowDown", NamedKey::Down},     {"ArrowLeft", NamedKey::Left},
    {"ArrowRight", NamedKey::Right}, {"Home", NamedKey::Home},        {"End", NamedKey::End},
    {"PageUp", NamedKey::PageUp},  {"PageDown", NamedKey::PageDown}, {"Insert", NamedKey::Insert},
    {"Delete", NamedKey::Delete},  {"F1", NamedKey::F1},             {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},          {"F4", NamedKey::F4},             {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},          {"F7", NamedKey::F7},             {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},          {"F10", NamedKey::F10},           {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
};

const struct {
    std::string_view key;
    unsigned char character;
} ControlKeys[] = {{"Enter", 13}, {"Escape", 27}, {"Backspace", 8}, {"Tab", 9}};

void TakeKey(std::string_view key, int modifiers)
{
    const bool ctrl = (modifiers & CtrlHeld) != 0, alt = (modifiers & AltHeld) != 0;
    if (key == "Pause" || key == "Cancel") {  // Ctrl+Pause arrives as Cancel in some browsers
        if (ctrl)
            QueueBreak();
        return;
    }
    for (const auto& control : ControlKeys) {
        if (key == control.key) {
            QueueKey(control.character);
            return;
        }
    }
    for (const auto& named : NamedKeys) {
        if (key == named.key) {
            QueueTwoCharacterKey(ScanCode(named.named));
            return;
        }
    }
    const bool letter = key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'));
    if (letter && ctrl) {
        QueueKey(static_cast<unsigned char>((key[0] | 0x20) - 'a' + 1));
        return;
    }
    if (letter && alt) {
        QueueTwoCharacterKey(AltLetterScanCode(key[0]));
        return;
    }
    // One character of text; the names of other keys (Shift, CapsLock, ...) are longer.
    const auto* text = reinterpret_cast<const unsigned char*>(key.data());
    if (!key.empty() && NextCodePoint(text) != 0xFFFFFFFF && *text == 0 && !ctrl)
        QueueText(key.data());
}

void Poll()
{
    char key[64];
    int modifiers = 0;
    while ((modifiers = canvas_next_key(key, sizeof key)) >= 0)
        TakeKey(key, modifiers);
}

bool Open(const DriverSettings& settings, std::string& why)
{
    if (!canvas_page_present()) {
        why = "no web page with a canvas here";
        return false;
    }
    Canvas = State{};
    Canvas.settings = settings;
    Canvas.escape_at_frame = static_cast<long>(canvas_frame_limit());
    // InitGraph follows Randomize, so the generator still holds the seed this run uses.
    canvas_open(StandardPalette, RandSeed);
    Canvas.start_ms = canvas_clock_ms();
    StartDisplayTiming(TimingMode::Free, 0);  // for the statistics line only
    return true;
}

void Show(int page)
{
    Poll();
    switch (Canvas.settings.timing) {
    case TimingMode::Vga:
        canvas_sleep_until(NextRetraceStart(), Canvas.showing);
        break;
    case TimingMode::Vsync:
        canvas_wait_animation_frame(Canvas.showing);
        Canvas.start_ms = canvas_clock_ms() + RetraceMs - PeriodMs;  // in retrace from now
        break;
    case TimingMode::Free:
        canvas_sleep_until(canvas_clock_ms(), Canvas.showing);
        break;
    }
    Canvas.showing = PagePixels(page);
    canvas_take(Canvas.showing);
    CountPageShown();
    if (++Canvas.frames_flipped == Canvas.escape_at_frame)
        QueueKey(27);
}

uint16_t Status()
{
    if (Canvas.settings.timing == TimingMode::Free)
        return 0;
    double refresh = 0;
    return IntoRefresh(canvas_clock_ms(), refresh) >= PeriodMs - RetraceMs ? VerticalRetrace : 0;
}

void Close()
{
    // The page drawn last stays on the canvas, as the capture tool's last picture.
    canvas_close(Canvas.frames_flipped >= 1 ? PagePixels(ActivePage()) : nullptr);
    if (Canvas.settings.stats)
        std::fprintf(stderr, "spincloud: %s\n", DisplayStatistics().c_str());
}

}  // namespace canvas_backend

const DisplayBackend CanvasBackend = {"canvas", true, canvas_backend::Open, canvas_backend::Show,
                                      canvas_backend::Poll, canvas_backend::Status, canvas_backend::Close};

bool PageFileSize(const char* name, long& size)
{
    const double bytes = canvas_file_size(name);
    size = static_cast<long>(bytes);
    return bytes >= 0;
}

std::string ReadPageFile(const char* name)
{
    long size = 0;
    if (!PageFileSize(name, size))
        return {};
    std::string text(static_cast<size_t>(size) + 1, '\0');
    canvas_read_file(name, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(size));
    return text;
}

// The page's ?seed=, before the main routine starts: Randomize then leaves it.
extern "C" __attribute__((used)) void spincloud_fix_seed(uint32_t seed) { FixRandomizeSeed(seed); }
