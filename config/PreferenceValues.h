// PreferenceValues: the limits of the numbers a user types into the
// Preference sheet, and a reading of such a field that never fails: text
// that is empty or no number reads as 0, a number too large for 32 bits
// saturates, and every setting is then clamped into its range.
#pragma once
#include <cstdint>
#include <string>

namespace prefs {

constexpr int32_t kLineSpacingMin = 0;
constexpr int32_t kLineSpacingMax = 20;
constexpr int32_t kScrollbackMin = 200;
constexpr int32_t kScrollbackMax = 100000;
constexpr int kNumberFieldChars = 5;  // the longest number the scrollback and paste fields take

// The leading decimal number of text as strtol reads it in base 10 (spaces
// first, an optional sign, digits; anything after them is ignored), 0 when
// there is none, saturated at the int32 limits.
int32_t parseDecimalField(const std::string& text);

int32_t clampLineSpacing(int32_t value);  // 0 .. 20
int32_t clampScrollback(int32_t value);   // 200 .. 100000
int32_t clampPasteLines(int32_t value);   // negative -> 0

}  // namespace prefs
