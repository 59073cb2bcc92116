// Recordings of the pages: one picture writer per format, all behind PictureWriter, and one
// table of the formats (formats.cpp). A new format is a new writer file and a row there.
#pragma once

#include "platform/settings/settings.h"
#include "platform/recording/output_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How pictures are shaped and paced, for the formats that take it.
struct RecordingSettings {
    int scale = 1;  // output pixels across for each page pixel, 1 to MaxRecordingScale
    AspectMode aspect = AspectMode::Crt;
    // Sharp: the rows at a page row's edges blended, where the factor down is not whole (crt).
    ScalingMode scaling = ScalingMode::Nearest;
    bool real_pace = false;  // drop pictures to keep the demo's pace where a format cannot
};

constexpr int MaxRecordingScale = 8;

class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    // Takes the next picture, a page of 640x350 colour numbers. On failure says why.
    virtual bool Add(const uint8_t* page, std::string& error) = 0;
    // Completes the output and puts it in place.
    virtual bool Finish(std::string& error) = 0;
};

using OpenWriterFunction = std::unique_ptr<PictureWriter> (*)(std::unique_ptr<OutputFile> file,
                                                             const RecordingSettings& settings, std::string& error);

// A row of the format table. The capture tool's options and usage text and the demo's Ctrl+F7
// read the columns; nothing tests an extension.
struct RecordingFormat {
    const char* extension;  // with its dot; matched without regard to case
    const char* holds;      // what the file holds, for the usage text
    bool shaped = false;    // takes the scale and the aspect
    bool sharp = false;     // takes sharp scaling
    bool paced = false;     // takes a pace: every picture, or those due at the demo's pace
    bool streams = false;   // can be written as it comes to standard output (--out - --format)
    bool needs_seeking = false;  // finished by going back: not to a pipe, a device or "-"
    // The running demo records in the built, usable format of the lowest rank; 0: never.
    int live_rank = 0;
    OpenWriterFunction open = nullptr;  // nullptr: not built into this program
    // For a format whose libraries are loaded when it is first used: why it cannot be used
    // now, or nullptr when it can.
    const char* (*missing)() = nullptr;
};

// Every format, in the order the usage text lists them.
const std::vector<RecordingFormat>& RecordingFormats();

// The format a path names by its extension; "-" is raw pages. nullptr when none does.
const RecordingFormat* FindRecordingFormat(std::string_view path);

// Why the format cannot be written by this program now (not built in, or its libraries are
// missing); empty when it can.
std::string RecordingFormatProblem(const RecordingFormat& format);

// The format the running demo records in: the usable one of the lowest live rank; nullptr when
// there is none.
const RecordingFormat* LiveRecordingFormat();

// The formats with a column set (all for nullptr), as ".a, .b or .c" (`last_joiner` " or ") for
// messages; `as_names`: "A, B or C".
std::string RecordingExtensions(bool RecordingFormat::*column, const char* last_joiner, bool as_names = false);

// Why a format that needs seeking cannot be written to `path`, a pipe, a device or "-".
std::string CannotStream(const RecordingFormat& format, const std::string& path);

// Opens `path` and the format's writer for it. On failure returns nullptr and says why. With
// `made_path`, it is a file the program makes on its own (OutputFile::OpenNew), and the name
// it took goes there.
std::unique_ptr<PictureWriter> OpenRecording(const RecordingFormat& format, const std::string& path,
                                             const RecordingSettings& settings, std::string& error,
                                             std::string* made_path = nullptr);

// The size of a page scaled K times across and shaped by the aspect (crt: 4:3).
struct PictureSize {
    int width, height;
};
PictureSize ScaledSize(int scale, AspectMode aspect);

// The page row that a row of a picture of that size shows.
int SourceRow(int picture_row, PictureSize size);

// Nearest-neighbour scaling; each output row shows one whole page row, so no lit pixel is lost.
void ScalePage(const uint8_t* page, int scale, AspectMode aspect, std::vector<uint8_t>& picture);

// The page rectangle (inclusive bounds) that differs from the previous page; false when nothing does.
bool ChangedRectangle(const uint8_t* page, const uint8_t* previous, int& left, int& top, int& right, int& bottom);
