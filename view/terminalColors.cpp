// The colour rules of terminal cells.
#include "view/terminalColors.h"

#include <utility>

#include "core/ScreenBuffer.h"

namespace {

// ColorRef is 0x00BBGGRR, as COLORREF.
constexpr ColorRef bgr(uint32_t r, uint32_t g, uint32_t b) { return ColorRef(r | (g << 8) | (b << 16)); }

ColorRef fieldColour(uint32_t field, ColorRef otherwise, bool bold, const GlobalSettings& s) {
    if (colour::isRgb(field)) return bgr(field >> 16 & 0xFF, field >> 8 & 0xFF, field & 0xFF);
    if (!colour::isIndexed(field)) return otherwise;
    const uint32_t n = colour::index(field);
    return bold && n < 8 ? s.color(kColorAnsiBoldFirst + int(n)) : indexedColour(n, s);
}

ColorRef halfway(ColorRef a, ColorRef b) {
    auto mid = [&](int shift) { return ((uint32_t(a) >> shift & 0xFF) + (uint32_t(b) >> shift & 0xFF)) / 2; };
    return bgr(mid(0), mid(8), mid(16));
}

}  // namespace

ColorRef indexedColour(uint32_t n, const GlobalSettings& s) {
    n &= 0xFF;
    if (n < 8) return s.color(kColorAnsiFirst + int(n));
    if (n < 16) return s.color(kColorAnsiBoldFirst + int(n - 8));
    if (n >= 232) {
        const uint32_t grey = 8 + 10 * (n - 232);
        return bgr(grey, grey, grey);
    }
    const uint32_t cube = n - 16;
    auto level = [](uint32_t v) { return v == 0 ? 0u : 55 + 40 * v; };
    return bgr(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
}

CellColors cellColors(uint64_t a, const GlobalSettings& s) {
    CellColors c{fieldColour(attr::foreground(a), s.color(kColorFont), (a & attr::kBold) != 0, s),
                 fieldColour(attr::background(a), s.color(kColorBackground), false, s)};
    bool inverted = (a & attr::kReverse) != 0;
    if (a & attr::kSelected) inverted = !inverted;
    if (inverted) std::swap(c.text, c.fill);
    if (a & attr::kDim) c.text = halfway(c.text, c.fill);
    return c;
}
