// What the demo's options, the page's address and the capture tool's options share in reading
// a value: one way to read a whole number, one way to show what was given, the frame limit.
#pragma once

#include "platform/services/printable.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

// The most frames of a run that ends by itself: the capture tool's --frames, the page's ?frames.
constexpr long MaxFrames = 1000000;

inline std::string FramesValues() { return "a whole number from 1 to " + std::to_string(MaxFrames); }

// A whole number, decimal or 0x-hex, of at most `limit`; no blanks, signs or anything after it.
inline bool ParseWhole(std::string_view text, unsigned long long limit, unsigned long long& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;  // strtoull would skip blanks and take signs
    const std::string whole(text);
    const bool hex = whole.size() > 2 && whole[0] == '0' && (whole[1] == 'x' || whole[1] == 'X');
    if (hex && !std::isxdigit(static_cast<unsigned char>(whole[2])))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(whole.c_str(), &end, hex ? 16 : 10);
    return errno == 0 && end != nullptr && *end == '\0' && value <= limit;
}

// A value as a message shows it: printable, and not endless.
inline std::string Shown(std::string_view text) { return Printable(text, 60); }
