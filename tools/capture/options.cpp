/*
 * Turns the capture tool's arguments into a CaptureOptions and writes its usage text. One table
 * drives both: the parser looks an argument up there and calls the row's setter, and the usage
 * text prints the same rows. A setter judges one value by itself; combinations are judged after
 * the whole command line has been read, so options may come in any order. What a format allows is
 * asked of the recording table, through fields such as streams, shaped, sharp and paced.
 */
#include "capture/options.h"

#include "platform/settings/driver_file.h"
#include "platform/settings/option_values.h"
#include "platform/services/random.h"
#include "platform/services/refresh_rate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <cstdlib>

namespace {

// "raw|y4m": the names --format takes, the default (what "-" alone writes) first and marked.
std::string FormatChoices(const char* joiner, const char* default_mark = "")
{
    // The extension starts with a dot, which + 1 steps over. With the joiner " or " and the mark "
    // (default)" the list reads "raw (default) or y4m".
    const RecordingFormat* plain = FindRecordingFormat("-");
    std::string list = std::string(plain->extension + 1) + default_mark;
    // The default is left out by comparing addresses, so FindRecordingFormat has to return an
    // entry of this same table, not a copy.
    for (const RecordingFormat& format : RecordingFormats())
        if (format.streams && &format != plain)
            list += joiner + std::string(format.extension + 1);
    return list;
}

// The format --format names: one that streams, by its extension without the dot.
const RecordingFormat* StreamFormat(std::string_view name)
{
    for (const RecordingFormat& format : RecordingFormats())
        if (format.streams && name == format.extension + 1)
            return &format;
    return nullptr;
}

// The search stops at the last key without comparing it, so a name that matches nothing yields
// that last key instead of a null. Callers must pass a name the table has, and the table must not
// be empty.
const DriverKey& KeyNamed(std::string_view name)
{
    const DriverKey* key = DriverKeysBegin();
    while (key + 1 != DriverKeysEnd() && name != key->name)
        ++key;
    return *key;
}

// The driver file's keys whose values a recording shares.
const DriverKey& AspectKey() { return KeyNamed("aspect"); }
const DriverKey& ScalingKey() { return KeyNamed("scaling"); }

std::string FramesRange() { return "1 to " + std::to_string(MaxFrames); }
std::string ScaleRange() { return "1 to " + std::to_string(MaxRecordingScale); }

}  // namespace

// Built on the first call and kept, so references and name pointers into it stay valid for the
// whole run. The order of the rows is the order of the synopsis and of the option list. The
// setters capture nothing, which lets them convert to the plain function pointer in CaptureOption.
const std::vector<CaptureOption>& CaptureOptionTable()
{
    static const std::vector<CaptureOption> options = {
        {"--out", "PATH", "where to write; the format follows the extension:", true, "",
         [](std::string_view value, CaptureOptions& options) {
             options.out = value;
             return true;
         }},
        {"--format", FormatChoices("|"), "with --out -: " + FormatChoices(" or ", " (default)") + " on standard output",
         false, FormatChoices(" or "),
         [](std::string_view value, CaptureOptions& options) {
             // An unknown name stores null, but the false result then fails the parse, so that
             // null never reaches the caller's options.
             options.stream_format = StreamFormat(value);
             return options.stream_format != nullptr;
         }},
        {"--seed", "N",
         "the random generator's 32-bit state after Randomize, decimal or 0x-hex;\n"
         "without it the seed comes from the clock, as in the demo",
         false, SeedForm,
         [](std::string_view value, CaptureOptions& options) {
             uint32_t seed = 0;
             if (!ParseSeed(value, seed))
                 return false;
             options.seed = seed;
             return true;
         }},
        {"--frames", "N", "frames to run, " + FramesRange() + " (default 70, one second of the demo)", false,
         FramesValues(),
         [](std::string_view value, CaptureOptions& options) {
             unsigned long long frames = 0;
             // ParseWhole is given the upper limit; the lower one is checked here, so 0 is
             // refused.
             if (!ParseWhole(value, MaxFrames, frames) || frames < 1)
                 return false;
             options.frames = static_cast<long>(frames);
             return true;
         }},
        {"--scale", "K", "all but raw: K output pixels for each page pixel across, " + ScaleRange() + " (default 1)",
         false, "a whole number from " + ScaleRange(),
         [](std::string_view value, CaptureOptions& options) {
             unsigned long long scale = 0;
             if (!ParseWhole(value, MaxRecordingScale, scale) || scale < 1)
                 return false;
             options.recording.scale = static_cast<int>(scale);
             return true;
         }},
        {"--aspect", "crt|square",
         "all but raw: crt (default) gives the 4:3 picture of the monitor the\n"
         "640x350 mode was made for, 640x480 at scale 1; square gives 640x350\n"
         "(.mp4 and .y4m then say a sample aspect of 35:48, still a 4:3 picture)",
         false, DriverKeyValues(AspectKey()),
         [](std::string_view value, CaptureOptions& options) {
             // The driver file's own setter reads the value into a throwaway DriverSettings, and
             // only the aspect is copied out. Both places thus accept the same spellings.
             DriverSettings settings;
             if (!AspectKey().set(settings, value))
                 return false;
             options.recording.aspect = settings.aspect;
             return true;
         }},
        {"--scaling", "nearest|sharp",
         RecordingExtensions(&RecordingFormat::sharp, " and ", true) +
             ": nearest (default) repeats whole page rows, so with crt a page\n"
             "row is 1 or 2 rows at scale 1; sharp gives each the same height, the rows\n"
             "at its edges blended (a PNG in true colour, a GIF with a table of blends)",
         false, "nearest or sharp",
         [](std::string_view value, CaptureOptions& options) {
             // The driver file's scaling, but for integer: a recording's rows are its own.
             DriverSettings settings;
             if (!ScalingKey().set(settings, value) || settings.scaling == ScalingMode::Integer)
                 return false;
             options.recording.scaling = settings.scaling;
             return true;
         }},
        {"--pace", "every|real",
         RecordingExtensions(&RecordingFormat::paced, " and ", true) +
             ": every (default) keeps every picture, at 2/100 s each; real keeps\n"
             "the picture due at each 2/100 s tick, about 5 of every 7, evenly spread,\n"
             "so the GIF plays at the demo's pace",
         false, "every or real",
         [](std::string_view value, CaptureOptions& options) {
             // Both names are compared before the flag is set, so a misspelt pace is refused
             // instead of counting as "every".
             if (value != "every" && value != "real")
                 return false;
             options.recording.real_pace = value == "real";
             return true;
         }},
        {"--help", "", "this text", false, "",
         [](std::string_view, CaptureOptions& options) {
             options.help = true;
             return true;
         }},
        {"--version", "", "the version", false, "",
         [](std::string_view, CaptureOptions& options) {
             options.version = true;
             return true;
         }},
    };
    return options;
}

