#include "geometry/draw.h"

#include "geometry/extended_rounding.h"
#include "geometry/scene.h"
#include "geometry/tables.h"
#include "platform/services/graph.h"

#include <bit>
#include <cmath>
#include <cstring>

// The arithmetic runs in double, where every value up to the divisor is exact: the model's
// whole numbers times table values (multiples of 1/256) give multiples of 2^-24 below 2^16.
//
// Horizontal offset: the exact quotient rounded to nearest. With numerator n * 2^-24 and divisor
// m * 2^-21, the quotient is n / (8m); it is either exactly a half or at least 1 / (8|m|) from
// one, while the double quotient errs by at most |n| / (8|m|) * 2^-53 < 1 / (8|m|). So the
// double quotient rounds to the same whole number.
//
// Vertical offset: the original rounds the quotient to a 64-bit mantissa, multiplies by 0.9 to
// a 64-bit mantissa, then rounds to a whole number. Both that value v and the double value w
// are 0.9 q times three rounding factors, of at most 2^-64 and 2^-53 each, so
// |w - v| < 0.9 |q| (3 * 2^-53 + 3 * 2^-64) < |w| * 2^-51. Where w is farther than twice that,
// |w| * 2^-50, from every half, v rounds as w does. Elsewhere ExtendedVerticalOffset redoes the
// original's arithmetic in integers.

#if defined(SPINCLOUD_SIMD) && defined(__GNUC__) && defined(__x86_64__)
#define SPINCLOUD_FOUR_AT_A_TIME 1
#include <immintrin.h>
#endif

namespace {

struct Turns {
    double sin_x, cos_x, sin_y, cos_y, sin_z, cos_z;
    double view_distance, focal;
};

// The points whose vertical offset the double arithmetic cannot decide, in drawing order.
int NearHalfPoints[MaxPoints + 1];
int NearHalfCount;

// Adding 1.5 * 2^52 to a double below 2^51 rounds it to a whole number (nearest, ties to even)
// and leaves that number, in two's complement, in the low bits of the sum. The quotients stay
// far below that: |Focal * xr| < 2^22 and a divisor is at least 2^-21.
constexpr double RoundingShift = 0x1.8p52;
constexpr double TieWindow = 0x1p-50;
constexpr double FastLimit = 0x1p50;

int16_t LowWordOfRounded(double value)
{
    const double sum = value + RoundingShift;
    uint64_t bits = 0;
    std::memcpy(&bits, &sum, sizeof bits);  // std::bit_cast, which not every C++ library has yet
    return static_cast<int16_t>(static_cast<uint16_t>(bits));
}

int16_t WrappingSum(int16_t a, int16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) + static_cast<uint16_t>(b)));
}

struct Rotated {
    double xr, yr, zr;
};

// Turns about z, then x, then y.
inline Rotated Rotate(const Turns& t, const Point3& point)
{
    const double x = point.x, y = point.y, z = point.z;
    const double x1 = x * t.cos_z - y * t.sin_z;
    const double y1 = x * t.sin_z + y * t.cos_z;
    const double y2 = y1 * t.cos_x - z * t.sin_x;
    const double z2 = y1 * t.sin_x + z * t.cos_x;
    return {z2 * t.sin_y + x1 * t.cos_y, y2, z2 * t.cos_y - x1 * t.sin_y};
}

// The eye sits at depth view_distance and looks toward decreasing depth. A point at or beyond
// the eye is clamped to it, and its zero divisor becomes 1; any other divisor is negative.
inline double Divisor(const Turns& t, double depth)
{
    return depth >= t.view_distance ? 1 : depth - t.view_distance;
}

// The bands, each with its upper bound: above 1950 white (15 = 8 - 1 + 8), above 50 light grey
// (7 = 8 - 1), above -1950 dark grey (8), else not drawn; nor is anything at or beyond the eye.
inline uint16_t Colour(const Turns& t, double depth)
{
    if (depth >= t.view_distance)
        return 0;
    return static_cast<uint16_t>(8 * (depth > -1950) - (depth > 50) + 8 * (depth > 1950));
}

// The tie test: where the double offset is farther than |down| * 2^-50 from every half, the
// 64-bit-mantissa value rounds the same way. Both sides are exact: the distance is a multiple
// of down's last place, the window a power-of-two multiple of |down|. Offsets from 2^50 on,
// near the rounding shift's limit, go the exact way too.
inline bool NearHalf(double down)
{
    const double nearest = (down + RoundingShift) - RoundingShift;
    const double from_half = 0.5 - std::fabs(down - nearest);
    const double magnitude = std::fabs(down);
    return !(from_half > magnitude * TieWindow) || !(magnitude < FastLimit);
}

