// cellWidth: how many terminal cells a character takes, the count hosts
// make with wcwidth (0 for a combining mark, 2 for a wide character or an
// emoji, 1 otherwise, unassigned code points and controls included).
#pragma once

int cellWidth(char32_t codePoint);
