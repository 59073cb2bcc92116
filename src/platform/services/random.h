// The runtime's random numbers.
#pragma once

#include <cstdint>
#include <string_view>

// The generator's state; each draw replaces it.
extern uint32_t RandSeed;

// Seeds the generator from the time of day.
void Randomize();

// A whole number drawn uniformly from 0..n-1.
uint16_t Random(uint16_t n);

// The seed Randomize makes of a time of day.
uint32_t SeedFromTimeOfDay(int hour, int minute, int second, int hundredths);

// The state the last Randomize left: the seed that replays the run.
uint32_t SeedAfterRandomize();

// From now on Randomize leaves this seed instead of reading the clock (for recordings).
void FixRandomizeSeed(uint32_t seed);

// A seed as the command lines and the web page's address give it: a 32-bit whole number,
// decimal or 0x-hex (SeedForm, for messages). False for anything else.
bool ParseSeed(std::string_view text, uint32_t& seed);
constexpr const char* SeedForm = "a 32-bit whole number, decimal or 0x-hex";

// From now on Randomize mixes `salt` into the time of day, so that runs started in the same
// hundredth of a second (a screensaver's hacks, one per screen) still differ.
void SaltRandomize(uint32_t salt);
