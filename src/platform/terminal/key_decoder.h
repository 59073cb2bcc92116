// Turns the bytes a terminal sends into the PC keyboard's characters: printable text as it is
// (UTF-8 in, code page 437 out), control keys as their codes, and the escape sequences of
// arrows, Home, End, PgUp, PgDn, Ins, Del and F1-F12 (ESC [ and ESC O forms) as 0 and a scan
// code, Ctrl+F1-F12 with the PC's Ctrl scan codes. Escape followed at once by a letter is Alt+letter. A lone Escape is told from the start
// of a sequence by time: it stands alone once EscapeWait has passed with nothing after it.
// Broken or unknown sequences are dropped whole, and so is a runaway one, to its final byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr double EscapeWait = 0.010;  // seconds

struct KeyDecoder {
    std::string pending;       // the start of a sequence still waiting for its end
    double pending_since = 0;  // when its first byte came, in seconds
    bool discarding = false;   // inside a sequence too long to be a key's, until its final byte
    double last_bytes = 0;     // when bytes last came
};

// Takes the bytes read at time `now` (seconds, any steady clock) and appends the characters
// they complete to `out`. Called with no bytes, it settles what has waited long enough.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, double now, std::vector<uint8_t>& out);
