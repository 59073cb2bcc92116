// The per-frame drawing: turn, depth-code, project and plot every point of Model.
#pragma once

// Draws Model at AngleX, AngleY, AngleZ on the active page, which has been cleared.
void DrawModel();
