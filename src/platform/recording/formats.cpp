/*
 * Holds the table of recording formats and answers questions put to it: which format a path names,
 * which can be written by this program, which one suits recording live. OpenRecording turns a
 * chosen row into a writer: it checks the row, opens the file, and hands both file and settings to
 * the row's open function. The table is built once and not changed afterwards, so pointers to its
 * rows can be kept. Below it are the page helpers that enlarge a page and find what changed
 * between two of them.
 */
#include "platform/recording/recording.h"

#include "platform/presentation/nearest.h"
#include "platform/services/page.h"
#include "platform/services/printable.h"
#include "platform/recording/writers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

#ifdef SPINCLOUD_PNG
constexpr OpenWriterFunction PngRow = OpenPngWriter;
#else
// A null opener keeps the format's row in the table, so its extension is still recognised and
// RecordingFormatProblem can say that it is not built in.
constexpr OpenWriterFunction PngRow = nullptr;
#endif
#ifdef SPINCLOUD_GIF
constexpr OpenWriterFunction GifRow = OpenGifWriter;
#else
constexpr OpenWriterFunction GifRow = nullptr;
#endif
#ifdef SPINCLOUD_APNG
constexpr OpenWriterFunction ApngRow = OpenApngWriter;
#else
constexpr OpenWriterFunction ApngRow = nullptr;
#endif
#ifdef SPINCLOUD_VIDEO
constexpr OpenWriterFunction Mp4Row = OpenMp4Writer;
constexpr const char* (*Mp4Missing)() = Mp4LibrariesMissing;
#else
constexpr OpenWriterFunction Mp4Row = nullptr;
constexpr const char* (*Mp4Missing)() = nullptr;
#endif

// The text must be longer than the suffix, so a bare ".png" does not match; the size test also
// keeps the subtraction from text.end() in range.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() > suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()), [](char a, char b) {
               // The casts matter: tolower is undefined for a negative char, which a byte above
               // 127 in a path may be.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::string CannotStream(const RecordingFormat& format, const std::string& path)
{
    const std::string shown = path == "-" ? "standard output" : Printable(path, std::string_view::npos, false);
    // Skips the extension's dot, so ".mp4" is named MP4.
    std::string name = format.extension + 1;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "cannot write " + shown + ": " + name + " is finished by seeking back, so it needs a file, not a pipe or a device";
}

const std::vector<RecordingFormat>& RecordingFormats()
{
    static const std::vector<RecordingFormat> formats = {
        {.extension = ".apng",
         .holds = "all N pictures, looping, lossless, each shown for one refresh of the\n"
                  "demo (533/37356 s): the demo's true pace",
         .shaped = true,
         .needs_seeking = true,
         .live_rank = 2,
         .open = ApngRow},
        {.extension = ".mp4",
         .holds = "all N pictures as H.264 video at the demo's true pace, each frame\n"
                  "lasting exactly 1796/125875 s",
         .shaped = true,
         .needs_seeking = true,
         .live_rank = 1,
         .open = Mp4Row,
         .missing = Mp4Missing},
        {.extension = ".y4m",
         .holds = "all N pictures as uncompressed YUV4MPEG2 video (4:2:0, full range)\n"
                  "at 125875/1796 frames a second, for an encoder of your own",
         .shaped = true,
         .streams = true,
         .open = OpenY4mWriter},
        {.extension = ".gif",
         .holds = "all N pictures as a looping animated GIF, 2/100 s each (see --pace)",
         .shaped = true,
         .sharp = true,
         .paced = true,
         .open = GifRow},
        {.extension = ".png", .holds = "the picture of frame N", .shaped = true, .sharp = true, .open = PngRow},
        {.extension = ".raw",
         .holds = "all N pages as 640x350 bytes of colour numbers each,\n"
                  "row-major, top row first; '-' writes them to standard output",
         .streams = true,
         .open = OpenRawWriter},
    };
    return formats;
}

std::string RecordingFormatProblem(const RecordingFormat& format)
{
    // This test comes before the one for missing libraries, so a format that is not built in gets
    // that answer whatever its other fields hold.
    if (format.open == nullptr)
        return std::string(format.extension) + " output is not built into this program";
    if (format.missing != nullptr)
        if (const char* why = format.missing())
            return why;
    return {};
}

