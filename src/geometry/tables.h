// Sine and cosine of whole angles in table steps (1/256 of a turn), quantised to 1/256.
// The rotation uses these, never the runtime's sine and cosine.
#pragma once

#include "platform/services/maths.h"

#include <cstdint>

extern const int16_t SinTable[257];
extern const int16_t CosTable[257];

// The entry for angle (a whole number of table steps, 0..256) divided by 256; exact.
Real TableSin(Real angle);
Real TableCos(Real angle);
