// cellWidth: how many terminal cells a character takes, the count hosts
// make with wcwidth (0 for a combining mark, 2 for a wide character or an
// emoji, 1 otherwise, unassigned code points and controls included).
#pragma once
#include <cstdint>

int cellWidth(char32_t codePoint);

// The widths of the BMP packed four to a byte, for text loops that look up
// every character: bmpWidth(table, cp) == cellWidth(cp) for cp <= U+FFFF.
const uint8_t* bmpWidthTable();
inline int bmpWidth(const uint8_t* table, char32_t cp) { return (table[cp >> 2] >> ((cp & 3) * 2)) & 3; }
