// The host calls of the WebAssembly build, in a web page or under Node; their other side is in
// web.js. Its clock is the page's: time while the page is hidden or stalled does not pass,
// and the browser gets its turn while the program sleeps.
#include "platform/host/host.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>

// host/web.js
extern "C" {
double host_clock_ms();
void host_sleep_until(double clock_ms);
double host_file_size(const char* name);
void host_read_file(const char* name, char* text, int size);
int host_is_terminal(int descriptor);
int host_umask();
}

namespace {

// The runtime's file mode mask starts at 0777, which would leave the files the capture tool makes
// under Node without permissions; Node's is the user's.
const mode_t StartingUmask = umask(static_cast<mode_t>(host_umask()));

}  // namespace

double HostSeconds() { return host_clock_ms() / 1000; }

unsigned long HostProcessId() { return 0; }

void HostSleepUntil(double seconds) { host_sleep_until(seconds * 1000); }

void HostPreciseWakeups() {}

// A page gets no signals.
void HostCatchSignal(int, void (*)(int)) {}

std::vector<int> HostEndingSignals() { return {}; }

bool HostSignalAtDefault(int) { return true; }

void HostCatchSignalAlone(int, void (*)(int)) {}

void HostIgnoreSignal(int) {}

int HostBrokenPipeSignal() { return 0; }

int HostFileSizeSignal() { return 0; }

std::string HostSignalName(int signal_number) { return "signal " + std::to_string(signal_number); }

void HostEndAsByDefault(int) {}

void HostWriteAtOnce(bool standard_error, const char* text, size_t size)
{
    std::fwrite(text, 1, size, standard_error ? stderr : stdout);
    std::fflush(standard_error ? stderr : stdout);
}

TimeOfDay HostTimeOfDay()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 10000)};
}

// The page's files: its driver file.
HostFileKind HostReadSmallFile(const std::string& name, size_t most, std::string& text, long long& size,
                               std::string&)
{
    const double bytes = host_file_size(name.c_str());
    if (bytes < 0)
        return HostFileKind::Missing;
    size = static_cast<long long>(bytes);
    if (bytes > static_cast<double>(most))
        return HostFileKind::TooLarge;
    text.assign(static_cast<size_t>(bytes) + 1, '\0');
    host_read_file(name.c_str(), text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(bytes));
    return HostFileKind::Regular;
}

unsigned HostProcessorsAvailable() { return std::max(1u, std::thread::hardware_concurrency()); }

bool HostIsTerminal(int descriptor) { return host_is_terminal(descriptor) != 0; }

const char* const HostFolderSeparators = "/";

std::string HostExecutableFolder()
{
    return {};  // a web page has no executable of its own
}

std::string HostPicturesFolder() { return {}; }

bool HostIsHomeFolder(const std::string&) { return false; }

bool HostMakeFolder(const std::string&, std::string& why)
{
    why = "a web page has no folders";
    return false;
}
