// Reading and clamping the numbers of the Preference sheet.
#include "config/PreferenceValues.h"

#include <algorithm>
#include <limits>

namespace prefs {

// White space, one sign and digits are read in turn, and whatever stops the digits ends the
// number: "12ab" gives 12.
int32_t parseDecimalField(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    // At most one sign is taken, so "+-5" stops at the minus and reads as 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a negative number, whose range is one larger.
    int64_t value = 0;
    const int64_t floor = int64_t(std::numeric_limits<int32_t>::min());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 - (text[i] - '0');
        // Stopping at the floor keeps a long run of digits from overflowing the 64-bit value.
        if (value < floor) {
            value = floor;
            break;
        }
    }
    if (negative) return int32_t(value);
    // "2147483648" accumulates to exactly the floor; negated in 64 bits it still fits and is cut
    // to 2147483647.
    return int32_t(std::min<int64_t>(-value, std::numeric_limits<int32_t>::max()));
}

int32_t clampLineSpacing(int32_t value) { return std::clamp(value, kLineSpacingMin, kLineSpacingMax); }
int32_t clampScrollback(int32_t value) { return std::clamp(value, kScrollbackMin, kScrollbackMax); }
int32_t clampPasteLines(int32_t value) { return std::max(value, int32_t(0)); }

}  // namespace prefs
