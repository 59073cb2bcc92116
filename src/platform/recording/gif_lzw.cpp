/*
 * Turns colour indices into GIF LZW codes, packed into blocks that each start with their length. A
 * picture takes one Begin, then Add calls, then End; the string matched so far carries over
 * between Adds, so rows can be fed one at a time. The dictionary's memory is reused from picture
 * to picture.
 */
#include "platform/recording/gif_lzw.h"

#include <algorithm>

GifLzwEncoder::GifLzwEncoder(int code_size)
    : code_size_(code_size), clear_code_(1 << code_size), end_code_((1 << code_size) + 1),
      child_(static_cast<size_t>(MaxCode + 1) << code_size, 0)
{
}

void GifLzwEncoder::ClearDictionary()
{
    // An entry has 16 bits for the generation, so at 0x10000 the table is wiped and counting
    // restarts at 1, which a zeroed entry cannot match.
    if (++generation_ == 0x10000) {
        std::fill(child_.begin(), child_.end(), 0);
        generation_ = 1;
    }
    next_code_ = end_code_ + 1;
    width_ = code_size_ + 1;
    width_limit_ = 1 << width_;
}

void GifLzwEncoder::Begin(std::vector<uint8_t>* blocks)
{
    blocks_ = blocks;
    blocks_->clear();
    block_start_ = 0;
    blocks_->push_back(0);
    bits_ = 0;
    bit_count_ = 0;
    prefix_ = -1;
    ClearDictionary();
    Emit(clear_code_);
}

void GifLzwEncoder::PutByte(uint8_t byte)
{
    if (blocks_->size() - block_start_ == 256) {  // the block is full: start the next
        block_start_ = blocks_->size();
        blocks_->push_back(0);
    }
    blocks_->push_back(byte);
    ++(*blocks_)[block_start_];
}

// Codes are packed from the lowest bit up. The code width grows once the next free code no
// longer fits in it, after the code that made it so has gone out at the old width.
void GifLzwEncoder::Emit(int code)
{
    bits_ |= static_cast<uint32_t>(code) << bit_count_;
    for (bit_count_ += width_; bit_count_ >= 8; bit_count_ -= 8) {
        PutByte(static_cast<uint8_t>(bits_));
        bits_ >>= 8;
    }
    if (next_code_ >= width_limit_ && width_ < 12) {
        ++width_;
        width_limit_ = 1 << width_;
    }
}

void GifLzwEncoder::Add(const uint8_t* pixels, int count)
{
    int i = 0;
    if (prefix_ < 0 && count > 0)
        prefix_ = pixels[i++];
    int prefix = prefix_;
    for (; i < count; ++i) {
        const int pixel = pixels[i];
        const size_t key = static_cast<size_t>(prefix) << code_size_ | static_cast<size_t>(pixel);
        if (child_[key] >> 16 == generation_) {
            prefix = static_cast<int>(child_[key] & 0xFFFF);
            continue;
        }
        Emit(prefix);
        if (next_code_ >= MaxCode) {
            // The clear code must go out before ClearDictionary, which resets the code width.
            Emit(clear_code_);
            ClearDictionary();
        } else {
            child_[key] = generation_ << 16 | static_cast<uint32_t>(next_code_++);
        }
        prefix = pixel;
    }
    prefix_ = prefix;
}

void GifLzwEncoder::End()
{
    // The prefix is still negative if no pixel was added, and then the end code follows directly.
    if (prefix_ >= 0)
        Emit(prefix_);
    Emit(end_code_);
    if (bit_count_ > 0)
        PutByte(static_cast<uint8_t>(bits_));
    bits_ = 0;
    bit_count_ = 0;
}
