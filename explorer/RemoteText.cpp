// UTF-8 checks, escapes and conversions for remote names.
#include "explorer/RemoteText.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the well-formed sequence at bytes[i], or 0 (RFC 3629's table).
size_t sequenceAt(const std::string& bytes, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they are refused, as is a
    // continuation byte (80 to BF) in the lead position.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // overlong
        if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;   // overlong
        if (b == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // Must come before the following bytes are read: E2 82 at the end of the text announces three
    // bytes but has two, and gives 0.
    if (i + length > bytes.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return length;
}

void appendUtf16(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // U+1F600 leaves F600: the upper ten bits, 3D, give D83D and the lower ten, 200, give
        // DE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // U+00E9 splits into 3 and 29 (hex), giving C3 A9.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Copies well-formed sequences whole and replaces a refused byte by lead and two hex digits. Only
// one byte is skipped at a time, so the text after a broken sequence survives: with lead "%", E2
// 82 41 becomes "%E2%82A".
std::string escapeInvalidUtf8(const std::string& bytes, const char* lead) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenceAt(bytes, i);
        if (n > 0) {
            out.append(bytes, i, n);
            i += n;
            continue;
        }
        char hex[3];
        // Without the unsigned char cast, a signed char 80 would widen to FFFFFF80 and be cut to
        // "FF" by the three-byte buffer.
        snprintf(hex, sizeof hex, "%02X", unsigned(static_cast<unsigned char>(bytes[i])));
        out += lead;
        out += hex;
        ++i;
    }
    return out;
}

bool isValidUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = sequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u16string remoteText(const std::string& bytes) {
    // The loop below needs a nonzero n: with 0, i would never advance and the default case would
    // decode four bytes. Escaping first replaces the bytes that sequenceAt refuses.
    const std::string text = escapeInvalidUtf8(bytes);
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = sequenceAt(text, i);
        auto at = [&](size_t k) { return uint32_t(static_cast<unsigned char>(text[i + k])); };
        uint32_t cp = 0;
        switch (n) {
        case 1: cp = at(0); break;
        case 2: cp = (at(0) & 0x1F) << 6 | (at(1) & 0x3F); break;
        // E2 82 AC gives 2000 + 80 + 2C, which is U+20AC.
        case 3: cp = (at(0) & 0x0F) << 12 | (at(1) & 0x3F) << 6 | (at(2) & 0x3F); break;
        default: cp = (at(0) & 0x07) << 18 | (at(1) & 0x3F) << 12 | (at(2) & 0x3F) << 6 | (at(3) & 0x3F); break;
        }
        appendUtf16(out, cp);
        i += n;
    }
    return out;
}

std::string utf8From(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Reverses appendUtf16: D83D DE00 gives 10000 + F400 + 200 = 1F600. The extra ++i
            // steps over the second half of the pair.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form. The replacement character keeps
            // the output well-formed, but the original unit cannot be recovered from it.
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}