// Builds the synopsis first, then one entry for each option with the formats listed under --out,
// then the paragraph on pace. The synopsis leaves out options that take no value.
std::string CaptureUsage()
{
    std::string usage = "usage: spincloud-capture";
    size_t column = usage.size();
    for (const CaptureOption& option : CaptureOptionTable()) {
        if (option.value.empty())
            continue;
        const std::string word = std::string(option.required ? "" : "[") + option.name + " " + option.value +
                                 (option.required ? "" : "]");
        // Lines are kept within 100 columns. At column 90 a 12-character word would reach 103, so
        // it moves to a new line, indented by 24, the length of "usage: spincloud-capture"; the
        // column is then 24 + 13 = 37.
        if (column + 1 + word.size() > 100) {
            usage += "\n                        ";
            column = 24;
        }
        usage += " " + word;
        column += 1 + word.size();
    }
    usage += "\n"
             "\n"
             "Runs the spincloud demo on a display in memory and writes the pictures it draws.\n"
             "Picture k is the page drawn in frame k; the run ends after frame N, as if Escape\n"
             "had been typed just before that frame read the keyboard.\n"
             "\n";
    const auto indented = [](std::string text, size_t by) {
        // Indents the lines after the first, since the caller has already placed the first one.
        // The search resumes behind the newline just handled, so each is padded once.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, by, ' ');
        return text;
    };
    for (const CaptureOption& option : CaptureOptionTable()) {
        std::string left = std::string("  ") + option.name + (!option.value.empty() ? " " : "");
        if (!option.value.empty()) {
            // A choice is named by its option's initial: --aspect A
            const std::string& value = option.value;
            // Character 2 is the first after the dashes, so --format shows as F. The arithmetic
            // expects a lowercase letter there.
            left += value.find('|') != std::string::npos ? std::string(1, option.name[2] - 'a' + 'A') : value;
        }
        // Pads to column 20, where the text starts, but leaves at least one space after a longer
        // name. "  --format F" has 12 characters and gets 8 spaces.
        left.resize(std::max<size_t>(left.size() + 1, 20), ' ');
        usage += left + indented(option.doc, 20) + "\n";
        if (std::string(option.name) != "--out")
            continue;
        for (const RecordingFormat& format : RecordingFormats()) {
            std::string holds = format.holds;
            if (format.open == nullptr)
                holds += "\n(not in this build)";
            // 22 spaces and an extension padded to 6 make the 28 columns that continuation lines
            // are indented by. An extension may have 6 characters at most, dot included: the
            // subtraction is unsigned and would wrap to a huge count.
            usage += "                      " + std::string(format.extension) +
                     std::string(6 - std::strlen(format.extension), ' ') + indented(holds, 28) + "\n";
        }
    }
    usage += "\n";
    char pace[512];
    // 125875/1796 is about 70.0863, and 50 / 70.0863 gives the 0.713 shown. snprintf cuts whatever
    // exceeds the buffer, so a longer paragraph needs a larger one.
    std::snprintf(pace, sizeof pace,
                  "The demo runs at the VGA's %.4f (125875/1796) frames a second. GIF delays are whole\n"
                  "hundredths and players stretch those under 2/100 s, so by default the GIF shows every\n"
                  "picture for 2/100 s: every frame is kept and it plays at 50 frames a second, %.3f of\n"
                  "the demo's speed; --pace real drops pictures instead. APNG and MP4 keep every picture\n"
                  "at the true pace.\n",
                  VgaRefreshHz, 50 / VgaRefreshHz);
    return usage + pace;
}

