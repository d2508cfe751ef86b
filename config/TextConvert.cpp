/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, keeping no state between calls.
 * Decoding takes the length from the lead byte, checks each following byte as its six bits are
 * added, then writes one unit or a surrogate pair. Encoding joins surrogate pairs first and then
 * chooses one to four bytes by the value. Both directions replace bad input and carry on, so
 * malformed text does not survive a round trip.
 */
#include "config/TextConvert.h"

#include <cstdint>

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one (RFC 3629: no overlong forms, no C0/C1, nothing above F4).
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten 0x200 give D83D DE00.
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

// Expects no surrogates: the three-byte branch would encode them as they are, so utf16ToUtf8
// replaces unpaired ones beforehand. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::u16string utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit: four bytes make at most two.
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int len = sequenceLength(lead);
        if (len == 1) {
            out.push_back(char16_t(lead));
            ++i;
            continue;
        }
        if (len == 0) {
            out.push_back(char16_t(kReplacement));
            ++i;
            continue;
        }
        // Keeps only the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4.
        char32_t cp = lead & (0xFF >> (len + 1));
        int taken = 1;
        for (; taken < len && i + size_t(taken) < n; ++taken) {
            const auto c = static_cast<unsigned char>(utf8[i + size_t(taken)]);
            // The second byte's range also rules out overlong forms,
            // surrogates (ED A0..BF) and code points above U+10FFFF.
            unsigned char lo = 0x80, hi = 0xBF;
            if (taken == 1) {
                if (lead == 0xE0) lo = 0xA0;
                if (lead == 0xED) hi = 0x9F;
                if (lead == 0xF0) lo = 0x90;
                if (lead == 0xF4) hi = 0x8F;
            }
            if (c < lo || c > hi) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Also reached when the text ends inside a sequence. E2 82 41 gives one U+FFFD and then
        // "A", because only the two accepted bytes are skipped.
        if (taken < len) {
            // A broken sequence counts as one replacement; the byte that
            // broke it is looked at again as a possible lead.
            out.push_back(char16_t(kReplacement));
            i += size_t(taken);
            continue;
        }
        appendUtf16(out, cp);
        i += size_t(len);
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    const size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = utf16[i];
        // The next unit is consumed only if it completes the pair; a high surrogate before "A"
        // becomes U+FFFD and the "A" is kept.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}