void ProjectPoint(const Turns& t, int n)
{
    const auto [xr, yr, zr] = Rotate(t, Model[n]);
    const double depth = 8 * zr;
    const double divisor = Divisor(t, depth);
    const double down = (t.focal * yr) / divisor * 0.9;
    ScreenPoints[n].x = LowWordOfRounded((t.focal * xr) / divisor);
    ScreenPoints[n].y = LowWordOfRounded(down);
    PointColour[n] = Colour(t, depth);
    NearHalfPoints[NearHalfCount] = n;  // kept only if counted
    NearHalfCount += NearHalf(down);
}

#ifdef SPINCLOUD_FOUR_AT_A_TIME

#define FOUR_AT_A_TIME_TARGET __attribute__((target("avx2,fma")))

// Four words picked from two 16-byte loads, as doubles.
FOUR_AT_A_TIME_TARGET inline __m256d Words(__m128i front, __m128i pick_front, __m128i back, __m128i pick_back)
{
    const __m128i picked = _mm_or_si128(_mm_shuffle_epi8(front, pick_front), _mm_shuffle_epi8(back, pick_back));
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(picked));
}

// ProjectPoint's steps on points first.. four at a time; gives the first point left over.
// Every product and sum of the turns is exact, so fused multiply-adds give the same values.
FOUR_AT_A_TIME_TARGET int ProjectFourAtATime(const Turns& t, int first, int last)
{
    const __m256d sin_x = _mm256_set1_pd(t.sin_x), cos_x = _mm256_set1_pd(t.cos_x);
    const __m256d sin_y = _mm256_set1_pd(t.sin_y), cos_y = _mm256_set1_pd(t.cos_y);
    const __m256d sin_z = _mm256_set1_pd(t.sin_z), cos_z = _mm256_set1_pd(t.cos_z);
    const __m256d eight_sin_y = _mm256_set1_pd(8 * t.sin_y), eight_cos_y = _mm256_set1_pd(8 * t.cos_y);
    const __m256d eye = _mm256_set1_pd(t.view_distance), focal = _mm256_set1_pd(t.focal);
    const __m256d one = _mm256_set1_pd(1), nine_tenths = _mm256_set1_pd(0.9), half = _mm256_set1_pd(0.5);
    const __m256d shift = _mm256_set1_pd(RoundingShift), window = _mm256_set1_pd(TieWindow);
    const __m256d limit = _mm256_set1_pd(FastLimit);
    const __m256d magnitude_bits = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m256d white_above = _mm256_set1_pd(1950), light_above = _mm256_set1_pd(50);
    const __m256d dark_above = _mm256_set1_pd(-1950);
    const __m256i eight = _mm256_set1_epi64x(8);
    // Four points are 24 bytes: x, y and z of each from bytes 0..15 and from bytes 8..23.
    const __m128i x_front = _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i x_back = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i y_front = _mm_setr_epi8(2, 3, 8, 9, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i y_back = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i z_front = _mm_setr_epi8(4, 5, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i z_back = _mm_setr_epi8(-1, -1, -1, -1, 8, 9, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i lows_then_highs = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);

    int n = first;
    for (; n + 3 <= last; n += 4) {
        const auto* bytes = reinterpret_cast<const char*>(&Model[n]);
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 8));
        const __m256d x = Words(front, x_front, back, x_back);
        const __m256d y = Words(front, y_front, back, y_back);
        const __m256d z = Words(front, z_front, back, z_back);

        const __m256d x1 = _mm256_fmsub_pd(x, cos_z, _mm256_mul_pd(y, sin_z));
        const __m256d y1 = _mm256_fmadd_pd(x, sin_z, _mm256_mul_pd(y, cos_z));
        const __m256d y2 = _mm256_fmsub_pd(y1, cos_x, _mm256_mul_pd(z, sin_x));
        const __m256d z2 = _mm256_fmadd_pd(y1, sin_x, _mm256_mul_pd(z, cos_x));
        const __m256d xr = _mm256_fmadd_pd(z2, sin_y, _mm256_mul_pd(x1, cos_y));
        const __m256d depth = _mm256_fmsub_pd(z2, eight_cos_y, _mm256_mul_pd(x1, eight_sin_y));

        // A true comparison is -1 in each 64-bit lane.
        const __m256d hidden = _mm256_cmp_pd(depth, eye, _CMP_GE_OQ);
        const __m256i dark = _mm256_and_si256(_mm256_castpd_si256(_mm256_cmp_pd(depth, dark_above, _CMP_GT_OQ)), eight);
        const __m256i white = _mm256_and_si256(_mm256_castpd_si256(_mm256_cmp_pd(depth, white_above, _CMP_GT_OQ)), eight);
        const __m256i light = _mm256_castpd_si256(_mm256_cmp_pd(depth, light_above, _CMP_GT_OQ));
        const __m256i colour = _mm256_andnot_si256(_mm256_castpd_si256(hidden),
                                                   _mm256_add_epi64(_mm256_add_epi64(dark, white), light));

        const __m256d divisor = _mm256_blendv_pd(_mm256_sub_pd(depth, eye), one, hidden);
        const __m256d across = _mm256_div_pd(_mm256_mul_pd(focal, xr), divisor);
        const __m256d down = _mm256_mul_pd(_mm256_div_pd(_mm256_mul_pd(focal, y2), divisor), nine_tenths);

        const __m256d across_shifted = _mm256_add_pd(across, shift);
        const __m256d down_shifted = _mm256_add_pd(down, shift);
        const __m256d nearest = _mm256_sub_pd(down_shifted, shift);
        const __m256d from_half = _mm256_sub_pd(half, _mm256_and_pd(_mm256_sub_pd(down, nearest), magnitude_bits));
        const __m256d magnitude = _mm256_and_pd(down, magnitude_bits);
        const __m256d decided = _mm256_and_pd(_mm256_cmp_pd(from_half, _mm256_mul_pd(magnitude, window), _CMP_GT_OQ),
                                              _mm256_cmp_pd(magnitude, limit, _CMP_LT_OQ));

        // Each 64-bit lane: x in word 0, y in word 1, the colour in the upper half; then the
        // four (x, y) pairs in the low 128 bits and the four colours in the high.
        const __m256i xy = _mm256_blend_epi16(_mm256_castpd_si256(across_shifted),
                                              _mm256_slli_epi64(_mm256_castpd_si256(down_shifted), 16), 0x22);
        const __m256i lanes = _mm256_permutevar8x32_epi32(_mm256_blend_epi32(xy, _mm256_slli_epi64(colour, 32), 0xAA),
                                                          lows_then_highs);
        const __m128i pairs = _mm256_castsi256_si128(lanes);
        const __m128i colours = _mm256_extracti128_si256(lanes, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&PointColour[n]), _mm_packus_epi32(colours, colours));
        // x and y side by side, z left alone.
        const int pair[4] = {_mm_cvtsi128_si32(pairs), _mm_extract_epi32(pairs, 1), _mm_extract_epi32(pairs, 2),
                             _mm_extract_epi32(pairs, 3)};
        for (int lane = 0; lane < 4; ++lane)
            std::memcpy(&ScreenPoints[n + lane], &pair[lane], sizeof pair[lane]);

        for (unsigned undecided = ~_mm256_movemask_pd(decided) & 0xFu; undecided != 0; undecided &= undecided - 1)
            NearHalfPoints[NearHalfCount++] = n + std::countr_zero(undecided);
    }
    return n;
}