// Works on a local copy and assigns it to the caller's options only on success, so a failed parse
// leaves them as they were. The loop handles each argument by itself; the checks after it compare
// options with each other and with the format, and the first problem found is the one reported.
bool ParseCaptureOptions(const std::vector<std::string>& args, CaptureOptions& options, std::string& error)
{
    CaptureOptions read;
    std::vector<std::string> given;  // each option once
    const auto was_given = [&given](const char* name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        const size_t equals = name.find('=');
        // Only arguments that begin with two dashes are split, and at the first '=', so
        // "--out=a=b" gives the value "a=b".
        const bool inline_value = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inline_value) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "-h")
            name = "--help";
        const auto& table = CaptureOptionTable();
        const auto option =
            std::find_if(table.begin(), table.end(), [&name](const CaptureOption& row) { return name == row.name; });
        if (option == table.end()) {
            error = "unknown option '" + Shown(name) + "'";
            return false;
        }
        const bool takes_value = !option->value.empty();
        if (!takes_value && inline_value) {
            error = name + " takes no value";
            return false;
        }
        // Repeats are refused only for options that take a value; --help or --version twice does
        // no harm.
        if (takes_value && was_given(option->name)) {
            error = Shown(name) + " is given twice";
            return false;
        }
        given.push_back(option->name);
        if (takes_value && !inline_value) {
            if (i + 1 == args.size()) {
                error = Shown(name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--out --help" names a file
            // called "--help".
            value = args[++i];
        }
        if (!option->set(value, read)) {
            error = name + " takes " + option->takes + ", not '" + Shown(value) + "'";
            return false;
        }
    }
    const bool scale_given = was_given("--scale"), aspect_given = was_given("--aspect"),
               scaling_given = was_given("--scaling"), pace_given = was_given("--pace");
    const RecordingFormat* stream_format = read.stream_format;
    // Help and version are answered before --out is required, so each works alone. The format is
    // still null then, and the caller has to act on these flags first. A bad argument anywhere on
    // the line has already failed in the loop.
    if (read.help || read.version) {
        options = read;
        return true;
    }
    if (read.out.empty()) {
        error = "--out PATH is required";
        return false;
    }
    // A null stream_format means --format was not given, as its setter refuses unknown names.
    if (stream_format != nullptr && read.out != "-") {
        error = "--format is for --out - only; a file's format follows its extension";
        return false;
    }
    read.format = stream_format != nullptr ? stream_format : FindRecordingFormat(read.out);
    if (read.format == nullptr) {
        error = "cannot tell the format of '" + Shown(read.out) + "': name it " + RecordingExtensions(nullptr, " or ") +
                ", or '-'";
        return false;
    }
    // Goes by whether the options were given, not by their values: even "--scale 1" is refused for
    // a format that can't be shaped, although 1 is the default.
    if (!read.format->shaped && (scale_given || aspect_given || scaling_given)) {
        error = "--scale, --aspect and --scaling apply to " + RecordingExtensions(&RecordingFormat::shaped, " and ") +
                " only; " + read.format->extension + " output is always 640x350";
        return false;
    }
    // A format whose libraries are missing is told when the file would be opened.
    if (read.format->open == nullptr) {
        error = RecordingFormatProblem(*read.format);
        // Another format is suggested only when the one asked for has a live rank itself and the
        // table offers a live one.
        const RecordingFormat* live = LiveRecordingFormat();
        if (read.format->live_rank > 0 && live != nullptr)
            error += std::string("; ") + live->extension + " also keeps the demo's pace";
        return false;
    }
    // A format that has to go back in its output can't be written to a place that only takes bytes
    // in order.
    if (read.format->needs_seeking && IsStreamedPlace(read.out)) {
        error = CannotStream(*read.format, read.out);
        return false;
    }
    const std::string extension = read.format->extension;
    // Goes by the value, unlike the checks on given options, so "--scaling nearest" passes for
    // every shaped format.
    if (read.recording.scaling == ScalingMode::Sharp && !read.format->sharp) {
        error = "--scaling sharp applies to " + RecordingExtensions(&RecordingFormat::sharp, " and ") + " only; " +
                extension + " output repeats whole page rows";
        return false;
    }
    // Refused even as "--pace every", the default, since the option has no meaning for these
    // formats.
    if (pace_given && !read.format->paced) {
        error = "--pace applies to " + RecordingExtensions(&RecordingFormat::paced, " and ") +
                " only; the other animations keep every picture at the demo's pace";
        return false;
    }
    options = read;
    return true;
}
