// Browser canvas (the WebAssembly build), with its page's side in canvas.js.
// Implemented:
//  - the visual page in the standard palette on the page's 640x350 canvas, laid out as the
//    window lays out its picture (FitPicture) and scaled as the driver file's `scaling` says:
//    where the factors are not whole, on the view canvas over it, painted here with the window's
//    sharp scaler or its nearest mapping (nearest, integer); at whole factors the browser repeats
//    the page's pixels; only the pixels that changed since the page last shown are painted,
//    and canvas.js sends the rectangle that holds them;
//  - paced by the services on the page's clock (host/web.js): the pages due by an animation
//    frame are taken in it, the newest of them is on the canvas when the browser paints, the
//    others are counted; a hidden page holds the clock, so the demo resumes where it was;
//  - the PC keyboard's characters as in the window: typed text, Enter, Escape, Backspace, Tab,
//    Ctrl+letters, 0 plus a scan code for arrows, Home, End, PgUp, PgDn, Ins, Del, F2-F10, F12 and
//    Alt+letters; Ctrl+Pause is Ctrl+Break; Alt+Pause or Ctrl+F6 pauses and resumes; the page
//    makes a tap on the picture Escape;
//  - the page's `frames` (an option of the page's address only) ends the run after that frame,
//    as the capture tool's --frames does, and the page drawn last stays on the canvas;
//  - the driver file's `stats` shows the frames and the frames a second over the picture;
//  - vga, vsync and free timing (free gives the browser its turn every 50 ms);
//  - the help (F1) and the paused marker as elements of the page over the canvas;
//  - the page's address as the command line's options (spincloud_option);
//  - Ctrl+F5 and Ctrl+F7 as downloads of a PNG and an animated PNG, encoded in the page (the
//    browser's CompressionStream deflates them), the capture tool's pixels.
// The browser gets its turn while the program sleeps (Asyncify), so the frame loop keeps its shape.
#include "platform/canvas/canvas.h"

#include "platform/settings/command_line.h"
#include "platform/settings/driver_file.h"
#include "platform/controls/demo_controls.h"
#include "platform/presentation/host_keys.h"
#include "platform/presentation/overlay_text.h"
#include "platform/host/host.h"
#include "platform/services/key_queue.h"
#include "platform/services/page.h"
#include "platform/services/palette.h"
#include "platform/presentation/pc_keys.h"
#include "platform/services/random.h"
#include "platform/presentation/scaler.h"
#include "platform/recording/apng_writer.h"
#include "platform/recording/recording.h"
#include "platform/services/display_timing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// canvas.js
extern "C" {
int canvas_page_present();
// Scaling: 0 sharp, 1 nearest, 2 integer; stats: whether the page shows the statistics.
void canvas_open(uint32_t seed, int scaling, int stats);
void canvas_take(const uint8_t* pixels);
int canvas_next_key(char* key, int size);  // the key's modifiers, -1 when none waits
void canvas_close(const uint8_t* last_page);
void canvas_overlay(const char* help, int help_shown, int paused, int recording, const char* notice);
// PNG files: `rows` are a picture's rows as PNG holds them before compression (a filter byte,
// then a byte a pixel into `palette`, of 0xRRGGBB words); `text` "key=value" lines.
void canvas_png_download(const char* name, const uint8_t* rows, int size, int width, int height,
                         const uint32_t* palette, int colours, const char* text);
void canvas_apng_start(const char* name, int width, int height, const uint32_t* palette, int colours,
                       int delay_numerator, int delay_denominator);
void canvas_apng_add(const uint8_t* rows, int size);
void canvas_apng_finish();
}

