// TextCodec: the byte-to-cell conversions of the terminal core, done without
// platform calls: code page 437 for stray high bytes, collected UTF-8
// sequences to code points, and UTF-16 cells back to UTF-8 for tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace textcodec {

// The code page 437 character of a byte (bytes below 0x80 map to themselves).
char16_t cp437ToUnicode(uint8_t byte);

// Total length of the UTF-8 sequence a lead byte announces: 2..6 for
// 0xC0..0xFD (counting its leading one bits, as the interpreter collects
// them), 0 for any other byte.
// (Inline, as this and utf8ToCodePoint run once per character of UTF-8 text.)
inline int utf8SequenceLength(uint8_t lead) {
    if (lead < 0xC0 || lead > 0xFD) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

// One collected sequence (lead byte first) to its code point. Overlong
// forms, encoded surrogates, code points above U+10FFFF and 5- or 6-byte
// forms are not characters: all of these give U+FFFD, the replacement
// character.
inline char32_t utf8ToCodePoint(const uint8_t* bytes, int length) {
    constexpr char32_t kReplacement = 0xFFFD;
    uint32_t cp;
    if (length == 2) {
        cp = (static_cast<uint32_t>(bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F);
        return cp < 0x80 ? kReplacement : cp;
    }
    if (length == 3) {
        cp = (static_cast<uint32_t>(bytes[0] & 0x0F) << 12) | (static_cast<uint32_t>(bytes[1] & 0x3F) << 6) |
             (bytes[2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
        return cp;
    }
    if (length == 4) {
        cp = (static_cast<uint32_t>(bytes[0] & 0x07) << 18) | (static_cast<uint32_t>(bytes[1] & 0x3F) << 12) |
             (static_cast<uint32_t>(bytes[2] & 0x3F) << 6) | (bytes[3] & 0x3F);
        return cp < 0x10000 || cp > 0x10FFFF ? kReplacement : cp;
    }
    return kReplacement;
}

// The same for a code point a single UTF-16 unit holds (U+FFFD for one
// above U+FFFF).
inline char16_t utf8ToUnit(const uint8_t* bytes, int length) {
    const char32_t cp = utf8ToCodePoint(bytes, length);
    return cp > 0xFFFF ? char16_t(0xFFFD) : static_cast<char16_t>(cp);
}

// Appends cells as UTF-8; a surrogate pair in two cells becomes one code
// point, an unpaired surrogate becomes U+FFFD, and the empty cell (NUL) that
// follows a wide character is left out.
void appendUtf8(std::string& out, const char16_t* units, size_t count);

}  // namespace textcodec
