// EscapeInterpreter: the byte-level state machine (ground, escape, the
// G0/G1 designations, control sequences, OSC and palette strings, UTF-8
// collection) and the dispatch of final bytes to ScreenBuffer operations.
// Sequence meanings follow ECMA-48 and the DEC VT100 as the Linux console
// uses them; unknown input is shown as "TD". Printable runs bypass the
// per-byte machine.
#include "core/EscapeInterpreter.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "core/CellWidth.h"
#include "core/ScreenBuffer.h"
#include "core/TerminalSide.h"
#include "core/TextCodec.h"

namespace {

bool isPrintableAscii(uint8_t b) { return b >= 0x20 && b < 0x7F; }
bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
bool isHexDigit(uint8_t b) { return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'f'); }
// The first byte from p on that is not printable ASCII (or end), eight
// bytes at a time: a byte below 0x20 sets its top bit in "below", one of
// 0x7F or above in "above". Borrows and carries only run upwards from a
// byte that is flagged itself, so the lowest flag is exact.
const uint8_t* printableEnd(const uint8_t* p, const uint8_t* end) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kTops = 0x8080808080808080ULL;
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lowest flag is the first byte");
    while (end - p >= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        uint64_t below = (x - 0x20 * kOnes) & ~x & kTops;
        uint64_t above = ((x + kOnes) | x) & kTops;
        if (uint64_t flags = below | above) return p + (__builtin_ctzll(flags) >> 3);
        p += 8;
    }
    while (p < end && isPrintableAscii(*p)) ++p;
    return p;
}
// CAN and SUB end any sequence without a trace.
bool isCancel(uint8_t b) { return b == 0x18 || b == 0x1A; }

// The DEC special graphics set from "+" to "~" as the Linux console shows
// it (arrows, blocks and the line-drawing characters curses programs use
// through acsc); bytes it does not change map to themselves.
const char16_t kGraphicsTable[] = {
    u'\u2192', u'\u2190', u'\u2191', u'\u2193', u'/',      u'\u2588',                              // + , - . / 0
    u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',      u'8',      u'9',      // 1-9
    u':',      u';',      u'<',      u'=',      u'>',      u'?',      u'@',                              // : - @
    u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M',
    u'N', u'O', u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z',
    u'[',      u'\\',     u']',      u'^',      u'\u00A0',                                           // [ - _
    u'\u25C6', u'\u2592', u'\u2409', u'\u240C', u'\u240D', u'\u240A', u'\u00B0', u'\u00B1',         // ` a-g
    u'\u2591', u'\u240B', u'\u2518', u'\u2510', u'\u250C', u'\u2514', u'\u253C', u'\u23BA',         // h-o
    u'\u23BB', u'\u2500', u'\u23BC', u'\u23BD', u'\u251C', u'\u2524', u'\u2534', u'\u252C',         // p-w
    u'\u2502', u'\u2264', u'\u2265', u'\u03C0', u'\u2260', u'\u00A3', u'\u00B7',                    // x-~
};
static_assert(sizeof kGraphicsTable / sizeof kGraphicsTable[0] == 0x7F - '+', "one entry per byte from + to ~");
static_assert(EscapeInterpreter::kTabColumns == ScreenBuffer::kMaxCols, "a tab stop for every column");

}  // namespace

EscapeInterpreter::EscapeInterpreter(TerminalSide& terminal, ScreenBuffer& buffer)
    : terminal_(terminal), buffer_(buffer) {
    defaultTabStops();
}

// xterm's line-drawing set starts at '_': its arrows and block below that
// are the console's own.
char16_t EscapeInterpreter::decGraphic(uint8_t b) const {
    return b >= (xterm_ ? '_' : '+') && b < 0x7F ? kGraphicsTable[b - '+'] : static_cast<char16_t>(b);
}

void EscapeInterpreter::feed(const uint8_t* bytes, size_t length) {
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    while (p < end) {
        if (state_ == kGround) {
            size_t used = text(p, end);
            if (used > 0) {
                p += used;
                continue;
            }
            // Line ends are the commonest controls: straight to the buffer.
            if (*p == '\r') {
                buffer_.carriageReturn();
                ++p;
                continue;
            }
            if (*p == '\n') {
                buffer_.lineFeed();
                ++p;
                continue;
            }
            if (*p == 0x1B && end - p >= 2 && p[1] == '[') {
                if (const uint8_t* next = wholeSequence(p + 2, end)) {
                    p = next;
                    continue;
                }
                startSequence();
                p += 2;
                continue;
            }
        } else if (state_ == kControlSequence) {
            p = parameters(p, end);
            if (p == end) return;
            if (*p >= 0x40 && *p < 0x7F) {  // a final byte: what controlSequence would do
                state_ = kGround;
                execute(*p++);
                continue;
            }
        }
        feed(*p++);
    }
}

// Equivalent to feeding the bytes one by one: a complete UTF-8 sequence in
// ground state is exactly what state 7 would collect and convert. An
// incomplete or broken one is left to the byte machine.
size_t EscapeInterpreter::text(const uint8_t* p, const uint8_t* end) {
    if (isPrintableAscii(*p) && !graphics_) {
        const uint8_t* q = printableEnd(p + 1, end);
        buffer_.putAscii(p, static_cast<size_t>(q - p));
        lastChar_ = q[-1];
        return static_cast<size_t>(q - p);
    }
    // Controls go to the byte machine; only UTF-8 (and line drawing) is
    // text here.
    if (*p < 0xC0 && !(graphics_ && isPrintableAscii(*p))) return 0;
    return mixedText(p, end);
}

