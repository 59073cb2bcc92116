/*
 * Answers the host calls with POSIX functions and the C++ library; sections under __linux__ add
 * timer slack and the affinity mask. Times are seconds on the steady clock, so a value from
 * HostSeconds() can go straight into HostSleepUntil(). Signals pass through sigaction or
 * std::signal, with no record kept here: whether one is caught is asked of the system each time.
 * The pictures folder is looked up through the environment and then a settings file, which is read
 * with the same bounded reader that callers use.
 */
#include "platform/host/host.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/prctl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

double HostSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

unsigned long HostProcessId() { return static_cast<unsigned long>(getpid()); }

void HostSleepUntil(double seconds)
{
    // Counts from the clock's own epoch, as HostSeconds() does; a deadline taken from another
    // clock would mean nothing here.
    const auto until = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    std::this_thread::sleep_until(until);
}

void HostPreciseWakeups()
{
#if defined(__linux__)
    // The slack is in nanoseconds and belongs to the calling thread; threads it starts afterwards
    // inherit it, so call this before starting them.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // 50 us late by default
#endif
}

void HostCatchSignal(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Without this flag, a blocked read or write would fail with EINTR after the handler returns.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

void HostCatchSignalAlone(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // The full mask keeps a second signal from breaking into the handler halfway through its
    // cleanup.
    sigfillset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void HostIgnoreSignal(int signal_number) { std::signal(signal_number, SIG_IGN); }

int HostBrokenPipeSignal() { return SIGPIPE; }

int HostFileSizeSignal() { return SIGXFSZ; }

std::string HostSignalName(int signal_number) { return strsignal(signal_number); }

void HostEndAsByDefault(int signal_number)
{
    // The process then dies of the signal itself, so its parent sees that in the wait status
    // instead of an exit code.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);  // delivered as the handler returns
}

// Uses write() alone, since stdio is not allowed in a signal handler. A short write continues from
// where it stopped and EINTR is retried; on another error the rest of the text is dropped without
// a report.
void HostWriteAtOnce(bool standard_error, const char* text, size_t size)
{
    const int descriptor = standard_error ? STDERR_FILENO : STDOUT_FILENO;
    for (size_t done = 0; done < size;) {
        const ssize_t written = write(descriptor, text + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

TimeOfDay HostTimeOfDay()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Microseconds to hundredths, rounded down: 987654 gives 98.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 10000)};
}

std::vector<int> HostEndingSignals()
{
    std::vector<int> signals = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    // SIGRTMIN can be a function call instead of a constant, so the range is walked at run time.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        signals.push_back(signal_number);
#endif
    return signals;
}

bool HostSignalAtDefault(int signal_number)
{
    struct sigaction current {};
    // A null new action only queries. With SA_SIGINFO set, the handler is in sa_sigaction, so
    // sa_handler must not be read; a failed query counts as not at default.
    return sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
}

HostFileKind HostReadSmallFile(const std::string& name, size_t most, std::string& text, long long& size,
                               std::string& why)
{
    // Checked on what was opened, not on the name: the name may meanwhile be something else.
    const int file = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either; `why` stays untouched for both.
        if (errno == ENOENT || errno == ENOTDIR)
            return HostFileKind::Missing;
        why = std::strerror(errno);
        return HostFileKind::Unreadable;
    }
    struct stat info {};
    HostFileKind kind = HostFileKind::Regular;
    if (fstat(file, &info) != 0) {
        why = std::strerror(errno);
        kind = HostFileKind::Unreadable;
    } else if (S_ISDIR(info.st_mode)) {
        kind = HostFileKind::Directory;
    } else if (!S_ISREG(info.st_mode)) {
        kind = HostFileKind::Other;
    } else if (static_cast<unsigned long long>(info.st_size) > most) {
        size = static_cast<long long>(info.st_size);
        kind = HostFileKind::TooLarge;
    } else {
        text.assign(most + 1, '\0');  // one more: a file that grew meanwhile is still too large
        size_t got = 0;
        ssize_t read_now = 0;
        // Stops at a full buffer, at end of file (0) or at an error other than EINTR, which adds
        // nothing and tries again. With `most` 65536, a 10-byte file reads 10, then 0, and `text`
        // is cut to 10.
        while (got < text.size() && ((read_now = read(file, text.data() + got, text.size() - got)) > 0 ||
                                     (read_now < 0 && errno == EINTR)))
            got += read_now > 0 ? static_cast<size_t>(read_now) : 0;
        if (read_now < 0) {
            why = "cannot be read";
            kind = HostFileKind::Unreadable;
        } else if (got > most) {
            // Here the size is `most` + 1, where reading stopped, not the file's full length.
            size = static_cast<long long>(got);
            kind = HostFileKind::TooLarge;
        }
        text.resize(got);
    }
    close(file);
    return kind;
}

unsigned HostProcessorsAvailable()
{
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Fails when the system's mask is larger than cpu_set_t; the count below then serves.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    // hardware_concurrency() may return 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool HostIsTerminal(int descriptor) { return isatty(descriptor) == 1; }

const char* const HostFolderSeparators = "/";

std::string HostExecutableFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // Where there is no /proc the link cannot be read, and the folder stays empty.
    if (error || !executable.is_absolute())
        return {};
    return executable.parent_path().string();
}

namespace {

// Unset and empty variables look the same to the callers.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, as xdg-user-dir reads it; empty when not there.
std::string PicturesInUserDirs(const std::string& home)
{
    std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as if unset.
    if (config.empty() || config[0] != '/')
        config = home + "/.config";
    std::string text, why;
    long long size = 0;
    if (HostReadSmallFile(config + "/user-dirs.dirs", 1 << 16, text, size, why) != HostFileKind::Regular)
        return {};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        constexpr const char* Key = "XDG_PICTURES_DIR=\"";
        // The extra character keeps the key's opening quote from passing as the closing one, which
        // would make the length below wrap around. XDG_PICTURES_DIR="$HOME/Pictures" has 33
        // characters: less 18 for the key and 1 for the last quote, 14 remain.
        if (line.rfind(Key, 0) != 0 || line.size() < std::strlen(Key) + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(std::strlen(Key), line.size() - std::strlen(Key) - 1);
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        // A relative value is passed over and the search goes on; the first absolute one wins.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return {};
}

}  // namespace

std::string HostPicturesFolder()
{
    if (const std::string pictures = Environment("XDG_PICTURES_DIR"); !pictures.empty())
        return pictures;
    const std::string home = Environment("HOME");
    if (home.empty())
        return {};
    if (const std::string pictures = PicturesInUserDirs(home); !pictures.empty())
        return pictures;
    return home + "/Pictures";
}

bool HostIsHomeFolder(const std::string& folder)
{
    const std::string home = Environment("HOME");
    struct stat home_status {}, folder_status {};
    // Compares device and inode, so a link to the home folder or another spelling of its path
    // matches too.
    return !home.empty() && stat(home.c_str(), &home_status) == 0 && stat(folder.c_str(), &folder_status) == 0 &&
           home_status.st_dev == folder_status.st_dev && home_status.st_ino == folder_status.st_ino;
}

bool HostMakeFolder(const std::string& path, std::string& why)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // Decided by what is there now, not by `error`: a folder that already existed is a success.
    if (std::filesystem::is_directory(path))
        return true;
    why = path + ": " + (error ? error.message() : std::string("not a folder"));
    return false;
}
