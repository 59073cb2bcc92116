// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CaptureFormat { Raw, Png, Gif, Apng, Mp4, Y4m };
enum class Aspect { Crt, Square };

struct CaptureOptions {
    std::optional<uint32_t> seed;  // without it, Randomize reads the clock
    long frames = 70;
    std::string out;               // "-" is standard output
    CaptureFormat format = CaptureFormat::Raw;
    int scale = 1;
    Aspect aspect = Aspect::Crt;
    bool real_pace = false;        // GIF: keep only the pictures due at each of its ticks
    bool help = false;
};

constexpr long MaxFrames = 1000000;
constexpr int MaxScale = 8;

extern const char* const CaptureUsage;

// Whether this build writes .mp4 (it needs libavformat and libavcodec).
extern const bool CaptureHasVideo;

// Reads the arguments after the program name. On a problem returns false and says what it is.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error);
