/*
 * Checks integer sine and cosine tables of 256 steps a turn, scaled by 256, and the lookup
 * functions that go with them. Sample rows and a full recomputation pin the entries. Relations
 * between entries, the lookups' fractions and their wrapping are then tested without shared state.
 */
#include "geometry/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct TableRow {
    int k;
    int sin, cos;
};

TEST(Tables, TellingRows)
{
    const TableRow rows[] = {
        {0, 0, 256},      {1, 6, 256},      {2, 13, 256},     {3, 19, 255},   {16, 98, 237},
        {32, 181, 181},   {64, 256, 0},     {65, 256, -6},    {96, 181, -181}, {128, 0, -256},
        {160, -181, -181}, {192, -256, 0},  {224, -181, 181}, {255, -6, 256}, {256, 0, 256},
    };
    for (const TableRow& row : rows) {
        EXPECT_EQ(SinTable[row.k], row.sin) << "k = " << row.k;
        EXPECT_EQ(CosTable[row.k], row.cos) << "k = " << row.k;
    }
}

TEST(Tables, EveryEntryFollowsTheRule)
{
    const double pi = std::acos(-1.0);
    for (int k = 0; k <= 256; ++k) {
        // lround takes the nearest integer: at k = 3 the sine comes to 18.83, so the entry is 19,
        // where truncation would give 18.
        EXPECT_EQ(SinTable[k], std::lround(256 * std::sin(2 * pi * k / 256))) << "k = " << k;
        EXPECT_EQ(CosTable[k], std::lround(256 * std::cos(2 * pi * k / 256))) << "k = " << k;
    }
}

TEST(Tables, QuarterTurnAndMirrorRelations)
{
    for (int k = 64; k <= 256; ++k)
        EXPECT_EQ(SinTable[k], CosTable[k - 64]) << "k = " << k;
    // Reads entry 256 as the mirror of entry 0; at k = 128 the entry meets itself, so it must be
    // 0.
    for (int k = 0; k <= 256; ++k)
        EXPECT_EQ(SinTable[256 - k], -SinTable[k]) << "k = " << k;
}

TEST(Tables, PairsAreNotQuiteUnitVectors)
{
    int low = 1 << 30, high = 0;
    for (int k = 0; k <= 256; ++k) {
        // The squared length, 65536 for an exact unit vector; rounding shifts it, as at k = 2: 13
        // * 13 + 256 * 256 = 65705.
        const int length = SinTable[k] * SinTable[k] + CosTable[k] * CosTable[k];
        low = std::min(low, length);
        high = std::max(high, length);
    }
    EXPECT_EQ(low, 65242);
    EXPECT_EQ(high, 65824);
}

struct Lookup {
    Real (*function)(Real);
    Real angle;
    Real value;
};

TEST(Tables, LookupsAreExactFractions)
{
    // Entries divided by 256 are exact in binary, so plain equality holds: 6 / 256 = 0.0234375.
    const Lookup lookups[] = {
        {TableSin, 0, 0},     {TableCos, 0, 1},      {TableSin, 256, 0},    {TableCos, 256, 1},
        {TableSin, 64, 1},    {TableCos, 64, 0},     {TableCos, 128, -1},   {TableSin, 192, -1},
        {TableSin, 1, 0.0234375L}, {TableCos, 3, 0.99609375L}, {TableSin, 32, 0.70703125L},
        {TableCos, 32, 0.70703125L}, {TableCos, 1, 1}, {TableCos, 2, 1}, {TableCos, 254, 1}, {TableCos, 255, 1},
    };
    for (const Lookup& lookup : lookups)
        EXPECT_EQ(lookup.function(lookup.angle), lookup.value) << "angle " << static_cast<double>(lookup.angle);
}

TEST(Tables, AnglesOutsideOneTurnWrap)
{
    // One turn is added or taken off: -6 + 256 = 250, 300 - 256 = 44.
    EXPECT_EQ(TableSin(-6), TableSin(250));
    EXPECT_EQ(TableCos(300), TableCos(44));
}

}  // namespace
