// Pages as Unicode braille: each character cell holds 2x4 dots, and the dots are about square
// on a terminal whose cells are twice as tall as they are wide.
#pragma once

#include "platform/settings/settings.h"

#include <cstdint>
#include <string>
#include <vector>

struct BrailleLayout {
    int columns = 0, rows = 0;           // the terminal
    int dot_width = 0, dot_height = 0;   // the picture, in dots
    int left = 0, top = 0;               // its first cell, 0-based
    int cell_columns = 0, cell_rows = 0; // the cells it covers
    // Page column x lights dot columns dot_column_first[x]..dot_column_last[x]; likewise rows.
    std::vector<int> dot_column_first, dot_column_last, dot_row_first, dot_row_last;
    // The picture's cells that text covers (the help, the status line), row by row: left
    // alone, never written over the text. Empty: none.
    std::vector<bool> covered;
};

// The largest picture of the given aspect that fits a terminal of columns x rows and has no more
// dots than the page has pixels (at most 320x88 cells), centred.
BrailleLayout MakeBrailleLayout(int columns, int rows, AspectMode aspect);

struct BrailleCells {
    std::vector<uint8_t> dots;    // bit per dot, in braille order (U+2800 + dots)
    std::vector<uint8_t> colour;  // the brightest colour number under the cell; 0 when empty
};

// Lights a dot wherever any pixel under it is lit; each cell takes the brightest colour under it.
void EncodeBraille(const uint8_t* page, const BrailleLayout& layout, BrailleCells& cells);

enum class ColourDepth { Palette256, TrueColour };

// Appends the escape codes that turn the cells on the terminal (`shown`) into `cells`,
// touching only the cells that differ and are not covered; `shown` becomes `cells` there.
// Sets the black background itself; the cursor may be anywhere.
void AppendCellChanges(const BrailleCells& cells, BrailleCells& shown, const BrailleLayout& layout,
                       ColourDepth depth, std::string& out);
