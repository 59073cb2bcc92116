// What the terminal session asks of a picture encoder: the bytes that bring the terminal from
// the picture it shows to the next one. The session owns the terminal itself (its modes, the
// alternate screen, writes that may block, keys); braille.cpp holds the braille encoder.
#pragma once

#include "platform/driver_file.h"

#include <cstdint>
#include <string>

struct TerminalEncoder {
    // Starts over for a terminal of columns x rows: the next picture is drawn whole.
    void (*begin)(int columns, int rows, const DriverSettings& settings);
    // Appends the codes that turn the picture on the terminal into `page`; appends nothing
    // when nothing changed. The cursor may be anywhere before and after.
    void (*encode)(const uint8_t* page, std::string& out);
};

extern const TerminalEncoder BrailleEncoder;
