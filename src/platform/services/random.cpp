/*
 * Keeps one 32-bit state that Randomize sets and Random steps. FixRandomizeSeed and SaltRandomize
 * change nothing until the next Randomize, and a fixed seed leaves the salt unused.
 */
#include "platform/services/random.h"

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
    // 13:45:30.50 gives low 0x0D2D and high 0x1E32, so the seed 0x1E320D2D.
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
    // The state is scaled as a fraction of 2^32: state 0x80000000 with n = 10 gives 5. The result
    // stays below n, except that n = 0 gives 0.
    return static_cast<uint16_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
}

bool ParseSeed(std::string_view text, uint32_t& seed)
{
    // A bare "0x" is not taken as hex, and then fails at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex)
        text.remove_prefix(2);
    if (text.empty())
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : -1;
        if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Tested after each digit, so value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    seed = static_cast<uint32_t>(value);
    return true;
}
