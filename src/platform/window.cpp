// Desktop window, on SDL2.
// Implemented:
//  - x11 and wayland only: SDL's offscreen and dummy drivers count as no display;
//  - the visual page in the standard palette, letterboxed in a resizable window, 4:3 (crt) or
//    1:1 pixels (square), optionally with a whole vertical factor; Alt+Enter for full-screen;
//  - only the pixels that changed since the last page are drawn and sent;
//  - the PC keyboard's characters: typed text, Enter, Escape, Backspace, Tab, Ctrl+letters,
//    and 0 plus a scan code for arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F12, Alt+letters;
//  - Ctrl+Pause is Ctrl+Break; closing the window is Escape;
//  - the program's own keys (demo_controls.h): Ctrl+F5, Ctrl+F7, Alt+Pause and Ctrl+F6; the
//    title names the seed and says when the demo is paused or recording;
//  - the host display's refresh rate, for `timing = vsync`;
//  - a display server that goes away, or a window destroyed from outside, ends the program
//    with a line saying so and exit code 1 (Xlib's own handlers would end it without a word).
#include "platform/window.h"

#include "platform/demo_controls.h"
#include "platform/key_queue.h"
#include "platform/palette.h"
#include "platform/pc_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace window_backend {
namespace {

struct WindowState {
    DriverSettings settings;
    SDL_Window* window = nullptr;
    unsigned long x11_window = 0;
    ::Display* x11_display = nullptr;
    uint8_t on_screen[PageSize] = {};  // the page as the window shows it now
    bool needs_full_redraw = true;
    bool close_requested = false;
    bool suppress_text = false;  // the text of a key taken as Ctrl or Alt+letter is not typed again
    std::string title;           // as the window shows it
    // Where the page sits in the window: pixel (x, y) covers columns column_start[x] up to
    // column_start[x + 1] and rows row_start[y] up to row_start[y + 1].
    int surface_width = 0, surface_height = 0;
    int column_start[PageWidth + 1] = {};
    int row_start[PageHeight + 1] = {};
};

WindowState State;

const struct {
    SDL_Keycode sym;
    NamedKey key;
} NamedKeys[] = {
    {SDLK_UP, NamedKey::Up},         {SDLK_DOWN, NamedKey::Down},         {SDLK_LEFT, NamedKey::Left},
    {SDLK_RIGHT, NamedKey::Right},   {SDLK_HOME, NamedKey::Home},         {SDLK_END, NamedKey::End},
    {SDLK_PAGEUP, NamedKey::PageUp}, {SDLK_PAGEDOWN, NamedKey::PageDown}, {SDLK_INSERT, NamedKey::Insert},
    {SDLK_DELETE, NamedKey::Delete}, {SDLK_F1, NamedKey::F1},             {SDLK_F2, NamedKey::F2},
    {SDLK_F3, NamedKey::F3},         {SDLK_F4, NamedKey::F4},             {SDLK_F5, NamedKey::F5},
    {SDLK_F6, NamedKey::F6},         {SDLK_F7, NamedKey::F7},             {SDLK_F8, NamedKey::F8},
    {SDLK_F9, NamedKey::F9},         {SDLK_F10, NamedKey::F10},           {SDLK_F11, NamedKey::F11},
    {SDLK_F12, NamedKey::F12},
};

extern "C" int OnXError(::Display*, XErrorEvent* error)
{
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == State.x11_window)
        std::fputs("spincloud: the window was destroyed from outside\n", stderr);
    else
        std::fprintf(stderr, "spincloud: the display server refused a request (error %d)\n", error->error_code);
    std::exit(1);
}

extern "C" int OnXInputOutputError(::Display*)
{
    std::fputs("spincloud: the display server went away\n", stderr);
    std::exit(1);
}

void WatchForX11Failures()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(State.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    State.x11_window = info.info.x11.window;
    State.x11_display = info.info.x11.display;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXInputOutputError);
}

int PictureHeightAtScaleOne() { return State.settings.aspect == AspectMode::Crt ? 480 : PageHeight; }

