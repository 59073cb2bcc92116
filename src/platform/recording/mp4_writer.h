// The MP4 writer (OpenMp4Writer in writers.h): every picture as H.264 video (High profile, 4:2:0,
// full-range BT.601) through libavformat and libavcodec's libx264, each frame lasting exactly one
// refresh, 1796/125875 s. Built where FFmpeg's headers are found (SPINCLOUD_VIDEO); the
// libraries are loaded when the first MP4 is opened (mp4_libraries.h). Runs of
// pictures, each from a key frame, are encoded side by side on worker threads; the file is
// finished by seeking back, so it cannot go to standard output.
#pragma once

// The constant quantiser: every pixel decodes within Mp4Tolerance of its grey's luma, so every
// lit point shows at its own level; the tests that read MP4s back hold the writer to it.
constexpr int Mp4Quantiser = 18;
constexpr int Mp4Tolerance = 21;  // a quarter of the step between the greys
