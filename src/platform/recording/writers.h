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
