// What the terminal session asks of a picture encoder: the bytes that bring the terminal from
// the picture it shows to the next one. The session owns the terminal itself (its modes, the
// alternate screen, writes that may block, keys, the questions asked at the start); braille.cpp,
// kitty.cpp and sixel.cpp hold the encoders.
#pragma once

#include "platform/settings/settings.h"

#include <cstdint>
#include <string>
#include <vector>

// The terminal as the session knows it.
struct TerminalGeometry {
    int columns = 80, rows = 24;
    int width = 0, height = 0;            // the text area in pixels; 0: unknown
    int sixel_width = 0, sixel_height = 0;  // the largest sixel picture it takes; 0: unknown
    bool kitty_shared = false;            // kitty's transfer through shared memory works here
    // The cells the session writes text in over the picture, columns x rows, row by row; empty:
    // none. An encoder that draws in cells leaves them alone.
    std::vector<bool> covered;
    bool kitty_frames = false;            // kitty edits an image's frame in place (KittyEditsFrames)
};

struct TerminalEncoder {
    // Starts over for this terminal: the next picture is drawn whole.
    void (*begin)(const TerminalGeometry& terminal, const DriverSettings& settings);
    // Appends the codes that turn the picture on the terminal into `page`; appends nothing
    // when nothing changed. The cursor may be anywhere before and after.
    void (*encode)(const uint8_t* page, std::string& out);
    // The codes that take the picture off the terminal, sent before it is given back; they
    // also end a picture cut off halfway.
    const char* leave;
    // Removes whatever was made for the pictures besides; safe in a signal handler.
    void (*end)();
    // Takes one of the terminal's answers to the pictures (the text of kitty's ESC _ G ... ESC \,
    // from the G); null where the encoder asks for none.
    void (*answer)(const std::string& text);
};

extern const TerminalEncoder BrailleEncoder;
extern const TerminalEncoder KittyEncoder;
extern const TerminalEncoder SixelEncoder;
