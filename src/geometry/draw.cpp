#include "geometry/draw.h"

#include "geometry/scene.h"
#include "geometry/tables.h"
#include "platform/graph.h"
#include "platform/maths.h"

namespace {

// Depth-cue colour of a scaled depth: each band includes its upper bound.
uint16_t DepthColour(Real d)
{
    if (d > 1950)
        return 15;
    if (d > 50)
        return 7;
    if (d > -1950)
        return 8;
    return 0;
}

int16_t LowWord(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

int16_t WrappingSum(int16_t a, int16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

}  // namespace

void DrawModel()
{
    const Real sinX = TableSin(AngleX), cosX = TableCos(AngleX);
    const Real sinY = TableSin(AngleY), cosY = TableCos(AngleY);
    const Real sinZ = TableSin(AngleZ), cosZ = TableCos(AngleZ);

    for (int n = 1; n <= NumPoints; ++n) {
        const Real x = Model[n].x, y = Model[n].y, z = Model[n].z;

        const Real x1 = x * cosZ - y * sinZ;
        const Real y1 = x * sinZ + y * cosZ;
        const Real y2 = y1 * cosX - z * sinX;
        const Real z2 = y1 * sinX + z * cosX;
        const Real xr = z2 * sinY + x1 * cosY;
        const Real yr = y2;
        const Real zr = z2 * cosY - x1 * sinY;

        // The eye sits at depth ViewDistance and looks toward decreasing depth.
        Real d = 8 * zr;
        PointColour[n] = DepthColour(d);
        if (d >= ViewDistance) {
            PointColour[n] = 0;
            d = ViewDistance;
        }
        Real D = d - ViewDistance;
        if (D == 0)
            D = 1;

        // The vertical quotient is rounded to the 64-bit mantissa before the product with 0.9.
        ScreenPoints[n].x = LowWord(Round((Focal * xr) / D));
        const Real vertical = (Focal * yr) / D;
        ScreenPoints[n].y = LowWord(Round(vertical * 0.9L));

        if (PointColour[n] != 0)
            PutPixel(WrappingSum(ScreenPoints[n].x, CenterX), WrappingSum(ScreenPoints[n].y, CenterY),
                     PointColour[n]);
    }
}
