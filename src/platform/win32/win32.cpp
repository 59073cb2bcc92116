// Desktop window on Windows, plain Win32 and GDI.
// Implemented:
//  - the visual page letterboxed in a resizable window (letterbox.h): 4:3 (crt) or 1:1 pixels
//    (square), scaled sharp, nearest or integer by the program itself; GDI only copies the
//    picture 1:1 (SetDIBitsToDevice), and only the bands of rows that changed;
//  - the window fitted to the monitor under the pointer; per-monitor DPI aware, so Windows
//    does not stretch it;
//  - full screen (Alt+Enter, F11) on the window's monitor;
//  - the keys named for the one translation (host_keys.h), as in the SDL window: the PC
//    keyboard's characters (typed text, Enter, Escape, Backspace, Tab, Ctrl+letters, and 0 plus
//    a scan code for arrows, Home, End, PgUp, PgDn, Ins, Del, F2-F10, F12, Alt+letters);
//    Ctrl+Alt (AltGr) with a letter types what the layout gives;
//  - the Controls' rows for the window (demo_controls.cpp); closing the window (Alt+F4) is
//    Escape; the title names the seed and says when the demo is paused or recording; the help
//    and a paused marker drawn over the window's picture (overlay_text.h), never into the pages;
//  - the refresh rate of the window's monitor, for `timing = vsync`: the compositor's exact
//    rate, else the display mode's whole number;
//  - as a screensaver (screensaver.h): full-screen on every monitor, the pointer hidden, ended
//    as by Escape by a key, a click or a move of the pointer beyond a few pixels; or in the
//    preview window it is given, the whole picture painted each time so that single points
//    stay visible however small it is (the brightest where several meet); its settings (/c) a
//    dialog of their own (settings_dialog.h);
//  - a window destroyed from outside ends the program with a line saying so and exit code 1.
// Missing: MP4 and GIF recordings (only zlib is there for MinGW-w64).
#include "platform/win32/win32.h"

#include "platform/controls/demo_controls.h"
#include "platform/presentation/host_keys.h"
#include "platform/services/display_timing.h"
#include "platform/services/key_queue.h"
#include "platform/presentation/letterbox.h"
#include "platform/presentation/overlay_text.h"
#include "platform/services/display.h"
#include "platform/services/palette.h"
#include "platform/presentation/pc_keys.h"
#include "platform/services/program_end.h"
#include "platform/settings/driver_file.h"
#include "platform/win32/settings_dialog.h"

#include <windows.h>
#include <dwmapi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace win32_backend {
namespace {

// One window showing the page: the program's, each monitor's under the screensaver, or the preview.
struct View {
    HWND window = nullptr;
    Letterbox box;
    std::vector<uint32_t> pixels;  // the window's client area, 0xRRGGBB, top row first
    uint8_t on_screen[PageSize] = {};
    bool needs_full_redraw = true;
    std::vector<uint8_t> drawn;  // a reduced picture's colour numbers
    DemoOverlay overlay_drawn;   // what is over the picture
};

struct Win32State {
    DriverSettings settings;
    std::vector<std::unique_ptr<View>> views;
    bool closing = false;          // the program destroys its windows itself
    bool close_requested = false;  // Escape queued for a closed window or the screensaver's end
    bool full_screen = false;
    RECT windowed{};  // where the window was before full-screen
    LONG_PTR windowed_style = 0;
    std::string title;
    bool title_shown = false;
    POINT pointer_at_start{};  // the screensaver ends when the pointer moves away from here
};

Win32State State;

}  // namespace

ScreensaverStart Screensaver;

