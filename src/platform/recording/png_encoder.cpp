/*
 * Builds PNG files out of chunks written in order to an OutputFile. WritePng is the whole path: it
 * compresses rows that PackPngRow has already packed, then writes the start, the text chunks, one
 * IDAT and IEND. An empty palette in PngHeader means RGB throughout, so the header, the row size
 * and the packing must all be given the same PngHeader. Each writing step stops at the first
 * failure and leaves its reason in `error`.
 */
#include "platform/recording/png_encoder.h"

#include <zlib.h>

bool WritePngChunk(OutputFile& file, const char* type, const uint8_t* data, size_t size, std::string& error)
{
    std::vector<uint8_t> head;
    PutBigEndian(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    // The CRC starts past the four length bytes, at the type.
    uLong crc = crc32(0, head.data() + 4, 4);
    // IEND comes with null data, and crc32 given a null buffer returns its starting value, which
    // would throw away the CRC of the type.
    if (size > 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    std::vector<uint8_t> tail;
    PutBigEndian(tail, static_cast<uint32_t>(crc));
    return file.Write(head.data(), head.size(), error) && (size == 0 || file.Write(data, size, error)) &&
           file.Write(tail.data(), tail.size(), error);
}

bool WritePngChunk(OutputFile& file, const char* type, const std::vector<uint8_t>& data, std::string& error)
{
    return WritePngChunk(file, type, data.data(), data.size(), error);
}

bool WritePngStart(OutputFile& file, const PngHeader& header, std::string& error)
{
    const bool rgb = header.palette.empty();
    std::vector<uint8_t> data;
    PutBigEndian(data, static_cast<uint32_t>(header.width));
    PutBigEndian(data, static_cast<uint32_t>(header.height));
    // Colour type 2 (RGB) or 3 (palette), deflate, adaptive filtering, no interlace.
    data.insert(data.end(), {static_cast<uint8_t>(rgb ? 8 : header.bit_depth), static_cast<uint8_t>(rgb ? 2 : 3), 0,
                             0, 0});
    if (!file.Write(PngSignature, sizeof PngSignature, error) || !WritePngChunk(file, "IHDR", data, error))
        return false;
    if (rgb)
        return true;
    std::vector<uint8_t> palette;
    // PLTE holds red, green, blue in that order: 0x55AAFF becomes the bytes 55 AA FF.
    for (uint32_t colour : header.palette)
        palette.insert(palette.end(), {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                                       static_cast<uint8_t>(colour)});
    return WritePngChunk(file, "PLTE", palette, error);
}

size_t PngRowBytes(const PngHeader& header)
{
    if (header.palette.empty())
        return 1 + 3 * static_cast<size_t>(header.width);
    // Rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes, and 4 with the filter
    // byte.
    return 1 + (static_cast<size_t>(header.width) * header.bit_depth + 7) / 8;
}

void PackPngRow(const PngHeader& header, const uint8_t* pixels, uint8_t* row)
{
    *row++ = 0;
    // RGB samples and 8-bit colour numbers already lie as the file holds them, so they are copied
    // unpacked.
    if (header.palette.empty() || header.bit_depth == 8) {
        const size_t bytes = PngRowBytes(header) - 1;
        for (size_t i = 0; i < bytes; ++i)
            row[i] = pixels[i];
        return;
    }
    // The leftmost pixel in the high bits; the last byte's unused bits zero.
    const int per_byte = 8 / header.bit_depth;
    const uint8_t mask = static_cast<uint8_t>((1 << header.bit_depth) - 1);
    for (int x = 0; x < header.width; x += per_byte) {
        uint8_t byte = 0;
        for (int k = 0; k < per_byte; ++k) {
            // Shifts even past the row's end, which moves the last pixels up to the high bits: at
            // 4 bits, pixels 3 and 10 give 0x3A, a lone 3 gives 0x30.
            byte = static_cast<uint8_t>(byte << header.bit_depth);
            if (x + k < header.width)
                byte |= pixels[x + k] & mask;
        }
        *row++ = byte;
    }
}

// Runs of one colour are most of each picture: Z_RLE finds them about as well as the full search
// does, in a fifth of its time.
PngCompressor::PngCompressor() : stream_(std::make_unique<z_stream>())
{
    deflateInit2(stream_.get(), Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE);
}

PngCompressor::~PngCompressor() { deflateEnd(stream_.get()); }

bool PngCompressor::Compress(const std::vector<uint8_t>& rows, std::vector<uint8_t>& deflated)
{
    z_stream& stream = *stream_;
    // Starts a new stream but keeps the settings and memory from the constructor, so one
    // compressor serves many pictures.
    if (deflateReset(&stream) != Z_OK)
        return false;
    // With room for the worst case, a single deflate call with Z_FINISH must reach the end of the
    // stream; any other result is a failure.
    buffer_.resize(deflateBound(&stream, static_cast<uLong>(rows.size())));
    stream.next_in = const_cast<Bytef*>(rows.data());
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = buffer_.data();
    stream.avail_out = static_cast<uInt>(buffer_.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        return false;
    // next_out now points just past the last byte written, so only the used part of the buffer is
    // copied.
    deflated.assign(buffer_.data(), stream.next_out);
    return true;
}

bool WritePng(OutputFile& file, const PngHeader& header, const PngText& text, const std::vector<uint8_t>& rows,
              std::string& error)
{
    PngCompressor compressor;
    std::vector<uint8_t> deflated;
    // Compressing comes before the first write, so a zlib failure adds nothing to the file.
    if (!compressor.Compress(rows, deflated)) {
        error = "cannot write " + file.Path() + ": zlib could not compress the picture";
        return false;
    }
    if (!WritePngStart(file, header, error))
        return false;
    for (const auto& [keyword, value] : text) {
        std::vector<uint8_t> chunk(keyword.begin(), keyword.end());
        // A zero byte parts the keyword from the text; the text has none after it, as the chunk's
        // length ends it.
        chunk.push_back(0);
        chunk.insert(chunk.end(), value.begin(), value.end());
        if (!WritePngChunk(file, "tEXt", chunk, error))
            return false;
    }
    return WritePngChunk(file, "IDAT", deflated, error) && WritePngChunk(file, "IEND", nullptr, 0, error);
}
