// The YUV4MPEG2 writer (OpenY4mWriter in writers.h): every picture, uncompressed, at the demo's
// rate, for people who feed the frames to an encoder of their own.
#pragma once

#include "platform/recording/recording.h"

// The sample aspect that shows a picture of this size as 4:3, in lowest terms (35:48 for
// 640x350, 1:1 for 640x480).
struct SampleAspect {
    int width, height;
};
SampleAspect FourThreeSampleAspect(PictureSize size);
