// Text conversions (UTF-8/UTF-16, the Windows-1252 stand-in) and the value
// forms of the configuration file, as tables of text in and value out.
#include <gtest/gtest.h>

#include <climits>

#include "config/AnsiCodec.h"
#include "config/ConfigFile.h"
#include "config/TextConvert.h"

// Each malformed piece yields one U+FFFD and decoding resumes at the first byte that does not fit.
// E2 82 is a valid beginning and counts as one piece. After ED the byte A0 is already out of
// range, so ED, A0 and 80 are replaced one by one; F4 90 fails in the same way.
TEST(Utf8ToUtf16, ValidAndMalformedInput) {
    struct Case {
        const char* in;
        std::u16string out;
    } cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E", u"caf\u00E9 \u20AC \U0001D11E"},
        {"a\xFF" "b", u"a\uFFFDb"},                       // byte that never starts a sequence
        {"a\xC3", u"a\uFFFD"},                           // cut at the end
        {"\xE2\x82" "A", u"\uFFFDA"},                     // cut before ASCII: the A survives
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                    // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},          // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\x80\x80", u"\uFFFD\uFFFD"},                    // stray continuation bytes
    };
    for (const auto& c : cases) EXPECT_TRUE(utf8ToUtf16(c.in) == c.out) << c.in;
}

TEST(Utf16ToUtf8, PairsAndLoneSurrogates) {
    EXPECT_EQ(utf16ToUtf8(u"caf\u00E9 \U0001D11E"), "caf\xC3\xA9 \xF0\x9D\x84\x9E");
    // The expected literal is split because a hex escape takes in every hex digit that follows,
    // and the b would become part of it.
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
    // The second half of a pair may be looked for only if there is another unit; here the text
    // ends right after the first half.
    EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xD83D)}), "\xEF\xBF\xBD");  // high at the end
}

TEST(Windows1252Codec, BothDirections) {
    Windows1252Codec cp;
    // Byte 81 has no character in this code page and maps to the control character of the same
    // number, so it survives the way back.
    EXPECT_TRUE(cp.toUtf16("\x80\x81\x9F\xE9 A") == u"\u20AC\u0081\u0178\u00E9 A");
    EXPECT_EQ(cp.fromUtf16(u"\u20AC\u0081\u0178\u00E9 A"), "\x80\x81\x9F\xE9 A");
    // Outside the code page: one '?' per character, a surrogate pair included.
    EXPECT_EQ(cp.fromUtf16(u"\u0100\U0001F600x"), "??x");
    // Every single byte must return unchanged. This includes the zero byte, so the conversions
    // have to go by length and not stop at a terminator.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, char(b));
        EXPECT_EQ(cp.fromUtf16(cp.toUtf16(one)), one) << b;
    }
}

// Leading white space is skipped, one sign is taken and digits are read up to the first other
// character, so "0x10" stops at x with 0 and "--5" has no digits after its sign. Values beyond the
// range stick at its nearest end instead of wrapping.
TEST(ValueForms, Integer) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12abc", 12},   {"", 0},          {"abc", 0},       {"  -42", -42},       {"+7", 7},
        {"\t\n 5", 5},   {"--5", 0},       {"- 5", 0},       {"0x10", 0},          {"\xEF\xBC\x91", 0},
        {"2147483647", INT32_MAX},         {"2147483648", INT32_MAX},              {"-2147483648", INT32_MIN},
        {"99999999999999999999999999999999", INT32_MAX}, {"-99999999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(readInteger(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(readInteger(nullptr), 0);
}

// The text is held between INT32_MIN and UINT32_MAX and then taken as 32 unsigned bits. So "-1"
// becomes 4294967295, while "-99999999999" stops at -2147483648, which is 0x80000000.
TEST(ValueForms, UnsignedTakesTheWholeRangeWrittenByPercentU) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"4294967295", UINT32_MAX}, {"-1", UINT32_MAX},        {"99999999999", UINT32_MAX},
        {"70000", 70000},           {"-99999999999", 0x80000000u}, {"x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(readUnsigned(c.text), c.value) << c.text;
}

// The # must be the very first character, but what follows is read as a lenient hex number: white
// space and a sign are accepted and "#12zz" stops at z with 0x12. Nine digits stick at 0xFFFFFFFF,
// and the value is not cut to 24 bits.
TEST(ValueForms, Color) {
    struct Case {
        const char* text;
        ColorRef value;
    } cases[] = {
        {"#abcdef", 0xABCDEF},  {"#ABCDEF", 0xABCDEF}, {"abcdef", 0},          {"", 0},
        {"#", 0},               {" #12", 0},           {"# 12", 0x12},         {"#12zz", 0x12},
        {"#ffffffff", 0xFFFFFFFF}, {"#1ffffffff", 0xFFFFFFFF}, {"#-1", 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(readColor(c.text), c.value) << '"' << c.text << '"';
}

// The whole text is compared, without trimming or folding case, so anything else, a null pointer
// included, reads as false.
TEST(ValueForms, FlagIsExactlyTrue) {
    EXPECT_TRUE(readFlag("true"));
    for (const char* t : {"True", "TRUE", "1", "", " true", "true ", "yes"}) EXPECT_FALSE(readFlag(t)) << t;
    EXPECT_FALSE(readFlag(nullptr));
}