namespace canvas_backend {

constexpr int CtrlHeld = 1, AltHeld = 2;

// The rectangle of each canvas that holds what changed: columns left up to right and rows top up
// to bottom, excluded; empty where left is not less than right.
struct CanvasRect {
    int left, top, right, bottom;
};
struct CanvasChanges {
    CanvasRect screen, view;
};

struct CanvasState {
    DriverSettings settings;
    long frames_flipped = 0;
    long escape_at_frame = 0;  // 0: never
    PictureRect fitted{};      // canvas_fit's answer
    uint32_t colours[16] = {};  // the canvases' opaque RGBA words (red first in memory)
    bool painted = false;       // anything at all on the canvases
    int view_width = 0, view_height = 0;  // 0: no view
    CanvasChanges changes{};
    DemoOverlay overlay_shown;  // what the page shows over the picture
};

CanvasState State;

// The canvases' pixels as canvas.js sends them, and the colour numbers they show, kept apart
// from the state reset at open: they are painted whole before anything is sent.
uint8_t Shown[PageSize];
uint32_t Screen[PageSize];
SharpPicture View;  // remade with the view's size, sharp or nearest
CrtPicture CrtView;  // instead, for scaling = crt in a view of enough rows
bool ViewIsCrt = false;
std::unique_ptr<uint32_t[]> ViewPixels;

// Paints page pixel (x, y) on both canvases.
void PaintPixel(const uint8_t* page, int x, int y)
{
    Screen[y * PageWidth + x] = State.colours[page[y * PageWidth + x] & 15];
    if (State.view_width > 0 && !ViewIsCrt)
        PaintSharpPixel(View, page, x, y, ViewPixels.get(), State.view_width);
}

// Paints the whole view; every output pixel lies under some page pixel.
void PaintView(const uint8_t* page)
{
    if (ViewIsCrt) {
        PaintCrtPicture(CrtView, page, ViewPixels.get(), State.view_width);
        return;
    }
    for (int y = 0; y < PageHeight; ++y)
        for (int x = 0; x < PageWidth; ++x)
            PaintSharpPixel(View, page, x, y, ViewPixels.get(), State.view_width);
}

void Include(CanvasRect& rect, int left, int top, int right, int bottom)
{
    rect = {std::min(rect.left, left), std::min(rect.top, top), std::max(rect.right, right),
            std::max(rect.bottom, bottom)};
}

// Page pixels left up to right of rows top up to bottom, excluded, have changed.
void MarkChanged(int left, int top, int right, int bottom)
{
    Include(State.changes.screen, left, top, right, bottom);
    if (State.view_width > 0 && ViewIsCrt)
        Include(State.changes.view, CrtView.first_column[static_cast<size_t>(left)],
                CrtView.first_row[static_cast<size_t>(top)], CrtView.last_column[static_cast<size_t>(right - 1)] + 1,
                CrtView.last_row[static_cast<size_t>(bottom - 1)] + 1);
    else if (State.view_width > 0)
        Include(State.changes.view, View.columns.first_output[left], View.rows.first_output[top],
                View.columns.last_output[right - 1] + 1, View.rows.last_output[bottom - 1] + 1);
}

void NoChanges() { State.changes = {{PageWidth, PageHeight, 0, 0}, {State.view_width, State.view_height, 0, 0}}; }

// The pixels that may be other than 0 in Shown: the puts on the page it was last made from.
std::vector<int32_t> ShownPuts;
bool ShownPutsKnown = false;

// Paints what differs between `page` and the canvases. Where the puts on both are known, only
// their pixels can differ: a few thousand, instead of the whole page compared.
void PaintChanges(const uint8_t* page)
{
    NoChanges();
    const PagePuts puts = PutsOnPage(page);
    if (!State.painted) {
        for (int i = 0; i < PageSize; ++i)
            Screen[i] = State.colours[page[i] & 15];
        if (State.view_width > 0)
            PaintView(page);
        MarkChanged(0, 0, PageWidth, PageHeight);
        std::memcpy(Shown, page, PageSize);
    } else if (puts.known && ShownPutsKnown && !(State.view_width > 0 && ViewIsCrt)) {
        int left = PageWidth, top = PageHeight, right = 0, bottom = 0;
        const auto paint = [&](int k) {
            if (page[k] == Shown[k])
                return;
            Shown[k] = page[k];
            const int x = k % PageWidth, y = k / PageWidth;
            PaintPixel(page, x, y);
            left = std::min(left, x), right = std::max(right, x + 1);
            top = std::min(top, y), bottom = std::max(bottom, y + 1);
        };
        for (const int32_t k : ShownPuts)
            paint(k);
        for (int i = 0; i < puts.count; ++i)
            paint(puts.at[i]);
        if (left < right)
            MarkChanged(left, top, right, bottom);
    } else {
        if (State.view_width > 0 && ViewIsCrt)
            PaintCrtChanges(CrtView, page, Shown, ViewPixels.get(), State.view_width);  // before Shown moves on
        for (int y = 0; y < PageHeight; ++y) {
            int left = PageWidth, right = 0;
            ForEachChangedPixel(page + y * PageWidth, Shown + y * PageWidth, PageWidth, [&](int x) {
                const int k = y * PageWidth + x;
                Shown[k] = page[k];
                PaintPixel(page, x, y);
                left = std::min(left, x);
                right = x + 1;
            });
            if (left < right)
                MarkChanged(left, y, right, y + 1);
        }
    }
    ShownPuts.assign(puts.at, puts.at + puts.count);
    ShownPutsKnown = puts.known;
    State.painted = true;
}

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

// The help, the paused and recording marks and the notices, elements of the page over the
// canvas: never in its pixels.
void ShowOverlay()
{
    const DemoOverlay overlay = DemoOverlayNow();
    if (overlay == State.overlay_shown)
        return;
    State.overlay_shown = overlay;
    std::string help;
    for (const std::string& line : DemoHelpLines(OnPage))
        help += line + "\n";
    canvas_overlay(help.c_str(), overlay.help, overlay.paused, overlay.recording, overlay.notice.c_str());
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
    State.settings = settings;
    for (int i = 0; i < 16; ++i) {
        const uint32_t rgb = StandardPalette[i];
        State.colours[i] = 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
    }
    host_refresh_hz = 0;
    // InitGraph follows Randomize, so the generator still holds the seed of this run.
    const int scaling = static_cast<int>(settings.scaling);  // canvas.js names them in ScalingMode's order
    State.escape_at_frame = CommandLineOverrides().frames;
    canvas_open(RandSeed, scaling, settings.stats ? 1 : 0);
    return true;
}

void Show(const uint8_t* pixels)
{
    if (DemoPaused())
        return;  // the canvas keeps its picture, and a page shown again is no new frame
    canvas_take(pixels);
    if (++State.frames_flipped == State.escape_at_frame)
        QueueKey(27);
    HostSleepUntil(HostSeconds());  // the browser's turn, when the program has run long (free timing)
}

void Close()
{
    canvas_overlay("", 0, 0, 0, "");
    canvas_close(State.frames_flipped >= 1 ? PagePixels(ActivePage()) : nullptr);
}

}  // namespace canvas_backend

