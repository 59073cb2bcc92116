// The GIF at the demo's true pace: GIF delays are whole hundredths and players stretch those
// under 2/100 s, so instead of showing each picture for a refresh the GIF shows, at each of its
// 2/100 s ticks, the picture the demo had on screen then: about 5 of every 7, evenly spread,
// every delay 2/100 s, and no drift however long it runs.
#pragma once

#include "platform/recording/recording.h"

#include <cstdint>
#include <memory>

constexpr int GifTickHundredths = 2;

// The number (from 0) of the picture on the demo's screen at the start of GIF tick `tick`.
int64_t PictureDueAtGifTick(int64_t tick);

// Passes on to `writer` only the pictures due at the GIF's ticks.
std::unique_ptr<PictureWriter> KeepPicturesDueAtGifTicks(std::unique_ptr<PictureWriter> writer);
