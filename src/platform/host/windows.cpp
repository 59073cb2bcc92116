// The host calls of the native Windows build (MinGW-w64). Names are UTF-8 inside the program and
// UTF-16 at the system's calls; the console shows UTF-8.
//  - the clock is QueryPerformanceCounter's; sleeping to a deadline waits on a high-resolution
//    waitable timer where the system has one, else on a plain one with the 1 ms timer period;
//  - a window program started from a command prompt writes to the prompt's console;
//  - Ctrl+C and Ctrl+Break in the console come through SetConsoleCtrlHandler as SIGINT; closing
//    the console, logging off and shutting down as SIGTERM, with a few seconds left to end;
//  - files are written whole under a temporary name and moved into place (MoveFileEx); links
//    are Windows' to follow, and ownership its access control's.
#include "platform/host/host.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <thread>

namespace {

struct CaughtSignals {
    void (*on_break)(int) = nullptr;  // SIGINT
    void (*on_end)(int) = nullptr;    // SIGTERM
};

CaughtSignals Caught;

// Held while a name that a console event's handler reads is written (HostHoldSignals); the
// handlers run on a thread of their own and take it too.
CRITICAL_SECTION SignalHold;
const bool SignalHoldReady = [] {
    InitializeCriticalSection(&SignalHold);
    return true;
}();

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
        EnterCriticalSection(&SignalHold);
        Caught.on_break(SIGINT);
        LeaveCriticalSection(&SignalHold);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (Caught.on_end == nullptr)
            return FALSE;
        EnterCriticalSection(&SignalHold);
        Caught.on_end(SIGTERM);
        LeaveCriticalSection(&SignalHold);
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

bool Missing(DWORD standard_handle)
{
    const HANDLE handle = GetStdHandle(standard_handle);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// Descriptor 1 or 2, where the starter gave none, onto the console.
void WriteToConsole(int descriptor, DWORD standard_handle)
{
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_WRONLY | _O_BINARY);
    if (opened < 0) {
        CloseHandle(console);
        return;
    }
    if (_dup2(opened, descriptor) == 0)
        SetStdHandle(standard_handle, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
    _close(opened);
}

// The demo and the screensaver are window programs, with no console of their own (none flashes
// up when Explorer starts them). Started from a command prompt they join the prompt's console:
// its Ctrl+C is their break, and where the prompt gave them no standard output or error of their
// own they write there (--help is seen there).
void AttachStartersConsole()
{
    const bool no_output = Missing(STD_OUTPUT_HANDLE), no_error = Missing(STD_ERROR_HANDLE);
    if (GetConsoleWindow() != nullptr || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (no_output)
        WriteToConsole(1, STD_OUTPUT_HANDLE);
    if (no_error)
        WriteToConsole(2, STD_ERROR_HANDLE);
}

// The program writes UTF-8 text, and pictures to standard output byte for byte: a stream that is
// not the console gets no CR before each LF (the console starts lines the same either way).
const bool StandardStreamsReady = [] {
    AttachStartersConsole();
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

unsigned long HostProcessId() { return GetCurrentProcessId(); }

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

const char* const HostFolderSeparators = "/\\";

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

std::string HostPicturesFolder()
{
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    if (profile == nullptr || *profile == L'\0')
        return {};
    return Utf8(std::wstring(profile) + L"\\Pictures");
}

bool HostIsHomeFolder(const std::string& folder)
{
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    std::error_code error;
    return profile != nullptr && *profile != L'\0' &&
           std::filesystem::equivalent(std::filesystem::path(profile), std::filesystem::path(Wide(folder)), error);
}

bool HostMakeFolder(const std::string& path, std::string& why)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(Wide(path)), error);
    if (std::filesystem::is_directory(std::filesystem::path(Wide(path)), error))
        return true;
    why = path + ": " + (error ? error.message() : std::string("not a folder"));
    return false;
}

// ---- signals: the console's events, as SIGINT and SIGTERM ----

void HostCatchSignalAlone(int signal_number, void (*handler)(int))
{
    // One console event's handler at a time: the system calls them in turn on a thread of its own.
    HostCatchSignal(signal_number, handler);
}

void HostIgnoreSignal(int signal_number)
{
    if (signal_number == SIGINT) {
        Caught.on_break = nullptr;
        SetConsoleCtrlHandler(nullptr, TRUE);  // Ctrl+C no longer ends the program
    }
}

// A write to a pipe whose reader went away fails, as on a full disk: Windows has no signal for it,
// nor for a size limit.
int HostBrokenPipeSignal() { return 0; }

int HostFileSizeSignal() { return 0; }

std::string HostSignalName(int signal_number)
{
    switch (signal_number) {
    case SIGINT:
        return "Interrupt";
    case SIGTERM:
        return "Terminated";
    default:
        return "signal " + std::to_string(signal_number);
    }
}

void HostEndAsByDefault(int signal_number)
{
    // As the console ends a program that does not handle its events.
    TerminateProcess(GetCurrentProcess(), signal_number == SIGINT ? STATUS_CONTROL_C_EXIT : 128 + signal_number);
}

void HostWriteAtOnce(bool standard_error, const char* text, size_t size)
{
    const int descriptor = standard_error ? 2 : 1;
    for (size_t done = 0; done < size;) {
        const int written = _write(descriptor, text + done, static_cast<unsigned>(size - done));
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

unsigned HostProcessorsAvailable()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// ---- files that appear whole ----

namespace {

std::string ErrnoMessage(int error) { return std::strerror(error); }

std::FILE* StreamOf(HANDLE handle, std::string& why)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (stream == nullptr) {
        why = ErrnoMessage(errno);
        if (descriptor >= 0)
            _close(descriptor);
        else
            CloseHandle(handle);
    }
    return stream;
}

}  // namespace

// Windows follows its links itself when a file is opened.
std::string HostFollowLinks(const std::string& path) { return path; }

HostPlace HostLookAt(const std::string& path)
{
    HostPlace place;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring name = Wide(path);
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            place.kind = HostPlaceKind::Missing;
            return place;
        }
        // A device (NUL, CON) has no attributes: what is opened tells.
        const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            place.kind = HostPlaceKind::Other;
            place.why = SystemMessage(error);
            return place;
        }
        const DWORD type = GetFileType(file);
        CloseHandle(file);
        place.kind = type == FILE_TYPE_CHAR ? HostPlaceKind::Device
                     : type == FILE_TYPE_PIPE ? HostPlaceKind::Pipe
                                              : HostPlaceKind::Other;
        place.owned = place.writable = true;
        return place;
    }
    place.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? HostPlaceKind::Directory
                                                                          : HostPlaceKind::Regular;
    place.owned = true;  // Windows' access control decides when the file is opened
    place.writable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    if (!place.writable)
        place.why = "it is read-only";
    place.permissions = place.writable ? 0666 : 0444;
    return place;
}

