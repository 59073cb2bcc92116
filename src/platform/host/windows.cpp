// The host calls of the native Windows build (MinGW-w64). Names are UTF-8 inside the program and
// UTF-16 at the system's calls; the console shows UTF-8.
//  - the clock is QueryPerformanceCounter's; sleeping to a deadline waits on a high-resolution
//    waitable timer where the system has one, else on a plain one with the 1 ms timer period;
//  - Ctrl+C and Ctrl+Break in the console come through SetConsoleCtrlHandler as SIGINT; closing
//    the console, logging off and shutting down as SIGTERM, with a few seconds left to end.
#include "platform/host/host.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <io.h>

namespace {

struct CaughtSignals {
    void (*on_break)(int) = nullptr;  // SIGINT
    void (*on_end)(int) = nullptr;    // SIGTERM
};

CaughtSignals Caught;

double CounterPeriod()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
}

const double SecondsPerCount = CounterPeriod();

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (Caught.on_break == nullptr)
            return FALSE;
        Caught.on_break(SIGINT);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (Caught.on_end == nullptr)
            return FALSE;
        Caught.on_end(SIGTERM);
        // The system ends the process when this returns: the program gets these seconds to
        // close its display and remove its unfinished files on its own.
        Sleep(4000);
        return TRUE;
    default:
        return FALSE;
    }
}

// The console's code page belongs to the console, not to the program: it is given back at the end.
UINT ConsoleCodePageBefore = 0;

void GiveConsoleCodePageBack() { SetConsoleOutputCP(ConsoleCodePageBefore); }

// The program writes UTF-8 text, and pictures to standard output byte for byte: a stream that is
// not the console gets no CR before each LF (the console starts lines the same either way).
const bool StandardStreamsReady = [] {
    ConsoleCodePageBefore = GetConsoleOutputCP();
    if (ConsoleCodePageBefore != 0 && ConsoleCodePageBefore != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(GiveConsoleCodePageBack);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

std::string SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? Utf8(text) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

HANDLE MakeSleepTimer()
{
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer;
}

}  // namespace

double HostSeconds()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * SecondsPerCount;
}

void HostSleepUntil(double seconds)
{
    thread_local HANDLE timer = MakeSleepTimer();
    for (double left = seconds - HostSeconds(); left > 0; left = seconds - HostSeconds()) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(left * 1e7 + 1);  // relative, in 100 ns
        if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) ||
            WaitForSingleObject(timer, INFINITE) != WAIT_OBJECT_0)
            Sleep(static_cast<DWORD>(left * 1000) + 1);
    }
}

void HostPreciseWakeups()
{
    // A plain waitable timer, and Sleep, wake on the system's timer period: 15.6 ms by default.
    using TimeBeginPeriod = UINT(WINAPI*)(UINT);
    if (HMODULE winmm = LoadLibraryW(L"winmm.dll"))
        if (auto begin = reinterpret_cast<TimeBeginPeriod>(reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod"))))
            begin(1);
}

void HostCatchSignal(int signal_number, void (*handler)(int))
{
    if (signal_number == SIGINT)
        Caught.on_break = handler;
    else if (signal_number == SIGTERM)
        Caught.on_end = handler;
    else
        return;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::vector<int> HostEndingSignals() { return {SIGTERM}; }

bool HostSignalAtDefault(int signal_number)
{
    return signal_number == SIGINT ? Caught.on_break == nullptr : signal_number != SIGTERM || Caught.on_end == nullptr;
}

TimeOfDay HostTimeOfDay()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

HostFileKind HostReadSmallFile(const std::string& name, size_t most, std::string& text, long long& size,
                               std::string& why)
{
    // Checked on what was opened, not on the name: the name may meanwhile be something else.
    const HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return HostFileKind::Missing;
        why = SystemMessage(error);
        return HostFileKind::Unreadable;
    }
    HostFileKind kind = HostFileKind::Regular;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        kind = HostFileKind::Other;
    } else if (!GetFileInformationByHandle(file, &info)) {
        why = SystemMessage(GetLastError());
        kind = HostFileKind::Unreadable;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = HostFileKind::Directory;
    } else if ((static_cast<unsigned long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow) > most) {
        size = static_cast<long long>(static_cast<unsigned long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
        kind = HostFileKind::TooLarge;
    } else {
        text.assign(most + 1, '\0');  // one more: a file that grew meanwhile is still too large
        size_t got = 0;
        DWORD read_now = 0;
        BOOL read_ok = TRUE;
        while (got < text.size() &&
               (read_ok = ReadFile(file, text.data() + got, static_cast<DWORD>(text.size() - got), &read_now,
                                   nullptr)) &&
               read_now > 0)
            got += read_now;
        if (!read_ok) {
            why = "cannot be read";
            kind = HostFileKind::Unreadable;
        } else if (got > most) {
            size = static_cast<long long>(got);
            kind = HostFileKind::TooLarge;
        }
        text.resize(got);
    }
    CloseHandle(file);
    return kind;
}

bool HostIsTerminal(int descriptor)
{
    // The C library's isatty is also true for NUL and any other character device.
    const intptr_t handle = _get_osfhandle(descriptor);
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

std::string HostExecutableFolder()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return Utf8(std::filesystem::path(name).parent_path().wstring());
}
