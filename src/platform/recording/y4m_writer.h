// The YUV4MPEG2 writer: every picture, uncompressed, at the demo's rate, for people who feed
// the frames to an encoder of their own.
#pragma once

#include "platform/recording/recording.h"

#include <memory>
#include <string>

// The sample aspect that shows a picture of this size as 4:3, in lowest terms (35:48 for
// 640x350, 1:1 for 640x480).
struct SampleAspect {
    int width, height;
};
SampleAspect FourThreeSampleAspect(PictureSize size);

std::unique_ptr<PictureWriter> OpenY4mWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error);
