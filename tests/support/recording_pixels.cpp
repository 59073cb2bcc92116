/*
 * Collects plotted points in call order instead of drawing them.
 */
#include "support/recording_pixels.h"

#include "platform/services/graph.h"

std::vector<PixelCall> PixelCalls;

void PutPixel(int16_t x, int16_t y, uint16_t colour) { PixelCalls.push_back({x, y, colour}); }
