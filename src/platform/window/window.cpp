// Desktop window, on SDL2.
// Implemented:
//  - x11 and wayland only: SDL's offscreen and dummy drivers count as no display;
//  - the visual page in the standard palette, letterboxed in a resizable window, 4:3 (crt) or
//    1:1 pixels (square), scaled sharp (scaler.h), nearest, nearest with a whole vertical
//    factor, or as the monitor showed it (crt, sharp where too small, said once); the window
//    opened at the largest size that fits the work area of the display under the pointer
//    (letterbox.h's FirstWindowSize);
//  - full screen (Alt+Enter, F11) on the window's display, with a window manager or without one
//    (then the window covers the display itself);
//  - only the pixels that changed since the last page are drawn and sent;
//  - the PC keyboard's characters: typed text, Enter, Escape, Backspace, Tab, Ctrl+letters,
//    and 0 plus a scan code for arrows, Home, End, PgUp, PgDn, Ins, Del, F2-F10, F12, Alt+letters;
//  - the Controls' rows for the window (demo_controls.cpp), named for the one translation
//    (host_keys.h); closing the window is Escape; the title names the seed and says
//    when the demo is paused or recording; the help and a paused marker drawn over the picture
//    (overlay_text.h), never into the pages; --fullscreen starts full-screen;
//  - pages drawn on the window's own surface: X11's shared memory, or on Wayland buffers of
//    shared memory of our own (wayland.cpp; with SDL_FRAMEBUFFER_ACCELERATION in the environment,
//    SDL's texture framebuffer); where SDL gives the window no surface, through a texture of a
//    renderer of its own, said on standard error; a window that can be drawn in no way is an error;
//  - a window smaller than the page (a screensaver's preview): every lit page pixel keeps a
//    window pixel, the brightest colour winning where several meet, as in the braille view;
//  - the refresh rate of the display the window is on, for `timing = vsync`: exact from the X
//    server's mode line (x11.cpp) or the Wayland output's mHz (wayland.cpp), else SDL's whole number;
//  - as a screensaver's hack (screensaver_arguments.h): drawing in the root window, the desktop's virtual
//    root or a window named by id, at its size and following its resizes, with no keyboard of
//    its own and without holding the screensaver off;
//  - a display server that goes away (the X server, or the Wayland compositor, where SDL says
//    only "quit"), or a window destroyed from outside, ends the program through the services (a
//    recording finished) with a line saying so and exit code 1 (Xlib's own handlers would end
//    it without a word); an X error while the window is made fails the opening with its code;
//  - another client's window keeps its title and properties (no XdndAware), size and mapping;
//  - a window larger than its screen (X allows 32767x32767) painted on a canvas of at most the
//    screen's size, put in its middle through Xlib, black around it.
// Missing: SDL's other video drivers (KMS/DRM among them); the terminal's `?` and Ctrl+C (F1
// and Ctrl+Pause here; Ctrl+C is the demo's character 3).
#include "platform/window/window.h"

#include "platform/controls/demo_controls.h"
#include "platform/presentation/host_keys.h"
#include "platform/presentation/overlay_text.h"
#include "platform/services/display_timing.h"
#include "platform/services/key_queue.h"
#include "platform/presentation/letterbox.h"
#include "platform/services/palette.h"
#include "platform/presentation/pc_keys.h"
#include "platform/services/program_end.h"
#include "platform/settings/screensaver_arguments.h"
#include "platform/window/sdl_library.h"
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
#include "platform/window/wayland.h"
#endif
#include "platform/window/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// SDL, loaded by Open before anything else of it is called.
const SdlLibrary& Sdl() { return *LoadSdlLibrary(); }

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
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    // On Wayland: the canvas put on the window's surface in shared memory of our own.
    WaylandShm* shm = nullptr;
