// The program-wide state that the shapes, the projection and the frame loop share.
// All of it is zero before start-up, and lives for the whole run.
#pragma once

#include "platform/services/maths.h"

#include <cstdint>

struct Point3 {
    int16_t x, y, z;
};

// Room for this many points; entries are indexed from 1, entry 0 is never used.
constexpr int MaxPoints = 4250;

// The current shape, in grid order, which is also the drawing order.
extern Point3 Model[MaxPoints + 1];
extern int16_t NumPoints;
extern int16_t ShapeNumber;   // 1..4
extern int32_t ViewDistance;  // scaled depth of the eye; belongs to the shape

// The current frame's projection of each point: screen offsets from the centre (x, y; z unused)
// and colour, 0 meaning not drawn.
extern Point3 ScreenPoints[MaxPoints + 1];
extern uint16_t PointColour[MaxPoints + 1];

// Rotation angles in table steps: whole numbers, 0..256 when a frame is drawn.
extern Real AngleX, AngleY, AngleZ;

extern int16_t Focal;    // 1000
extern int16_t CenterX;  // 320
extern int16_t CenterY;  // 175
