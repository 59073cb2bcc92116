// Whole runs of spincloud-capture, recorded: a seed, a number of frames, and the FNV-1a hash of
// all the raw pages it writes. Any change to the arithmetic, the random order or the loop shows
// here; the same hashes on another processor show that the pictures do not depend on it.
#pragma once

#include <cstdint>
#include <string>

struct RecordedRun {
    const char* seed;
    const char* frames;
    uint64_t hash;  // FNV-1a of all the raw pages
};

inline const RecordedRun RecordedRuns[] = {
    {"0x1234", "500", 0xe7b379ab1e94a979ull},
    {"1", "500", 0x5a4dba518e037de3ull},
    {"3735928559", "500", 0xf341f90abb51cd3eull},
    {"0x00000000", "1", 0x5e24f18e5aaa020aull},
};

inline uint64_t Fnv1a(const std::string& bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}
