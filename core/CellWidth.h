// cellWidth: how many terminal cells a character takes, the count hosts
// make with wcwidth (0 for a combining mark, 2 for a wide character or an
// emoji, 1 otherwise, unassigned code points and controls included).
#pragma once
#include <cstdint>

int cellWidth(char32_t codePoint);

// The widths of the BMP and of plane 1 (where the emoji are) packed four
// to a byte, for text loops that look up every character:
// packedWidth(table, cp) == cellWidth(cp) for cp < kPackedWidthEnd.
constexpr char32_t kPackedWidthEnd = 0x20000;
const uint8_t* packedWidthTable();
inline int packedWidth(const uint8_t* table, char32_t cp) { return (table[cp >> 2] >> ((cp & 3) * 2)) & 3; }
