// Test fixtures of the terminal core: a terminal (settings, buffer,
// recording terminal side, interpreter) fed from byte strings, and readers
// that turn screen rows and lines into UTF-8 strings for comparisons.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"
#include "core/EscapeInterpreter.h"
#include "core/LineSink.h"
#include "core/RecordingTerminal.h"
#include "core/ScreenBuffer.h"
#include "core/ScreenJson.h"
#include "core/TextCodec.h"

struct Geometry {
    int32_t rows = 5;
    int32_t cols = 10;
    int32_t scrollback = 50;
    bool xterm = false;  // the interpreter under the xterm-256color type
};

// One terminal of the core, sized like a window would size it.
struct Term {
    GlobalSettings settings;
    std::unique_ptr<ScreenBuffer> buffer;
    RecordingTerminal side;
    std::unique_ptr<EscapeInterpreter> interp;

    explicit Term(Geometry g = {}) : side(g.rows) {
        settings.ScrollbackSize = g.scrollback;
        buffer = std::make_unique<ScreenBuffer>(settings);
        buffer->resize(g.rows, g.cols);
        side.rows = buffer->rows();
        interp = std::make_unique<EscapeInterpreter>(side, *buffer);
        interp->setXterm(g.xterm);
    }
    ScreenBuffer& b() { return *buffer; }

    void feed(const std::string& bytes) {
        std::lock_guard<BufferMutex> lock(buffer->mutex());
        interp->feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // Cells 0..length-1 of the line at a ring index, as UTF-8.
    std::string lineText(int32_t ringIndex) const {
        const ScreenLine* l = buffer->peekLine(ringIndex);
        std::string out;
        std::u16string units;
        if (l) buffer->appendLineText(units, *l);
        textcodec::appendUtf8(out, units.data(), units.size());
        return out;
    }
    // Line number k counted from firstLine.
    std::string lineNo(int32_t k) const { return lineText(buffer->firstLine() + k); }
    std::string row(int32_t r) const { return lineText(buffer->screenTop() + r); }
    const ScreenLine* rowLine(int32_t r) const { return buffer->peekLine(buffer->screenTop() + r); }
    CellAttr attrAt(int32_t r, int32_t c) const {
        const ScreenLine* l = rowLine(r);
        return l && c < l->capacity ? l->attrs[c] : 0;
    }
    std::string json() const { return screenJson(*buffer, side); }
    std::pair<int32_t, int32_t> cursor() const {
        int32_t r, c;
        buffer->getCursor(r, c);
        return {r, c};
    }
};

inline std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Records what the session log would be given.
class RecordingSink final : public LineSink {
public:
    void writeLine(const char16_t* chars, int32_t length) override {
        std::string s;
        textcodec::appendUtf8(s, chars, static_cast<size_t>(length));
        lines.push_back(s);
    }
    std::vector<std::string> lines;
};

// Deterministic byte stream (xorshift64*), the same on every machine.
class Prng {
public:
    explicit Prng(uint64_t seed) : s_(seed ? seed : 1) {}
    uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1DULL;
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

private:
    uint64_t s_;
};
