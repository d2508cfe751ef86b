// The colour rules of one run of terminal cells: from its attribute word and
// the 19-entry colour table to a text colour and a fill colour. Plain C++,
// shared by the painter and its tests.
#pragma once
#include <cstdint>

#include "config/GlobalSettings.h"

struct CellColors {
    ColorRef text;
    ColorRef fill;
};

// Bits are read from bit 0 upwards: bold switches the foreground table to
// the bold colours 11-18; reverse (bit 1) and selected (bit 30) each toggle
// inversion, so a selected reverse cell shows normally; a foreground bit
// 10-17 picks colour 3 + n (or the bold one), a background bit 18-25 colour
// 3 + n. Inversion swaps text and fill at the end.
CellColors cellColors(uint32_t attribute, const GlobalSettings& settings);
