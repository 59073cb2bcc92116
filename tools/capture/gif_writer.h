// The animated GIF writer: every picture, looping, at 2/100 s a picture.
#pragma once

#include "capture/writers.h"

#include <memory>
#include <string>

// Pictures are compressed on worker threads, each on its own, and written in order.
std::unique_ptr<PictureWriter> OpenGifWriter(std::unique_ptr<OutputFile> file, int scale, Aspect aspect,
                                             std::string& error);
