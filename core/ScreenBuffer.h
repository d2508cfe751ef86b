// ScreenBuffer: the visible screen and its scrollback as one ring of text
// lines, one UTF-16 unit and one 64-bit attribute word per cell. The escape
// interpreter is its only writer of text; the terminal window reads it to
// paint, select, copy and search. Knows nothing of windows, fonts or sockets.
//
// Locking: operations marked "locks" take the mutex themselves; every other
// operation expects the caller to hold it (the worker holds it for a whole
// received chunk, the GUI thread while painting or resizing). Lock-checked
// builds (core/BufferMutex.h) verify that at the entry of those operations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/BufferMutex.h"

class LineSink;
struct ScreenSettings;
class ScreenBuffer;

// One cell's attribute word. Flags in the low byte; the foreground and the
// background colour are 25-bit fields of the form colour::...; the
// selection is a flag of its own. Attribute 0 is plain text in the
// default colours.
using CellAttr = uint64_t;

namespace colour {
// A colour field: 0 the default colour, 1 + n indexed colour n (0-255: 0-15
// the preferences' table, then the 6x6x6 cube and the grey ramp as xterm
// defines them), or kRgb | 0xRRGGBB.
constexpr uint32_t kDefault = 0;
constexpr uint32_t kRgb = 1u << 24;
constexpr uint32_t kMask = (1u << 25) - 1;
constexpr uint32_t indexed(uint32_t n) { return 1 + (n & 0xFF); }
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return kRgb | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
constexpr bool isRgb(uint32_t c) { return (c & kRgb) != 0; }
constexpr bool isIndexed(uint32_t c) { return c != 0 && !isRgb(c); }
constexpr uint32_t index(uint32_t c) { return (c - 1) & 0xFF; }  // for an indexed field
}  // namespace colour

namespace attr {
constexpr CellAttr kBold = 0x1;
constexpr CellAttr kReverse = 0x2;
constexpr CellAttr kUnderline = 0x4;
constexpr CellAttr kItalic = 0x8;
constexpr CellAttr kStrike = 0x10;
constexpr CellAttr kDim = 0x20;
// The two cells of a character two columns wide: the first holds it, the
// second (the tail) holds nothing of its own (or, for a character outside
// the BMP, its low surrogate).
constexpr CellAttr kWide = 0x40;
constexpr CellAttr kWideTail = 0x80;
constexpr CellAttr kSelected = 0x100;
// Combining marks follow the cell's character (kept by the buffer, see
// ScreenBuffer::marksOf).
constexpr CellAttr kMarks = 0x200;
constexpr int kFgShift = 14;
constexpr int kBgShift = 39;
constexpr CellAttr kFgMask = CellAttr(colour::kMask) << kFgShift;
constexpr CellAttr kBgMask = CellAttr(colour::kMask) << kBgShift;
// What the interpreter's SGR state may hold (never width or selection).
constexpr CellAttr kStyleMask = ~(kWide | kWideTail | kSelected | kMarks);

constexpr uint32_t foreground(CellAttr a) { return uint32_t(a >> kFgShift) & colour::kMask; }
constexpr uint32_t background(CellAttr a) { return uint32_t(a >> kBgShift) & colour::kMask; }
constexpr CellAttr withForeground(CellAttr a, uint32_t c) { return (a & ~kFgMask) | (CellAttr(c & colour::kMask) << kFgShift); }
constexpr CellAttr withBackground(CellAttr a, uint32_t c) { return (a & ~kBgMask) | (CellAttr(c & colour::kMask) << kBgShift); }

// The attribute number of the first terminal model, which tools and saved
// expectations read: bold 0x1, reverse 0x2, underline 0x4, foreground
// colour n (0-7) bit 10 + n, background colour n bit 18 + n, selected
// 0x40000000. Everything else of a cell is left out.
uint32_t legacyNumber(CellAttr a);
}  // namespace attr

