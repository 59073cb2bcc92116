// Text from outside the program (an argument, a piece of a file, a path) as a one-line message
// shows it: control characters as '?', and with `ascii_only` every byte past ASCII too; longer
// than `longest` bytes, cut there and followed by "...".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline std::string Printable(std::string_view text, size_t longest = std::string_view::npos, bool ascii_only = true)
{
    std::string shown;
    for (size_t i = 0; i < text.size() && i < longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += c < 0x20 || c == 0x7F || (ascii_only && c > 0x7F) ? '?' : static_cast<char>(c);
    }
    return text.size() > longest ? shown + "..." : shown;
}
