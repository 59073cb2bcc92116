// The two display pages. They live in the graphics services, so PutPixel and ClearDevice
// never reach a backend; backends, recordings and tests read them from here.
#pragma once

#include <cstdint>

constexpr int PageWidth = 640;
constexpr int PageHeight = 350;
constexpr int PageSize = PageWidth * PageHeight;

// The page's height on the 4:3 monitor the mode was made for, 640 pixels across: the "crt" aspect.
constexpr int CrtHeight = 480;

// The displays send a page to their screens in bands of this many rows, only those that changed.
constexpr int BandRows = 14;

// One page's colour numbers, row-major, top row first.
const uint8_t* PagePixels(int page);
int VisualPage();
int ActivePage();
