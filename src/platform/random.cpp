/*
 * Keeps one 32-bit state that Randomize seeds and Random advances, so the same seed and the same
 * order of calls give the same draws.
 */
#include "platform/random.h"

#include "platform/host/host.h"

#include <optional>

uint32_t RandSeed = 0;

namespace {
std::optional<uint32_t> FixedSeed;
uint32_t RandomizedSeed = 0;
uint32_t Salt = 0;
}

uint32_t SeedFromTimeOfDay(int hour, int minute, int second, int hundredths)
{
    const uint32_t low = static_cast<uint32_t>(hour * 256 + minute) & 0xFFFFu;
    const uint32_t high = static_cast<uint32_t>(second * 256 + hundredths) & 0xFFFFu;
    return high << 16 | low;
}

void FixRandomizeSeed(uint32_t seed) { FixedSeed = seed; }

void SaltRandomize(uint32_t salt) { Salt = salt; }

void Randomize()
{
    if (FixedSeed) {
        RandSeed = *FixedSeed;
    } else {
        const TimeOfDay now = HostTimeOfDay();
        RandSeed = SeedFromTimeOfDay(now.hour, now.minute, now.second, now.hundredths) ^ Salt;
    }
    RandomizedSeed = RandSeed;
}

uint32_t SeedAfterRandomize() { return RandomizedSeed; }

uint16_t Random(uint16_t n)
{
    RandSeed = RandSeed * 134775813u + 1u;
    // The top half of the 64-bit product scales the state to the range: state 0x80000000 with n 10
    // gives 5. With n 0 the result is 0, yet the state still moves on.
    return static_cast<uint16_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}