// One text line. Cells never written hold a space and attribute 0. The
// cursor column and wrap-pending flag live in the cursor line's record.
// chars and attrs share one heap block (attrs first, then chars). A full
// ring holds as many records as lines, so a record is kept to 40 bytes and
// taken from a pool of records rather than one heap chunk each.
struct ScreenLine {
    CellAttr* attrs = nullptr;
    char16_t* chars = nullptr;
    int32_t capacity = 0;  // cells allocated; always > highest index written
    int32_t column = 0;
    int32_t length = 0;  // cells in use: 0..length-1
    // Cells from this index on are known to be spaces with attribute 0, so
    // clearing a recycled line touches only what was written. Code that
    // writes cells directly must raise it.
    int32_t dirtyEnd = 0;
    // Two bytes, not one: a store through a char type may alias any object,
    // which would make the text loops reload the line's pointers after it.
    int16_t wrapPending = 0;  // the last column was written; the next printable wraps
    int16_t continued = 0;    // ended by an automatic wrap
    // Counts clear()s: a marks slot taken at another count is stale,
    // which the slot search so learns without reading the line's cells.
    uint32_t epoch = 0;

    // storage: room for cols + 1 cells the line does not own (nullptr: a
    // heap chunk of its own).
    explicit ScreenLine(int32_t cols, CellAttr* storage = nullptr);
    ~ScreenLine();
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    ScreenLine(const ScreenLine&) = delete;
    ScreenLine& operator=(const ScreenLine&) = delete;

    // Makes cell i addressable with one cell to spare: when i >= capacity - 1
    // the storage grows to the smallest multiple of 64 above i + 1 (new cells
    // are spaces with attribute 0). i must stay below kMaxLineCells.
    void grow(int32_t i);
    // Every cell a space with attribute 0; column, length and flags 0.
    void clear();
    // Cells [from, to) become spaces with attribute a (caller grew the line).
    void fill(int32_t from, int32_t to, CellAttr a);
    // The wide character that straddles the boundary before cell b (its
    // tail at b) becomes two blanks: what overwrites, erases or moves one
    // half leaves no half character behind.
    void splitWide(int32_t b) {
        if (b > 0 && b < capacity && (attrs[b] & attr::kWideTail)) splitWideAt(b);
    }
    void splitWideAt(int32_t b);
    void markWritten(int32_t end) {
        if (dirtyEnd < end) dirtyEnd = end;
    }
};

class ScreenBuffer {
public:
    // Limits that keep hostile or mistaken sizes from exhausting memory.
    // Screens larger than these are clamped; a ring always holds at least
    // one line more than the screen (so the screen never aliases itself).
    static constexpr int32_t kMaxRows = 1000;
    static constexpr int32_t kMaxCols = 2000;
    static constexpr int32_t kMaxRingSize = 1000000;
    // No line grows past this many cells (text pushed beyond it by inserted
    // blanks or insert mode is dropped, as at a right margin).
    static constexpr int32_t kMaxLineCells = 4096;

    // ringSize comes from settings.ScrollbackSize; the settings are also read
    // for word selection. The reference must outlive the buffer.
    explicit ScreenBuffer(const ScreenSettings& settings);
    ~ScreenBuffer();
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;

    BufferMutex& mutex() { return mutex_; }
    const BufferMutex& mutex() const { return mutex_; }

    // ---- text and cursor (caller holds the lock) ----
    void putChar(char16_t ch);
    // Same result as putChar of each unit in order; the interpreter's fast
    // path for runs of printable text.
    void putChars(const char16_t* text, size_t count);
    void putAscii(const uint8_t* text, size_t count);  // bytes 0x20-0x7E only
    // Any code point, taking the cells wcwidth gives it: a wide one takes
    // two (wrapping first when only the last column is left; a code point
    // beyond the BMP keeps its surrogate pair across them), a combining
    // mark none: it goes with the character before the cursor. One beyond
    // the BMP that takes one cell keeps its high surrogate in the cell and
    // its low one as the first unit of the cell's marks.
    void putCodePoint(char32_t cp);
    void putCodePoint(char32_t cp, int width);  // width: cellWidth(cp), known already
    // A run of one- and two-cell characters: cell k gets units[k] with the
    // flag flags[k], which is 0, attr::kWide (the first half of a wide
    // character) or attr::kWideTail (its second half, always right after
    // the first). Same result as putChar and putCodePoint of each
    // character in order; the interpreter's path for text beyond ASCII.
    void putCells(const char16_t* units, const uint8_t* flags, size_t count);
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
    // Scrolling region, rows relative to the screen top, both inclusive;
    // ignored unless both lie on the screen (top above bottom is allowed).
    void setScrollRegion(int32_t top, int32_t bottom);
    // The buffer's part of a terminal reset (ESC c): attribute, insert and
    // wrap modes, region and saved cursor back to their defaults, the screen
    // erased, the cursor home. The scrollback stays.
    void reset();
    // Column changes with the clamping rule (clamp to cols-1; wrapPending is
    // cleared unless the new column is exactly cols-1).
    void setColumn(int32_t col);
    // Forgets that the last column was written: the next printable stays on
    // this line.
    void dropPendingWrap();
    int32_t column() const;

