// The input format and the run shared by the terminal core's fuzz targets.
// The first bytes of an input choose the geometry, scrollback, chunk size and
// a few buffer calls; the rest is fed through the interpreter the way vtdump
// replays a stream. Any inconsistency the buffer reports about itself traps.
//
// Header: flags; rows (int32 if flags&1, else int8); cols (int32 if flags&2,
// else uint8); scrollback (int32 if flags&4, else int8 * 4); chunk (uint8, 0 =
// all at once); then (flags >> 4) & 7 calls (flags & 8: the interpreter
// under the xterm-256color type), each a kind byte and four
// parameters (int32 if kind&0x80, else int16), little-endian throughout.
//
// Sizes::Small folds every size (header and calls) into a small screen and
// ring, so an input costs microseconds; Sizes::Any takes them as they come,
// absurd ones included (the buffer clamps them), and renders the screen.
// Both read the same header, so one corpus seeds both targets.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"
#include "core/EscapeInterpreter.h"
#include "core/LineSink.h"
#include "core/RecordingTerminal.h"
#include "core/Replay.h"
#include "core/ScreenBuffer.h"
#include "core/ScreenJson.h"

namespace vtfuzz {

enum class Sizes { Small, Any };

class Header {
public:
    Header(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
    int32_t i16() { return static_cast<int16_t>(u8() | (u8() << 8)); }
    int32_t i32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(u8()) << (8 * k);
        int32_t out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
    const uint8_t* rest() const { return p_; }
    size_t restSize() const { return static_cast<size_t>(end_ - p_); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

struct Call {
    uint8_t kind;
    int32_t a, b, c, d;
};

class CountingSink final : public LineSink {
public:
    void writeLine(const char16_t* chars, int32_t length) override {
        for (int32_t i = 0; i < length; ++i) sum += chars[i];
        ++lines;
    }
    uint64_t sum = 0, lines = 0;
};

// Small sizes keep zero and negative values (the clamping paths) and fold
// the rest into [1, limit].
inline int32_t fold(int32_t v, Sizes sizes, int32_t limit) {
    if (sizes == Sizes::Any || v <= 0) return v;
    return 1 + (v - 1) % limit;
}

constexpr int32_t kSmallRows = 48;
constexpr int32_t kSmallCols = 160;
constexpr int32_t kSmallRing = 256;

inline void check(const ScreenBuffer& b) {
    if (b.invariantViolation()) __builtin_trap();
}

inline void perform(ScreenBuffer& b, const Call& k, CountingSink& sink, Sizes sizes) {
    const bool flag = k.kind & 0x08, flag2 = k.kind & 0x10, flag3 = k.kind & 0x20;
    switch (k.kind & 0x07) {
    case 0: {
        std::lock_guard<BufferMutex> lock(b.mutex());
        b.resize(fold(k.a, sizes, kSmallRows), fold(k.b, sizes, kSmallCols));
        break;
    }
    case 1: b.setRingSize(fold(k.a, sizes, kSmallRing)); break;
    case 2: {
        b.selectRange(k.a, k.b, k.c, k.d);
        std::u16string text;
        b.selectionText(text);
        break;
    }
    case 3: {
        const char16_t pattern[3] = {static_cast<char16_t>(k.c & 0xFF), static_cast<char16_t>((k.c >> 8) & 0xFF), 0};
        int32_t line = k.a, offset = k.b;
        for (int i = 0; i < 3; ++i) {
            if (!b.find(std::u16string(pattern, (k.d & 1) ? 1 : 2), flag, flag2, flag3, line, offset)) break;
        }
        break;
    }
    case 4: {
        std::lock_guard<BufferMutex> lock(b.mutex());
        int32_t first = 0, last = 0;
        b.wordBounds(k.a, k.b, flag, first, last);
        std::u16string text;
        std::vector<int32_t> lengths;
        b.logicalLineText(flag2, k.c, text, lengths);
        break;
    }
    case 5: {
        b.clearSelection();
        std::lock_guard<BufferMutex> lock(b.mutex());
        b.selectCells(k.a, k.b, k.c);
        break;
    }
    case 6: {
        std::lock_guard<BufferMutex> lock(b.mutex());
        b.setLogSink(b.logSink() ? nullptr : &sink);
        break;
    }
    default: {
        std::lock_guard<BufferMutex> lock(b.mutex());
        b.insertBlanks(k.a);
        b.deleteChars(k.b);
        b.cursorUp(k.c);
        b.cursorDown(k.d);
        b.eraseChars(k.a);
        b.insertLines(k.b);
        b.deleteLines(k.c);
        b.setCursor(k.d, k.a);
        break;
    }
    }
}

inline int run(const uint8_t* data, size_t size, Sizes sizes) {
    Header in(data, size);
    const uint8_t flags = in.u8();
    const int32_t rows = fold((flags & 1) ? in.i32() : static_cast<int8_t>(in.u8()), sizes, kSmallRows);
    const int32_t cols = fold((flags & 2) ? in.i32() : in.u8(), sizes, kSmallCols);
    const int32_t scrollback = fold((flags & 4) ? in.i32() : static_cast<int8_t>(in.u8()) * 4, sizes, kSmallRing);
    const size_t chunk = in.u8();
    std::vector<Call> calls((flags >> 4) & 7);
    for (Call& k : calls) {
        k.kind = in.u8();
        bool wide = k.kind & 0x80;
        int32_t* params[] = {&k.a, &k.b, &k.c, &k.d};
        for (int32_t* p : params) *p = wide ? in.i32() : in.i16();
    }

    GlobalSettings settings;
    settings.ScrollbackSize = scrollback;
    settings.SelectSplitterCustomize = flags & 0x80;
    settings.SelectSplitterExclude = u"-./";
    ScreenBuffer buffer(settings);
    {
        std::lock_guard<BufferMutex> lock(buffer.mutex());
        buffer.resize(rows, cols);
    }
    RecordingTerminal terminal(buffer.rows());
    EscapeInterpreter interpreter(terminal, buffer);
    interpreter.setXterm(flags & 0x08);
    CountingSink sink;

    // Calls go between chunks, so geometry changes land mid-stream.
    const uint8_t* stream = in.rest();
    const size_t length = in.restSize();
    const size_t step = chunk ? chunk : (length ? length : 1);
    size_t next = 0;
    for (size_t off = 0; off < length; off += step) {
        replay(buffer, interpreter, stream + off, std::min(step, length - off), 0);
        if (next < calls.size()) {
            const Call& k = calls[next++];
            perform(buffer, k, sink, sizes);
            if ((k.kind & 0x07) <= 1) check(buffer);  // a geometry change moves every line
        }
    }
    while (next < calls.size()) perform(buffer, calls[next++], sink, sizes);
    check(buffer);

    // Rendering is the slow half of an input on a large screen; the small
    // target leaves it to this one.
    if (sizes == Sizes::Any) {
        std::lock_guard<BufferMutex> lock(buffer.mutex());
        if (screenJson(buffer, terminal).empty()) __builtin_trap();
    }
    return 0;
}

}  // namespace vtfuzz