const DisplayBackend CanvasBackend = {canvas_backend::Open, canvas_backend::Show, canvas_backend::Poll,
                                      canvas_backend::Close, true};

namespace {

// The capture tool's picture of a page (its default, and the screenshots'): 640x480, each row one
// whole page row, in the colour numbers.
constexpr PictureSize DownloadSize = {PageWidth, CrtHeight};

// As PNG rows before compression: a filter byte (0, none), then the colour numbers.
const std::vector<uint8_t>& DownloadRows(const uint8_t* page)
{
    static std::vector<uint8_t> rows, picture;
    ScalePage(page, 1, AspectMode::Crt, picture);
    const size_t row_bytes = 1 + static_cast<size_t>(DownloadSize.width);
    rows.assign(row_bytes * DownloadSize.height, 0);
    for (int y = 0; y < DownloadSize.height; ++y)
        std::memcpy(&rows[y * row_bytes + 1], &picture[static_cast<size_t>(y) * DownloadSize.width],
                    DownloadSize.width);
    return rows;
}

}  // namespace

void CanvasDownloadScreenshot(const uint8_t* page, const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& text)
{
    std::string lines;
    for (const auto& [key, value] : text)
        lines += key + "=" + value + "\n";
    const std::vector<uint8_t>& rows = DownloadRows(page);
    canvas_png_download(name.c_str(), rows.data(), static_cast<int>(rows.size()), DownloadSize.width,
                        DownloadSize.height, StandardPalette, 16, lines.c_str());
}

void CanvasStartRecording(const std::string& name)
{
    const SixteenBitFraction delay = ApngFrameDelay();
    canvas_apng_start(name.c_str(), DownloadSize.width, DownloadSize.height, StandardPalette, 16, delay.numerator,
                      delay.denominator);
}

void CanvasRecordPage(const uint8_t* page)
{
    const std::vector<uint8_t>& rows = DownloadRows(page);
    canvas_apng_add(rows.data(), static_cast<int>(rows.size()));
}

void CanvasFinishRecording() { canvas_apng_finish(); }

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

// For canvas.js, while the display is open.
extern "C" {

// Where the picture sits in a stage of width x height device pixels: left, top, width, height.
__attribute__((used)) const PictureRect* canvas_fit(int width, int height)
{
    using namespace canvas_backend;
    State.fitted = FitPicture(width, height, State.settings.aspect == AspectMode::Crt,
                              State.settings.scaling == ScalingMode::Integer);
    return &State.fitted;
}

// The screen canvas's 640x350 pixels.
__attribute__((used)) const uint32_t* canvas_screen_pixels() { return canvas_backend::Screen; }

// Gives the view canvas width x height pixels, at least the page's (else no view), painted whole
// from the page shown; returns them, or nullptr for no view. What to send is in canvas_changes.
__attribute__((used)) const uint32_t* canvas_size_view(int width, int height)
{
    using namespace canvas_backend;
    State.view_width = width;
    State.view_height = height;
    canvas_backend::NoChanges();
    if (width < PageWidth || height < PageHeight) {
        State.view_width = State.view_height = 0;
        ViewPixels.reset();
        return nullptr;
    }
    ViewIsCrt = State.settings.scaling == ScalingMode::Crt && height >= CrtLeastHeight;
    if (ViewIsCrt)
        CrtView = MakeCrtPicture(0, 0, width, height, CrtWords::CanvasRgba);
    else
        View = State.settings.scaling == ScalingMode::Sharp || State.settings.scaling == ScalingMode::Crt
                   ? MakeSharpPicture(0, 0, width, height, State.colours)
                   : MakeNearestPicture(0, 0, width, height, State.colours);
    if (State.settings.scaling == ScalingMode::Crt && !ViewIsCrt)
        NoteDisplayFallback(CrtFallbackLine(height));
    ViewPixels.reset(new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]);
    if (State.painted) {
        canvas_backend::PaintView(Shown);
        State.changes.view = {0, 0, width, height};
    }
    return ViewPixels.get();
}

// Paints page `pixels` on both canvases' pixels; returns what changed on each.
__attribute__((used)) const canvas_backend::CanvasChanges* canvas_paint(const uint8_t* pixels)
{
    canvas_backend::PaintChanges(pixels);
    return &canvas_backend::State.changes;
}

__attribute__((used)) const canvas_backend::CanvasChanges* canvas_changes() { return &canvas_backend::State.changes; }
}
