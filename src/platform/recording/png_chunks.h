// The pieces of a PNG file that the APNG writer and the screenshots put together over zlib.
#pragma once

#include "platform/recording/output_file.h"

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data and the CRC of type and data.
inline bool WritePngChunk(OutputFile& file, const char* type, const uint8_t* data, size_t size, std::string& error)
{
    std::vector<uint8_t> head;
    PutBigEndian(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    std::vector<uint8_t> tail;
    PutBigEndian(tail, static_cast<uint32_t>(crc));
    return file.Write(head.data(), head.size(), error) && (size == 0 || file.Write(data, size, error)) &&
           file.Write(tail.data(), tail.size(), error);
}

inline bool WritePngChunk(OutputFile& file, const char* type, const std::vector<uint8_t>& data, std::string& error)
{
    return WritePngChunk(file, type, data.data(), data.size(), error);
}
