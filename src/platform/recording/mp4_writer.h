// The MP4 writer: every picture as H.264 video (High profile, 4:2:0, full-range BT.601) through
// libavformat and libavcodec's libx264, each frame lasting exactly one refresh, 1796/125875 s.
// Built only where those libraries are found (SPINCLOUD_VIDEO).
#pragma once

#include "platform/recording/recording.h"

#include <memory>
#include <string>

// The constant quantiser: every pixel decodes within Mp4Tolerance of its grey, so every lit
// point shows at its own level (tests/recording_test.cpp measures it).
constexpr int Mp4Quantiser = 18;
constexpr int Mp4Tolerance = 21;  // a quarter of the step between the greys

// The encoder runs on libx264's own worker threads; the file is finished by seeking back, so it
// cannot go to standard output.
std::unique_ptr<PictureWriter> OpenMp4Writer(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error);