void LayOut(int width, int height)
{
    State.surface_width = width;
    State.surface_height = height;
    const long aspect_w = State.settings.aspect == AspectMode::Crt ? 4 : PageWidth;
    const long aspect_h = State.settings.aspect == AspectMode::Crt ? 3 : PageHeight;
    long picture_w = width, picture_h = width * aspect_h / aspect_w;
    if (picture_h > height) {
        picture_h = height;
        picture_w = height * aspect_w / aspect_h;
    }
    if (State.settings.integer_scaling && picture_h >= PageHeight) {
        picture_h = picture_h / PageHeight * PageHeight;
        picture_w = picture_h * aspect_w / aspect_h;
    }
    const long left = (width - picture_w) / 2, top = (height - picture_h) / 2;
    for (int x = 0; x <= PageWidth; ++x)
        State.column_start[x] = static_cast<int>(left + x * picture_w / PageWidth);
    for (int y = 0; y <= PageHeight; ++y)
        State.row_start[y] = static_cast<int>(top + y * picture_h / PageHeight);
}

// Paints page pixel (x, y); a pixel keeps at least one window pixel however small the window.
void PaintPixel(SDL_Surface* surface, const uint32_t* colours, int x, int y, uint8_t colour)
{
    const int left = State.column_start[x], right = std::max(State.column_start[x + 1], left + 1);
    const int top = State.row_start[y], bottom = std::max(State.row_start[y + 1], top + 1);
    const uint32_t value = colours[colour & 15];
    if (surface->format->BytesPerPixel != 4) {
        SDL_Rect block{left, top, right - left, bottom - top};
        SDL_FillRect(surface, &block, value);
        return;
    }
    for (int row = top; row < bottom && row < surface->h; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch);
        std::fill(line + left, line + std::min(right, surface->w), value);
    }
}

