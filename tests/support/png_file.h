// PNG files read back with libpng, for the tests that compare pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The picture in `path` as 8-bit RGB, row-major; false when libpng cannot read it.
bool ReadPngRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);
