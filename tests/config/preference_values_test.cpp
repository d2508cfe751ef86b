// The numbers typed into the Preference sheet: whatever the text, a number
// within the setting's range comes out.
#include <gtest/gtest.h>

#include "config/PreferenceValues.h"

namespace {

TEST(PreferenceValues, FieldTextReadsAsItsLeadingDecimalNumber) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"-", 0},
        {"0", 0},
        {"00042", 42},
        {" 17 ", 17},
        {"12abc", 12},
        {"+5", 5},
        {"-50", -50},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999999", -2147483647 - 1},
        {"\xef\xbc\x91", 0},  // a full-width digit is no digit
    };
    for (const auto& c : cases) EXPECT_EQ(prefs::parseDecimalField(c.text), c.value) << "[" << c.text << "]";
}

TEST(PreferenceValues, EverySettingIsClampedIntoItsRange) {
    EXPECT_EQ(prefs::clampLineSpacing(-3), 0);
    EXPECT_EQ(prefs::clampLineSpacing(7), 7);
    EXPECT_EQ(prefs::clampLineSpacing(21), 20);
    // An empty scrollback field reads 0 and becomes the least size.
    EXPECT_EQ(prefs::clampScrollback(prefs::parseDecimalField("")), 200);
    EXPECT_EQ(prefs::clampScrollback(50), 200);
    EXPECT_EQ(prefs::clampScrollback(99999), 99999);
    EXPECT_EQ(prefs::clampScrollback(2147483647), 100000);
    EXPECT_EQ(prefs::clampPasteLines(-1), 0);
    EXPECT_EQ(prefs::clampPasteLines(0), 0);
    EXPECT_EQ(prefs::clampPasteLines(12345), 12345);
}

}  // namespace
