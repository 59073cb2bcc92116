// Scripted display, keyboard, status register and random numbers that log every call, for
// testing the frame loop's order of work.
#pragma once

#include "platform/services/maths.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The program state as one frame's DrawModel left it.
struct FrameRecord {
    int16_t visual, active;
    Real angle_x, angle_y, angle_z;
    int16_t speed_x, speed_y, speed_z;
    int16_t shape;
    unsigned char last_key;
    long pixels;  // PutPixel calls in the frame
};

namespace fake {

// Every service call but PutPixel, in order, as "Random(100) = 3" or "SetVisualPage(1)".
extern std::vector<std::string> Calls;
// Results for Random, in order; 0 once they run out.
extern std::deque<uint16_t> RandomResults;
// Characters typed at the flip of a frame (counted from 1).
extern std::map<long, std::vector<unsigned char>> KeysAtFrame;
// Values the status register gives, in order; 0 once they run out.
extern std::deque<uint16_t> StatusReads;
extern std::vector<FrameRecord> Frames;

// Empties the scripts and the logs and puts the program state back to zero.
void Reset();

}  // namespace fake