bool CanProjectFourAtATime()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#endif

bool FourAtATimeAllowed = true;

}  // namespace

void AllowFourAtATime(bool allowed) { FourAtATimeAllowed = allowed; }

void DrawModel()
{
    const Turns turns{TableSin(AngleX), TableCos(AngleX), TableSin(AngleY), TableCos(AngleY),
                      TableSin(AngleZ), TableCos(AngleZ), static_cast<double>(ViewDistance),
                      static_cast<double>(Focal)};
    NearHalfCount = 0;
    int n = 1;
#ifdef SPINCLOUD_FOUR_AT_A_TIME
    static const bool four_at_a_time = CanProjectFourAtATime();
    if (four_at_a_time && FourAtATimeAllowed)
        n = ProjectFourAtATime(turns, n, NumPoints);
#endif
    for (; n <= NumPoints; ++n)
        ProjectPoint(turns, n);

    for (int i = 0; i < NearHalfCount; ++i) {
        const int m = NearHalfPoints[i];
        const Rotated point = Rotate(turns, Model[m]);
        ScreenPoints[m].y = ExtendedVerticalOffset(turns.focal * point.yr, Divisor(turns, 8 * point.zr));
    }
    for (int m = 1; m <= NumPoints; ++m)
        if (PointColour[m] != 0)
            PutPixel(WrappingSum(ScreenPoints[m].x, CenterX), WrappingSum(ScreenPoints[m].y, CenterY), PointColour[m]);
}
