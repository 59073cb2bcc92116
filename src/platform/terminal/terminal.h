// The terminal view: picked by `display = terminal`, and by `display = auto` when no display
// server answers and standard output is a terminal.
#pragma once

#include "platform/display_backend.h"

extern const DisplayBackend TerminalBackend;
