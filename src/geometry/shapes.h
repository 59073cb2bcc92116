// The four point clouds: 4096 points on a 64x64 grid of surface parameters.
#pragma once

// Picks a shape at random (Random(4) + 1), sets ShapeNumber and ViewDistance, fills Model.
void BuildShape();

// Each fills Model[1..4096] in grid order and sets NumPoints to 4096.
void BuildSpiralShell();  // shape 1
void BuildSphere();       // shape 2
void BuildTorus();        // shape 3
void BuildSpool();        // shape 4
