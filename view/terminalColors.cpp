// The colour rules of terminal cells.
#include "view/terminalColors.h"

#include <utility>

#include "core/ScreenBuffer.h"

CellColors cellColors(uint32_t a, const GlobalSettings& s) {
    CellColors c{s.color(kColorFont), s.color(kColorBackground)};
    int foregroundTable = kColorAnsiFirst;
    bool inverted = false;
    if (a & attr::kBold) foregroundTable = kColorAnsiBoldFirst;
    if (a & attr::kReverse) inverted = !inverted;
    // With several foreground bits set the highest wins, as each match overwrites the last; with
    // none, even bold text keeps the font colour. Bold plus bit 11 gives entry 11 + 1 = 12.
    for (int n = attr::kFgShift; n < attr::kFgShift + 8; ++n)
        if (a & (1u << n)) c.text = s.color(foregroundTable + (n - attr::kFgShift));
    // Bold never changes this table.
    for (int n = attr::kBgShift; n < attr::kBgShift + 8; ++n)
        if (a & (1u << n)) c.fill = s.color(kColorAnsiFirst + (n - attr::kBgShift));
    if (a & attr::kSelected) inverted = !inverted;
    // Swapping resolved colours makes a bold reverse cell's fill the bold colour.
    if (inverted) std::swap(c.text, c.fill);
    return c;
}