    // The combining marks that follow the character of cell col (nullptr
    // when the cell has none), led by the low surrogate of a one-cell
    // character beyond the BMP; caller holds the lock.
    // Returns the count of units (0 for none) and points marks at them.
    int32_t marksOf(const ScreenLine& l, int32_t col, const char16_t*& marks) const;
    // Cells [0, length) of l as text: each cell's marks after it, the empty
    // second cells of wide characters left out.
    void appendLineText(std::u16string& out, const ScreenLine& l) const;
    // The same for the character that starts at cell c (both cells of a
    // wide one); returns the cells it took.
    int32_t appendCellText(std::u16string& out, const ScreenLine& l, int32_t c) const;
    // Lines going away: their marks are forgotten (lines go only when the
    // ring is rebuilt). The buffer calls it before it drops them; sorts lines.
    void forgetMarks(std::vector<const ScreenLine*>& lines);
    // At most this many units of marks on one cell; more are dropped.
    static constexpr int32_t kMaxMarkUnits = 16;

    // ---- the alternate screen (caller holds the lock) ----
    // Entering puts blank lines on the screen rows and keeps the main
    // screen's lines aside; while it is up, nothing scrolled off the screen
    // enters the scrollback. Leaving puts the main screen's lines back as
    // they were (and the screen's used height, unless a resize came
    // between). The selection is cleared both ways. Either is a no-op when
    // already there.
    void enterAlternateScreen();
    void leaveAlternateScreen();
    bool alternateScreen() const { return alternate_; }
    // SU / SD: the scrolling region's lines move up / down n rows, blanks
    // coming in; the cursor stays. Nothing enters the scrollback.
    void scrollRegionUp(int32_t n);
    void scrollRegionDown(int32_t n);

    // ---- erase and edit (caller holds the lock) ----
    void eraseInDisplay(int32_t kind);
    void eraseInLine(int32_t kind, CellAttr attribute);
    void insertBlanks(int32_t n);
    void deleteChars(int32_t n);
    void eraseChars(int32_t n);
    void insertLines(int32_t n);
    void deleteLines(int32_t n);

    // ---- selection, words, search ----
    bool clearSelection();  // locks
    void selectRange(int32_t startLineNo, int32_t startCol, int32_t endLineNo, int32_t endCol);  // locks
    // Every used line, whole, in one locked section: a line that arrives
    // meanwhile is either wholly selected or not at all.
    void selectAll();  // locks
    // Sets the selected bit on cells first..last (clipped to the line's
    // length) of the line at a ring index and lists the line in the
    // selection, so that clearSelection and selectionText see it.
    void selectCells(int32_t ringIndex, int32_t first, int32_t last);
    bool selectionText(std::u16string& out);  // locks
    bool wordBounds(int32_t ringIndex, int32_t col, bool wholeString, int32_t& first, int32_t& last);
    // lineIndex is a ring index; offset counts characters in the text that
    // logicalLineText(reverse, lineIndex) returns (feed back what a hit
    // returned to find the next one).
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
    int32_t savedRow() const { return savedRow_; }
    int32_t savedCol() const { return savedCol_; }
    const std::vector<int32_t>& selectedLines() const { return selectedLines_; }
    // The line at a ring index (taken modulo ringSize), created on first touch.
    ScreenLine& line(int32_t ringIndex);
    // The line if its slot was ever touched, else nullptr; never allocates.
    const ScreenLine* peekLine(int32_t ringIndex) const;
    int32_t ringIndex(int32_t i) const;  // i modulo ringSize, never negative

