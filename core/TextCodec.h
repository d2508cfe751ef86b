// TextCodec: the byte-to-cell conversions of the terminal core, done without
// platform calls: code page 437 for stray high bytes, collected UTF-8
// sequences to one UTF-16 unit, and UTF-16 cells back to UTF-8 for tools.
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
// (Inline, as this and utf8ToUnit run once per character of UTF-8 text.)
inline int utf8SequenceLength(uint8_t lead) {
    if (lead < 0xC0 || lead > 0xFD) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

// One collected sequence (lead byte first) to the one UTF-16 unit a cell
// holds. A cell cannot hold a code point above U+FFFF, and overlong forms,
// encoded surrogates and 5- or 6-byte forms are not characters: all of these
// give U+FFFD, the replacement character.
inline char16_t utf8ToUnit(const uint8_t* bytes, int length) {
    constexpr char16_t kReplacement = 0xFFFD;
    uint32_t cp;
    if (length == 2) {
        cp = (static_cast<uint32_t>(bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F);
        return cp < 0x80 ? kReplacement : static_cast<char16_t>(cp);
    }
    if (length == 3) {
        cp = (static_cast<uint32_t>(bytes[0] & 0x0F) << 12) | (static_cast<uint32_t>(bytes[1] & 0x3F) << 6) |
             (bytes[2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
        return static_cast<char16_t>(cp);
    }
    // Four bytes encode U+10000 and above (two units); five and six bytes
    // are not UTF-8 at all.
    return kReplacement;
}

// Appends cells as UTF-8; a surrogate pair in two cells becomes one code
// point, an unpaired surrogate becomes U+FFFD.
void appendUtf8(std::string& out, const char16_t* units, size_t count);

}  // namespace textcodec
