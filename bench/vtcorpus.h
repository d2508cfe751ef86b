// vtcorpus: deterministic byte streams that stand in for what a shell sends a
// terminal: log lines, colour-heavy text (eight colours, or 256 and 24-bit
// ones), UTF-8 text (one-cell, or wide, emoji and combining), full-screen
// cursor work, and the recordings of real full-screen programs kept with the core
// tests. Each stream uses only sequences the escape interpreter understands,
// so a benchmark times real work and never the "TD" fallback for unknown
// input. The same kind and size always give the same bytes (fixed seeds).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vtcorpus {

enum class Kind { Log, Colour, Utf8, Cursor, Truecolour, Wide, Recordings };

struct KindInfo {
    Kind kind;
    const char* name;  // also the file name stem for written corpora
    const char* what;
};
extern const KindInfo kKinds[7];

// At least `bytes` bytes of the kind; generation stops at the first record
// (line, screen operation or recording) boundary at or past `bytes`. The
// recordings come from recordingsDir(); empty when none can be read.
std::string generate(Kind kind, size_t bytes);

// The screen the cursor corpus addresses: every position and scrolling
// region it sends lies within it, so it is valid on any screen at least this
// large.
constexpr int kCursorRows = 25;
constexpr int kCursorCols = 80;

// The folder of the program recordings (tests/core/recordings).
const char* recordingsDir();

}  // namespace vtcorpus
