// The per-frame drawing: turn, depth-code, project and plot every point of Model.
#pragma once

// Draws Model at AngleX, AngleY, AngleZ on the active page, which has been cleared.
void DrawModel();

// Where the processor can, DrawModel projects four points at a time; false keeps it to one at a
// time, as on a processor without AVX2, so that both ways can be checked on one machine.
void AllowFourAtATime(bool allowed);
