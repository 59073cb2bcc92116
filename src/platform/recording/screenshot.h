// A PNG of one page: the picture the capture tool makes by default (4:3, 640x480), in the
// 16-colour palette, with text chunks (the seed and frame that replay it).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using PngText = std::vector<std::pair<std::string, std::string>>;  // keyword, Latin-1 text

// Writes the file whole or not at all. On failure says why.
bool WriteScreenshot(const uint8_t* page, const std::string& path, const PngText& text, std::string& error);
