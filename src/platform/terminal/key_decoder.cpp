/*
 * Cuts buffered terminal input into one key, character or broken sequence at a time. DecodeKeys
 * holds the loop and changes the decoder's state. ParseOne and the parsers below it keep none:
 * they look at the pending bytes from the start each time and return a Step saying how many to
 * remove and what to output. An incomplete Step removes nothing, so the same bytes are parsed
 * again when more arrive, until EscapeWait runs out and Settle decides what they meant.
 */
#include "platform/terminal/key_decoder.h"

#include "platform/presentation/pc_keys.h"

#include <algorithm>

namespace {

// DecodeKeys treats Complete and Dropped alike, the latter merely carrying no characters. Runaway
// also removes its bytes, but makes the decoder discard what follows.
enum class Parse { Complete, Incomplete, Dropped, Runaway };

constexpr size_t Longest = 64;  // no key's sequence is this long

// Except for Incomplete, `length` must be above 0, or the loop in DecodeKeys would never get past
// the bytes.
struct Step {
    Parse parse;
    size_t length;                    // bytes taken
    std::vector<uint8_t> characters;  // what they give
};

Step Key(NamedKey key, size_t length) { return {Parse::Complete, length, {0, ScanCode(key)}}; }
Step Character(uint8_t character, size_t length) { return {Parse::Complete, length, {character}}; }
Step Drop(size_t length) { return {Parse::Dropped, length, {}}; }
constexpr Step Wait{Parse::Incomplete, 0, {}};

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The key of a final byte common to both forms: ESC [ A and ESC O A are Up.
bool FinalKey(unsigned char final, NamedKey& key)
{
    // `key` is written only when the result is true. Callers pass it uninitialised and read it on
    // that condition alone.
    switch (final) {
    case 'A': key = NamedKey::Up; return true;
    case 'B': key = NamedKey::Down; return true;
    case 'C': key = NamedKey::Right; return true;
    case 'D': key = NamedKey::Left; return true;
    case 'H': key = NamedKey::Home; return true;
    case 'F': key = NamedKey::End; return true;
    case 'P': key = NamedKey::F1; return true;
    case 'Q': key = NamedKey::F2; return true;
    case 'R': key = NamedKey::F3; return true;
    case 'S': key = NamedKey::F4; return true;
    default: return false;
    }
}

// ESC [ number ~
bool TildeKey(int number, NamedKey& key)
{
    // Some keys have two numbers, such as 1 and 7 for Home. A number in a gap, such as 16, finds
    // nothing and its sequence is dropped.
    const struct {
        int number;
        NamedKey key;
    } keys[] = {
        {1, NamedKey::Home}, {2, NamedKey::Insert}, {3, NamedKey::Delete}, {4, NamedKey::End},
        {5, NamedKey::PageUp}, {6, NamedKey::PageDown}, {7, NamedKey::Home}, {8, NamedKey::End},
        {11, NamedKey::F1}, {12, NamedKey::F2}, {13, NamedKey::F3}, {14, NamedKey::F4}, {15, NamedKey::F5},
        {17, NamedKey::F6}, {18, NamedKey::F7}, {19, NamedKey::F8}, {20, NamedKey::F9}, {21, NamedKey::F10},
        {23, NamedKey::F11}, {24, NamedKey::F12},
    };
    for (const auto& entry : keys)
        if (entry.number == number) {
            key = entry.key;
            return true;
        }
    return false;
}

// A function key with Ctrl (the modifier parameter 5) gives the PC's Ctrl scan code; other
// modifiers are ignored: Ctrl+Up is Up.
Step ModifiedKey(NamedKey key, int modifier, size_t length)
{
    // A 0 from CtrlScanCode falls back to the plain key.
    const uint8_t ctrl = modifier == 5 ? CtrlScanCode(key) : 0;
    return ctrl != 0 ? Step{Parse::Complete, length, {0, ctrl}} : Key(key, length);
}

// ESC [ parameters final.
Step ParseCsi(std::string_view bytes)
{
    if (bytes.size() == 2)
        return Wait;
    // This has to come before the general scan, which would take the second [ as a final byte and
    // leave the letter behind as typed text.
    if (bytes[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
        if (bytes.size() == 3)
            return Wait;
        const unsigned char final = bytes[3];
        // Counts on F1 to F5 being consecutive in NamedKey: C is two past A and gives F3.
        return final >= 'A' && final <= 'E' ? Key(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + final - 'A'), 4)
                                            : Drop(4);
    }
    for (size_t i = 2; i < bytes.size(); ++i) {
        if (i == Longest)
            return {Parse::Runaway, Longest, {}};
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c <= 0x3F)
            continue;  // parameter and intermediate bytes
        // The breaking byte itself is left in place, as it may start something new: in ESC [ 1 ESC
        // [ A three bytes go, and the rest is still read as Up.
        if (c < 0x40 || c > 0x7E)
            return Drop(i);  // a byte that cannot be in the sequence breaks it
        // ESC [ 3 ; 5 ~ gives number 3 and modifier 5, Delete with Ctrl, and takes 6 bytes. A
        // missing number stays 0, and the clamp at 1000 prevents overflow without reaching a
        // number in the table.
        int number = 0, modifier = 0;
        size_t d = 2;
        for (; d < i && bytes[d] >= '0' && bytes[d] <= '9'; ++d)
            number = std::min(number * 10 + (bytes[d] - '0'), 1000);
        if (d < i && bytes[d] == ';')
            for (++d; d < i && bytes[d] >= '0' && bytes[d] <= '9'; ++d)
                modifier = std::min(modifier * 10 + (bytes[d] - '0'), 1000);
        NamedKey key;
        if (c == '~')
            return TildeKey(number, key) ? ModifiedKey(key, modifier, i + 1) : Drop(i + 1);
        if (c == 'Z')
            return {Parse::Complete, i + 1, {0, 15}};  // Shift+Tab
        return FinalKey(c, key) ? ModifiedKey(key, modifier, i + 1) : Drop(i + 1);
    }
    return Wait;
}

Step ParseEscape(std::string_view bytes)
{
    if (bytes.size() == 1)
        return Wait;
    const unsigned char second = bytes[1];
    if (second == '[')
        return ParseCsi(bytes);
    // O is tested before the other letters because it also opens a function key's sequence. Alt+O
    // is therefore recognised only in Settle, once nothing has followed.
    if (second == 'O') {
        if (bytes.size() == 2)
            return Wait;
        NamedKey key;
        return FinalKey(static_cast<unsigned char>(bytes[2]), key) ? Key(key, 3) : Drop(3);
    }
    // Only the first escape is taken, since the second may begin a sequence of its own.
    if (second == 0x1b)
        return Character(27, 1);
    if (IsLetter(second))
        return {Parse::Complete, 2, {0, AltLetterScanCode(static_cast<char>(second))}};
    return Drop(2);
}

Step ParseUtf8(std::string_view bytes)
{
    const Utf8Character utf8 = DecodeUtf8(bytes);
    if (utf8.status == Utf8Status::Unfinished)
        return Wait;
    // Bad UTF-8 becomes -1. Requiring a value above 0 also keeps out a 0, which in the output
    // would announce a scan code.
    const int character = utf8.status == Utf8Status::Whole ? Cp437FromCodePoint(utf8.code_point) : -1;
    return character > 0 ? Character(static_cast<uint8_t>(character), utf8.length) : Drop(utf8.length);
}

Step ParseOne(std::string_view bytes)
{
    const unsigned char first = bytes[0];
    if (first == 0x1b)
        return ParseEscape(bytes);
    // Either byte a terminal may send for Backspace becomes 8.
    if (first == 0x7f || first == 0x08)
        return Character(8, 1);
    // A zero passed on would be read as the prefix of a scan code.
    if (first == 0)
        return Drop(1);
    if (first < 0x80)
        return Character(first, 1);
    return ParseUtf8(bytes);
}

// What an unfinished sequence means once nothing more has come for it.
void Settle(const std::string& pending, std::vector<uint8_t>& out)
{
    // Anything else unfinished, such as ESC [ or part of a UTF-8 character, gives no output and is
    // cleared by the caller.
    if (pending == "\x1b") {
        out.push_back(27);
    } else if (pending == "\x1bO") {
        out.push_back(0);
        out.push_back(AltLetterScanCode('O'));
    }
}

}  // namespace

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, double now, std::vector<uint8_t>& out)
{
    // Tested before `last_bytes` is updated, or newly arrived bytes would hide the pause that came
    // before them.
    if (decoder.discarding && now - decoder.last_bytes >= EscapeWait)
        decoder.discarding = false;  // the rest of a runaway sequence never came
    if (!bytes.empty())
        decoder.last_bytes = now;
    // Bytes that join a sequence already waiting do not restart its clock, so the wait runs from
    // when it began.
    if (decoder.pending.empty())
        decoder.pending_since = now;
    decoder.pending.append(bytes);
    while (!decoder.pending.empty()) {
        if (decoder.discarding) {
            // The flag outlives the call, so a runaway sequence may be spread over several reads.
            // A control byte or one above 0x7E also ends the discarding, and is then parsed as
            // usual.
            const unsigned char c = decoder.pending[0];
            if (c >= 0x20 && c <= 0x7E) {
                decoder.pending.erase(0, 1);
                decoder.discarding = c <= 0x3F;  // a final byte ends the sequence
                continue;
            }
            decoder.discarding = false;
        }
        const Step step = ParseOne(decoder.pending);
        if (step.parse == Parse::Runaway)
            decoder.discarding = true;
        if (step.parse == Parse::Incomplete) {
            if (now - decoder.pending_since < EscapeWait)
                return;
            Settle(decoder.pending, out);
            decoder.pending.clear();
            return;
        }
        out.insert(out.end(), step.characters.begin(), step.characters.end());
        decoder.pending.erase(0, step.length);
        // What is left begins a new sequence, which gets the full wait of its own.
        decoder.pending_since = now;
    }
}
