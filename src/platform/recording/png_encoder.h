// The one PNG encoder, over zlib: whole files for the screenshots and the capture tool's .png,
// and the chunks and compressor the animated PNG writer puts its frames together from.
#pragma once

#include "platform/recording/output_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct z_stream_s;  // zlib's

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

using PngText = std::vector<std::pair<std::string, std::string>>;  // keyword, Latin-1 text

// A picture's shape: colour numbers into a palette of 0xRRGGBB (1, 2, 4 or 8 bits a pixel), or
// 8-bit RGB when the palette is empty.
struct PngHeader {
    int width = 0, height = 0;
    int bit_depth = 8;
    std::vector<uint32_t> palette;
};

inline void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data and the CRC of type and data.
bool WritePngChunk(OutputFile& file, const char* type, const uint8_t* data, size_t size, std::string& error);
bool WritePngChunk(OutputFile& file, const char* type, const std::vector<uint8_t>& data, std::string& error);

// The signature, IHDR and, for a palette picture, PLTE.
bool WritePngStart(OutputFile& file, const PngHeader& header, std::string& error);

// The bytes of one row in the file, its filter byte first.
size_t PngRowBytes(const PngHeader& header);

// Puts a row of pixels (a byte each: a colour number, or three for RGB) into `row`, as the file
// holds it: filter byte 0 (none), then the pixels packed to the bit depth.
void PackPngRow(const PngHeader& header, const uint8_t* pixels, uint8_t* row);

// A zlib stream for the rows of PNG pictures, kept from picture to picture.
class PngCompressor {
public:
    PngCompressor();
    ~PngCompressor();
    PngCompressor(const PngCompressor&) = delete;
    PngCompressor& operator=(const PngCompressor&) = delete;

    // `deflated` becomes the zlib stream of `rows`; false when zlib fails.
    bool Compress(const std::vector<uint8_t>& rows, std::vector<uint8_t>& deflated);

private:
    std::unique_ptr<z_stream_s> stream_;
    std::vector<uint8_t> buffer_;
};

// A whole PNG file: header, text chunks, the picture (rows packed by PackPngRow), IEND. Does not
// commit the file.
bool WritePng(OutputFile& file, const PngHeader& header, const PngText& text, const std::vector<uint8_t>& rows,
              std::string& error);
