// The colour rules of terminal cells: from an attribute word and the
// 19-entry colour table to a text colour and a fill colour. Plain C++,
// shared by the painter and its tests.
#pragma once
#include <cstdint>

#include "config/GlobalSettings.h"

struct CellColors {
    ColorRef text;
    ColorRef fill;
};

// Indexed colour n (0-255): 0-7 the table's colours 3-10, 8-15 its bold
// forms 11-18, 16-231 the 6x6x6 cube and 232-255 the grey ramp of xterm.
ColorRef indexedColour(uint32_t n, const GlobalSettings& settings);

// The text colour starts as colour 0, the fill as colour 2. Bold switches
// a foreground of indexed colours 0-7 to their bold forms; reverse and
// selected each toggle inversion, so a selected reverse cell shows
// normally; a 24-bit colour is drawn as it is. Inversion swaps text and
// fill at the end; dim then draws the text halfway to the fill.
CellColors cellColors(uint64_t attribute, const GlobalSettings& settings);