    // Self-check for tests and the fuzz target: nullptr when the ring, the
    // cursor and every line are consistent, else what is wrong.
    const char* invariantViolation() const;

    int32_t insertMode = 0;
    int32_t autoWrap = 1;
    CellAttr currentAttr = 0;

    // Count of ScreenLine allocations so far (for the benchmark's
    // "no allocation once the ring is full" check).
    uint64_t lineAllocations() const { return lineAllocations_; }

private:
    // Ring arithmetic on indices already in [0, ringSize).
    int32_t next(int32_t i) const { return i + 1 == ringSize_ ? 0 : i + 1; }
    int32_t prev(int32_t i) const { return i == 0 ? ringSize_ - 1 : i - 1; }
    int32_t add(int32_t i, int32_t n) const;            // n in [0, ringSize)
    int32_t dist(int32_t from, int32_t to) const;       // (to - from) mod ringSize
    int32_t cursorRow() const { return dist(screenTop(), cursorLine_); }
    bool screenFull() const { return dist(firstLine_, lastLine_) >= rows_ - 1; }
    ScreenLine& at(int32_t slot);  // slot in [0, ringSize), created on first touch
    ScreenLine& cursor() {
        ScreenLine* l = lines_[static_cast<size_t>(cursorLine_)].get();
        return l ? *l : at(cursorLine_);
    }

    template <typename Unit>
    void putRun(const Unit* text, size_t count);
    void insertChar(ScreenLine& l, char16_t ch, CellAttr a);
    void putWide(char16_t head, char16_t tail);  // the two cells of a wide character
    void attachMark(char32_t cp);
    // Units after the marks of the character before the cursor, or of cell c.
    void attachUnits(const char16_t* units, int32_t count);
    void attachUnits(ScreenLine& l, int32_t c, const char16_t* units, int32_t count);
    // Marks of l at columns >= from move by `by` (after cells were inserted
    // there); with by < 0 those of [from, from - by) go (cells deleted).
    void shiftMarks(const ScreenLine& l, int32_t from, int32_t by);
    void setColumnOn(ScreenLine& l, int32_t col);
    // Moves the cursor to another ring index; the line left loses any
    // pending wrap, the line reached gets column col (clamping rule).
    void moveCursor(int32_t target, int32_t col);
    // Makes target the newest line, dropping the oldest lines when the ring
    // is full; a dropped line that comes back into use starts blank.
    void extendLastTo(int32_t target);
    void scrollUp();  // newLine at the region bottom
    void scrollRegion(int32_t n, bool up);
    void prefetchAhead(int32_t slot) const;
    void eraseWhole(int32_t ringIndex, CellAttr a);
    // Reverses / rotates the slots start .. start+len-1 (ring order).
    void reverseSlots(int32_t start, int32_t len);
    void rotateSlotsRight(int32_t start, int32_t len, int32_t k);
    void repack(int32_t newSize);  // setRingSize without the lock
    int32_t effectiveRingSize() const;  // requestedRingSize_, but at least rows + 1

    void clearSelectionLocked();
    void selectRangeLocked(int32_t startLineNo, int32_t startCol, int32_t endLineNo, int32_t endCol);
    bool isWordChar(char16_t c) const;
    bool isContinued(int32_t ringIndex) const;
    int32_t logicalStart(int32_t ringIndex) const;

