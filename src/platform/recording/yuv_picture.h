// Pages as 8-bit Y'CbCr 4:2:0 pictures, for the video formats: BT.601 in full range, so the
// palette's greys keep their exact levels (0, 85, 170, 255) in luma and leave chroma at 128.
#pragma once

#include "platform/recording/recording.h"

#include <cstdint>
#include <vector>

struct YuvColour {
    uint8_t y, cb, cr;
};

// The palette's colours in full-range BT.601.
YuvColour PaletteYuv(int colour);

// Where the three planes go: luma, then Cb and Cr at half the width and height.
struct YuvPlanes {
    uint8_t* data[3];
    int stride[3];
};

// Scales and shapes the page as the GIF does and converts it; each chroma sample is the mean
// of the four it covers.
void PageToYuv(const uint8_t* page, const RecordingSettings& settings, const YuvPlanes& planes);
