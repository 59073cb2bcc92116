// The host calls of the WebAssembly build, in a web page or under Node; their other side is in
// host_web.js. Its clock is the page's: time while the page is hidden or stalled does not pass,
// and the browser gets its turn while the program sleeps.
#include "platform/host.h"

#include <ctime>
#include <sys/time.h>

// host_web.js
extern "C" {
double host_clock_ms();
void host_sleep_until(double clock_ms);
double host_file_size(const char* name);
void host_read_file(const char* name, char* text, int size);
}

double HostSeconds() { return host_clock_ms() / 1000; }

void HostSleepUntil(double seconds) { host_sleep_until(seconds * 1000); }

void HostPreciseWakeups() {}

void HostCatchSignal(int, void (*)(int)) {}  // a page gets no signals

TimeOfDay HostTimeOfDay()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 10000)};
}

// The page's files: its driver file.
HostFileKind HostFileInfo(const std::string& name, long long& size, std::string&)
{
    const double bytes = host_file_size(name.c_str());
    if (bytes < 0)
        return HostFileKind::Missing;
    size = static_cast<long long>(bytes);
    return HostFileKind::Regular;
}

bool HostReadFile(const std::string& name, long long limit, std::string& text, std::string& why)
{
    const double bytes = host_file_size(name.c_str());
    if (bytes < 0) {
        why = "is gone";
        return false;
    }
    text.assign(static_cast<size_t>(bytes) + 1, '\0');
    host_read_file(name.c_str(), text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(bytes < limit + 1 ? bytes : limit + 1));
    return true;
}
