#include "platform/random.h"

#include <ctime>
#include <optional>
#include <sys/time.h>

uint32_t RandSeed = 0;

namespace {
std::optional<uint32_t> FixedSeed;
}

uint32_t SeedFromTimeOfDay(int hour, int minute, int second, int hundredths)
{
    const uint32_t low = static_cast<uint32_t>(hour * 256 + minute) & 0xFFFFu;
    const uint32_t high = static_cast<uint32_t>(second * 256 + hundredths) & 0xFFFFu;
    return high << 16 | low;
}

void FixRandomizeSeed(uint32_t seed) { FixedSeed = seed; }

void Randomize()
{
    if (FixedSeed) {
        RandSeed = *FixedSeed;
        return;
    }
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    RandSeed = SeedFromTimeOfDay(local.tm_hour, local.tm_min, local.tm_sec,
                                 static_cast<int>(now.tv_usec / 10000));
}

uint16_t Random(uint16_t n)
{
    RandSeed = RandSeed * 134775813u + 1u;
    return static_cast<uint16_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}
