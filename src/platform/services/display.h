// The display the graphics services have open (graph.cpp), for the other services and for the
// displays that choose their own backend before InitGraph.
#pragma once

#include "platform/display_backend.h"
#include "platform/settings/settings.h"

// The backend of the open display; nullptr while none is open.
const DisplayBackend* OpenDisplay();

// The next InitGraph opens `backend` with these settings, without reading a driver file.
void ForceDisplay(const DisplayBackend* backend, const DriverSettings& settings);

// Closes the open display, if any, before the program ends on its own.
void CloseDisplayForExit();

// Lets the open display, if any, move what was typed into the key queue.
void PollDisplay();