// Kept out of text() so that the ASCII path stays a small function without
// this one's stack frame. One- and two-cell characters are collected as
// cells and stored a stretch at a time; a combining mark, or a one-cell
// character beyond the BMP, goes on its own after the cells before it.
size_t EscapeInterpreter::mixedText(const uint8_t* p, const uint8_t* end) {
    constexpr size_t kCells = 256;
    char16_t units[kCells];
    uint8_t flags[kCells];
    size_t count = 0;
    char32_t last = lastChar_;
    const uint8_t* q = p;
    const uint8_t* const widths = packedWidthTable();
    while (q < end && count < kCells - 1) {
        if (isPrintableAscii(*q)) {
            last = units[count] = graphics_ ? decGraphic(*q) : *q;
            flags[count++] = 0;
            ++q;
            continue;
        }
        int n = textcodec::utf8SequenceLength(*q);
        if (n == 0 || end - q < n) break;
        if (n <= 4 && end - q >= 4) {
            // The continuation bytes of a sequence of up to four, checked
            // together.
            static constexpr uint32_t kFollowers[5] = {0, 0, 0x0000FF00, 0x00FFFF00, 0xFFFFFF00};
            uint32_t x;
            std::memcpy(&x, q, 4);
            if (((x & 0xC0C0C0C0u) ^ 0x80808080u) & kFollowers[n]) break;
        } else {
            int k = 1;
            while (k < n && isContinuation(q[k])) ++k;
            if (k < n) break;
        }
        const char32_t cp = textcodec::utf8ToCodePoint(q, n);
        q += n;
        last = cp;
        const int width = cp < kPackedWidthEnd ? packedWidth(widths, cp) : cellWidth(cp);
        if (width == 1 && cp <= 0xFFFF) {
            units[count] = static_cast<char16_t>(cp);
            flags[count++] = 0;
        } else if (width == 2) {
            units[count] = static_cast<char16_t>(cp);
            units[count + 1] = 0;
            if (cp > 0xFFFF) {
                units[count] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                units[count + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            flags[count] = attr::kWide;
            flags[count + 1] = attr::kWideTail;
            count += 2;
        } else {
            if (count > 0) buffer_.putCells(units, flags, count);
            count = 0;
            buffer_.putCodePoint(cp, width);
        }
    }
    if (count > 0) buffer_.putCells(units, flags, count);
    lastChar_ = last;
    return static_cast<size_t>(q - p);
}

void EscapeInterpreter::feed(uint8_t byte) {
    switch (state_) {
    case kGround: ground(byte); break;
    case kEscape: escape(byte); break;
    case kControlSequence: controlSequence(byte); break;
    case kUtf8: utf8(byte); break;
    case kDesignateG0: designate(0, byte); break;
    case kDesignateG1: designate(1, byte); break;
    case kOscStart:
        if (byte == 'P') {
            paletteDigits_ = 0;
            state_ = kPalette;
        } else if (byte == 'R') {
            state_ = kGround;  // palette reset: the colours are fixed here
        } else {
            osc_.clear();
            oscString(byte);
        }
        break;
    case kOscString:
    case kOscEscape: oscString(byte); break;
    case kPalette: palette(byte); break;
    case kLineAttrHash:
        state_ = kGround;
        if (xterm_ && byte == '8') alignmentPattern();
        break;  // the line sizes (ESC # 3 to 6) are not kept
    default: state_ = kGround; break;  // ESC %: byte ignored
    }
}

// DECALN: the screen full of E's, the margins reset, the cursor home, as
// xterm does.
void EscapeInterpreter::alignmentPattern() {
    buffer_.setScrollRegion(0, buffer_.rows() - 1);
    const std::string row(static_cast<size_t>(buffer_.cols()), 'E');
    const CellAttr attr = buffer_.currentAttr;
    buffer_.currentAttr = 0;
    const bool wrap = buffer_.autoWrap != 0, insert = buffer_.insertMode != 0;
    buffer_.autoWrap = 0;
    buffer_.insertMode = 0;
    for (int32_t r = 0; r < buffer_.rows(); ++r) {
        buffer_.setCursor(r, 0);
        buffer_.putAscii(reinterpret_cast<const uint8_t*>(row.data()), row.size());
    }
    buffer_.autoWrap = wrap;
    buffer_.insertMode = insert;
    buffer_.currentAttr = attr;
    originMode_ = false;
    buffer_.setCursor(0, 0);
}

void EscapeInterpreter::ground(uint8_t b) {
    switch (b) {
    case 0x00:  // NUL
    case 0x07:  // BEL
        return;
    case 0x08:  // BS
        buffer_.setColumn(std::max(buffer_.column() - 1, 0));
        return;
    case 0x09: horizontalTab(); return;
    case 0x0A: buffer_.lineFeed(); return;
    case 0x0D: buffer_.carriageReturn(); return;
    case 0x0E: setShift(1); return;  // SO
    case 0x0F: setShift(0); return;  // SI
    case 0x18:                       // CAN
    case 0x1A:                       // SUB
    case 0x7F:                       // DEL
        return;
    case 0x1B: state_ = kEscape; return;
    case 0x9B: startSequence(); return;  // CSI, the 8-bit form of ESC [
    default: break;
    }
    if (xterm_ && b < 0x20) {
        // xterm moves down a line for VT and FF as for LF, and shows no
        // other C0 code.
        if (b == 0x0B || b == 0x0C) buffer_.lineFeed();
        return;
    }
    if (b >= 0xC0 && b <= 0xFD) {
        utf8Bytes_[0] = b;
        utf8Length_ = 1;
        state_ = kUtf8;
    } else if (graphics_ && isPrintableAscii(b)) {
        buffer_.putChar(lastChar_ = decGraphic(b));
    } else {
        // Other C0 codes land in a cell as they are; stray high bytes are
        // shown in code page 437.
        buffer_.putChar(textcodec::cp437ToUnicode(b));
    }
}

void EscapeInterpreter::utf8(uint8_t b) {
    if (isContinuation(b)) {
        if (utf8Length_ >= 6) {
            state_ = kGround;
            return;
        }
        utf8Bytes_[utf8Length_++] = b;
        if (utf8Bytes_[0] & (1u << (7 - utf8Length_))) return;  // the lead byte wants more
        state_ = kGround;
        lastChar_ = textcodec::utf8ToCodePoint(utf8Bytes_, utf8Length_);
        buffer_.putCodePoint(lastChar_);
        return;
    }
    // Broken sequence: the lead byte shows in code page 437 and everything
    // after it, the breaking byte included, is interpreted again.
    utf8Bytes_[utf8Length_++] = b;
    uint8_t pending[7];
    int32_t n = utf8Length_;
    std::memcpy(pending, utf8Bytes_, sizeof(pending));
    state_ = kGround;
    buffer_.putChar(textcodec::cp437ToUnicode(pending[0]));
    for (int32_t k = 1; k < n; ++k) feed(pending[k]);
}

void EscapeInterpreter::escape(uint8_t b) {
    state_ = kGround;
    switch (b) {
    case '[': startSequence(); break;
    case '7': buffer_.saveCursor(); break;     // DECSC
    case '8': buffer_.restoreCursor(); break;  // DECRC
    case 'D': buffer_.lineFeed(); break;       // IND
    case 'E': buffer_.newLine(); break;        // NEL
    case 'M': buffer_.reverseIndex(); break;   // RI
    case 'H':                                  // HTS
        if (buffer_.column() < kTabColumns) tabStops_.set(static_cast<size_t>(buffer_.column()));
        break;
    case 'c': reset(); break;  // RIS
    case ']': state_ = kOscStart; break;
    case '%': state_ = kCharsetPercent; break;
    case '#': state_ = kLineAttrHash; break;
    case '(': state_ = kDesignateG0; break;
    case ')': state_ = kDesignateG1; break;
    case 0x7F: state_ = kEscape; break;  // DEL is ignored everywhere
    case 0x18:
    case 0x1A: break;  // CAN, SUB
    default:
        // xterm: the G2/G3 designations and ESC SP F/G take one byte more,
        // which is consumed; memory lock is ignored.
        if (xterm_ && (b == '*' || b == '+' || b == '-' || b == '.' || b == '/' || b == ' '))
            state_ = kCharsetPercent;
        else if (xterm_ && (b == '=' || b == '>'))
            terminal_.setAppKeypad(b == '=');  // DECKPAM, DECKPNM
        else if (!(xterm_ && (b == 'l' || b == 'm')))
            unrecognised();
        break;
    }
}

void EscapeInterpreter::designate(int g, uint8_t b) {
    state_ = kGround;
    if (isCancel(b)) return;
    charsets_[g] = b == '0' ? kDecGraphics : kAscii;
    setShift(shift_);
}

void EscapeInterpreter::setShift(int32_t g) {
    shift_ = g;
    graphics_ = charsets_[g] == kDecGraphics;
}

// An OSC string (window title and the like) is consumed without output; BEL
// or ST ends it, CAN or SUB cancels it, and an ESC that does not make ST
// starts the next sequence, so a missing terminator loses nothing after it
// (and that string sets nothing).
void EscapeInterpreter::oscString(uint8_t b) {
    if (state_ == kOscEscape) {
        state_ = kGround;
        if (b == '\\')
            oscEnd();
        else
            escape(b);
        return;
    }
    if (b == 0x07) {
        state_ = kGround;
        oscEnd();
    } else if (isCancel(b)) {
        state_ = kGround;
    } else if (b == 0x1B) {
        state_ = kOscEscape;
    } else {
        state_ = kOscString;
        if (osc_.size() <= kTitleMax + 2) osc_.push_back(char(b));
    }
}

void EscapeInterpreter::oscEnd() {
    // xterm's icon title (1) names the tab as well. Everything else (the
    // palette, the clipboard of OSC 52) is consumed and does nothing.
    const bool title = osc_.size() >= 2 && (osc_[0] == '0' || osc_[0] == '2' || (xterm_ && osc_[0] == '1')) &&
                       osc_[1] == ';';
    if (title && osc_.size() - 2 <= kTitleMax) terminal_.setHostTitle(osc_.substr(2));
    osc_.clear();
}

// ESC ] P n rr gg bb sets a palette entry on the Linux console; the colours
// are fixed here, so the digits are consumed. A byte that is not a hex
// digit ends the string early and is interpreted as usual.
void EscapeInterpreter::palette(uint8_t b) {
    if (isHexDigit(b)) {
        if (++paletteDigits_ == 7) state_ = kGround;
        return;
    }
    state_ = kGround;
    feed(b);
}

void EscapeInterpreter::horizontalTab() {
    const int32_t last = std::min(buffer_.cols(), kTabColumns) - 1;
    int32_t c = buffer_.column() + 1;
    while (c < last && !tabStops_.test(static_cast<size_t>(c))) ++c;
    buffer_.setColumn(c);  // no stop ahead: the last column
}

void EscapeInterpreter::defaultTabStops() {
    tabStops_.reset();
    for (size_t c = 8; c < tabStops_.size(); c += 8) tabStops_.set(c);
}

// RIS: the whole terminal back to its state at creation, except the
// scrollback, which keeps what it holds.
void EscapeInterpreter::reset() {
    originMode_ = false;
    privateModes_.clear();
    if (xterm_) {
        buffer_.leaveAlternateScreen();
        for (int32_t mode : {9, 1000, 1002, 1003, 1006}) terminal_.setMouseMode(mode, false);
        terminal_.setFocusReports(false);
        terminal_.setCursorShape(0);
        terminal_.setAppKeypad(false);
    }
    charsets_[0] = charsets_[1] = kAscii;
    setShift(0);
    defaultTabStops();
    terminal_.setAppCursorKeys(false);
    terminal_.setCursorVisible(true);
    terminal_.setBracketedPaste(false);
    buffer_.reset();
}

void EscapeInterpreter::startSequence() {
    std::fill(std::begin(params_), std::end(params_), 0);
    paramIndex_ = 0;
    colons_ = 0;
    privateMarker_ = 0;
    intermediate_ = 0;
    state_ = kControlSequence;
}

// Digits, ";" and "?" of a control sequence; false for any other byte.
bool EscapeInterpreter::parameterByte(uint8_t c) {
    if (c >= '0' && c <= '9') {
        int32_t& p = params_[paramIndex_];
        int32_t digit = c - '0';
        p = p > (kParamMax - digit) / 10 ? kParamMax : p * 10 + digit;
        return true;
    }
    if (c == ';' || c == ':') {
        if (paramIndex_ < 15) ++paramIndex_;
        if (c == ':') colons_ |= 1u << paramIndex_;
        return true;
    }
    if (c == '?') {
        privateMarker_ = '?';
        return true;
    }
    return false;
}

// The parameter bytes of a control sequence as one tight loop; returns the
// first byte that is not a digit, ";" or "?".
const uint8_t* EscapeInterpreter::parameters(const uint8_t* p, const uint8_t* end) {
    int32_t index = paramIndex_;
    int32_t value = params_[index];
    for (; p < end; ++p) {
        uint8_t c = *p;
        if (static_cast<uint8_t>(c - '0') <= 9) {
            int32_t digit = c - '0';
            value = value > (kParamMax - digit) / 10 ? kParamMax : value * 10 + digit;
        } else if (c == ';' || c == ':') {
            params_[index] = value;
            if (index < 15) ++index;  // at 15, digits keep adding to the last
            if (c == ':') colons_ |= 1u << index;
            value = params_[index];
        } else if (c == '?') {
            privateMarker_ = '?';
        } else {
            break;
        }
    }
    params_[index] = value;
    paramIndex_ = index;
    return p;
}

namespace {

// The value of the n digits (at most four) at the bottom of a group with
// '0' taken from every byte: moved to the top of a four-digit group (the
// bytes above them shift out), then combined in pairs and the pairs in one.
inline int32_t groupValue(uint64_t digits, int n) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(digits)) << (32 - 8 * n));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF;
    v = (v * 100 + (v >> 16)) & 0xFFFF;
    return static_cast<int32_t>(v);
}

