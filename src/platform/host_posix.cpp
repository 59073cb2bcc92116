/*
 * Supplies the clock, sleeping, signal handlers, time of day and file checks through POSIX calls
 * and the C++ library. HostSeconds and HostSleepUntil share the steady clock, so deadlines are
 * computed from HostSeconds and changes to the wall clock do not move them.
 */
#include "platform/host.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

double HostSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void HostSleepUntil(double seconds)
{
    // A deadline already past returns at once.
    const auto until = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    std::this_thread::sleep_until(until);
}

void HostPreciseWakeups()
{
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // 50 us late by default
#endif
}

void HostCatchSignal(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes many interrupted system calls instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

TimeOfDay HostTimeOfDay()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Microseconds become hundredths, rounded down: 987654 gives 98.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 10000)};
}

// Links are followed. `size` is set only when stat succeeds, and `why` only for Unreadable.
HostFileKind HostFileInfo(const std::string& name, long long& size, std::string& why)
{
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return HostFileKind::Missing;
        why = std::strerror(errno);
        return HostFileKind::Unreadable;
    }
    size = static_cast<long long>(info.st_size);
    if (S_ISDIR(info.st_mode))
        return HostFileKind::Directory;
    return S_ISREG(info.st_mode) ? HostFileKind::Regular : HostFileKind::Other;
}