// Shows `page`, drawing only what differs from what is on the screen.
void Present(const uint8_t* page)
{
    SDL_Surface* surface = SDL_GetWindowSurface(State.window);
    if (surface == nullptr)
        return;
    if (surface->w != State.surface_width || surface->h != State.surface_height) {
        LayOut(surface->w, surface->h);
        State.needs_full_redraw = true;
    }
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = SDL_MapRGB(surface->format, StandardPalette[i] >> 16 & 0xFF, StandardPalette[i] >> 8 & 0xFF,
                                StandardPalette[i] & 0xFF);
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);

    constexpr int BandRows = 14;  // the page is sent in bands of rows, only those that changed
    SDL_Rect bands[PageHeight / BandRows + 1];
    int band_count = 0;
    if (State.needs_full_redraw) {
        SDL_FillRect(surface, nullptr, colours[0]);
        for (int i = 0; i < PageSize; ++i)
            if (page[i] != 0)
                PaintPixel(surface, colours, i % PageWidth, i / PageWidth, page[i]);
        bands[band_count++] = {0, 0, surface->w, surface->h};
    } else {
        for (int band = 0; band * BandRows < PageHeight; ++band) {
            const int first = band * BandRows, last = std::min(PageHeight, first + BandRows);
            const size_t from = static_cast<size_t>(first) * PageWidth, to = static_cast<size_t>(last) * PageWidth;
            if (std::memcmp(page + from, State.on_screen + from, to - from) == 0)
                continue;
            for (size_t i = from; i < to; ++i)
                if (page[i] != State.on_screen[i])
                    PaintPixel(surface, colours, static_cast<int>(i % PageWidth), static_cast<int>(i / PageWidth),
                               page[i]);
            const int top = State.row_start[first], bottom = std::min(surface->h, std::max(State.row_start[last], top + 1));
            bands[band_count++] = {0, top, surface->w, bottom - top};
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    std::memcpy(State.on_screen, page, PageSize);
    State.needs_full_redraw = false;
    if (band_count > 0)
        SDL_UpdateWindowSurfaceRects(State.window, bands, band_count);
}

void ToggleFullScreen()
{
    const bool full = (SDL_GetWindowFlags(State.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(State.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    State.needs_full_redraw = true;
}

void TakeKey(const SDL_Keysym& key)
{
    State.suppress_text = false;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0, alt = (key.mod & KMOD_ALT) != 0;
    if (key.scancode == SDL_SCANCODE_PAUSE) {
        if (ctrl)
            QueueBreak();
        else if (alt)
            RequestDemoControl(DemoControl::Pause);
        return;
    }
    switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (alt)
            ToggleFullScreen();
        else
            QueueKey(13);
        return;
    case SDLK_ESCAPE:
        QueueKey(27);
        return;
    case SDLK_BACKSPACE:
        QueueKey(8);
        return;
    case SDLK_TAB:
        QueueKey(9);
        return;
    default:
        break;
    }
    for (const auto& named : NamedKeys) {
        if (key.sym == named.sym) {
            if (!(ctrl && TakeDemoControlKey(CtrlScanCode(named.key))))
                QueueTwoCharacterKey(ScanCode(named.key));
            return;
        }
    }
    if (key.sym >= SDLK_a && key.sym <= SDLK_z && (ctrl || alt)) {
        if (ctrl)
            QueueKey(static_cast<unsigned char>(key.sym - SDLK_a + 1));
        else
            QueueTwoCharacterKey(AltLetterScanCode(static_cast<char>(key.sym)));
        State.suppress_text = true;
    }
}

// SDL converts a title through the C locale, which this program leaves alone: on X11 the
// UTF-8 name goes straight into _NET_WM_NAME, and the plain WM_NAME has '-' for each dash.
void SetTitle(const std::string& title)
{
    if (State.x11_display == nullptr) {
        SDL_SetWindowTitle(State.window, title.c_str());
        return;
    }
    std::string plain;
    for (size_t i = 0; i < title.size(); ++i) {
        if (title.compare(i, 3, "\u2014") == 0) {
            plain += '-';
            i += 2;
        } else {
            plain += title[i];
        }
    }
    SDL_SetWindowTitle(State.window, plain.c_str());
    const Atom name = XInternAtom(State.x11_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(State.x11_display, "UTF8_STRING", False);
    XChangeProperty(State.x11_display, State.x11_window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(State.x11_display);
}

void Poll()
{
    if (const std::string title = DemoTitle(); title != State.title) {
        State.title = title;
        SetTitle(title);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            // The window is closing: the program ends as after Escape, and takes no more keys.
            if (!State.close_requested)
                QueueKey(27);
            State.close_requested = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                State.needs_full_redraw = true;
                Present(PagePixels(VisualPage()));
            }
            break;
        case SDL_KEYDOWN:
            if (!State.close_requested)
                TakeKey(event.key.keysym);
            break;
        case SDL_TEXTINPUT:
            if (!State.close_requested && !State.suppress_text)
                QueueText(event.text.text);
            State.suppress_text = false;
            break;
        default:
            break;
        }
    }
}

bool Open(const DriverSettings& settings, double& host_refresh_hz, std::string& why)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        why = "no display server (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");      // Ctrl+C stays the program's break
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); // the window surface, not a GPU renderer
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("cannot open the display: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        why = std::string("no display server (SDL found only its '") + (driver ? driver : "none") + "' driver)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    State = {};
    State.settings = settings;
    int scale = settings.scale;
    if (scale == 0) {
        SDL_Rect usable{0, 0, 1 << 16, 1 << 16};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = 2;
        while (scale > 1 && (PageWidth * scale > usable.w || PictureHeightAtScaleOne() * scale > usable.h))
            --scale;
    }
    State.window = SDL_CreateWindow("spincloud", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, PageWidth * scale,
                                    PictureHeightAtScaleOne() * scale, SDL_WINDOW_RESIZABLE);
    if (State.window == nullptr) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    WatchForX11Failures();
    SDL_StartTextInput();
    SDL_DisplayMode mode{};
    host_refresh_hz = SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0;
    return true;
}

void Close()
{
    SDL_DestroyWindow(State.window);
    State.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

}  // namespace
}  // namespace window_backend

const DisplayBackend WindowBackend = {window_backend::Open, window_backend::Present, window_backend::Poll,
                                      window_backend::Close};