// The parameters of a sequence in the usual shape, a group of digits at a
// time: an optional leading "?", then numbers of at most four digits, each
// followed by ";", ":" or the final byte, all of it at least eight bytes
// before the end of the chunk. A group's digits are found and converted
// without a branch per byte (the digit loop's exit, at a different count
// each time, was the parser's commonest misprediction). Returns the final
// byte with values[0..index] filled, or nullptr for any other shape, which
// the byte loop then parses from the start.
inline const uint8_t* shortParameters(const uint8_t* p, const uint8_t* end, int32_t* values, int32_t& index,
                                      uint32_t& colons, char& marker) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kTops = 0x8080808080808080ULL;
    if (p < end && *p == '?') {
        marker = '?';
        ++p;
    }
    if (end - p < 8) return nullptr;
    const uint8_t* const last = end - 8;  // the last place a group may be read from
    // A parameter ended by ";" or ":" (false: one too many).
    auto separated = [&](uint8_t separator, int32_t v) {
        if (index == 15) return false;
        values[index++] = v;
        if (__builtin_expect(separator == ':', 0)) colons |= 1u << index;
        return true;
    };
    for (;;) {
        if (p > last) return nullptr;
        uint64_t x;
        std::memcpy(&x, p, 8);
        // A byte that is not a digit gets its top bit: below '0' by the
        // subtraction, above '9' by the addition, 0x80 and up by itself.
        // As in printableEnd, carries and borrows start only at a flagged
        // byte, so the lowest flag is exact.
        const uint64_t digits = x - 0x30 * kOnes;
        const uint64_t flags = ((x + 0x46 * kOnes) | digits | x) & kTops;
        if (flags == 0) return nullptr;
        const int n = __builtin_ctzll(flags) >> 3;
        if (n > 4) return nullptr;
        p += n;
        const uint8_t c = *p;
        if (c == ';' || c == ':') {
            if (!separated(c, groupValue(digits, n))) return nullptr;
            ++p;
            // A short group leaves the next one, often whole, in the bytes
            // read: taking it from there spares a load on the chain from
            // one group to the next.
            const uint64_t rest = flags >> (8 * (n + 1));
            if (rest == 0) continue;
            const int m = __builtin_ctzll(rest) >> 3;
            if (m > 4) return nullptr;
            const uint64_t next = digits >> (8 * (n + 1));
            p += m;
            const uint8_t d = *p;
            if (d == ';' || d == ':') {
                if (!separated(d, groupValue(next, m))) return nullptr;
                ++p;
                continue;
            }
            if (d < 0x40 || d >= 0x7F) return nullptr;
            values[index] = groupValue(next, m);
            return p;
        }
        if (c < 0x40 || c >= 0x7F) return nullptr;
        values[index] = groupValue(digits, n);
        return p;
    }
}

