// The LZW compression of GIF pictures, fast: a dense dictionary, one lookup a pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class GifLzwEncoder {
public:
    // `code_size` is the picture's minimum code size: the colour indices take that many bits.
    explicit GifLzwEncoder(int code_size);

    // Starts a picture; its data blocks go to `blocks`, each a length byte and up to 255 bytes.
    void Begin(std::vector<uint8_t>* blocks);
    void Add(const uint8_t* pixels, int count);
    void End();  // the last code, the end code and the last block; no terminating empty block

private:
    static constexpr int MaxCode = 4095;

    void PutByte(uint8_t byte);
    void Emit(int code);
    void ClearDictionary();

    int code_size_, clear_code_, end_code_;
    int next_code_ = 0, width_ = 0, width_limit_ = 0;
    int prefix_ = -1;
    uint32_t bits_ = 0;
    int bit_count_ = 0;
    // child_[code << code_size | pixel]: the longer string's code in the low 16 bits, valid when
    // the high 16 bits hold the dictionary's current generation; a clear starts a new one.
    std::vector<uint32_t> child_;
    uint32_t generation_ = 0;
    std::vector<uint8_t>* blocks_ = nullptr;
    size_t block_start_ = 0;
};
