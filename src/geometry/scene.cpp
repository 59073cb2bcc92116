/*
 * Defines, once for the whole program, the zero-initialised storage that scene.h declares extern.
 */
#include "geometry/scene.h"

Point3 Model[MaxPoints + 1];
int16_t NumPoints;
int16_t ShapeNumber;
int32_t ViewDistance;

Point3 ScreenPoints[MaxPoints + 1];
uint16_t PointColour[MaxPoints + 1];

Real AngleX, AngleY, AngleZ;

int16_t Focal;
int16_t CenterX;
int16_t CenterY;
