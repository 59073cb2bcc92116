// The writers of the format table, one file each.
#pragma once

#include "platform/recording/recording.h"

std::unique_ptr<PictureWriter> OpenRawWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error);
std::unique_ptr<PictureWriter> OpenPngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error);
// Every picture, looping, at 2/100 s a picture; compressed on worker threads, written in order.
std::unique_ptr<PictureWriter> OpenGifWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error);
// Every picture, looping, lossless, each shown for one refresh (apng_writer.cpp).
std::unique_ptr<PictureWriter> OpenApngWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                              std::string& error);
// Every picture as H.264 at the demo's rate; built with SPINCLOUD_VIDEO only (mp4_writer.cpp).
std::unique_ptr<PictureWriter> OpenMp4Writer(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error);
// Why MP4 cannot be written now (its libraries are not installed), or nullptr (mp4_libraries.cpp).
const char* Mp4LibrariesMissing();
// Every picture as uncompressed YUV4MPEG2 at the demo's rate (y4m_writer.cpp).
std::unique_ptr<PictureWriter> OpenY4mWriter(std::unique_ptr<OutputFile> file, const RecordingSettings& settings,
                                             std::string& error);
