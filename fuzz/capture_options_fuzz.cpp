// The capture tool's option parser on arbitrary arguments (NUL-separated): what it accepts is
// in range (unless it only asks for the help or the version), and what it refuses it explains in
// one printable line.
#include "capture/options.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    CaptureOptions options;
    std::string error;
    if (ParseCaptureOptions(args, options, error)) {
        if (!options.help && !options.version &&
            (options.out.empty() || options.frames < 1 || options.frames > MaxFrames || options.recording.scale < 1 ||
             options.recording.scale > MaxRecordingScale))
            std::abort();
        return 0;
    }
    if (error.empty() || error.find('\n') != std::string::npos)
        std::abort();
    return 0;
}