bool HostCreateNew(const std::string& path, bool& taken, std::string& why)
{
    taken = false;
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        why = SystemMessage(error);
        return false;
    }
    CloseHandle(file);
    return true;
}

int HostDescriptorNamed(const std::string&) { return -1; }

std::FILE* HostOpenDescriptor(int descriptor, std::string& why)
{
    const int copy = _dup(descriptor);
    std::FILE* stream = copy >= 0 ? _fdopen(copy, "wb") : nullptr;
    if (stream == nullptr) {
        why = ErrnoMessage(errno);
        if (copy >= 0)
            _close(copy);
    }
    return stream;
}

std::FILE* HostOpenToWrite(const std::string& path, std::string& why)
{
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = SystemMessage(GetLastError());
        return nullptr;
    }
    return StreamOf(file, why);
}

std::FILE* HostCreateTemporary(const std::string& folder, char* temporary, size_t temporary_size, std::string& why)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t state = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + ".spincloud-";
        for (int i = 0; i < 6; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            name += Letters[(state >> 33) % (sizeof Letters - 1)];
        }
        if (name.size() >= temporary_size) {
            why = ErrnoMessage(ENAMETOOLONG);
            return nullptr;
        }
        HostHoldSignals(true);  // a console event sees the name whole or not at all
        const HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE)
            std::memcpy(temporary, name.c_str(), name.size() + 1);
        HostHoldSignals(false);
        if (file != INVALID_HANDLE_VALUE) {
            std::FILE* stream = StreamOf(file, why);
            if (stream == nullptr) {
                DeleteFileW(Wide(name).c_str());
                temporary[0] = '\0';
            }
            return stream;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            why = SystemMessage(error);
            return nullptr;
        }
    }
    why = "no free temporary name";
    return nullptr;
}

// A replaced file keeps what Windows keeps of it; a new one gets the folder's permissions.
void HostSetPermissions(std::FILE*, int) {}

bool HostClose(std::FILE* file, std::string& why)
{
    if (std::fclose(file) == 0)
        return true;
    why = ErrnoMessage(errno);
    return false;
}

bool HostReplace(const char* temporary, const std::string& place, std::string& why)
{
    if (MoveFileExW(Wide(temporary).c_str(), Wide(place).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = SystemMessage(GetLastError());
    return false;
}

void HostRemove(const char* name)
{
    // From a console event's thread too: no allocation.
    wchar_t wide[4096];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 4096) > 0)
        DeleteFileW(wide);
}

void HostHoldSignals(bool hold)
{
    if (hold)
        EnterCriticalSection(&SignalHold);
    else
        LeaveCriticalSection(&SignalHold);
}
