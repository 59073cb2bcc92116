// Desktop window, on SDL2.
// Implemented:
//  - x11 and wayland only: SDL's offscreen and dummy drivers count as no display;
//  - the visual page in the standard palette, letterboxed in a resizable window, 4:3 (crt) or
//    1:1 pixels (square), scaled sharp (scaler.h), nearest, or nearest with a whole vertical
//    factor; the window fitted to the display under the pointer;
//  - Alt+Enter and F11 toggle full-screen on the window's display, with a window manager or
//    without one (then the window covers the display itself);
//  - only the pixels that changed since the last page are drawn and sent;
//  - the PC keyboard's characters: typed text, Enter, Escape, Backspace, Tab, Ctrl+letters,
//    and 0 plus a scan code for arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F10, F12, Alt+letters;
//  - Ctrl+Pause is Ctrl+Break; closing the window is Escape;
//  - the program's own keys (demo_controls.h): Ctrl+F5, Ctrl+F7, Alt+Pause and Ctrl+F6; the
//    title names the seed and says when the demo is paused or recording;
//  - pages drawn on the window's own surface (X11's shared memory, or SDL's texture framebuffer
//    on Wayland); where SDL gives the window no surface, through a texture of a renderer of its
//    own, said on standard error; a window that can be drawn in neither way is an error;
//  - a window smaller than the page (a screensaver's preview): every lit page pixel keeps a
//    window pixel, the brightest colour winning where several meet, as in the braille view;
//  - the refresh rate of the display the window is on, for `timing = vsync`: exact from the X
//    server's mode line (x11.cpp) or the Wayland output's mHz (wayland.cpp), else SDL's whole number;
//  - as a screensaver's hack (screensaver.h): drawing in the root window, the desktop's virtual
//    root or a window named by id, at its size and following its resizes, with no keyboard of
//    its own and without holding the screensaver off;
//  - a display server that goes away, or a window destroyed from outside, ends the program
//    through the services (a recording finished) with a line saying so and exit code 1
//    (Xlib's own handlers would end it without a word).
#include "platform/window/window.h"

#include "platform/demo_controls.h"
#include "platform/key_queue.h"
#include "platform/palette.h"
#include "platform/pc_keys.h"
#include "platform/program_end.h"
#include "platform/scaler.h"
#include "platform/screensaver.h"
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
#include "platform/window/wayland.h"
#endif
#include "platform/window/x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <string>
#include <vector>
#include <unistd.h>

