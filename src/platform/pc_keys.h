// The characters the PC keyboard services deliver for keys and typed text, shared by the
// backends that read a real keyboard.
#pragma once

#include <cstdint>

enum class NamedKey {
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// The scan code that follows the 0 of a key without a character.
uint8_t ScanCode(NamedKey key);

// The scan code of Ctrl with a function key (F1-F12); 0 for the other keys.
uint8_t CtrlScanCode(NamedKey key);

// The scan code of Alt with a letter (either case); 0 when `letter` is not one.
uint8_t AltLetterScanCode(char letter);

// The code page 437 character of a Unicode code point; -1 when it has none.
int Cp437FromCodePoint(uint32_t code_point);

// Decodes the UTF-8 character at `text` and moves past it; 0xFFFFFFFF for a broken one.
uint32_t NextCodePoint(const unsigned char*& text);