namespace {

constexpr wchar_t ClassName[] = L"spincloud";
constexpr int PointerSlack = 4;  // pixels the pointer may wander under the screensaver

const struct {
    WPARAM virtual_key;
    NamedKey key;
} NamedKeys[] = {
    {VK_UP, NamedKey::Up},         {VK_DOWN, NamedKey::Down},   {VK_LEFT, NamedKey::Left}, {VK_RIGHT, NamedKey::Right},
    {VK_HOME, NamedKey::Home},     {VK_END, NamedKey::End},     {VK_PRIOR, NamedKey::PageUp},
    {VK_NEXT, NamedKey::PageDown}, {VK_INSERT, NamedKey::Insert}, {VK_DELETE, NamedKey::Delete},
    {VK_F1, NamedKey::F1},         {VK_F2, NamedKey::F2},       {VK_F3, NamedKey::F3},     {VK_F4, NamedKey::F4},
    {VK_F5, NamedKey::F5},         {VK_F6, NamedKey::F6},       {VK_F7, NamedKey::F7},     {VK_F8, NamedKey::F8},
    {VK_F9, NamedKey::F9},         {VK_F10, NamedKey::F10},     {VK_F11, NamedKey::F11},   {VK_F12, NamedKey::F12},
};

std::wstring Wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    return wide;
}

template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name)
{
    const HMODULE module = GetModuleHandleW(library);
    return module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                             : nullptr;
}

// Per-monitor aware: the window's pixels are the monitor's, on every monitor. The calls are
// looked up, as older systems (and Wine) have only some of them.
void BecomeDpiAware()
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAware = BOOL(WINAPI*)();
    if (auto set_context = SystemFunction<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        const HANDLE PerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
        if (set_context(PerMonitorAwareV2))
            return;
    }
    if (auto set_aware = SystemFunction<SetAware>(L"user32.dll", "SetProcessDPIAware"))
        set_aware();
}

View* ViewOf(HWND window)
{
    for (const auto& view : State.views)
        if (view->window == window)
            return view.get();
    return nullptr;
}

void LayOut(View& view)
{
    RECT client{};
    GetClientRect(view.window, &client);
    const int width = std::max<int>(client.right, 1), height = std::max<int>(client.bottom, 1);
    if (width == view.box.width && height == view.box.height)
        return;
    view.pixels.assign(static_cast<size_t>(width) * height, 0);
    LayOutLetterbox(view.box, State.settings, width, height, true);
    if (view.box.crt_shown_sharp)
        NoteDisplayFallback(CrtFallbackLine(static_cast<int>(view.box.sharp_picture.rows.taps.size())));
    view.needs_full_redraw = true;
}

// Copies window rows [top, bottom) of the view's picture to the window, 1:1.
void Send(View& view, HDC device, int top, int bottom)
{
    if (bottom <= top)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = view.box.width;
    info.bmiHeader.biHeight = -(bottom - top);  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;  // 0x00RRGGBB in a 32-bit word, as the scaler paints
    SetDIBitsToDevice(device, 0, top, static_cast<DWORD>(view.box.width), static_cast<DWORD>(bottom - top), 0, 0, 0,
                      static_cast<UINT>(bottom - top), view.pixels.data() + static_cast<size_t>(top) * view.box.width,
                      &info, DIB_RGB_COLORS);
}

// What is over the picture (overlay_text.h); the page under it is drawn whole again while
// anything shows and once it has gone.
bool OverlayChanged(const View& view) { return DemoOverlayNow() != view.overlay_drawn; }

void DrawOverlay(View& view)
{
    view.overlay_drawn = DemoOverlayNow();
    const auto fill = [&view](const OverlayRect& rect, uint32_t colour) {
        for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.height, view.box.height); ++y)
            for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.width, view.box.width); ++x)
                view.pixels[static_cast<size_t>(y) * view.box.width + x] = colour;
    };
    for (const OverlayBox& box : LayOutDemoOverlay(view.overlay_drawn, view.box.width, view.box.height)) {
        fill(box.box, OverlayGround);
        for (const OverlayRect& stroke : box.strokes)
            fill(stroke, OverlayInk);
    }
}

void Show(View& view, const uint8_t* page, HDC device)
{
    LayOut(view);
    if (OverlayChanged(view) || view.overlay_drawn.Shown())
        view.needs_full_redraw = true;
    if (view.box.reduced) {
        // The preview, far smaller than the page: painted whole, so that single points stay.
        std::fill(view.pixels.begin(), view.pixels.end(), 0);
        PaintReducedLetterbox(view.box, page, view.drawn, [&view](int column, int row, uint8_t colour) {
            view.pixels[static_cast<size_t>(row) * view.box.width + column] = StandardPalette[colour & 15];
        });
        DrawOverlay(view);
        Send(view, device, 0, view.box.height);
    } else if (view.needs_full_redraw) {
        PaintLetterbox(view.box, page, view.pixels.data(), view.box.width);
        DrawOverlay(view);
        Send(view, device, 0, view.box.height);
    } else {
        RowSpan bands[MostLetterboxBands];
        const int band_count =
            PaintLetterboxChanges(view.box, page, view.on_screen, view.pixels.data(), view.box.width, bands);
        for (int band = 0; band < band_count; ++band)
            Send(view, device, bands[band].top, bands[band].bottom);
    }
    std::memcpy(view.on_screen, page, PageSize);
    view.needs_full_redraw = false;
}

