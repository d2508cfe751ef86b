// ScreenBuffer: the visible screen and its scrollback as one ring of text
// lines, one UTF-16 unit and one attribute word per cell. The escape
// interpreter is its only writer of text; the terminal window reads it to
// paint, select, copy and search. Knows nothing of windows, fonts or sockets.
//
// Locking: operations marked "locks" take the mutex themselves; every other
// operation expects the caller to hold it (the worker holds it for a whole
// received chunk, the GUI thread while painting or resizing).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/BufferMutex.h"

class LineSink;
struct GlobalSettings;
class ScreenBuffer;

// Attribute word bits.
namespace attr {
constexpr uint32_t kBold = 0x1;
constexpr uint32_t kReverse = 0x2;
constexpr uint32_t kUnderline = 0x4;
constexpr int kFgShift = 10;
constexpr uint32_t kFgMask = 0x0003FC00;
constexpr int kBgShift = 18;
constexpr uint32_t kBgMask = 0x03FC0000;
constexpr uint32_t kSelected = 0x40000000;
}  // namespace attr

// One text line. Cells never written hold a space and attribute 0. The
// cursor column and wrap-pending flag live in the cursor line's record.
struct ScreenLine {
    ScreenBuffer* owner = nullptr;
    int32_t capacity = 0;  // cells allocated; always > highest index written
    char16_t* chars = nullptr;
    uint32_t* attrs = nullptr;
    int32_t column = 0;
    int32_t length = 0;       // cells in use: 0..length-1
    int32_t wrapPending = 0;  // the last column was written; the next printable wraps
    int32_t continued = 0;    // ended by an automatic wrap

    explicit ScreenLine(ScreenBuffer* buffer, int32_t cols);
    ~ScreenLine();
    ScreenLine(const ScreenLine&) = delete;
    ScreenLine& operator=(const ScreenLine&) = delete;

    // Makes cell i addressable (reallocates to the smallest multiple of 64
    // above i when i >= capacity - 1; new cells are spaces with attribute 0).
    void grow(int32_t i);
    // Every cell a space with attribute 0; column, length and flags 0.
    void clear();
};

class ScreenBuffer {
public:
    // ringSize comes from settings.ScrollbackSize; the settings are also read
    // for word selection. The reference must outlive the buffer.
    explicit ScreenBuffer(const GlobalSettings& settings);
    ~ScreenBuffer();
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;

    BufferMutex& mutex() { return mutex_; }

    // ---- text and cursor (caller holds the lock) ----
    void putChar(char16_t ch);
    void newLine();
    void lineFeed();
    void reverseIndex();
    void carriageReturn();
    void setCursor(int32_t row, int32_t col);  // negative = keep
    void getCursor(int32_t& row, int32_t& col) const;
    void saveCursor();
    void restoreCursor();
    void cursorUp(int32_t n);
    void cursorDown(int32_t n);
    // Column changes with the clamping rule (clamp to cols-1; wrapPending is
    // cleared unless the new column is exactly cols-1).
    void setColumn(int32_t col);
    int32_t column() const;

    // ---- erase and edit (caller holds the lock) ----
    void eraseInDisplay(int32_t kind);
    void eraseInLine(int32_t kind, uint32_t attribute);
    void insertBlanks(int32_t n);
    void deleteChars(int32_t n);
    void eraseChars(int32_t n);
    void insertLines(int32_t n);
    void deleteLines(int32_t n);

    // ---- selection, words, search ----
    bool clearSelection();  // locks
    void selectRange(int32_t startLineNo, int32_t startCol, int32_t endLineNo, int32_t endCol);  // locks
    void selectCells(int32_t ringIndex, int32_t first, int32_t last);
    bool selectionText(std::u16string& out);  // locks
    bool wordBounds(int32_t ringIndex, int32_t col, bool wholeString, int32_t& first, int32_t& last);
    bool find(const std::u16string& pattern, bool reverse, bool wholeWord, bool matchCase,
              int32_t& lineIndex, int32_t& offset);  // locks
    int32_t logicalLineText(bool reverse, int32_t ringIndex, std::u16string& text,
                            std::vector<int32_t>& lengths);

    // ---- geometry (caller holds the lock unless stated) ----
    void resize(int32_t rows, int32_t cols);
    void setRingSize(int32_t newSize);  // locks

    // ---- session log hook (caller holds the lock) ----
    void setLogSink(LineSink* sink) { logSink_ = sink; }
    LineSink* logSink() const { return logSink_; }

    // ---- read access for painters, tools and tests (caller holds the lock) ----
    int32_t rows() const { return rows_; }
    int32_t cols() const { return cols_; }
    int32_t ringSize() const { return ringSize_; }
    int32_t firstLine() const { return firstLine_; }
    int32_t lastLine() const { return lastLine_; }
    int32_t cursorLine() const { return cursorLine_; }
    int32_t usedLines() const;
    int32_t screenTop() const;
    int32_t screenBottom() const;
    int32_t scrollTop() const { return scrollTop_; }
    int32_t scrollBottom() const { return scrollBottom_; }
    // The line at a ring index (taken modulo ringSize), created on first touch.
    ScreenLine& line(int32_t ringIndex);
    // The line if its slot was ever touched, else nullptr; never allocates.
    const ScreenLine* peekLine(int32_t ringIndex) const;
    int32_t ringIndex(int32_t i) const;  // i modulo ringSize, never negative

    int32_t insertMode = 0;
    int32_t autoWrap = 1;
    uint32_t currentAttr = 0;

    // Count of ScreenLine allocations so far (for the benchmark's
    // "no allocation once the ring is full" check).
    uint64_t lineAllocations() const { return lineAllocations_; }

private:
    // The implementation adds what it needs here.
    const GlobalSettings& settings_;
    BufferMutex mutex_;
    int32_t rows_ = 25;
    int32_t cols_ = 80;
    int32_t savedRow_ = 0, savedCol_ = 0;
    int32_t lastLine_ = 0, firstLine_ = 0, cursorLine_ = 0;
    int32_t ringSize_ = 500;
    std::vector<std::unique_ptr<ScreenLine>> lines_;
    int32_t scrollTop_ = 0, scrollBottom_ = 24;
    std::vector<int32_t> selectedLines_;
    LineSink* logSink_ = nullptr;
    uint64_t lineAllocations_ = 0;
};
