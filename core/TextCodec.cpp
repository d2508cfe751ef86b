// TextCodec: code page 437 table, UTF-8 sequence decoding into one cell, and
// UTF-16 to UTF-8 for the replay tool.
#include "core/TextCodec.h"

namespace textcodec {
namespace {

// Converts between bytes and UTF-16 units with one table and bit arithmetic, keeping no state
// between calls. On the way in, a byte goes through the code page table, or a collected sequence
// is folded into one unit, with U+FFFD for what a cell cannot hold. On the way out, appendUtf8
// settles surrogates first and hands each resulting code point to appendCodePoint.
constexpr char16_t kReplacement = 0xFFFD;

// Bytes 0x80-0xFF of code page 437 (IBM PC), as Unicode.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// Does not check cp: appendUtf8 has already joined or replaced surrogates, so the value is at most
// 0x10FFFF and four bytes suffice. The lead byte carries the top bits and each later byte six
// more, so U+20AC becomes E2 82 AC.
void appendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char16_t cp437ToUnicode(uint8_t byte) {
    return byte < 0x80 ? static_cast<char16_t>(byte) : kCp437High[byte - 0x80];
}

int utf8SequenceLength(uint8_t lead) {
    if (lead < 0xC0 || lead > 0xFD) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

char16_t utf8ToUnit(const uint8_t* bytes, int length) {
    uint32_t cp;
    if (length == 2) {
        cp = (static_cast<uint32_t>(bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F);
        return cp < 0x80 ? kReplacement : static_cast<char16_t>(cp);
    }
    if (length == 3) {
        cp = (static_cast<uint32_t>(bytes[0] & 0x0F) << 12) |
             (static_cast<uint32_t>(bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F);
        // The bytes E0 80 AF give 0x2F, below 0x800 and so an overlong form; ED A0 80 gives
        // 0xD800, a surrogate. Both are replaced.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
        return static_cast<char16_t>(cp);
    }
    // Four bytes encode U+10000 and above (two units); five and six bytes
    // are not UTF-8 at all.
    return kReplacement;
}

void appendUtf8(std::string& out, const char16_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        // The look-ahead stops at count, so a high surrogate in the last place is replaced even if
        // its low half would come with the next call. Callers must pass both halves together, as
        // Utf8Typist does.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00: 0x3D shifted left by 10 is 0xF400, the low half adds 0x200, and with
            // 0x10000 the result is U+1F600.
            appendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendCodePoint(out, kReplacement);
        } else {
            appendCodePoint(out, u);
        }
    }
}

}  // namespace textcodec