// The same, a byte at a time, for any shape: leaves p at the final byte, or
// nullptr when the sequence is not whole in the chunk or holds a byte other
// than digits, ";", ":" and "?", or more than 16 parameters.
inline void parametersByByte(const uint8_t*& p, const uint8_t* end, int32_t* values, int32_t& index, int32_t& value,
                             uint32_t& colons, char& marker) {
    constexpr int32_t kParamMax = EscapeInterpreter::kParamMax;
    for (;; ++p) {
        if (p == end) {
            p = nullptr;
            return;
        }
        uint8_t c = *p;
        if (static_cast<uint8_t>(c - '0') <= 9) {
            int32_t digit = c - '0';
            // Below 2^31 / 10 no digit can overflow.
            value = value < kParamMax / 10 ? value * 10 + digit
                    : value > (kParamMax - digit) / 10 ? kParamMax : value * 10 + digit;
        } else if (c == ';' || c == ':') {
            if (index == 15) {
                p = nullptr;
                return;
            }
            values[index++] = value;
            value = 0;
            if (c == ':') colons |= 1u << index;
        } else if (c == '?') {
            marker = '?';
        } else if (c >= 0x40 && c < 0x7F) {
            return;
        } else {
            p = nullptr;
            return;
        }
    }
}

}  // namespace

