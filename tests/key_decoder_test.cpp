/*
 * Feeds timed chunks of terminal input to a KeyDecoder and compares what comes out with the
 * characters a PC keyboard would give. Each table row is a list of arrivals that pass through one
 * decoder in order, so a row can cut a sequence between two reads or let the wait for more bytes
 * run out. A last test pushes noise through the decoder and checks that nothing stays pending.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Arrival {
    // May be empty: such an arrival adds no input and only tells the decoder how late it is.
    std::string bytes;
    // Times within a row never go backwards.
    double at;  // seconds
};

struct DecoderCase {
    const char* name;
    std::vector<Arrival> arrivals;
    // An extended key takes two entries, 0 and then its scan code, so the up arrow is 0, 72.
    std::vector<int> characters;
};

// The decoder and the output live across all arrivals. For "\x1b[", "2" and "4~" the pieces join
// into one sequence, and the result is the single key 0, 134.
std::vector<int> Decode(const std::vector<Arrival>& arrivals)
{
    KeyDecoder decoder;
    std::vector<uint8_t> out;
    for (const Arrival& arrival : arrivals)
        DecodeKeys(decoder, arrival.bytes, arrival.at, out);
    return {out.begin(), out.end()};
}

constexpr double Later = 1.0;  // long past the wait for a lone Escape

TEST(KeyDecoder, BytesBecomePcCharacters)
{
    // Gaps of a few milliseconds keep a sequence together, while a step to Later ends the wait.
    // "\x1b" followed by "x" after 0.001 gives Alt+X (0, 45), but with an empty read at Later in
    // between it gives 27 and then 'x'. The NUL row passes a length because a plain literal would
    // end at its first byte.
    const DecoderCase cases[] = {
        {"printable", {{"aZ~ 7", 0}}, {'a', 'Z', '~', ' ', '7'}},
        {"Enter, Tab, Backspace", {{"\r\t\x7f\x08", 0}}, {13, 9, 8, 8}},
        {"Ctrl+letters", {{"\x01\x1a\x1c", 0}}, {1, 26, 28}},
        {"NUL is dropped", {{std::string("\0x", 2), 0}}, {'x'}},
        {"arrows, CSI form", {{"\x1b[A\x1b[B\x1b[C\x1b[D", 0}}, {0, 72, 0, 80, 0, 77, 0, 75}},
        {"arrows, SS3 form", {{"\x1bOA\x1bOB\x1bOC\x1bOD", 0}}, {0, 72, 0, 80, 0, 77, 0, 75}},
        {"Home and End, every form", {{"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~", 0}},
         {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}},
        {"Ins Del PgUp PgDn", {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", 0}}, {0, 82, 0, 83, 0, 73, 0, 81}},
        {"F1-F4 in SS3", {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}}, {0, 59, 0, 60, 0, 61, 0, 62}},
        {"F1-F12 with tildes", {{"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", 0}},
         {0, 59, 0, 63, 0, 64, 0, 68, 0, 133, 0, 134}},
        {"Linux console F1", {{"\x1b[[A\x1b[[E", 0}}, {0, 59, 0, 63}},
        {"modifiers are ignored", {{"\x1b[1;5A\x1b[3;2~\x1b[1;2P", 0}}, {0, 72, 0, 83, 0, 59}},
        {"Ctrl+F1, F5, F6, F7, F12", {{"\x1b[1;5P\x1b[15;5~\x1b[17;5~\x1b[18;5~\x1b[24;5~", 0}},
         {0, 94, 0, 98, 0, 99, 0, 100, 0, 138}},
        {"Shift+Tab", {{"\x1b[Z", 0}}, {0, 15}},
        {"Alt+letter", {{"\x1bx\x1bQ", 0}}, {0, 45, 0, 16}},
        {"a lone Escape waits", {{"\x1b", 0}}, {}},
        {"a lone Escape once nothing follows", {{"\x1b", 0}, {"", Later}}, {27}},
        {"Escape before the next byte comes is Alt", {{"\x1b", 0}, {"x", 0.001}}, {0, 45}},
        {"Escape long before a letter is Escape", {{"\x1b", 0}, {"", Later}, {"x", Later}}, {27, 'x'}},
        {"two Escapes", {{"\x1b\x1b", 0}, {"", Later}}, {27, 27}},
        {"Escape then an arrow", {{"\x1b\x1b[A", 0}}, {27, 0, 72}},
        {"a sequence split across reads", {{"\x1b[", 0}, {"2", 0.002}, {"4~", 0.004}}, {0, 134}},
        {"ESC O alone is Alt+O", {{"\x1bO", 0}, {"", Later}}, {0, 24}},
        {"truncated CSI is dropped, not Escape", {{"\x1b[1", 0}, {"", Later}}, {}},
        {"truncated CSI then typing", {{"\x1b[", 0}, {"", Later}, {"a", Later}}, {'a'}},
        {"unknown CSI is dropped whole", {{"\x1b[99~\x1b[2J\x1b[M", 0}, {"k", 0}}, {'k'}},
        {"unknown SS3 is dropped", {{"\x1bOZq", 0}}, {'q'}},
        {"a CSI broken by a control byte", {{"\x1b[1\r", 0}}, {13}},
        {"a CSI broken by Escape", {{"\x1b[1\x1b[B", 0}}, {0, 80}},
        {"an overlong CSI is dropped", {{"\x1b[" + std::string(40, '1') + "~z", 0}}, {'z'}},
        {"a runaway CSI is dropped to its final byte", {{"\x1b[" + std::string(100, '1') + "~z", 0}}, {'z'}},
        {"the same, split across reads", {{"\x1b[" + std::string(70, ';'), 0}, {std::string(50, '2') + "Az", 0.001}}, {'z'}},
        {"a runaway CSI that never ends", {{"\x1b[" + std::string(70, '1'), 0}, {"", Later}, {"x", Later}}, {'x'}},
        {"Escape with punctuation is dropped", {{"\x1b.\x1b\r", 0}}, {}},
        {"UTF-8 into code page 437", {{"\xC3\xA9\xC3\x87\xE2\x96\x91", 0}}, {130, 128, 176}},
        {"UTF-8 split across reads", {{"\xC3", 0}, {"\xA9", 0.001}}, {130}},
        {"UTF-8 outside code page 437", {{"\xE2\x82\xAC\xF0\x9F\x98\x80!", 0}}, {'!'}},
        {"broken UTF-8", {{"\xC3(\x80\xFF\xC0\xAF", 0}}, {'('}},
        {"truncated UTF-8", {{"\xE2\x96", 0}, {"", Later}, {"z", Later}}, {'z'}},
    };
    for (const DecoderCase& c : cases)
        EXPECT_EQ(Decode(c.arrivals), c.characters) << c.name;
}

TEST(KeyDecoder, NeverReadsPastItsInputOrKeepsBytesForever)
{
    KeyDecoder decoder;
    std::vector<uint8_t> out;
    std::string noise;
    // 7919 is odd, so the products run through all 256 byte values before they repeat: 5000 bytes
    // are 19 full rounds and part of another.
    for (int i = 0; i < 5000; ++i)
        noise += static_cast<char>((i * 7919) % 256);
    DecodeKeys(decoder, noise, 0, out);
    // The noise may stop in the middle of a sequence; this empty read lets the wait for its rest
    // run out. The decoded characters are not compared, only that pending is empty.
    DecodeKeys(decoder, {}, Later, out);
    EXPECT_TRUE(decoder.pending.empty());
}

}  // namespace
