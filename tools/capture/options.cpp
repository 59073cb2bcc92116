#include "capture/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

const char* const CaptureUsage =
    "usage: spincloud-capture --out PATH [--seed N] [--frames N] [--scale K] [--aspect crt|square]\n"
    "                         [--pace every|real] [--format raw|y4m]\n"
    "\n"
    "Runs the spincloud demo on a display in memory and writes the pictures it draws.\n"
    "Picture k is the page drawn in frame k; the run ends after frame N, as if Escape\n"
    "had been typed just before that frame read the keyboard.\n"
    "\n"
    "  --out PATH        where to write; the format follows the extension:\n"
    "                      .apng every picture, looping, lossless, each shown for one refresh\n"
    "                            of the demo (533/37356 s): the demo's true pace\n"
    "                      .mp4  every picture as H.264 video at the demo's true pace, a frame\n"
    "                            lasting exactly 1796/125875 s\n"
    "                      .y4m  every picture as uncompressed YUV4MPEG2 video (4:2:0, full\n"
    "                            range) at 125875/1796 frames a second, for your own encoder\n"
    "                      .gif  a looping animated GIF, each picture shown for 2/100 s\n"
    "                      .png  the picture of frame N\n"
    "                      .raw  all N pages as 640x350 bytes of colour numbers each,\n"
    "                            row-major, top row first; '-' writes them to standard output\n"
    "  --format F        with --out -: raw (default) or y4m on standard output\n"
    "  --seed N          the random generator's 32-bit state after Randomize, decimal or 0x-hex;\n"
    "                    without it the seed comes from the clock, as in the demo\n"
    "  --frames N        frames to run, 1 to 1000000 (default 70, one second of the demo)\n"
    "  --scale K         all but raw: K output pixels for each page pixel across, 1 to 8 (default 1)\n"
    "  --aspect A        all but raw: crt (default) gives the 4:3 picture of the monitor the\n"
    "                    640x350 mode was made for, 640x480 at scale 1; square gives 640x350\n"
    "                    (in .mp4 and .y4m with a sample aspect of 35:48, still shown as 4:3)\n"
    "  --pace P          GIF: every (default) keeps every picture; real keeps the picture due\n"
    "                    at each 2/100 s tick, about 5 of every 7, so it plays at the demo's pace\n"
    "  --help            this text\n"
    "\n"
    "The demo runs at 125875/1796 (about 70.09) frames a second. GIF delays are whole hundredths\n"
    "and players stretch those under 2/100 s, so by default the GIF shows every picture for\n"
    "2/100 s and plays at 50 frames a second, 5/7 of the demo's speed; --pace real drops\n"
    "pictures instead. APNG and MP4 keep every picture at the true pace.\n";

#ifdef SPINCLOUD_VIDEO
const bool CaptureHasVideo = true;
#else
const bool CaptureHasVideo = false;
#endif

namespace {

bool ParseWhole(const std::string& text, unsigned long long limit, unsigned long long& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (hex && !std::isxdigit(static_cast<unsigned char>(text[2])))
        return false;
    return errno == 0 && end != nullptr && *end == '\0' && value <= limit;
}

// An argument as a message shows it: printable, and not endless.
std::string Shown(const std::string& text)
{
    std::string shown;
    for (size_t i = 0; i < text.size() && i < 60; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text.size() > 60 ? shown + "..." : shown;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error)
{
    CaptureOptions read;
    bool scale_given = false, aspect_given = false, pace_given = false;
    std::string format_name;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        const size_t equals = name.find('=');
        const bool inline_value = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inline_value) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") {
            if (inline_value) {
                error = "--help takes no value";
                return false;
            }
            read.help = true;
            continue;
        }
        if (name != "--seed" && name != "--frames" && name != "--out" && name != "--scale" &&
            name != "--aspect" && name != "--pace" && name != "--format") {
            error = "unknown option '" + Shown(name) + "'";
            return false;
        }
        if (!inline_value) {
            if (i + 1 == args.size()) {
                error = Shown(name) + " needs a value";
                return false;
            }
            value = args[++i];
        }

        unsigned long long number = 0;
        if (name == "--seed") {
            if (!ParseWhole(value, 0xFFFFFFFFull, number)) {
                error = "--seed takes a 32-bit whole number, decimal or 0x-hex, not '" + Shown(value) + "'";
                return false;
            }
            read.seed = static_cast<uint32_t>(number);
        } else if (name == "--frames") {
            if (!ParseWhole(value, MaxFrames, number) || number < 1) {
                error = "--frames takes a whole number from 1 to 1000000, not '" + Shown(value) + "'";
                return false;
            }
            read.frames = static_cast<long>(number);
        } else if (name == "--scale") {
            if (!ParseWhole(value, MaxScale, number) || number < 1) {
                error = "--scale takes a whole number from 1 to 8, not '" + Shown(value) + "'";
                return false;
            }
            read.scale = static_cast<int>(number);
            scale_given = true;
        } else if (name == "--aspect") {
            if (value != "crt" && value != "square") {
                error = "--aspect takes crt or square, not '" + Shown(value) + "'";
                return false;
            }
            read.aspect = value == "crt" ? Aspect::Crt : Aspect::Square;
            aspect_given = true;
        } else if (name == "--pace") {
            if (value != "every" && value != "real") {
                error = "--pace takes every or real, not '" + Shown(value) + "'";
                return false;
            }
            read.real_pace = value == "real";
            pace_given = true;
        } else if (name == "--format") {
            if (value != "raw" && value != "y4m") {
                error = "--format takes raw or y4m, not '" + Shown(value) + "'";
                return false;
            }
            format_name = value;
        } else {
            read.out = value;
        }
    }
    if (read.help) {
        options = read;
        return true;
    }
    if (read.out.empty()) {
        error = "--out PATH is required";
        return false;
    }
    if (!format_name.empty() && read.out != "-") {
        error = "--format is for --out - only; a file's format follows its extension";
        return false;
    }
    if (read.out == "-") {
        read.format = format_name == "y4m" ? CaptureFormat::Y4m : CaptureFormat::Raw;
    } else if (EndsWith(read.out, ".raw")) {
        read.format = CaptureFormat::Raw;
    } else if (EndsWith(read.out, ".png")) {
        read.format = CaptureFormat::Png;
    } else if (EndsWith(read.out, ".gif")) {
        read.format = CaptureFormat::Gif;
    } else if (EndsWith(read.out, ".apng")) {
        read.format = CaptureFormat::Apng;
    } else if (EndsWith(read.out, ".mp4")) {
        read.format = CaptureFormat::Mp4;
    } else if (EndsWith(read.out, ".y4m")) {
        read.format = CaptureFormat::Y4m;
    } else {
        error = "cannot tell the format of '" + Shown(read.out) +
                "': name it .apng, .mp4, .y4m, .gif, .png or .raw, or '-'";
        return false;
    }
    if (read.format == CaptureFormat::Mp4 && !CaptureHasVideo) {
        error = "this build writes no .mp4 (it was built without libavformat and libavcodec); "
                ".apng also keeps the demo's pace";
        return false;
    }
    if (read.format == CaptureFormat::Raw && (scale_given || aspect_given)) {
        error = "--scale and --aspect do not apply to raw pages, which are always 640x350";
        return false;
    }
    if (pace_given && read.format != CaptureFormat::Gif) {
        error = "--pace applies to .gif only; the other animations keep every picture at the demo's pace";
        return false;
    }
    options = read;
    return true;
}