namespace window_backend {
namespace {

struct WindowState {
    DriverSettings settings;
    SDL_Window* window = nullptr;
    bool foreign = false;  // a screensaver's window (or the root window), not one of our own
    bool foreign_window_gone = false;
    // Drawing through a texture, where SDL gives the window no surface: the page is painted on
    // `canvas`, of the renderer's output size, and sent to `texture`.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Surface* canvas = nullptr;
    ::Display* x11_display = nullptr;  // nullptr on Wayland
    unsigned long x11_window = 0;
    bool full_screen_by_hand = false;  // covering the display without a window manager
    SDL_Rect windowed{};               // where the window was before that
    uint8_t on_screen[PageSize] = {};  // the page as the window shows it now
    bool needs_full_redraw = true;
    bool close_requested = false;
    bool display_gone = false;  // the connection is lost, or the window destroyed from outside
    bool suppress_text = false;  // the text of a key taken as Ctrl or Alt+letter is not typed again
    std::string title;           // as the window shows it
    // Where the page sits in the window: pixel (x, y) covers columns column_start[x] up to
    // column_start[x + 1] and rows row_start[y] up to row_start[y + 1].
    int surface_width = 0, surface_height = 0;
    int column_start[PageWidth + 1] = {};
    int row_start[PageHeight + 1] = {};
    // With `scaling = sharp`, on a 0xRRGGBB surface at least the page's size, instead:
    bool sharp = false;
    SharpPicture sharp_picture;
    // In a picture smaller than the page, instead: each page is drawn whole, every lit page
    // pixel on one window pixel, and `drawn` (a colour number per window pixel) lets the
    // brightest of those that meet win.
    bool reduced = false;
    std::vector<uint8_t> drawn;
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

// Xlib ends the program when these return: the services end it first, the window left as it
// is (nothing more may be asked of that connection), a recording under way finished.
extern "C" int OnXError(::Display*, XErrorEvent* error)
{
    // A screensaver destroys its window as it ends its hack with SIGTERM: the signal, seen at the
    // next page, ends the program as signals do; without one the next page says the window is gone.
    if (State.foreign && error->resourceid == State.x11_window) {
        State.foreign_window_gone = true;
        return 0;
    }
    State.display_gone = true;
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == State.x11_window)
        EndWithLine(stderr, "spincloud: the window was destroyed from outside", 1);
    char line[80];
    std::snprintf(line, sizeof line, "spincloud: the display server refused a request (error %d)", error->error_code);
    EndWithLine(stderr, line, 1);
}

extern "C" int OnXInputOutputError(::Display*)
{
    State.display_gone = true;
    EndWithLine(stderr, "spincloud: the display server went away", 1);
}

void WatchForX11Failures()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(State.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    State.x11_display = info.info.x11.display;
    State.x11_window = info.info.x11.window;
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXInputOutputError);
}

int PictureHeightAtScaleOne() { return State.settings.aspect == AspectMode::Crt ? CrtHeight : PageHeight; }

void LayOut(int width, int height, bool xrgb_surface)
{
    State.surface_width = width;
    State.surface_height = height;
    const PictureRect picture = FitPicture(width, height, State.settings.aspect == AspectMode::Crt,
                                           State.settings.scaling == ScalingMode::Integer);
    for (int x = 0; x <= PageWidth; ++x)
        State.column_start[x] = picture.left + static_cast<int>(static_cast<long>(x) * picture.width / PageWidth);
    for (int y = 0; y <= PageHeight; ++y)
        State.row_start[y] = picture.top + static_cast<int>(static_cast<long>(y) * picture.height / PageHeight);
    State.reduced = picture.width < PageWidth || picture.height < PageHeight;
    State.sharp = State.settings.scaling == ScalingMode::Sharp && xrgb_surface && picture.width >= PageWidth &&
                  picture.height >= PageHeight;
    if (State.sharp)
        State.sharp_picture = MakeSharpPicture(picture.left, picture.top, picture.width, picture.height);
}

// The window rows that show page rows first up to last (excluded).
SDL_Rect RowsShowing(int first, int last, int surface_width, int surface_height)
{
    int top = State.row_start[first], bottom = std::max(State.row_start[last], top + 1);
    if (State.sharp) {
        top = State.sharp_picture.top + State.sharp_picture.rows.first_output[first];
        bottom = State.sharp_picture.top + State.sharp_picture.rows.last_output[last - 1] + 1;
    }
    bottom = std::min(bottom, surface_height);
    return {0, top, surface_width, bottom - top};
}

// Paints page pixel (x, y) of `page`; a pixel keeps at least one window pixel however small the window.
void PaintPixel(SDL_Surface* surface, const uint32_t* colours, const uint8_t* page, int x, int y)
{
    if (State.sharp) {
        PaintSharpPixel(State.sharp_picture, page, x, y, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
        return;
    }
    const uint8_t colour = page[y * PageWidth + x];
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

int Luminance(uint8_t colour)
{
    const uint32_t rgb = StandardPalette[colour & 15];
    return 299 * static_cast<int>(rgb >> 16 & 0xFF) + 587 * static_cast<int>(rgb >> 8 & 0xFF) +
           114 * static_cast<int>(rgb & 0xFF);
}

// Paints every lit pixel of `page` on a cleared surface smaller than the page: each on its block,
// at least one window pixel, the brightest winning where several land on one.
void PaintReduced(SDL_Surface* surface, const uint32_t* colours, const uint8_t* page)
{
    State.drawn.assign(static_cast<size_t>(surface->w) * surface->h, 0);
    for (int y = 0; y < PageHeight; ++y) {
        const int row = State.row_start[y];
        if (row < 0 || row >= surface->h)
            continue;
        const int bottom = std::min(std::max(State.row_start[y + 1], row + 1), surface->h);
        for (int x = 0; x < PageWidth; ++x) {
            const uint8_t colour = page[y * PageWidth + x];
            if (colour == 0)
                continue;
            const int left = State.column_start[x];
            const int right = std::min(std::max(State.column_start[x + 1], left + 1), surface->w);
            for (int r = row; r < bottom; ++r) {
                for (int column = std::max(left, 0); column < right; ++column) {
                    uint8_t& there = State.drawn[static_cast<size_t>(r) * surface->w + column];
                    if (there != 0 && Luminance(there) >= Luminance(colour))
                        continue;
                    there = colour;
                    SDL_Rect point{column, r, 1, 1};
                    SDL_FillRect(surface, &point, colours[colour & 15]);
                }
            }
        }
    }
}

std::string SdlError(const char* what)
{
    const char* error = SDL_GetError();
    return std::string(what) + " (" + (error != nullptr && *error != '\0' ? error : "SDL gives no reason") + ")";
}

// The surface a page is painted on: the window's own, or the canvas sent to the texture; resized
// with the window. nullptr, and `why`, when there is none.
SDL_Surface* CanvasOfWindow(std::string& why)
{
    if (State.renderer == nullptr) {
        SDL_Surface* surface = SDL_GetWindowSurface(State.window);
        if (surface == nullptr)
            why = SdlError("the window has no surface");
        return surface;
    }
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(State.renderer, &width, &height) != 0) {
        why = SdlError("the renderer has no size");
        return nullptr;
    }
    if (State.canvas == nullptr || State.canvas->w != width || State.canvas->h != height) {
        SDL_FreeSurface(State.canvas);
        SDL_DestroyTexture(State.texture);
        State.texture = nullptr;
        State.canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        if (State.canvas == nullptr) {
            why = SdlError("no memory for the picture");
            return nullptr;
        }
        State.texture =
            SDL_CreateTexture(State.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (State.texture == nullptr) {
            why = SdlError("the renderer made no texture");
            return nullptr;
        }
    }
    return State.canvas;
}

// Puts the painted bands of the canvas on the screen.
void SendBands(const SDL_Rect* bands, int count)
{
    if (State.renderer == nullptr) {
        SDL_UpdateWindowSurfaceRects(State.window, bands, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* pixels = static_cast<const uint8_t*>(State.canvas->pixels) +
                                static_cast<size_t>(bands[i].y) * State.canvas->pitch + bands[i].x * 4;
        SDL_UpdateTexture(State.texture, &bands[i], pixels, State.canvas->pitch);
    }
    SDL_RenderCopy(State.renderer, State.texture, nullptr, nullptr);
    SDL_RenderPresent(State.renderer);
}

// Shows `page`, drawing only what differs from what is on the screen.
void Present(const uint8_t* page)
{
    if (State.foreign_window_gone) {
        EndIfRequested();
        EndWithLine(stderr, "spincloud: the window was destroyed from outside", 1);
    }
    std::string why;
    SDL_Surface* surface = CanvasOfWindow(why);
    if (surface == nullptr)
        EndWithLine(stderr, ("spincloud: cannot draw in the window: " + why).c_str(), 1);
    if (surface->w != State.surface_width || surface->h != State.surface_height) {
        const SDL_PixelFormat& format = *surface->format;
        LayOut(surface->w, surface->h,
               format.BytesPerPixel == 4 && format.Rmask == 0xFF0000 && format.Gmask == 0xFF00 &&
                   format.Bmask == 0xFF && surface->pitch % 4 == 0);
        State.needs_full_redraw = true;
    }
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = SDL_MapRGB(surface->format, StandardPalette[i] >> 16 & 0xFF, StandardPalette[i] >> 8 & 0xFF,
                                StandardPalette[i] & 0xFF);
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);

    SDL_Rect bands[PageHeight / BandRows + 1];
    int band_count = 0;
    if (State.needs_full_redraw || State.reduced) {
        SDL_FillRect(surface, nullptr, colours[0]);
        if (State.reduced)
            PaintReduced(surface, colours, page);
        else if (State.sharp)
            PaintSharpPicture(State.sharp_picture, page, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
        else
            for (int i = 0; i < PageSize; ++i)
                if (page[i] != 0)
                    PaintPixel(surface, colours, page, i % PageWidth, i / PageWidth);
        bands[band_count++] = {0, 0, surface->w, surface->h};
    } else {
        for (int band = 0; band * BandRows < PageHeight; ++band) {
            const int first = band * BandRows, last = std::min(PageHeight, first + BandRows);
            const size_t from = static_cast<size_t>(first) * PageWidth, to = static_cast<size_t>(last) * PageWidth;
            if (std::memcmp(page + from, State.on_screen + from, to - from) == 0)
                continue;
            for (size_t i = from; i < to; ++i) {
                if (i % 8 == 0 && i + 8 <= to && std::memcmp(page + i, State.on_screen + i, 8) == 0) {
                    i += 7;  // eight at a time where nothing changed: most of the page
                    continue;
                }
                if (page[i] != State.on_screen[i])
                    PaintPixel(surface, colours, page, static_cast<int>(i % PageWidth),
                               static_cast<int>(i / PageWidth));
            }
            bands[band_count++] = RowsShowing(first, last, surface->w, surface->h);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    std::memcpy(State.on_screen, page, PageSize);
    State.needs_full_redraw = false;
    if (band_count > 0)
        SendBands(bands, band_count);
}

void ToggleFullScreen()
{
    State.needs_full_redraw = true;
    if (State.full_screen_by_hand) {
        State.full_screen_by_hand = false;
        SDL_SetWindowSize(State.window, State.windowed.w, State.windowed.h);
        SDL_SetWindowPosition(State.window, State.windowed.x, State.windowed.y);
        return;
    }
    if ((SDL_GetWindowFlags(State.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_SetWindowFullscreen(State.window, 0);
        return;
    }
    if (State.x11_display != nullptr && !X11HasWindowManager(State.x11_display)) {
        // Nobody would act on a request for full-screen: the window covers its display itself.
        SDL_Rect display;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(State.window), &display) != 0)
            return;
        SDL_GetWindowPosition(State.window, &State.windowed.x, &State.windowed.y);
        SDL_GetWindowSize(State.window, &State.windowed.w, &State.windowed.h);
        State.full_screen_by_hand = true;
        SDL_SetWindowPosition(State.window, display.x, display.y);
        SDL_SetWindowSize(State.window, display.w, display.h);
        SDL_RaiseWindow(State.window);
        return;
    }
    SDL_SetWindowFullscreen(State.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The display the user works on: the one under the pointer, else the first.
int DisplayUnderPointer()
{
    SDL_Point pointer{};
    SDL_GetGlobalMouseState(&pointer.x, &pointer.y);
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds))
            return i;
    }
    return 0;
}

double RefreshOfWindowsDisplay()
{
    if (State.x11_display != nullptr) {
        const double exact = X11MonitorRefreshHz(State.x11_display, State.x11_window);
        if (exact > 0)
            return exact;
    }
    const int display = SDL_GetWindowDisplayIndex(State.window);
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Rect bounds{};
    if (SDL_GetWindowWMInfo(State.window, &info) && info.subsystem == SDL_SYSWM_WAYLAND &&
        SDL_GetDisplayBounds(display, &bounds) == 0) {
        const double exact = WaylandOutputRefreshHz(bounds.x, bounds.y);
        if (exact > 0)
            return exact;
    }
#endif
    SDL_DisplayMode mode{};
    return display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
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
    case SDLK_F11:
        ToggleFullScreen();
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
    X11SetUtf8Title(State.x11_display, State.x11_window, title.c_str());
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
            if (State.foreign)
                break;  // the screensaver ends its hack with a signal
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
            if (!State.close_requested && !State.foreign)
                TakeKey(event.key.keysym);
            break;
        case SDL_TEXTINPUT:
            if (!State.close_requested && !State.suppress_text && !State.foreign)
                QueueText(event.text.text);
            State.suppress_text = false;
            break;
        default:
            break;
        }
    }
}

// SDL's video drivers and the libraries under them print their own complaints on standard
// error while they look for a display (Wayland's "XDG_RUNTIME_DIR is invalid..."); the
// program says it in its own line, so their output goes nowhere meanwhile.
bool InitVideoQuietly()
{
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0)
        dup2(nowhere, STDERR_FILENO);
    const bool initialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (saved >= 0 && nowhere >= 0)
        dup2(saved, STDERR_FILENO);
    for (int descriptor : {saved, nowhere})
        if (descriptor >= 0)
            close(descriptor);
    return initialised;
}

std::string NoServerAnswers(const char* x11, const char* wayland)
{
    std::string why = "cannot connect to the display server";
    if (x11 != nullptr && *x11 != '\0')
        why += " '" + std::string(x11) + "'";
    if (wayland != nullptr && *wayland != '\0')
        why += std::string(x11 != nullptr && *x11 != '\0' ? " nor" : "") + " to Wayland's '" + wayland + "'";
    return why;
}

// Opens the window the demo draws in: its own, fitted to the display under the pointer, or the
// screensaver's. False, and `why`, when there is none.
bool CreateTheWindow(const DriverSettings& settings, std::string& why)
{
    if (Screensaver().wanted) {
        const unsigned long id = X11FindScreensaverWindow(Screensaver().window, why);
        if (id == 0)
            return false;
        State.window = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
        State.foreign = true;
    } else {
        const int display = DisplayUnderPointer();
        int scale = settings.scale;
        if (scale == 0) {
            SDL_Rect usable{0, 0, 1 << 16, 1 << 16};
            SDL_GetDisplayUsableBounds(display, &usable);
            scale = 2;
            while (scale > 1 && (PageWidth * scale > usable.w || PictureHeightAtScaleOne() * scale > usable.h))
                --scale;
        }
        State.window = SDL_CreateWindow("spincloud", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                        SDL_WINDOWPOS_CENTERED_DISPLAY(display), PageWidth * scale,
                                        PictureHeightAtScaleOne() * scale, SDL_WINDOW_RESIZABLE);
    }
    if (State.window == nullptr) {
        why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Where SDL gives the window no surface (its Wayland driver without its texture framebuffer),
// the pages go through a texture of a renderer of the window's own.
bool FindAWayToDraw(std::string& why)
{
    if (SDL_GetWindowSurface(State.window) != nullptr)
        return true;
    const std::string no_surface = SdlError("SDL gives the window no surface");
    State.renderer = SDL_CreateRenderer(State.window, -1, 0);
    if (State.renderer == nullptr) {
        why = "cannot draw in the window: " + no_surface + ", and " + SdlError("no renderer");
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(State.renderer, &info);
    std::fprintf(stderr, "spincloud: %s; drawing through a texture of SDL's %s renderer\n", no_surface.c_str(),
                 info.name != nullptr ? info.name : "");
    return true;
}

void DestroyTheWindow()
{
    if (State.texture != nullptr)
        SDL_DestroyTexture(State.texture);
    if (State.renderer != nullptr)
        SDL_DestroyRenderer(State.renderer);
    SDL_FreeSurface(State.canvas);
    if (State.foreign && State.x11_display != nullptr && !State.foreign_window_gone) {
        XClearWindow(State.x11_display, State.x11_window);  // its own background again
        XFlush(State.x11_display);
    }
    SDL_DestroyWindow(State.window);
    State.window = nullptr;
    State.renderer = nullptr;
    State.texture = nullptr;
    State.canvas = nullptr;
}

bool Open(const DriverSettings& settings, double& host_refresh_hz, std::string& why)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hack = Screensaver().wanted;
    if (hack && (x11 == nullptr || *x11 == '\0')) {
        why = "a screensaver's hack draws on an X display, and DISPLAY is not set";
        return false;
    }
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
        why = "no display server (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C stays the program's break
    if (hack) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        // SDL holds a screensaver off while it has a window; a hack must not hold off its own.
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_OVERRIDE);
    }
    const bool initialised = InitVideoQuietly();
    const char* driver = initialised ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        why = hack ? NoServerAnswers(x11, nullptr) : NoServerAnswers(x11, wayland);
        if (initialised)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // On X11 the window's own surface is X's shared memory, faster here than a GPU renderer's
    // texture; elsewhere (Wayland) SDL's texture framebuffer is the only surface there is.
    if (std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    State = {};
    State.settings = settings;
    if (!CreateTheWindow(settings, why)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    WatchForX11Failures();
    if (!FindAWayToDraw(why)) {
        DestroyTheWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (State.foreign)
        X11FollowResizes(State.x11_display, State.x11_window);
    else
        SDL_StartTextInput();
    host_refresh_hz = RefreshOfWindowsDisplay();
    return true;
}

void Close()
{
    if (State.display_gone)
        return;  // the program ends: the system closes the connection
    DestroyTheWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

}  // namespace
}  // namespace window_backend

const DisplayBackend WindowBackend = {window_backend::Open, window_backend::Present, window_backend::Poll,
                                      window_backend::Close};
