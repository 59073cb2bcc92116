// The display's status register, read as a 16-bit word from I/O port 0x3DA.
#pragma once

#include <cstdint>

constexpr uint16_t InputStatus1 = 0x3DA;
constexpr uint16_t VerticalRetrace = 8;  // bit 3 of InputStatus1

uint16_t ReadPortWord(uint16_t port);
