// The capture tool's picture writers: raw pages, a PNG of the last picture, an animated GIF.
#pragma once

#include "capture/options.h"
#include "capture/output_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How pictures are shaped and paced.
struct RecordingSettings {
    int scale = 1;                // 1..8
    Aspect aspect = Aspect::Crt;
    bool real_pace = false;       // GIF: drop pictures to keep the demo's pace
};

struct PictureSize {
    int width, height;
};

// The size of a page scaled K times across and shaped by the aspect (crt: 4:3).
PictureSize ScaledSize(int scale, Aspect aspect);

// The page row that a row of a picture of that size shows.
int SourceRow(int picture_row, PictureSize size);

// Nearest-neighbour scaling; each output row shows one whole page row, so no lit pixel is lost.
void ScalePage(const uint8_t* page, int scale, Aspect aspect, std::vector<uint8_t>& picture);

class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    // Takes the next picture, a page of 640x350 colour numbers. On failure says why.
    virtual bool Add(const uint8_t* page, std::string& error) = 0;
    // Completes the output and puts it in place.
    virtual bool Finish(std::string& error) = 0;
};

// Opens the writer for options.out in options.format.
std::unique_ptr<PictureWriter> OpenPictureWriter(const CaptureOptions& options, std::string& error);