#endif
    ::Display* x11_display = nullptr;  // nullptr on Wayland
    unsigned long x11_window = 0;
    // A window larger than its screen (32767x32767, by --window-id or a resize) gets no picture
    // of its size, which would take gigabytes: the page is painted on `capped`, of at most the
    // screen's size, and put in the middle of the window through Xlib, black around it.
    int screen_width = 0, screen_height = 0;  // 0: the window is drawn whole
    bool xrgb_visual = false;                 // the window's pixels are 0xRRGGBB, as `capped` is
    SDL_Surface* capped = nullptr;
    XImage* capped_image = nullptr;
    ::GC capped_gc = nullptr;
    int capped_left = 0, capped_top = 0;  // where `capped` sits in the window
    bool drawn_capped = false;
    bool full_screen_by_hand = false;  // covering the display without a window manager
    SDL_Rect windowed{};               // where the window was before that
    uint8_t on_screen[PageSize] = {};  // the page as the window shows it now
    bool needs_full_redraw = true;
    bool close_requested = false;
    bool display_gone = false;  // the connection is lost, or the window destroyed from outside
    int refused_while_opening = 0;  // the X error code of a request refused before the window was ready
    bool opening = false;
    bool suppress_text = false;  // the text of a key taken as Ctrl or Alt+letter is not typed again
    std::string title;           // as the window shows it
    Letterbox box;                // where the page sits in the window surface
    bool xrgb = false;            // the surface's pixels are 0xRRGGBB
    std::vector<uint8_t> drawn;   // a reduced picture's colour numbers, by window pixel
    // What is drawn over the picture now (demo_controls.h), never into on_screen.
    DemoOverlay overlay_drawn;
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
    if (State.opening) {
        // Open says so in its reason, and the display is not opened.
        if (State.refused_while_opening == 0)
            State.refused_while_opening = error->error_code;
        return 0;
    }
    // A screensaver destroys its window as it ends its hack with SIGTERM: the signal, seen at the
    // next page, ends the program as signals do; without one the next page says the window is gone.
    if (State.foreign && error->resourceid == State.x11_window) {
        State.foreign_window_gone = true;
        return 0;
    }
    State.display_gone = true;
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == State.x11_window)
        EndSaying("the window was destroyed from outside", ExitFailure);
    EndSaying("the display server refused a request (error " + std::to_string(error->error_code) + ")", ExitFailure);
}

extern "C" int OnXInputOutputError(::Display*)
{
    State.display_gone = true;
    EndSaying("the display server went away", ExitFailure);
}

// From before the window is made: Xlib's own handlers would print their dump and end the program.
void WatchForX11Failures()
{
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXInputOutputError);
}

void FindX11Window()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!Sdl().SDL_GetWindowWMInfo(State.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    State.x11_display = info.info.x11.display;
    State.x11_window = info.info.x11.window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(State.x11_display, State.x11_window, &attributes) && attributes.screen != nullptr) {
        State.screen_width = WidthOfScreen(attributes.screen);
        State.screen_height = HeightOfScreen(attributes.screen);
        const Visual* visual = attributes.visual;
        State.xrgb_visual = visual != nullptr && (attributes.depth == 24 || attributes.depth == 32) &&
                            visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    }
}

std::string SdlError(const char* what);

// Whether the window is larger than its screen, and so drawn capped.
bool DrawnCapped()
{
    if (State.x11_display == nullptr || State.screen_width <= 0 || State.screen_height <= 0)
        return false;
    int width = 0, height = 0;
    Sdl().SDL_GetWindowSize(State.window, &width, &height);
    return width > State.screen_width || height > State.screen_height;
}

void FreeCapped()
{
    if (State.capped_image != nullptr) {
        State.capped_image->data = nullptr;  // the pixels are the surface's
        XDestroyImage(State.capped_image);
    }
    if (State.capped_gc != nullptr)
        XFreeGC(State.x11_display, State.capped_gc);
    Sdl().SDL_FreeSurface(State.capped);
    State.capped_image = nullptr;
    State.capped_gc = nullptr;
    State.capped = nullptr;
}

