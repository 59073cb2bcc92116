// A PNG of one page: the picture the capture tool makes by default (4:3, 640x480), in the
// 16-colour palette, with text chunks (the seed and frame that replay it).
#pragma once

#include "platform/recording/png_encoder.h"
#include "platform/recording/recording.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* ScreenshotExtension = ".png";

// Writes a new file whole or not at all, under `path` or, when that is taken, the next free
// name (output_file.h's OpenNew), which `path` becomes. On failure says why.
bool WriteScreenshot(const uint8_t* page, std::string& path, const PngText& text, std::string& error);

// As WriteScreenshot, for a picture of width x height pixels of 0xRRGGBB, row by row.
bool WriteRgbScreenshot(const std::vector<uint32_t>& pixels, int width, int height, std::string& path,
                        const PngText& text, std::string& error);

// The page as a PNG shaped as `settings` say, with `text`, into an open file; leaves committing
// it to the caller (png_writer.cpp).
bool WritePagePng(OutputFile& file, const uint8_t* page, const RecordingSettings& settings, const PngText& text,
                  std::string& error);
