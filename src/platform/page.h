// The two display pages. They live in the graphics services, so PutPixel and ClearDevice
// never reach a backend; backends, recordings and tests read them from here.
#pragma once

#include <cstdint>

constexpr int PageWidth = 640;
constexpr int PageHeight = 350;
constexpr int PageSize = PageWidth * PageHeight;

// One page's colour numbers, row-major, top row first.
const uint8_t* PagePixels(int page);
int VisualPage();
int ActivePage();
