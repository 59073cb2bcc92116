// The driver file parser on arbitrary bytes: it never reads outside them, what it accepts is in
// range, and a problem is always one printable line with a line number.
#include "platform/settings/driver_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DriverSettings settings;
    DriverFileProblem problem;
    if (ParseDriverFile(std::string_view(reinterpret_cast<const char*>(data), size), settings, problem)) {
        if (settings.scale < 0 || settings.scale > 8)
            std::abort();
        // auto, or a rate the display could have
        if (settings.refresh_hz != 0 && !(settings.refresh_hz >= MinRefreshHz && settings.refresh_hz <= MaxRefreshHz))
            std::abort();
        return 0;
    }
    if (problem.line == 0 || problem.what.empty())
        std::abort();
    for (char c : problem.what)
        if (c < 0x20 || c > 0x7E)
            std::abort();
    return 0;
}
