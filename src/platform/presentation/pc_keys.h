// The characters the PC keyboard services deliver for keys and typed text, shared by the
// backends that read a real keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The UTF-8 character that `bytes` (not empty) start with, strictly: no overlong form, no lead
// byte past U+10FFFF's. Broken: the first `length` bytes are no character (a lead byte that
// cannot begin one, or a lead and the continuations before a byte that does not continue it).
// Unfinished: the bytes end inside the character.
enum class Utf8Status { Whole, Broken, Unfinished };
struct Utf8Character {
    Utf8Status status;
    uint32_t code_point;  // when whole
    size_t length;
};
Utf8Character DecodeUtf8(std::string_view bytes);

// Decodes the UTF-8 character at `text`, a NUL-terminated string, and moves past it;
// 0xFFFFFFFF for a broken or unfinished one.
uint32_t NextCodePoint(const unsigned char*& text);