// A control sequence that lies wholly in the chunk, made only of digits,
// ";" and "?" before its final byte and with at most 16 parameters, is
// parsed into a local array and executed at once: the usual case, which
// so skips the state machine and the clearing of the parameter array.
// Returns the byte after the final one, or nullptr (nothing done) for
// anything else, which the byte machine then takes from the start.
const uint8_t* EscapeInterpreter::wholeSequence(const uint8_t* p, const uint8_t* end) {
    int32_t values[16];
    int32_t index = 0;
    int32_t value = 0;
    uint32_t colons = 0;
    char marker = 0;
    if (const uint8_t* final = shortParameters(p, end, values, index, colons, marker)) {
        p = final;
        value = values[index];
    } else {
        index = 0;
        colons = 0;
        marker = 0;
        parametersByByte(p, end, values, index, value, colons, marker);
        if (!p) return nullptr;
    }
    values[index] = value;
    if (*p == 'm') {
        selectGraphicRendition(values, index + 1, colons);
        return p + 1;
    }
    // execute() reads the first two parameters whatever the count.
    std::copy(values, values + index + 1, params_);
    if (index == 0) params_[1] = 0;
    paramIndex_ = index;
    colons_ = colons;
    privateMarker_ = marker;
    intermediate_ = 0;
    execute(*p);
    return p + 1;
}

void EscapeInterpreter::controlSequence(uint8_t c) {
    if (parameterByte(c) || c == 0x7F) return;  // DEL is ignored everywhere
    if (xterm_ && c >= 0x20 && c <= 0x2F) {
        intermediate_ = char(c);
        return;
    }
    if (xterm_ && c >= '<' && c <= '>') {
        privateMarker_ = char(c);
        return;
    }
    // xterm, as a VT100, carries out a control met inside a sequence and
    // goes on with the sequence; an ESC leaves it for a new one.
    if (xterm_ && c < 0x20 && !isCancel(c)) {
        if (c == 0x1B) state_ = kEscape;
        else ground(c);
        return;
    }
    state_ = kGround;
    if (!isCancel(c)) execute(c);
}

void EscapeInterpreter::execute(uint8_t final) {
    ScreenBuffer& b = buffer_;
    const int32_t p0 = params_[0], p1 = params_[1];
    // Sub-parameters mean something only to SGR; elsewhere the sequence is
    // not one this terminal knows.
    if (colons_ != 0 && final != 'm') {
        unrecognised();
        return;
    }
    if (xterm_ && (intermediate_ != 0 || (privateMarker_ != 0 && privateMarker_ != '?'))) {
        executeXtermExtra(final);
        return;
    }
    // xterm forgets a pending wrap on every cursor motion, one that lands on
    // the last column too: a program that writes the last column, moves
    // there again and writes once more (mc's frame corner) overwrites it.
    if (xterm_ && final < 0x80 && std::strchr("ABCDEFGHadef`", final)) b.dropPendingWrap();
    switch (final) {
    case '@': b.insertBlanks(pn()); break;  // ICH
    case 'A': moveRows(-pn()); break;       // CUU
    case 'B':                               // CUD
    case 'e': moveRows(pn()); break;        // VPR
    case 'C':                               // CUF
    case 'a':                               // HPR
        b.setColumn(static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(b.column()) + pn(), b.cols() - 1)));
        break;
    case 'D': b.setColumn(b.column() - std::min(b.column(), pn())); break;  // CUB
    case 'E': moveRows(pn()); b.carriageReturn(); break;                  // CNL
    case 'F': moveRows(-pn()); b.carriageReturn(); break;                 // CPL
    case 'G':                                                             // CHA
    case '`': b.setCursor(-1, p0 ? p0 - 1 : 0); break;                    // HPA
    case 'H':                                                             // CUP
    case 'f': b.setCursor(screenRow(p0), p1 ? p1 - 1 : 0); break;         // HVP
    case 'J':  // ED
        b.eraseInDisplay(p0 >= 1 && p0 <= 3 ? p0 : 0);
        if (xterm_ && p0 == 1) b.eraseChars(1);  // xterm's reaches the cursor cell too
        break;
    case 'K':  // EL
        b.eraseInLine(p0 == 1 || p0 == 2 ? p0 : 0, b.currentAttr);
        if (xterm_ && p0 == 1) b.eraseChars(1);
        break;
    case 'L': b.insertLines(pn()); break;   // IL
    case 'M': b.deleteLines(pn()); break;   // DL
    case 'P': b.deleteChars(pn()); break;   // DCH
    case 'X': b.eraseChars(pn()); break;    // ECH
    case 'c':  // DA: "VT102", or for xterm a VT220 with colours
        if (!privateMarker_ && xterm_) reply("\x1b[?62;22c", 9);
        else if (!privateMarker_) reply("\x1b[?6c", 5);
        break;
    case 'd': b.setCursor(screenRow(p0), -1); break;  // VPA
    case 'g':                                           // TBC
        if (p0 == 0 && b.column() < kTabColumns)
            tabStops_.reset(static_cast<size_t>(b.column()));
        else if (p0 == 3)
            tabStops_.reset();
        else if (p0 != 0)
            unrecognised();
        break;
    case 'h': setModes(true); break;                    // SM / DECSET
    case 'l': setModes(false); break;                   // RM / DECRST
    case 'm': selectGraphicRendition(params_, paramIndex_ + 1, colons_); break;  // SGR
    case 'n': deviceStatus(); break;                    // DSR
    case 'r':  // DECSTBM (xterm's CSI ? r restores modes: ignored)
        if (!(xterm_ && privateMarker_)) setScrollingRegion();
        break;
    case 's':
        if (!(xterm_ && privateMarker_)) b.saveCursor();  // xterm's CSI ? s saves modes: ignored
        break;
    case 'u':
        if (!(xterm_ && privateMarker_)) b.restoreCursor();  // CSI ? u asks for a keyboard protocol
        break;
    // The rest only under the xterm type: the linux type shows them as
    // unknown, as it always has.
    case 'S':  // SU
        if (xterm_) b.scrollRegionUp(std::min(pn(), b.rows())); else unrecognised();
        break;
    case 'T':  // SD (five parameters are xterm's mouse tracking: ignored)
        if (xterm_ && paramIndex_ == 0) b.scrollRegionDown(std::min(pn(), b.rows()));
        else if (!xterm_) unrecognised();
        break;
    case 'Z':  // CBT
        if (xterm_) backTab(pn()); else unrecognised();
        break;
    case 'I':  // CHT
        if (!xterm_) unrecognised();
        else
            for (int32_t n = std::min(pn(), b.cols()); n > 0; --n) horizontalTab();
        break;
    case 'b':  // REP
        if (xterm_) repeatLast(); else unrecognised();
        break;
    case 'i':  // MC: there is no printer
    case 't':  // xterm's window operations: the window is the program's
        if (!xterm_) unrecognised();
        break;
    default: unrecognised(); break;
    }
}