    // The implementation adds what it needs here.
    const ScreenSettings& settings_;
    BufferMutex mutex_;
    int32_t rows_ = 25;
    int32_t cols_ = 80;
    int32_t savedRow_ = 0, savedCol_ = 0;
    int32_t lastLine_ = 0, firstLine_ = 0, cursorLine_ = 0;
    int32_t ringSize_ = 500;
    int32_t requestedRingSize_ = 500;  // ScrollbackSize as last set, clamped to [2, kMaxRingSize]
    // An entry is current while its cell has the kMarks flag; whoever
    // overwrites the cell drops the flag, and the entry is replaced when a
    // mark lands there again.
    // An open-addressing table of fixed size, allocated with the first
    // mark: no allocation per mark, and a stale slot is taken again. An
    // empty slot is all zero bytes, so the table comes zeroed from calloc
    // (the pages of the slots never used are never touched).
    // A slot's key is kept apart from its units: a probe reads keys only,
    // and several to a cache line. Both arrays are one allocation (the
    // units after the keys), as large as the allocator maps on its own.
    struct MarkSlot {
        const ScreenLine* line;
        int16_t col;  // -1: its line has gone (a line has at most kMaxLineCells)
        int16_t count;
        uint32_t stamp;  // markStamp_ when the slot was taken: a full table gives up its oldest
        uint32_t epoch;  // the line's epoch when the slot was taken
    };
    struct MarkUnits {
        char16_t units[kMaxMarkUnits];
    };
    struct FreeSlots {
        void operator()(void* p) const { std::free(p); }
    };
    static_assert(kMaxLineCells <= 0x7FFF, "a mark's column fits its slot");
    static constexpr size_t kMarkSlots = 1 << 16;
    enum MarkSearch { kFind, kAppend, kNew };
    // The index of the slot (kNoMark: none).
    static constexpr size_t kNoMark = ~size_t(0);
    size_t markSlot(const ScreenLine& l, int32_t col, MarkSearch create);
    std::unique_ptr<MarkSlot[], FreeSlots> marks_;
    MarkUnits* markUnits_ = nullptr;  // within marks_' allocation
    uint32_t markStamp_ = 0;
    struct ShiftedMark {
        int16_t col;
        int16_t count;
        MarkUnits units;
    };
    std::vector<ShiftedMark> shiftedMarks_;  // kept between shifts
    // The cell block the ring's first lines are cut from (see arenaCells);
    // declared before the lines, which must go first.
    struct CellArena {
        unsigned char* base = nullptr;
        unsigned char* next = nullptr;
        unsigned char* end = nullptr;
        bool tried = false;  // made once per buffer
        CellArena() = default;
        CellArena(const CellArena&) = delete;
        CellArena& operator=(const CellArena&) = delete;
        ~CellArena();
    };
    CellArena arena_;
    // Cells for a new line of the given capacity from the block, nullptr
    // once it is used up.
    CellAttr* arenaCells(int32_t capacity);
    std::vector<std::unique_ptr<ScreenLine>> lines_;
    int32_t scrollTop_ = 0, scrollBottom_ = 24;
    std::vector<int32_t> selectedLines_;
    // The alternate screen: while alternate_, the main screen's lines (one
    // per row at entry); otherwise the alternate screen's lines, kept so
    // that no line object is freed and its address reused under the marks.
    std::vector<std::unique_ptr<ScreenLine>> otherScreen_;
    bool alternate_ = false;
    int32_t mainUsedRows_ = 0;  // screen rows in use at entry; 0 once a resize came
    LineSink* logSink_ = nullptr;
    uint64_t lineAllocations_ = 0;
};

// The used lines as rows numbered from the oldest line kept (0) to the newest
// (count() - 1): how the painter, the mouse selection and the dump read the
// screen and its scrollback without ring arithmetic of their own. Made for one
// locked section (caller holds the lock); a row outside [0, count()) wraps
// round the ring, as a ring index would.
class ScreenRows {
public:
    explicit ScreenRows(const ScreenBuffer& b) : b_(b), first_(b.firstLine()), count_(b.usedLines()) {
        b.mutex().assertHeld();
    }
    int32_t count() const { return count_; }
    // The row of the screen's first line.
    int32_t screenTop() const { return (b_.screenTop() - first_ + b_.ringSize()) % b_.ringSize(); }
    // The line of a row, or nullptr when its slot was never written.
    const ScreenLine* line(int32_t row) const { return b_.peekLine(ringIndex(row)); }
    // What the buffer's calls taking a ring index (selectCells, wordBounds)
    // want for a row, and back.
    int32_t ringIndex(int32_t row) const { return b_.ringIndex(first_ + row); }
    int32_t rowOf(int32_t ringIndex) const {
        return ((ringIndex - first_) % b_.ringSize() + b_.ringSize()) % b_.ringSize();
    }
    bool isCursorRow(int32_t row) const { return ringIndex(row) == b_.cursorLine(); }

private:
    const ScreenBuffer& b_;
    int32_t first_;
    int32_t count_;
};
