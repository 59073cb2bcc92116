/*
 * Translates between key names, letters, UTF-8 text and the PC's scan codes and code page 437
 * characters. The key functions are lookups in constant tables whose order must match NamedKey or
 * the alphabet. Text goes through DecodeUtf8, which NextCodePoint wraps for NUL-terminated
 * strings; Cp437FromCodePoint uses that in turn to walk its own table.
 */
#include "platform/presentation/pc_keys.h"

#include <cstring>

namespace {

// Indexed by NamedKey's value: a key added to or moved in the enum needs the same change here.
const uint8_t NamedScanCodes[] = {
    72, 80, 75, 77, 71, 79, 73, 81, 82, 83,  // Up Down Left Right Home End PgUp PgDn Ins Del
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68,  // F1-F10
    133, 134,                                 // F11 F12
};

const uint8_t CtrlFunctionScanCodes[] = {
    94, 95, 96, 97, 98, 99, 100, 101, 102, 103,  // Ctrl+F1-F10
    137, 138,                                    // Ctrl+F11 F12
};

// Alt+A..Z, from the letters' places on the keyboard.
const uint8_t AltScanCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// Characters 128..255 of code page 437.
const char* const Cp437Upper =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

}  // namespace

Utf8Character DecodeUtf8(std::string_view bytes)
{
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return {Utf8Status::Whole, lead, 1};
    // C0 and C1 would begin only overlong forms, F5 and above only what is past U+10FFFF.
    const size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // A stray continuation byte ends here too; length 1 lets the caller step past it.
    if (length == 0)
        return {Utf8Status::Broken, 0, 1};
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
    // starts with 2, then becomes 0x82 and 0x20AC.
    uint32_t code_point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (i == bytes.size())
            return {Utf8Status::Unfinished, 0, i};
        const unsigned char next = static_cast<unsigned char>(bytes[i]);
        // The offending byte is not counted, so decoding can resume at it: E2 41 is broken with
        // length 1, and the 'A' is read next.
        if ((next & 0xC0) != 0x80)
            return {Utf8Status::Broken, 0, i};
        code_point = code_point << 6 | (next & 0x3F);
    }
    // Indexed by length. E0 80 80 has valid continuations but decodes to 0, below 0x800, and so is
    // an overlong form.
    constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < Smallest[length] || code_point > 0x10FFFF)
        return {Utf8Status::Broken, 0, length};
    return {Utf8Status::Whole, code_point, length};
}

uint32_t NextCodePoint(const unsigned char*& text)
{
    // This steps past the terminator, so a caller must stop at 0 and not call again.
    if (*text == 0)
        return *text++;
    const char* start = reinterpret_cast<const char*>(text);
    size_t available = 1;
    // Stopping at the NUL keeps the view inside the string; a character cut off there comes back
    // unfinished.
    while (available < 4 && start[available] != 0)
        ++available;
    const Utf8Character character = DecodeUtf8(std::string_view(start, available));
    // The length is at least 1 even for a broken character, so a loop over the text makes
    // progress.
    text += character.length;
    return character.status == Utf8Status::Whole ? character.code_point : 0xFFFFFFFF;
}

uint8_t ScanCode(NamedKey key) { return NamedScanCodes[static_cast<int>(key)]; }

uint8_t CtrlScanCode(NamedKey key)
{
    // Relies on F1 to F12 being consecutive in NamedKey: F3 gives 2 and so 96, while Delete gives
    // -1 and so 0.
    const int f = static_cast<int>(key) - static_cast<int>(NamedKey::F1);
    return f >= 0 && f < 12 ? CtrlFunctionScanCodes[f] : 0;
}

uint8_t AltLetterScanCode(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        return AltScanCodes[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z')
        return AltScanCodes[letter - 'A'];
    return 0;
}

int Cp437FromCodePoint(uint32_t code_point)
{
    if (code_point < 0x80)
        return static_cast<int>(code_point);
    const auto* table = reinterpret_cast<const unsigned char*>(Cp437Upper);
    // The character's number is its position in the table: é is third, so 130. A character missing
    // from the string would shift all that follow it.
    for (int character = 128; *table != 0; ++character)
        if (NextCodePoint(table) == code_point)
            return character;
    return -1;
}
