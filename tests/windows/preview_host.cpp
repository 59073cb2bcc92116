// A stand-in for the screen saver settings' little preview, built for Windows and run under Wine:
// a window of 152x112 whose handle it gives to the screensaver named on its command line
// (`SCREENSAVER /p HANDLE`). It ends when its window is closed, with the screensaver's exit code.
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = OnMessage;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"preview host";
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&window_class);
    RECT frame{0, 0, 152, 112};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND window = CreateWindowW(L"preview host", L"preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                      100, 100, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                      window_class.hInstance, nullptr);
    std::string command =
        "\"" + std::string(argv[1]) + "\" /p " + std::to_string(reinterpret_cast<uintptr_t>(window));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION screensaver{};
    if (window == nullptr ||
        !CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &screensaver))
        return 3;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DWORD exit_code = 4;
    if (WaitForSingleObject(screensaver.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(screensaver.hProcess, &exit_code);
    return static_cast<int>(exit_code);
}