// The canvas of a window drawn capped: as large as the window, at most as large as its screen.
SDL_Surface* CappedCanvas(std::string& why)
{
    if (!State.xrgb_visual) {
        why = "the window is larger than its screen, and its visual is not 24-bit true colour";
        return nullptr;
    }
    int width = 0, height = 0;
    Sdl().SDL_GetWindowSize(State.window, &width, &height);
    const int canvas_width = std::min(width, State.screen_width), canvas_height = std::min(height, State.screen_height);
    State.capped_left = (width - canvas_width) / 2;
    State.capped_top = (height - canvas_height) / 2;
    if (State.capped != nullptr && State.capped->w == canvas_width && State.capped->h == canvas_height)
        return State.capped;
    FreeCapped();
    State.capped = Sdl().SDL_CreateRGBSurfaceWithFormat(0, canvas_width, canvas_height, 32, SDL_PIXELFORMAT_RGB888);
    if (State.capped == nullptr) {
        why = SdlError("no memory for the picture");
        return nullptr;
    }
    XWindowAttributes attributes;
    XGetWindowAttributes(State.x11_display, State.x11_window, &attributes);
    State.capped_image =
        XCreateImage(State.x11_display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                     static_cast<char*>(State.capped->pixels), static_cast<unsigned>(canvas_width),
                     static_cast<unsigned>(canvas_height), 32, State.capped->pitch);
    State.capped_gc = XCreateGC(State.x11_display, State.x11_window, 0, nullptr);
    if (State.capped_image == nullptr || State.capped_gc == nullptr) {
        FreeCapped();
        why = "Xlib made no image of the picture";
        return nullptr;
    }
    return State.capped;
}

// Puts bands of the capped canvas in the middle of the window; with the whole canvas, the
// window around it black.
void SendCappedBands(const SDL_Rect* bands, int count)
{
    ::Display* display = State.x11_display;
    const int width = State.capped->w, height = State.capped->h;
    for (int i = 0; i < count; ++i)
        XPutImage(display, State.x11_window, State.capped_gc, State.capped_image, bands[i].x, bands[i].y,
                  State.capped_left + bands[i].x, State.capped_top + bands[i].y, static_cast<unsigned>(bands[i].w),
                  static_cast<unsigned>(bands[i].h));
    if (count == 1 && bands[0].w == width && bands[0].h == height) {
        int window_width = 0, window_height = 0;
        Sdl().SDL_GetWindowSize(State.window, &window_width, &window_height);
        XSetForeground(display, State.capped_gc, 0);
        const int left = State.capped_left, top = State.capped_top;
        const XRectangle around[] = {
            {0, 0, static_cast<unsigned short>(window_width), static_cast<unsigned short>(top)},
            {0, static_cast<short>(top + height), static_cast<unsigned short>(window_width),
             static_cast<unsigned short>(window_height - top - height)},
            {0, static_cast<short>(top), static_cast<unsigned short>(left), static_cast<unsigned short>(height)},
            {static_cast<short>(left + width), static_cast<short>(top),
             static_cast<unsigned short>(window_width - left - width), static_cast<unsigned short>(height)},
        };
        for (const XRectangle& band : around)
            if (band.width > 0 && band.height > 0)
                XFillRectangle(display, State.x11_window, State.capped_gc, band.x, band.y, band.width, band.height);
    }
    XFlush(display);
}

// The connection to the Wayland compositor is lost (SDL then says only "quit").
bool WaylandConnectionLost()
{
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return Sdl().SDL_GetWindowWMInfo(State.window, &info) && info.subsystem == SDL_SYSWM_WAYLAND &&
           WaylandDisplayFailed(info.info.wl.display);
#else
    return false;
#endif
}

void EndIfWaylandConnectionLost()
{
    if (WaylandConnectionLost()) {
        State.display_gone = true;
        EndSaying("the display server went away", ExitFailure);
    }
}