void EscapeInterpreter::executeXtermExtra(uint8_t final) {
    if (intermediate_ == ' ' && final == 'q' && privateMarker_ == 0) {
        terminal_.setCursorShape(params_[0]);  // DECSCUSR
    } else if (intermediate_ == '!' && final == 'p') {
        softReset();  // DECSTR
    } else if (intermediate_ == '$' && final == 'p' && paramIndex_ == 0) {
        reportMode(params_[0], privateMarker_ == '?');  // DECRQM
    } else if (intermediate_ == 0 && privateMarker_ == '>' && final == 'c' && params_[0] == 0) {
        // Secondary DA: a VT220 of firmware 10, so that programs reading
        // xterm's patch level from it ask for nothing newer.
        reply("\x1b[>1;10;0c", 10);
    }
    // Everything else (modifyOtherKeys, version and mode queries) is ignored.
}

// DECSTR as xterm does it: the modes back to their defaults, the screen
// and the scrollback as they are.
// DECRPM for the modes this terminal keeps: 1 set, 2 reset, 0 a mode it
// does not know (xterm's accepted, not kept modes among them).
void EscapeInterpreter::reportMode(int32_t mode, bool dec) {
    static const int32_t kKept[] = {1, 6, 7, 9, 25, 47, 1000, 1002, 1003, 1004, 1006, 1047, 1049, 2004};
    int value = 0;
    if (!dec) {
        if (mode == 4) value = buffer_.insertMode ? 1 : 2;
    } else if (std::find(std::begin(kKept), std::end(kKept), mode) != std::end(kKept)) {
        bool on;
        if (mode == 47 || mode == 1047 || mode == 1049) on = buffer_.alternateScreen();
        else if (mode == 7) on = buffer_.autoWrap != 0;
        else if (mode == 6) on = originMode_;
        else {
            auto it = privateModes_.find(mode);
            on = it != privateModes_.end() ? it->second : mode == 25;
        }
        value = on ? 1 : 2;
    }
    char text[40];
    const int n = std::snprintf(text, sizeof text, "\x1b[%s%d;%d$y", dec ? "?" : "", mode, value);
    if (n > 0 && n < static_cast<int>(sizeof text)) reply(text, n);
}

void EscapeInterpreter::softReset() {
    originMode_ = false;
    privateModes_[1] = false;
    privateModes_[25] = true;
    charsets_[0] = charsets_[1] = kAscii;
    setShift(0);
    terminal_.setAppCursorKeys(false);
    terminal_.setCursorVisible(true);
    if (xterm_) terminal_.setAppKeypad(false);
    buffer_.insertMode = 0;
    buffer_.autoWrap = 1;
    buffer_.currentAttr = 0;
    buffer_.setScrollRegion(0, buffer_.rows() - 1);
}

// Bounded by the screen's size: more could only write the same cells again.
void EscapeInterpreter::repeatLast() {
    const int64_t limit = int64_t(buffer_.rows()) * buffer_.cols();
    for (int64_t n = std::min<int64_t>(pn(), limit); n > 0; --n) {
        if (lastChar_ < 0x80 && lastChar_ >= 0x20)
            buffer_.putChar(char16_t(lastChar_));
        else
            buffer_.putCodePoint(lastChar_);
    }
}

void EscapeInterpreter::backTab(int32_t n) {
    int32_t c = buffer_.column();
    for (n = std::min(n, buffer_.cols()); n > 0 && c > 0; --n) {
        --c;
        while (c > 0 && !tabStop(c)) --c;
    }
    buffer_.setColumn(c);
}

