// The capture tool's command line.
#pragma once

#include "platform/recording/recording.h"
#include "platform/settings/option_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CaptureOptions {
    std::optional<uint32_t> seed;  // without it, Randomize reads the clock
    long frames = 70;
    std::string out;  // "-" is standard output
    const RecordingFormat* format = nullptr;
    const RecordingFormat* stream_format = nullptr;  // --format's, for --out -
    RecordingSettings recording;
    bool help = false;
    bool version = false;
};

// One option of the capture tool: its usage text and manual page, and what it sets; --out
// lists the formats of the recording table after its text.
struct CaptureOption {
    const char* name;   // with its dashes
    std::string value;  // what it takes, as the synopsis shows it ("crt|square"); empty: nothing
    std::string doc;    // lines apart by '\n'
    bool required;
    std::string takes;  // the values, for a message ("crt or square"); empty: any
    // Sets the option's value in `options`; false when it is not one of its values.
    bool (*set)(std::string_view value, CaptureOptions& options);
};
const std::vector<CaptureOption>& CaptureOptionTable();

// The usage text, from the option table and the formats of the recording table.
std::string CaptureUsage();

// Reads the arguments after the program name. On a problem returns false and says what it is.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error);