// Paints page pixel (x, y) of `page`; a pixel keeps at least one window pixel however small the window.
void PaintPixel(SDL_Surface* surface, const uint32_t* colours, const uint8_t* page, int x, int y)
{
    if (State.xrgb) {
        PaintLetterboxPixel(State.box, page, x, y, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
        return;
    }
    const int left = State.box.column_start[x], right = std::max(State.box.column_start[x + 1], left + 1);
    const int top = State.box.row_start[y], bottom = std::max(State.box.row_start[y + 1], top + 1);
    SDL_Rect block{left, top, right - left, bottom - top};
    Sdl().SDL_FillRect(surface, &block, colours[page[y * PageWidth + x] & 15]);
}

std::string SdlError(const char* what)
{
    const char* error = Sdl().SDL_GetError();
    return std::string(what) + " (" + (error != nullptr && *error != '\0' ? error : "SDL gives no reason") + ")";
}

// The surface a page is painted on: the window's own, or the canvas sent to the texture; resized
// with the window. nullptr, and `why`, when there is none.
SDL_Surface* CanvasOfWindow(std::string& why)
{
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    if (State.shm != nullptr) {
        int width = 0, height = 0;
        Sdl().SDL_GetWindowSize(State.window, &width, &height);
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (State.canvas == nullptr || State.canvas->w != width || State.canvas->h != height) {
            Sdl().SDL_FreeSurface(State.canvas);
            State.canvas = Sdl().SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
            if (State.canvas == nullptr)
                why = SdlError("no memory for the picture");
        }
        return State.canvas;
    }
#endif
    if (State.renderer == nullptr) {
        SDL_Surface* surface = Sdl().SDL_GetWindowSurface(State.window);
        if (surface == nullptr)
            why = SdlError("the window has no surface");
        return surface;
    }
    int width = 0, height = 0;
    if (Sdl().SDL_GetRendererOutputSize(State.renderer, &width, &height) != 0) {
        why = SdlError("the renderer has no size");
        return nullptr;
    }
    if (State.canvas == nullptr || State.canvas->w != width || State.canvas->h != height) {
        Sdl().SDL_FreeSurface(State.canvas);
        Sdl().SDL_DestroyTexture(State.texture);
        State.texture = nullptr;
        State.canvas = Sdl().SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        if (State.canvas == nullptr) {
            why = SdlError("no memory for the picture");
            return nullptr;
        }
        State.texture =
            Sdl().SDL_CreateTexture(State.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (State.texture == nullptr) {
            why = SdlError("the renderer made no texture");
            return nullptr;
        }
    }
    return State.canvas;
}

void FillOverlay(SDL_Surface* surface, const OverlayBox& overlay)
{
    SDL_Rect box{overlay.box.x, overlay.box.y, overlay.box.width, overlay.box.height};
    Sdl().SDL_FillRect(surface, &box,
                 Sdl().SDL_MapRGB(surface->format, OverlayGround >> 16 & 0xFF, OverlayGround >> 8 & 0xFF, OverlayGround & 0xFF));
    const uint32_t ink = Sdl().SDL_MapRGB(surface->format, OverlayInk >> 16 & 0xFF, OverlayInk >> 8 & 0xFF, OverlayInk & 0xFF);
    for (const OverlayRect& stroke : overlay.strokes) {
        SDL_Rect dot{stroke.x, stroke.y, stroke.width, stroke.height};
        Sdl().SDL_FillRect(surface, &dot, ink);
    }
}

// The help and the paused marker over the picture; the page under them is drawn whole again
// while they show and once they have gone.
bool OverlayChanged() { return DemoOverlayNow() != State.overlay_drawn; }

void DrawOverlay(SDL_Surface* surface, const DemoOverlay& overlay)
{
    State.overlay_drawn = overlay;
    for (const OverlayBox& box : LayOutDemoOverlay(State.overlay_drawn, surface->w, surface->h))
        FillOverlay(surface, box);
}

// Puts the painted bands of the canvas on the screen.
// `page`: what they show, where they changed with it alone (else nullptr).
void SendBands(const SDL_Rect* bands, int count, const uint8_t* page)
{
    if (State.drawn_capped) {
        SendCappedBands(bands, count);
        return;
    }
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    if (State.shm != nullptr) {
        WaylandRect rects[MostLetterboxBands];
        for (int i = 0; i < count; ++i)
            rects[i] = {bands[i].x, bands[i].y, bands[i].x + bands[i].w, bands[i].y + bands[i].h};
        if (!ShowWaylandShm(State.shm, static_cast<const uint32_t*>(State.canvas->pixels), State.canvas->pitch / 4,
                            State.canvas->w, State.canvas->h, rects, count, State.box, page)) {
            EndIfWaylandConnectionLost();  // the compositor gone: as when SDL says so first
            EndSaying("cannot draw in the window: no shared memory for its pictures", ExitFailure);
        }
        return;
    }
#endif
    if (State.renderer == nullptr) {
        Sdl().SDL_UpdateWindowSurfaceRects(State.window, bands, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* pixels = static_cast<const uint8_t*>(State.canvas->pixels) +
                                static_cast<size_t>(bands[i].y) * State.canvas->pitch + bands[i].x * 4;
        Sdl().SDL_UpdateTexture(State.texture, &bands[i], pixels, State.canvas->pitch);
    }
    Sdl().SDL_RenderCopy(State.renderer, State.texture, nullptr, nullptr);
    Sdl().SDL_RenderPresent(State.renderer);
}

// Shows `page`, drawing only what differs from what is on the screen.
void Present(const uint8_t* page)
{
    if (State.foreign_window_gone) {
        EndIfRequested();
        EndSaying("the window was destroyed from outside", ExitFailure);
    }
    std::string why;
    const bool capped = DrawnCapped();
    if (capped != State.drawn_capped)
        State.needs_full_redraw = true;
    State.drawn_capped = capped;
    SDL_Surface* surface = capped ? CappedCanvas(why) : CanvasOfWindow(why);
    if (surface == nullptr)
        EndSaying("cannot draw in the window: " + why, ExitFailure);
    if (surface->w != State.box.width || surface->h != State.box.height) {
        const SDL_PixelFormat& format = *surface->format;
        State.xrgb = format.BytesPerPixel == 4 && format.Rmask == 0xFF0000 && format.Gmask == 0xFF00 &&
                     format.Bmask == 0xFF && surface->pitch % 4 == 0;
        LayOutLetterbox(State.box, State.settings, surface->w, surface->h, State.xrgb);
        if (State.box.crt_shown_sharp)
            NoteDisplayFallback(CrtFallbackLine(static_cast<int>(State.box.sharp_picture.rows.taps.size())));
        State.needs_full_redraw = true;
        if (!State.foreign)
            ShowingPictureAt(surface->w, surface->h);
    }
    // What is over the picture, read once: a notice that ran out between deciding what to paint
    // and drawing it would be left on the screen for good.
    const DemoOverlay overlay = DemoOverlayNow();
    if (overlay != State.overlay_drawn || overlay.help || overlay.paused)
        State.needs_full_redraw = true;
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = Sdl().SDL_MapRGB(surface->format, StandardPalette[i] >> 16 & 0xFF, StandardPalette[i] >> 8 & 0xFF,
                                StandardPalette[i] & 0xFF);
    if (SDL_MUSTLOCK(surface))
        Sdl().SDL_LockSurface(surface);

    SDL_Rect bands[MostLetterboxBands];
    int band_count = 0;
    if (State.needs_full_redraw || State.box.reduced) {
        if (State.box.reduced) {
            Sdl().SDL_FillRect(surface, nullptr, colours[0]);
            PaintReducedLetterbox(State.box, page, State.drawn, [&](int column, int row, uint8_t colour) {
                SDL_Rect point{column, row, 1, 1};
                Sdl().SDL_FillRect(surface, &point, colours[colour & 15]);
            });
        } else if (State.xrgb) {
            PaintLetterbox(State.box, page, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
        } else {
            Sdl().SDL_FillRect(surface, nullptr, colours[0]);
            for (int i = 0; i < PageSize; ++i)
                if (page[i] != 0)
                    PaintPixel(surface, colours, page, i % PageWidth, i / PageWidth);
        }
        bands[band_count++] = {0, 0, surface->w, surface->h};
    } else {
        RowSpan rows[MostLetterboxBands];
        if (State.xrgb)
            band_count = PaintLetterboxChanges(State.box, page, State.on_screen, static_cast<uint32_t*>(surface->pixels),
                                               surface->pitch / 4, rows);
        else
            band_count = PaintChangedBands(State.box, page, State.on_screen, rows,
                                           [&](int x, int y) { PaintPixel(surface, colours, page, x, y); });
        for (int band = 0; band < band_count; ++band)
            bands[band] = {0, rows[band].top, surface->w, rows[band].bottom - rows[band].top};
    }
    if (SDL_MUSTLOCK(surface))
        Sdl().SDL_UnlockSurface(surface);
    DrawOverlay(surface, overlay);
    std::memcpy(State.on_screen, page, PageSize);
    const bool whole = State.needs_full_redraw || State.box.reduced;
    State.needs_full_redraw = false;
    if (band_count > 0)
        SendBands(bands, band_count, whole ? nullptr : page);
}

void ToggleFullScreen()
{
    State.needs_full_redraw = true;
    if (State.full_screen_by_hand) {
        State.full_screen_by_hand = false;
        Sdl().SDL_SetWindowSize(State.window, State.windowed.w, State.windowed.h);
        Sdl().SDL_SetWindowPosition(State.window, State.windowed.x, State.windowed.y);
        return;
    }
    if ((Sdl().SDL_GetWindowFlags(State.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        Sdl().SDL_SetWindowFullscreen(State.window, 0);
        return;
    }
    if (State.x11_display != nullptr && !X11HasWindowManager(State.x11_display)) {
        // Nobody would act on a request for full-screen: the window covers its display itself.
        SDL_Rect display;
        if (Sdl().SDL_GetDisplayBounds(Sdl().SDL_GetWindowDisplayIndex(State.window), &display) != 0)
            return;
        Sdl().SDL_GetWindowPosition(State.window, &State.windowed.x, &State.windowed.y);
        Sdl().SDL_GetWindowSize(State.window, &State.windowed.w, &State.windowed.h);
        State.full_screen_by_hand = true;
        Sdl().SDL_SetWindowPosition(State.window, display.x, display.y);
        Sdl().SDL_SetWindowSize(State.window, display.w, display.h);
        Sdl().SDL_RaiseWindow(State.window);
        return;
    }
    Sdl().SDL_SetWindowFullscreen(State.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// The display the user works on: the one under the pointer, else the first.
int DisplayUnderPointer()
{
    SDL_Point pointer{};
    Sdl().SDL_GetGlobalMouseState(&pointer.x, &pointer.y);
    for (int i = 0; i < Sdl().SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (Sdl().SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds))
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
    const int display = Sdl().SDL_GetWindowDisplayIndex(State.window);
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Rect bounds{};
    if (Sdl().SDL_GetWindowWMInfo(State.window, &info) && info.subsystem == SDL_SYSWM_WAYLAND &&
        Sdl().SDL_GetDisplayBounds(display, &bounds) == 0) {
        const double exact = WaylandOutputRefreshHz(bounds.x, bounds.y);
        if (exact > 0)
            return exact;
    }
#endif
    SDL_DisplayMode mode{};
    return display >= 0 && Sdl().SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
}

// The SDL key as the shared translation names it (host_keys.h).
HostKey HostKeyOf(const SDL_Keysym& key)
{
    HostKey host;
    host.ctrl = (key.mod & KMOD_CTRL) != 0;
    host.alt = (key.mod & KMOD_ALT) != 0;
    if (key.scancode == SDL_SCANCODE_PAUSE) {
        host.kind = HostKeyKind::Pause;
        return host;
    }
    switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        host.kind = HostKeyKind::Enter;
        return host;
    case SDLK_ESCAPE:
        host.kind = HostKeyKind::Escape;
        return host;
    case SDLK_BACKSPACE:
        host.kind = HostKeyKind::Backspace;
        return host;
    case SDLK_TAB:
        host.kind = HostKeyKind::Tab;
        return host;
    default:
        break;
    }
    for (const auto& named : NamedKeys) {
        if (key.sym == named.sym) {
            host.kind = HostKeyKind::Named;
            host.named = named.key;
            return host;
        }
    }
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        host.kind = HostKeyKind::Letter;
        host.letter = static_cast<char>(key.sym);
    } else if (key.sym >= SDLK_SPACE && key.sym < SDLK_DELETE) {
        host.kind = HostKeyKind::Printable;
    }
    return host;
}

void TakeKey(const SDL_Keysym& key)
{
    State.suppress_text = false;
    switch (TranslateHostKey(HostKeyOf(key))) {
    case HostKeyResult::Type:
        break;
    case HostKeyResult::Taken:
        State.suppress_text = true;
        break;
    case HostKeyResult::FullScreen:
        ToggleFullScreen();
        break;
    }
}

// SDL converts a title through the C locale, which this program leaves alone: on X11 the
// UTF-8 name goes straight into _NET_WM_NAME, and the plain WM_NAME has '-' for each dash.
void SetTitle(const std::string& title)
{
    if (State.x11_display == nullptr) {
        Sdl().SDL_SetWindowTitle(State.window, title.c_str());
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
    Sdl().SDL_SetWindowTitle(State.window, plain.c_str());
    X11SetUtf8Title(State.x11_display, State.x11_window, title.c_str());
}

void Poll()
{
    // Another program's window keeps its own title.
    if (const std::string title = DemoTitle(); !State.foreign && title != State.title) {
        State.title = title;
        SetTitle(title);
    }
    if (OverlayChanged())
        Present(PagePixels(VisualPage()));
    // SDL is asked for events once a poll, and never once the Wayland connection has failed:
    // libdecor's dispatch then spins for ever where events were still queued (as the round trip
    // for our own buffers' releases can leave them).
    EndIfWaylandConnectionLost();
    Sdl().SDL_PumpEvents();
    EndIfWaylandConnectionLost();
    SDL_Event event;
    while (Sdl().SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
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
    const bool initialised = Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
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
        // SDL would mark the window as a target of drag and drop (XdndAware): another's window
        // keeps its properties as they are.
        Sdl().SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
        Sdl().SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
        State.window = Sdl().SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
        State.foreign = true;
    } else {
        const int display = DisplayUnderPointer();
        SDL_Rect usable{0, 0, 1 << 16, 1 << 16};
        Sdl().SDL_GetDisplayUsableBounds(display, &usable);
        int width = 0, height = 0;
        FirstWindowSize(settings, usable.w, usable.h, width, height);
        State.window = Sdl().SDL_CreateWindow("spincloud", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                        SDL_WINDOWPOS_CENTERED_DISPLAY(display), width, height, SDL_WINDOW_RESIZABLE);
    }
    if (State.window == nullptr) {
        why = std::string("cannot open a window: ") + Sdl().SDL_GetError();
        return false;
    }
    return true;
}

// Where SDL gives the window no surface (its Wayland driver without its texture framebuffer),
// the pages go through a texture of a renderer of the window's own.
bool FindAWayToDraw(std::string& why)
{
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    // On Wayland, buffers of our own, unless the environment asks SDL for its own way to draw.
    SDL_SysWMinfo system{};
    SDL_VERSION(&system.version);
    if (std::getenv("SDL_FRAMEBUFFER_ACCELERATION") == nullptr && Sdl().SDL_GetWindowWMInfo(State.window, &system) &&
        system.subsystem == SDL_SYSWM_WAYLAND) {
        State.shm = OpenWaylandShm(system.info.wl.display, system.info.wl.surface);
        if (State.shm != nullptr)
            return true;
    }
#endif
    if (DrawnCapped() || Sdl().SDL_GetWindowSurface(State.window) != nullptr)
        return true;
    const std::string no_surface = SdlError("SDL gives the window no surface");
    State.renderer = Sdl().SDL_CreateRenderer(State.window, -1, 0);
    if (State.renderer == nullptr) {
        why = "cannot draw in the window: " + no_surface + ", and " + SdlError("no renderer");
        return false;
    }
    SDL_RendererInfo info{};
    Sdl().SDL_GetRendererInfo(State.renderer, &info);
    SayLine(no_surface + "; drawing through a texture of SDL's " + (info.name != nullptr ? info.name : "") + " renderer");
    return true;
}

void DestroyTheWindow()
{
    if (State.texture != nullptr)
        Sdl().SDL_DestroyTexture(State.texture);
    if (State.renderer != nullptr)
        Sdl().SDL_DestroyRenderer(State.renderer);
    Sdl().SDL_FreeSurface(State.canvas);
#ifdef SPINCLOUD_WAYLAND_OUTPUTS
    if (State.shm != nullptr)
        CloseWaylandShm(State.shm);
    State.shm = nullptr;
#endif
    FreeCapped();
    if (State.foreign && State.x11_display != nullptr && !State.foreign_window_gone) {
        XClearWindow(State.x11_display, State.x11_window);  // its own background again
        XFlush(State.x11_display);
    }
    Sdl().SDL_DestroyWindow(State.window);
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
    if (LoadSdlLibrary() == nullptr) {
        why = std::string("the window needs SDL 2 (") + SdlLibraryName + "): install it (Debian: libsdl2-2.0-0)";
        return false;
    }
    Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C stays the program's break
    if (hack) {
        Sdl().SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        // SDL holds a screensaver off while it has a window; a hack must not hold off its own.
        Sdl().SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_OVERRIDE);
    }
    const bool initialised = InitVideoQuietly();
    const char* driver = initialised ? Sdl().SDL_GetCurrentVideoDriver() : nullptr;
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        why = hack ? NoServerAnswers(x11, nullptr) : NoServerAnswers(x11, wayland);
        if (initialised)
            Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // On X11 the window's own surface is X's shared memory, faster here than a GPU renderer's
    // texture; elsewhere (Wayland) SDL's texture framebuffer is the only surface there is.
    if (std::strcmp(driver, "x11") == 0)
        Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    State = {};
    State.settings = settings;
    State.opening = true;
    if (std::strcmp(driver, "x11") == 0)
        WatchForX11Failures();
    if (!CreateTheWindow(settings, why)) {
        Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    FindX11Window();
    bool drawable = FindAWayToDraw(why);
    if (State.foreign)
        X11FollowResizes(State.x11_display, State.x11_window);
    if (State.x11_display != nullptr)
        XSync(State.x11_display, False);
    State.opening = false;
    if (drawable && State.refused_while_opening != 0) {
        why = "the display server refused a request (error " + std::to_string(State.refused_while_opening) + ")";
        drawable = false;
    }
    if (!drawable) {
        DestroyTheWindow();
        Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (State.foreign)
        X11FollowResizes(State.x11_display, State.x11_window);
    else
        Sdl().SDL_StartTextInput();
    if (settings.full_screen && !State.foreign)
        ToggleFullScreen();
    host_refresh_hz = RefreshOfWindowsDisplay();
    return true;
}

void Close()
{
    if (State.display_gone)
        return;  // the program ends: the system closes the connection
    DestroyTheWindow();
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Sdl().SDL_Quit();
}

}  // namespace
}  // namespace window_backend

const DisplayBackend WindowBackend = {window_backend::Open, window_backend::Present, window_backend::Poll,
                                      window_backend::Close};
