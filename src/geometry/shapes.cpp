#include "geometry/shapes.h"

#include "geometry/scene.h"
#include "platform/services/maths.h"
#include "platform/services/random.h"

namespace {

struct SurfacePoint {
    Real x, y, z;
};

// Walks the grid, j outer and i inner, storing point (i, j) at 64 * (j - 1) + i.
template <typename Surface>
void BuildFromGrid(Surface surface)
{
    int16_t n = 0;
    for (int j = 1; j <= 64; ++j) {
        for (int i = 1; i <= 64; ++i) {
            ++n;
            const SurfacePoint p = surface(i, j);
            Model[n] = {static_cast<int16_t>(Round(p.x)), static_cast<int16_t>(Round(p.y)),
                        static_cast<int16_t>(Round(p.z))};
        }
    }
    NumPoints = n;
}

}  // namespace

// The parameters step by 0.1 radian, not by 2 pi / 64, so each one runs a little past a turn.
void BuildSpiralShell()
{
    BuildFromGrid([](int i, int j) {
        const Real u = Real(i) / 10, v = Real(j) / 10;
        return SurfacePoint{Sin(u) * 500 * Cos(v), Cos(u) * 500 * Cos(v), Sin(v) * 500 * u};
    });
}

void BuildSphere()
{
    BuildFromGrid([](int i, int j) {
        const Real u = Real(i) / 10, v = Real(j) / 10;
        return SurfacePoint{Cos(u) * 500 * Cos(v), Cos(u) * 500 * Sin(v), Sin(u) * 500};
    });
}

void BuildTorus()
{
    BuildFromGrid([](int i, int j) {
        const Real u = Real(i) / 10, v = Real(j) / 10;
        return SurfacePoint{(Cos(u) + 2) * 500 * Cos(v), (Cos(u) + 2) * 500 * Sin(v), Sin(u) * 500};
    });
}

// The offsets are the decimals 1.57 and 3.14, not pi / 2 and pi.
void BuildSpool()
{
    BuildFromGrid([](int i, int j) {
        const Real u = Real(i) / 20 - 1.57, v = Real(j) / 10 - 3.14;
        return SurfacePoint{Cos(Cos(u)) * 500 * Cos(v), Cos(Cos(u)) * 500 * Sin(v),
                            Sin(Sin(u)) * 500};
    });
}

void BuildShape()
{
    ShapeNumber = static_cast<int16_t>(Random(4) + 1);
    switch (ShapeNumber) {
    case 1:
        ViewDistance = 13000;
        BuildSpiralShell();
        break;
    case 2:
        ViewDistance = 4000;
        BuildSphere();
        break;
    case 3:
        ViewDistance = 11000;
        BuildTorus();
        break;
    default:
        ViewDistance = 4000;
        BuildSpool();
        break;
    }
}