// SGR - ECMA-48 8.3.117, with the colour forms of ITU T.416 as xterm reads
// them. A bare 38 / 39 keep the Linux console's meaning (underline on,
// default colour with underline off).
namespace {

// What the SGR codes below 108 that take no further parameters do to the
// attribute: a = (a & keep) | set. A code with keep == 0 and set == 1 (an
// attribute no code makes) is left to the switch: 4, 38, 48 and the codes
// not known here. One table step instead of a jump per code, the colour
// corpora's commonest indirect misprediction.
struct SgrStep {
    CellAttr keep, set;
};
constexpr SgrStep kSgrSpecial = {0, 1};
constexpr int32_t kSgrSteps = 108;

constexpr std::array<SgrStep, kSgrSteps> sgrSteps() {
    std::array<SgrStep, kSgrSteps> t{};
    for (auto& step : t) step = kSgrSpecial;
    constexpr CellAttr all = ~CellAttr(0);
    auto flag = [&t](int32_t code, CellAttr f) { t[size_t(code)] = {all, f}; };
    auto clear = [&t](int32_t code, CellAttr f) { t[size_t(code)] = {~f, 0}; };
    t[0] = {0, 0};
    flag(1, attr::kBold);
    flag(2, attr::kDim);
    flag(3, attr::kItalic);
    flag(7, attr::kReverse);
    flag(9, attr::kStrike);
    flag(21, attr::kUnderline);  // doubly underlined
    clear(22, attr::kBold | attr::kDim);
    clear(23, attr::kItalic);
    clear(24, attr::kUnderline);
    clear(27, attr::kReverse);
    clear(29, attr::kStrike);
    for (uint32_t n = 0; n < 8; ++n) {
        t[30 + n] = {~attr::kFgMask, CellAttr(colour::indexed(n)) << attr::kFgShift};
        t[40 + n] = {~attr::kBgMask, CellAttr(colour::indexed(n)) << attr::kBgShift};
        t[90 + n] = {~attr::kFgMask, CellAttr(colour::indexed(n + 8)) << attr::kFgShift};
        t[100 + n] = {~attr::kBgMask, CellAttr(colour::indexed(n + 8)) << attr::kBgShift};
    }
    t[39] = {~(attr::kFgMask | attr::kUnderline), 0};
    t[49] = {~attr::kBgMask, 0};
    return t;
}
constexpr std::array<SgrStep, kSgrSteps> kSgrTable = sgrSteps();

}  // namespace

void EscapeInterpreter::selectGraphicRendition(const int32_t* params, int32_t count, uint32_t colons) {
    CellAttr a = buffer_.currentAttr;
    for (int32_t i = 0; i < count; ++i) {
        int32_t p = params[i];
        if (static_cast<uint32_t>(p) < kSgrSteps) {
            const SgrStep& step = kSgrTable[size_t(p)];
            if (step.keep != 0 || step.set != 1) {
                a = (a & step.keep) | step.set;
                continue;
            }
        }
        switch (p) {
        case 0: a = 0; break;
        case 1: a |= attr::kBold; break;
        case 2: a |= attr::kDim; break;
        case 3: a |= attr::kItalic; break;
        case 4:
            // 4:0 is "no underline"; 4:1 .. 4:5 the underline styles, all drawn as one.
            if (i + 1 < count && (colons >> (i + 1) & 1)) a = params[++i] == 0 ? a & ~attr::kUnderline : a | attr::kUnderline;
            else a |= attr::kUnderline;
            break;
        case 7: a |= attr::kReverse; break;
        case 9: a |= attr::kStrike; break;
        case 21: a |= attr::kUnderline; break;  // doubly underlined
        case 22: a &= ~(attr::kBold | attr::kDim); break;
        case 23: a &= ~attr::kItalic; break;
        case 24: a &= ~attr::kUnderline; break;
        case 27: a &= ~attr::kReverse; break;
        case 29: a &= ~attr::kStrike; break;
        case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
            a = attr::withForeground(a, colour::indexed(uint32_t(p - 30)));
            break;
        case 38: case 48: {
            // The ";" forms, the commonest, without the call.
            int32_t used = 0;
            uint32_t c;
            const bool semicolon = !((colons >> (i + 1)) & 1);
            if (semicolon && i + 2 < count && params[i + 1] == 5) {
                c = indexedOf(params + i + 2);
                used = 2;
            } else if (semicolon && i + 4 < count && params[i + 1] == 2) {
                c = rgbOf(params + i + 2);
                used = 4;
            } else {
                c = extendedColour(params, count, colons, i, used);
            }
            i += used;
            if (c == kKeepColour) break;
            if (c == kBareColour) a = p == 38 ? attr::withForeground(a, colour::kDefault) | attr::kUnderline : a;
            else a = p == 38 ? attr::withForeground(a, c) : attr::withBackground(a, c);
            break;
        }
        case 39: a = attr::withForeground(a, colour::kDefault) & ~attr::kUnderline; break;
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
            a = attr::withBackground(a, colour::indexed(uint32_t(p - 40)));
            break;
        case 49: a = attr::withBackground(a, colour::kDefault); break;
        case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
            a = attr::withForeground(a, colour::indexed(uint32_t(p - 90 + 8)));
            break;
        case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107:
            a = attr::withBackground(a, colour::indexed(uint32_t(p - 100 + 8)));
            break;
        default:
            // Sub-parameters of a code not known here go with it.
            while (i + 1 < count && (colons >> (i + 1) & 1)) ++i;
            break;
        }
    }
    buffer_.currentAttr = a;
}

// 38;5;N and 38;2;R;G;B, or with colons 38:5:N, 38:2:R:G:B and
// 38:2:ID:R:G:B (the colour space id is skipped). A value out of range
// (an index above 255, a component above 255) leaves the colour as it was
// and the parameters are used up all the same, as in xterm; a form cut
// short by the end of the list is ignored.
uint32_t EscapeInterpreter::indexedOf(const int32_t* n) { return *n <= 255 ? colour::indexed(uint32_t(*n)) : kKeepColour; }

uint32_t EscapeInterpreter::rgbOf(const int32_t* c) {
    if (c[0] > 255 || c[1] > 255 || c[2] > 255) return kKeepColour;
    return colour::rgb(uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]));
}