// The lowest positive rank without a problem wins: MP4 (1) replaces APNG (2), which stays the
// choice when MP4 is not built in or its libraries are missing. Null when neither can be used.
const RecordingFormat* LiveRecordingFormat()
{
    const RecordingFormat* best = nullptr;
    for (const RecordingFormat& format : RecordingFormats())
        if (format.live_rank > 0 && (best == nullptr || format.live_rank < best->live_rank) &&
            RecordingFormatProblem(format).empty())
            best = &format;
    return best;
}

// A null column lists every row; otherwise only rows with that flag set. The last joiner brings
// its own spaces: the sharp column with " or " gives ".gif or .png", or "GIF or PNG" as names.
// Formats that are not built in are listed too.
std::string RecordingExtensions(bool RecordingFormat::*column, const char* last_joiner, bool as_names)
{
    std::vector<std::string> names;
    for (const RecordingFormat& format : RecordingFormats()) {
        if (column != nullptr && !(format.*column))
            continue;
        std::string name = format.extension;
        if (as_names) {
            name.erase(0, 1);
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        names.push_back(name);
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? last_joiner : ", ") + names[i];
    return list;
}

const RecordingFormat* FindRecordingFormat(std::string_view path)
{
    if (path == "-")
        path = "standard output.raw";  // raw pages go there
    for (const RecordingFormat& format : RecordingFormats())
        if (EndsWithIgnoringCase(path, format.extension))
            return &format;
    return nullptr;
}

std::unique_ptr<PictureWriter> OpenRecording(const RecordingFormat& format, const std::string& path,
                                             const RecordingSettings& settings, std::string& error,
                                             std::string* made_path)
{
    // Asked before the file is opened, so a format that cannot be written leaves no file behind.
    error = RecordingFormatProblem(format);
    if (!error.empty())
        return nullptr;
    auto file = std::make_unique<OutputFile>();
    if (!(made_path != nullptr ? file->OpenNew(path, error) : file->Open(path, error)))
        return nullptr;
    // Only an opened file can tell whether it is streamed, so this check has to follow the
    // opening.
    if (format.needs_seeking && file->Streamed()) {
        error = CannotStream(format, path);
        return nullptr;
    }
    // Read before the move below, which leaves `file` empty.
    if (made_path != nullptr)
        *made_path = file->Path();
    return format.open(std::move(file), settings, error);
}

PictureSize ScaledSize(int scale, AspectMode aspect)
{
    return {PageWidth * scale, (aspect == AspectMode::Crt ? CrtHeight : PageHeight) * scale};
}

int SourceRow(int picture_row, PictureSize size) { return NearestSource(picture_row, PageHeight, size.height); }

void ScalePage(const uint8_t* page, int scale, AspectMode aspect, std::vector<uint8_t>& picture)
{
    const PictureSize size = ScaledSize(scale, aspect);
    picture.resize(static_cast<size_t>(size.width) * size.height);
    // No source row is -1, so the first row is always expanded and never copied from before the
    // buffer.
    int previous_source = -1;
    for (int row = 0; row < size.height; ++row) {
        uint8_t* out = &picture[static_cast<size_t>(row) * size.width];
        const int source_row = SourceRow(row, size);
        // Rows showing the same page row are expanded once and then copied from the row above.
        if (source_row == previous_source) {
            std::memcpy(out, out - size.width, size.width);
            continue;
        }
        previous_source = source_row;
        const uint8_t* in = page + source_row * PageWidth;
        for (int x = 0; x < PageWidth; ++x)
            std::fill_n(out + x * scale, scale, in[x]);
    }
}

// The bounds are inclusive. Changes at column 10 of row 5 and column 3 of row 8 give left 3, top
// 5, right 10, bottom 8. For equal pages it returns false and the bounds hold no usable rectangle.
bool ChangedRectangle(const uint8_t* page, const uint8_t* previous, int& left, int& top, int& right, int& bottom)
{
    left = PageWidth;
    top = PageHeight;
    right = bottom = -1;
    for (int y = 0; y < PageHeight; ++y) {
        const uint8_t* now = page + y * PageWidth;
        const uint8_t* before = previous + y * PageWidth;
        if (std::memcmp(now, before, PageWidth) == 0)
            continue;
        top = std::min(top, y);
        bottom = y;
        int x = 0;
        // Neither this scan nor the one from the right needs a bounds check, as memcmp has found a
        // difference in the row.
        while (now[x] == before[x])
            ++x;
        left = std::min(left, x);
        x = PageWidth - 1;
        while (now[x] == before[x])
            --x;
        right = std::max(right, x);
    }
    return bottom >= 0;
}
