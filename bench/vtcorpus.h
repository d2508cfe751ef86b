// vtcorpus: deterministic byte streams that stand in for what a shell sends a
// terminal: log lines, colour-heavy text, UTF-8 text and full-screen cursor
// work. Each stream uses only sequences the escape interpreter understands,
// so a benchmark times real work and never the "TD" fallback for unknown
// input. The same kind and size always give the same bytes (fixed seeds).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vtcorpus {

enum class Kind { Log, Colour, Utf8, Cursor };

struct KindInfo {
    Kind kind;
    const char* name;  // also the file name stem for written corpora
    const char* what;
};
extern const KindInfo kKinds[4];

// At least `bytes` bytes of the kind; generation stops at the first record
// (line or screen operation) boundary at or past `bytes`.
std::string generate(Kind kind, size_t bytes);

// The screen the cursor corpus addresses: every position and scrolling
// region it sends lies within it, so it is valid on any screen at least this
// large.
constexpr int kCursorRows = 25;
constexpr int kCursorCols = 80;

}  // namespace vtcorpus