uint32_t EscapeInterpreter::extendedColour(const int32_t* params, int32_t count, uint32_t colons, int32_t i,
                                           int32_t& used) {
    used = 0;
    if (i + 1 >= count) return kBareColour;
    const bool colon = (colons >> (i + 1)) & 1;
    const int32_t form = params[i + 1];
    if (colon) {
        int32_t n = 1;
        while (i + 1 + n < count && (colons >> (i + 1 + n) & 1)) ++n;
        used = n;  // the whole sub-parameter list belongs to this code
        const int32_t* sub = params + i + 2;
        if (form == 5 && n >= 2) return indexedOf(sub);
        if (form == 2 && n >= 4) return rgbOf(n >= 5 ? sub + 1 : sub);
        return kKeepColour;
    }
    if (form != 5 && form != 2) return kBareColour;
    const int32_t wanted = form == 5 ? 2 : 4;
    used = std::min(wanted, count - 1 - i);
    if (used < wanted) return kKeepColour;
    return form == 5 ? indexedOf(params + i + 2) : rgbOf(params + i + 2);
}

void EscapeInterpreter::setModes(bool on) {
    for (int32_t i = 0; i <= paramIndex_; ++i) {
        int32_t p = params_[i];
        if (xterm_ && privateMarker_ == '?') privateModes_[p] = on;
        if (xterm_ && privateMarker_ == '?' && xtermMode(p, on)) continue;
        if (privateMarker_ == '?') {
            if (p == 1) {
                terminal_.setAppCursorKeys(on);  // DECCKM
            } else if (p == 7) {
                buffer_.autoWrap = on;  // DECAWM
            } else if (p == 25) {
                terminal_.setCursorVisible(on);  // DECTCEM
            } else if (p == 2004) {
                terminal_.setBracketedPaste(on);
            } else if (p != 1049 && p != 5 && p != 9 && p != 1000) {
                // Accepted quietly: the alternate screen (1049) and the
                // reverse screen (5, the visual bell) are not kept, and
                // mouse reports (9, 1000: curses asks for them because the
                // linux entry has a mouse key) are never sent.
                unrecognised();
            }
        } else if (p == 4) {
            buffer_.insertMode = on;  // IRM
        } else {
            unrecognised();
        }
    }
}

bool EscapeInterpreter::xtermMode(int32_t mode, bool on) {
    switch (mode) {
    case 47:
    case 1047:
        if (on) buffer_.enterAlternateScreen(); else buffer_.leaveAlternateScreen();
        return true;
    case 1048:
        if (on) buffer_.saveCursor(); else buffer_.restoreCursor();
        return true;
    case 6:  // DECOM: rows count from the region's top; the cursor goes home
        originMode_ = on;
        buffer_.setCursor(screenRow(1), 0);
        return true;
    case 1049:
        // The cursor is saved on the main screen and restored before the
        // main screen comes back, at the same row either way.
        if (on && !buffer_.alternateScreen()) {
            buffer_.saveCursor();
            buffer_.enterAlternateScreen();
        } else if (!on && buffer_.alternateScreen()) {
            buffer_.restoreCursor();
            buffer_.leaveAlternateScreen();
        }
        return true;
    case 9:
    case 1000:
    case 1002:
    case 1003:
    case 1006: terminal_.setMouseMode(mode, on); return true;
    case 1004: terminal_.setFocusReports(on); return true;
    case 1:
    case 7:
    case 25:
    case 2004: return false;  // as for the linux type
    default: return true;     // xterm's other modes are accepted and not kept
    }
}

void EscapeInterpreter::deviceStatus() {
    if (params_[0] == 5) {
        reply("\x1b[0n", 4);
    } else if (params_[0] == 6) {
        int32_t row, col;
        buffer_.getCursor(row, col);
        char text[32];
        int n = std::snprintf(text, sizeof text, "\x1b[%d;%dR", row + 1, col + 1);
        reply(text, n);
    } else {
        unrecognised();
    }
}

void EscapeInterpreter::setScrollingRegion() {
    int64_t top = params_[0] <= 0 ? 0 : static_cast<int64_t>(params_[0]) - 1;
    int64_t bottom = params_[1] <= 0 ? terminal_.terminalRows() : params_[1];
    int64_t rows = buffer_.rows();
    if (top <= rows - 1 && bottom - 1 >= 0 && bottom - 1 <= rows - 1) {
        buffer_.setScrollRegion(static_cast<int32_t>(top), static_cast<int32_t>(bottom - 1));
        // xterm, as a VT100, homes the cursor (in origin mode to the
        // region's top).
        if (xterm_) buffer_.setCursor(screenRow(1), 0);
    }
}

// Up (n < 0) or down n rows. xterm, as a VT100, stops at the scrolling
// region's edge when the cursor starts inside the region.
void EscapeInterpreter::moveRows(int32_t n) {
    if (!xterm_) {
        if (n < 0) buffer_.cursorUp(-n); else buffer_.cursorDown(n);
        return;
    }
    int32_t row = 0, col = 0;
    buffer_.getCursor(row, col);
    const int32_t top = row >= buffer_.scrollTop() ? buffer_.scrollTop() : 0;
    const int32_t bottom = row <= buffer_.scrollBottom() ? buffer_.scrollBottom() : buffer_.rows() - 1;
    const int64_t target = static_cast<int64_t>(row) + n;
    buffer_.setCursor(static_cast<int32_t>(std::max<int64_t>(top, std::min<int64_t>(target, bottom))), -1);
}

// The screen row of row parameter p (1-based, 0 for 1): in origin mode it
// counts from the scrolling region's top and stays inside the region.
int32_t EscapeInterpreter::screenRow(int32_t p) const {
    const int32_t row = p ? p - 1 : 0;
    if (!originMode_) return row;
    return std::min(buffer_.scrollTop() + std::min(row, buffer_.rows()), buffer_.scrollBottom());
}

void EscapeInterpreter::reply(const char* bytes, int32_t length) {
    (void)terminal_.enqueueReply(bytes, length);  // a full queue drops it
}

void EscapeInterpreter::unrecognised() {
    if (xterm_) {
        ++ignored_;
        state_ = kGround;
        return;
    }
    buffer_.putChar(u'T');
    buffer_.putChar(u'D');
    state_ = kGround;
}