void Present(const uint8_t* page)
{
    for (const auto& view : State.views) {
        if (view->window == nullptr)
            continue;
        const HDC device = GetDC(view->window);
        Show(*view, page, device);
        ReleaseDC(view->window, device);
    }
}

void EndAsByEscape()
{
    if (!State.close_requested)
        QueueKey(27);
    State.close_requested = true;
}

RECT MonitorBounds(HWND window)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcMonitor;
}

void ToggleFullScreen()
{
    const HWND window = State.views.front()->window;
    if (State.full_screen) {
        State.full_screen = false;
        SetWindowLongPtrW(window, GWL_STYLE, State.windowed_style);
        SetWindowPos(window, nullptr, State.windowed.left, State.windowed.top,
                     State.windowed.right - State.windowed.left, State.windowed.bottom - State.windowed.top,
                     SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        return;
    }
    GetWindowRect(window, &State.windowed);
    State.windowed_style = GetWindowLongPtrW(window, GWL_STYLE);
    const RECT monitor = MonitorBounds(window);
    State.full_screen = true;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    SetWindowPos(window, HWND_TOP, monitor.left, monitor.top, monitor.right - monitor.left,
                 monitor.bottom - monitor.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

bool Down(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// The key going down as the shared translation names it (host_keys.h). Windows reports AltGr
// as Ctrl+Alt: a letter with both is left to type what the layout makes of it.
HostKey HostKeyOf(WPARAM virtual_key)
{
    HostKey host;
    host.ctrl = Down(VK_CONTROL);
    host.alt = Down(VK_MENU);
    switch (virtual_key) {
    case VK_CANCEL:  // Ctrl+Pause arrives as Cancel
        host.ctrl = true;
        host.kind = HostKeyKind::Pause;
        return host;
    case VK_PAUSE:
        host.kind = HostKeyKind::Pause;
        return host;
    case VK_RETURN:
        host.kind = HostKeyKind::Enter;
        return host;
    case VK_ESCAPE:
        host.kind = HostKeyKind::Escape;
        return host;
    case VK_BACK:
        host.kind = HostKeyKind::Backspace;
        return host;
    case VK_TAB:
        host.kind = HostKeyKind::Tab;
        return host;
    default:
        break;
    }
    for (const auto& named : NamedKeys) {
        if (virtual_key == named.virtual_key) {
            host.kind = HostKeyKind::Named;
            host.named = named.key;
            return host;
        }
    }
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        host.kind = host.ctrl && host.alt ? HostKeyKind::Printable : HostKeyKind::Letter;
        host.letter = static_cast<char>(virtual_key - 'A' + 'a');
    } else if (MapVirtualKeyW(static_cast<UINT>(virtual_key), MAPVK_VK_TO_CHAR) != 0) {
        host.kind = HostKeyKind::Printable;
    }
    return host;
}

// A key as it goes down; false when it is left to become a character (WM_CHAR).
bool TakeKey(WPARAM virtual_key)
{
    switch (TranslateHostKey(HostKeyOf(virtual_key))) {
    case HostKeyResult::Type:
        return false;
    case HostKeyResult::Taken:
        return true;
    case HostKeyResult::FullScreen:
        ToggleFullScreen();
        return true;
    }
    return true;
}

void TakeCharacter(WPARAM unit)
{
    static wchar_t high_surrogate = 0;
    uint32_t code_point = static_cast<uint32_t>(unit);
    if (unit >= 0xD800 && unit < 0xDC00) {
        high_surrogate = static_cast<wchar_t>(unit);
        return;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
        code_point = 0x10000 + ((static_cast<uint32_t>(high_surrogate) - 0xD800) << 10) + (unit - 0xDC00);
        high_surrogate = 0;
    }
    const int character = Cp437FromCodePoint(code_point);
    if (character >= 0)
        QueueKey(static_cast<unsigned char>(character));
}

bool PointerMovedAway()
{
    POINT pointer{};
    GetCursorPos(&pointer);
    return std::abs(pointer.x - State.pointer_at_start.x) > PointerSlack ||
           std::abs(pointer.y - State.pointer_at_start.y) > PointerSlack;
}

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM w, LPARAM l)
{
    View* const view = ViewOf(window);
    const bool saver = Screensaver.mode == ScreensaverMode::FullScreen;
    switch (message) {
    case WM_CLOSE:
        EndAsByEscape();
        return 0;
    case WM_DESTROY:
        if (view != nullptr)
            view->window = nullptr;
        if (!State.closing && Screensaver.mode == ScreensaverMode::Preview) {
            EndAsByEscape();  // the settings dialog closed its preview
        } else if (!State.closing) {
            State.closing = true;
            EndSaying("the window was destroyed from outside", ExitFailure);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC device = BeginPaint(window, &paint);
        if (view != nullptr) {
            view->needs_full_redraw = true;
            Show(*view, PagePixels(VisualPage()), device);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SETCURSOR:
        if (saver && LOWORD(l) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (saver && PointerMovedAway())
            EndAsByEscape();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (saver)
            EndAsByEscape();
        return 0;
    case WM_ACTIVATEAPP:
        if (saver && w == FALSE)
            EndAsByEscape();  // another program came to the front
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (saver) {
            EndAsByEscape();
            return 0;
        }
        if (message == WM_SYSKEYDOWN && w == VK_F4)
            break;  // Alt+F4 closes the window
        return 0;
    case WM_CHAR:
        if (!saver && !State.close_requested)
            TakeCharacter(w);
        return 0;
    case WM_SYSCHAR:
        return 0;  // no menu to open, and no beep
    default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

void Poll()
{
    if (const std::string title = DemoTitle(); !State.title_shown || title != State.title) {
        State.title = title;
        State.title_shown = true;
        for (const auto& view : State.views)
            if (view->window != nullptr)
                SetWindowTextW(view->window, Wide(title).c_str());
    }
    if (std::any_of(State.views.begin(), State.views.end(),
                    [](const auto& view) { return view->window != nullptr && OverlayChanged(*view); }))
        Present(PagePixels(VisualPage()));  // the help or the marker came or went: at once, even while paused
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        const bool key_down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
        const bool closes = message.message == WM_SYSKEYDOWN && message.wParam == VK_F4;  // Alt+F4
        if (key_down && !closes && Screensaver.mode != ScreensaverMode::FullScreen) {
            if (!State.close_requested && TakeKey(message.wParam))
                continue;  // taken: no character follows it
            if (message.message == WM_SYSKEYDOWN)
                continue;  // no menu to open
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (Screensaver.mode == ScreensaverMode::Preview && !IsWindow(reinterpret_cast<HWND>(Screensaver.parent)))
        EndAsByEscape();
}

double RefreshOfMonitor(HWND window)
{
    DWM_TIMING_INFO timing{};
    timing.cbSize = sizeof timing;
    if (DwmGetCompositionTimingInfo(nullptr, &timing) == S_OK && timing.rateRefresh.uiDenominator != 0 &&
        timing.rateRefresh.uiNumerator != 0)
        return static_cast<double>(timing.rateRefresh.uiNumerator) / timing.rateRefresh.uiDenominator;
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) &&
        EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        return mode.dmDisplayFrequency;
    return 0;
}

bool Register(std::string& why)
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = OnMessage;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hIcon = LoadIconW(window_class.hInstance, L"spincloud");
    window_class.lpszClassName = ClassName;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        why = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

HWND MakeWindow(DWORD style, DWORD extended_style, RECT place, HWND parent)
{
    auto view = std::make_unique<View>();
    State.views.push_back(std::move(view));
    const HWND window = CreateWindowExW(extended_style, ClassName, L"spincloud", style, place.left, place.top,
                                        place.right - place.left, place.bottom - place.top, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    State.views.back()->window = window;
    if (window == nullptr)
        State.views.pop_back();
    return window;
}

// The program's window: 640x480 (crt) or 640x350 (square) times the scale, the largest of 2
// and less that fits the work area of the monitor under the pointer, centred on it.
HWND MakeProgramWindow(const DriverSettings& settings)
{
    POINT pointer{};
    GetCursorPos(&pointer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;
    const DWORD style = WS_OVERLAPPEDWINDOW;
    // The picture fits the work area with the window's frame and title bar around it.
    RECT borders{0, 0, 0, 0};
    AdjustWindowRectEx(&borders, style, FALSE, 0);
    int client_width = 0, client_height = 0;
    FirstWindowSize(settings, work.right - work.left - (borders.right - borders.left),
                    work.bottom - work.top - (borders.bottom - borders.top), client_width, client_height);
    RECT frame{0, 0, client_width, client_height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = work.left + std::max(0L, (work.right - work.left - width) / 2);
    const int top = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
    const HWND window = MakeWindow(style, 0, RECT{left, top, left + width, top + height}, nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNORMAL);
        SetForegroundWindow(window);
    }
    return window;
}

BOOL CALLBACK CoverMonitor(HMONITOR, HDC, LPRECT bounds, LPARAM)
{
    const HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, *bounds, nullptr);
    if (window != nullptr)
        SetForegroundWindow(window);
    return TRUE;
}

bool Open(const DriverSettings& settings, double& host_refresh_hz, std::string& why)
{
    State = {};
    State.settings = settings;
    BecomeDpiAware();
    if (!Register(why))
        return false;
    switch (Screensaver.mode) {
    case ScreensaverMode::FullScreen:
        GetCursorPos(&State.pointer_at_start);
        EnumDisplayMonitors(nullptr, nullptr, CoverMonitor, 0);
        break;
    case ScreensaverMode::Preview: {
        const HWND parent = reinterpret_cast<HWND>(Screensaver.parent);
        RECT inside{};
        if (!IsWindow(parent)) {
            why = "the preview window " + std::to_string(Screensaver.parent) + " does not exist";
            return false;
        }
        GetClientRect(parent, &inside);
        MakeWindow(WS_CHILD | WS_VISIBLE, 0, inside, parent);
        break;
    }
    default:
        MakeProgramWindow(settings);
        break;
    }
    if (State.views.empty()) {
        why = "cannot open a window (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    host_refresh_hz = RefreshOfMonitor(State.views.front()->window);
    return true;
}

void Close()
{
    State.closing = true;
    for (const auto& view : State.views)
        if (view->window != nullptr)
            DestroyWindow(view->window);
    State.views.clear();
}

}  // namespace

}  // namespace win32_backend

bool StartAsScreensaver(int argc, char** argv, int& exit_code)
{
    wchar_t name[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    std::string executable;
    for (DWORD i = 0; i < length; ++i)
        executable += name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
    if (!IsScreensaverName(executable))
        return false;
    const ScreensaverStart start = ParseScreensaverArguments(std::vector<std::string>(argv + 1, argv + argc));
    exit_code = -1;
    if (start.mode == ScreensaverMode::Settings) {
        exit_code = RunScreensaverSettings();
        return true;
    }
    if (start.mode == ScreensaverMode::Unknown) {
        MessageBoxW(nullptr, L"spincloud: the screensaver takes /s (run), /p HWND (preview) or /c (settings).",
                    L"spincloud", MB_OK | MB_ICONWARNING);
        exit_code = 2;
        return true;
    }
    DriverSettings settings;
    std::string file, why;
    if (!LoadDriverFile("bgi", ScreensaverDriverFileFolders(), settings, file, why))
        settings = DriverSettings{};
    settings.display = "window";
    settings.stats = settings.stats && start.mode == ScreensaverMode::FullScreen;  // not for each preview
    win32_backend::Screensaver = start;
    ForceDisplay(&Win32WindowBackend, settings);
    return true;
}

void UseScreensaver(const ScreensaverStart& start) { win32_backend::Screensaver = start; }

const DisplayBackend Win32WindowBackend = {win32_backend::Open, win32_backend::Present, win32_backend::Poll,
                                           win32_backend::Close};
