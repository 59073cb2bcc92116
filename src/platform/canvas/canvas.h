// The browser page's canvas (the WebAssembly build); the driver file picks it with `display = canvas`.
#pragma once

#include "platform/display_backend.h"

extern const DisplayBackend CanvasBackend;
