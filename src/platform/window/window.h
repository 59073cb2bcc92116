// The desktop window, on SDL2: picked by `display = window`, and first by `display = auto`.
#pragma once

#include "platform/display_backend.h"

extern const DisplayBackend WindowBackend;
