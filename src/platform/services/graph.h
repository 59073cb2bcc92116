// The graphics services: a 640x350, 16-colour display with two pages.
// Every call but InitGraph needs an open display; without one the program ends with the
// graphics error (exit code 1).
#pragma once

#include <cstdint>

constexpr int16_t VGA = 9;     // the graphics driver
constexpr int16_t VGAMed = 1;  // its 640x350, 16-colour, two-page mode

// Opens the display described by the driver file PathToDriver/EGAVGA.BGI (or EGAVGA.BGI in the
// current directory). A failure is silent here; the next graphics call reports it.
void InitGraph(int16_t& GraphDriver, int16_t& GraphMode, const char* PathToDriver);

void SetVisualPage(int16_t page);  // shows that page
void SetActivePage(int16_t page);  // ClearDevice and PutPixel act on that page only
void ClearDevice();                // the whole active page becomes colour 0

// Sets one pixel of the active page to the low 8 bits of colour; positions outside the
// page change nothing.
void PutPixel(int16_t x, int16_t y, uint16_t colour);

void CloseGraph();  // closes the display and gives the screen back
