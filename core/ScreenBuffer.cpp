// ScreenBuffer: the ring of lines, the cursor, text output, erasing and
// editing, and geometry. Selection, word bounds and search live in
// ScreenSelection.cpp. Scrolling exchanges line pointers in the slot array
// and recycles lines; cell contents are never copied to scroll.
#include "core/ScreenBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "config/ScreenSettings.h"
#include "core/CellWidth.h"
#include "core/LineSink.h"

namespace {

constexpr char16_t kSpace = u' ';

int32_t clampTo(int64_t v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, lo), hi));
}

// chars and attrs of one line share a block: attrs first (8-byte aligned),
// then chars.
size_t cellBytes(int32_t capacity) { return static_cast<size_t>(capacity) * (sizeof(CellAttr) + sizeof(char16_t)); }

CellAttr* allocateCells(int32_t capacity) { return static_cast<CellAttr*>(::operator new(cellBytes(capacity))); }

// The cell blocks of the rings' first lines (see ScreenBuffer::CellArena):
// a line's storage inside one of them is not the heap's to free. Lines are
// freed rarely (a ring rebuilt, a line grown, a buffer closed), so a list
// under a lock is enough.
class ArenaRegistry {
public:
    void add(const void* begin, const void* end) {
        std::lock_guard<std::mutex> guard(mutex_);
        ranges_.push_back({begin, end});
    }
    void remove(const void* begin) {
        std::lock_guard<std::mutex> guard(mutex_);
        for (size_t i = 0; i < ranges_.size(); ++i)
            if (ranges_[i].begin == begin) {
                ranges_[i] = ranges_.back();
                ranges_.pop_back();
                return;
            }
    }
    bool holds(const void* p) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto less = std::less<const void*>();
        for (const Range& r : ranges_)
            if (!less(p, r.begin) && less(p, r.end)) return true;
        return false;
    }

private:
    struct Range {
        const void* begin;
        const void* end;
    };
    std::mutex mutex_;
    std::vector<Range> ranges_;
};

// Never destroyed: a buffer may outlive static destruction's order.
ArenaRegistry& arenas() {
    static ArenaRegistry* registry = new ArenaRegistry;
    return *registry;
}

void freeCells(CellAttr* attrs) {
    if (attrs && !arenas().holds(attrs)) ::operator delete(attrs);
}

// The block of the last ring closed, kept for the next ring made: the
// kernel clears every fresh page it hands out, which was most of a first
// fill's cost; a tab closed and another opened pay it once.
class SpareArena {
public:
    // A block of at least bytes (size becomes its size), or nullptr. One
    // more than twice as large stays for a larger ring: a small ring would
    // hold its pages for nothing.
    unsigned char* take(size_t bytes, size_t& size) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!base_ || size_ < bytes || size_ / 2 > bytes) return nullptr;
        size = size_;
        return std::exchange(base_, nullptr);
    }
    void give(unsigned char* base, size_t size) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::free(base_);  // the older goes
        base_ = base;
        size_ = size;
    }

private:
    std::mutex mutex_;
    unsigned char* base_ = nullptr;
    size_t size_ = 0;
};

// Never destroyed: a buffer may outlive static destruction's order.
SpareArena& spareArena() {
    static SpareArena* spare = new SpareArena;
    return *spare;
}

// One ring's cell block is at most this large; lines beyond it take heap
// chunks of their own.
constexpr size_t kMaxArenaBytes = size_t(64) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

// Line records of every buffer. The heap would give each 40-byte record a
// 48-byte chunk; here records are cut from blocks of 1024, and a record
// given back waits for the next line of any buffer. Blocks stay for the
// life of the process: what a closed ring held is what the next one takes.
// The lock is a leaf, taken under a buffer's lock while a slot first gets
// its line.
class LineRecordPool {
public:
    void* take() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (Node* n = free_) {
            free_ = n->next;
            return n;
        }
        if (left_ == 0) {
            blocks_.push_back(static_cast<Node*>(::operator new(sizeof(Node) * kPerBlock)));
            left_ = kPerBlock;
        }
        return blocks_.back() + (kPerBlock - left_--);
    }
    void give(void* p) {
        std::lock_guard<std::mutex> guard(mutex_);
        Node* n = static_cast<Node*>(p);
        n->next = free_;
        free_ = n;
    }

private:
    union Node {
        Node* next;
        alignas(ScreenLine) unsigned char record[sizeof(ScreenLine)];
    };
    static constexpr size_t kPerBlock = 1024;
    std::mutex mutex_;
    Node* free_ = nullptr;
    std::vector<Node*> blocks_;
    size_t left_ = 0;  // records of the newest block not handed out yet
};

// Never destroyed: a buffer may outlive static destruction's order.
LineRecordPool& linePool() {
    static LineRecordPool* pool = new LineRecordPool;
    return *pool;
}

}  // namespace

// ---------------------------------------------------------------- ScreenLine

static_assert(sizeof(ScreenLine) <= 40, "a line record grew past 40 bytes");

void* ScreenLine::operator new(std::size_t size) {
    return size == sizeof(ScreenLine) ? linePool().take() : ::operator new(size);
}

void ScreenLine::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size == sizeof(ScreenLine))
        linePool().give(p);
    else
        ::operator delete(p);
}

ScreenLine::ScreenLine(int32_t cols, CellAttr* storage) : capacity(std::max(cols, 1) + 1) {
    attrs = storage ? storage : allocateCells(capacity);
    chars = reinterpret_cast<char16_t*>(attrs + capacity);
    std::fill(chars, chars + capacity, kSpace);
    std::fill(attrs, attrs + capacity, CellAttr(0));
}

ScreenLine::~ScreenLine() { freeCells(attrs); }

void ScreenLine::grow(int32_t i) {
    if (i < capacity - 1) return;
    // One cell beyond i stays spare, so a line can always be terminated
    // after its last cell.
    int32_t newCapacity = (i + 1) / 64 * 64 + 64;
    CellAttr* newAttrs = allocateCells(newCapacity);
    char16_t* newChars = reinterpret_cast<char16_t*>(newAttrs + newCapacity);
    std::memcpy(newAttrs, attrs, sizeof(CellAttr) * static_cast<size_t>(capacity));
    std::memcpy(newChars, chars, sizeof(char16_t) * static_cast<size_t>(capacity));
    freeCells(attrs);
    attrs = newAttrs;
    chars = newChars;
    int32_t old = capacity;
    capacity = newCapacity;
    std::fill(chars + old, chars + capacity, kSpace);
    std::fill(attrs + old, attrs + capacity, CellAttr(0));
}

void ScreenLine::clear() {
    fill(0, dirtyEnd, 0);
    column = 0;
    length = 0;
    wrapPending = 0;
    continued = 0;
    ++epoch;
}

void ScreenLine::splitWideAt(int32_t b) {
    chars[b - 1] = chars[b] = kSpace;
    attrs[b - 1] &= ~attr::kWide;
    attrs[b] &= ~attr::kWideTail;
}

void ScreenLine::fill(int32_t from, int32_t to, CellAttr a) {
    if (a == 0) {
        // Blank cells beyond dirtyEnd are blank already.
        if (to >= dirtyEnd) {
            to = dirtyEnd;
            if (from < to) dirtyEnd = from;
        }
    } else {
        markWritten(to);
    }
    if (from >= to) return;
    std::fill(chars + from, chars + to, kSpace);
    std::fill(attrs + from, attrs + to, a);
}

// -------------------------------------------------------- ring and geometry

ScreenBuffer::CellArena::~CellArena() {
    if (!base) return;
    arenas().remove(base);
    spareArena().give(base, static_cast<size_t>(end - base));
}

ScreenBuffer::ScreenBuffer(const ScreenSettings& settings) : settings_(settings) {
    requestedRingSize_ = clampTo(settings.ScrollbackSize, 2, kMaxRingSize);
    ringSize_ = effectiveRingSize();
    lines_.resize(static_cast<size_t>(ringSize_));
}

ScreenBuffer::~ScreenBuffer() = default;


// The first fill of a ring takes its lines' cells from one block, made
// when the first line is: one heap chunk per line would cost a header and
// padding each, and the block's pages, given to the kernel as candidates
// for huge pages, fault in a few at a time instead of one per 4 KB. The
// block is untouched until lines are cut from it, so a ring that never
// fills does not hold its pages.
CellAttr* ScreenBuffer::arenaCells(int32_t capacity) {
    const size_t stride = (cellBytes(capacity) + 7) / 8 * 8;
    if (!arena_.base) {
        if (arena_.tried) return nullptr;
        arena_.tried = true;
        size_t count = std::min(static_cast<size_t>(ringSize_), kMaxArenaBytes / stride);
        size_t bytes = count * stride;
        unsigned char* base = spareArena().take(bytes, bytes);
        if (!base) {
            base = static_cast<unsigned char*>(std::malloc(bytes));
            if (!base) return nullptr;
#ifdef MADV_HUGEPAGE
            // Only whole huge pages inside the block: one reaching past it
            // would bring in memory the ring never uses.
            uintptr_t from = (reinterpret_cast<uintptr_t>(base) + kHugePage - 1) / kHugePage * kHugePage;
            uintptr_t to = (reinterpret_cast<uintptr_t>(base) + bytes) / kHugePage * kHugePage;
            if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
        }
        arenas().add(base, base + bytes);
        arena_.base = base;
        arena_.next = base;
        arena_.end = base + bytes;
    }
    if (static_cast<size_t>(arena_.end - arena_.next) < stride) return nullptr;
    auto* cells = reinterpret_cast<CellAttr*>(arena_.next);
    arena_.next += stride;
    return cells;
}

// A ring must hold the whole screen and one line more: the cursor may stand
// one line past the newest line, and screen rows must never share a slot.
// ScrollbackSize 0 or negative (possible in a hand-edited configuration)
// therefore gives rows + 1 lines, never a division by zero. The size asked
// for is kept, so the ring follows the screen height when it changes.
int32_t ScreenBuffer::effectiveRingSize() const { return std::max(requestedRingSize_, rows_ + 1); }

int32_t ScreenBuffer::ringIndex(int32_t i) const {
    int32_t m = i % ringSize_;
    return m < 0 ? m + ringSize_ : m;
}

int32_t ScreenBuffer::add(int32_t i, int32_t n) const {
    int32_t s = i + n;
    return s >= ringSize_ ? s - ringSize_ : s;
}

int32_t ScreenBuffer::dist(int32_t from, int32_t to) const {
    int32_t d = to - from;
    return d < 0 ? d + ringSize_ : d;
}

int32_t ScreenBuffer::usedLines() const { return dist(firstLine_, lastLine_) + 1; }

int32_t ScreenBuffer::screenTop() const {
    if (dist(firstLine_, lastLine_) < rows_) return firstLine_;
    return dist(rows_ - 1, lastLine_);  // lastLine - (rows - 1), modulo the ring
}

// Row rows - 1 in both cases: lastLine on a full screen, otherwise
// firstLine + rows - 1 (which may lie beyond lastLine).
int32_t ScreenBuffer::screenBottom() const { return add(screenTop(), rows_ - 1); }

ScreenLine& ScreenBuffer::line(int32_t i) { return at(ringIndex(i)); }

ScreenLine& ScreenBuffer::at(int32_t i) {
    std::unique_ptr<ScreenLine>& slot = lines_[static_cast<size_t>(i)];
    if (!slot) {
        slot = std::make_unique<ScreenLine>(cols_, arenaCells(std::max(cols_, 1) + 1));
        ++lineAllocations_;
    }
    return *slot;
}

const ScreenLine* ScreenBuffer::peekLine(int32_t i) const {
    return lines_[static_cast<size_t>(ringIndex(i))].get();
}

void ScreenBuffer::resize(int32_t rows, int32_t cols) {
    mutex_.assertHeld();
    mainUsedRows_ = 0;
    rows_ = clampTo(rows, 1, kMaxRows);
    cols_ = clampTo(cols, 1, kMaxCols);
    scrollTop_ = 0;
    scrollBottom_ = rows_ - 1;
    repack(effectiveRingSize());
    // Fewer rows can leave the cursor above the new screen top (or, on a
    // screen not yet full, far below the bottom); keep it on the screen so
    // that row-relative operations and reports stay meaningful.
    int32_t top = screenTop();
    int32_t col = column();
    bool onePast = cursorLine_ == next(lastLine_);
    if (!onePast && dist(firstLine_, cursorLine_) < dist(firstLine_, top)) {
        moveCursor(top, col);
    } else if (cursorRow() > rows_) {
        moveCursor(add(top, rows_ - 1), col);
    }
}

void ScreenBuffer::setRingSize(int32_t newSize) {
    std::lock_guard<BufferMutex> lock(mutex_);
    requestedRingSize_ = clampTo(newSize, 2, kMaxRingSize);
    repack(effectiveRingSize());
}

void ScreenBuffer::repack(int32_t newSize) {
    if (newSize == ringSize_) return;
    int32_t carry = std::min(usedLines(), newSize);
    int32_t from = dist(carry - 1, lastLine_);  // oldest line carried over
    // A cursor one past the newest line is not a used line; on a full ring
    // that slot is firstLine's, which must not be mistaken for it.
    bool onePast = cursorLine_ == next(lastLine_);
    bool cursorCarried = !onePast && dist(from, cursorLine_) < carry;
    int32_t col = column();

    std::vector<std::unique_ptr<ScreenLine>> carried(static_cast<size_t>(newSize));
    for (int32_t k = 0; k < carry; ++k) carried[static_cast<size_t>(k)] = std::move(lines_[static_cast<size_t>(add(from, k))]);
    std::vector<int32_t> selected;
    for (int32_t s : selectedLines_) {
        if (dist(firstLine_, s) <= dist(firstLine_, lastLine_) && dist(from, s) < carry) selected.push_back(dist(from, s));
    }
    int32_t newCursor = cursorCarried ? dist(from, cursorLine_) : carry - 1;

    // What was not carried goes, and its marks with it.
    std::vector<const ScreenLine*> dropped;
    for (const auto& l : lines_)
        if (l) dropped.push_back(l.get());
    forgetMarks(dropped);
    lines_ = std::move(carried);
    ringSize_ = newSize;
    selectedLines_ = std::move(selected);
    firstLine_ = 0;
    lastLine_ = carry - 1;
    cursorLine_ = newCursor;
    if (!cursorCarried) setColumnOn(at(cursorLine_), col);
}

// ------------------------------------------------------------ cursor motion

void ScreenBuffer::setColumnOn(ScreenLine& l, int32_t col) {
    col = std::max(0, std::min(col, cols_ - 1));
    if (col != cols_ - 1) l.wrapPending = 0;
    l.column = col;
}

// A pending wrap belongs to the cursor: a line the cursor leaves keeps no
// pending wrap, so coming back to its last column never wraps at once.
void ScreenBuffer::moveCursor(int32_t target, int32_t col) {
    if (target != cursorLine_) {
        if (ScreenLine* old = lines_[static_cast<size_t>(cursorLine_)].get()) old->wrapPending = 0;
        cursorLine_ = target;
    }
    setColumnOn(at(target), col);
}

void ScreenBuffer::extendLastTo(int32_t target) {
    for (int32_t steps = dist(lastLine_, target); steps > 0; --steps) {
        lastLine_ = next(lastLine_);
        if (lastLine_ != firstLine_) continue;
        firstLine_ = next(firstLine_);
        // The slot held the oldest scrollback line, now dropped; it comes
        // back onto the screen blank rather than with its old text.
        if (ScreenLine* l = lines_[static_cast<size_t>(lastLine_)].get()) {
            int32_t col = l->column;
            l->clear();
            if (lastLine_ == cursorLine_) l->column = col;
        }
    }
}

void ScreenBuffer::setColumn(int32_t col) {
    mutex_.assertHeld();
    setColumnOn(cursor(), col);
}

void ScreenBuffer::dropPendingWrap() { cursor().wrapPending = 0; }

int32_t ScreenBuffer::column() const {
    const ScreenLine* l = lines_[static_cast<size_t>(cursorLine_)].get();
    return l ? l->column : 0;
}

void ScreenBuffer::carriageReturn() {
    mutex_.assertHeld();
    setColumnOn(cursor(), 0);
}

void ScreenBuffer::getCursor(int32_t& row, int32_t& col) const {
    row = cursorRow();
    col = column();
}

void ScreenBuffer::saveCursor() {
    mutex_.assertHeld();
    getCursor(savedRow_, savedCol_);
}

// The saved row is clamped to the screen as it is now (it may have shrunk).
void ScreenBuffer::restoreCursor() {
    mutex_.assertHeld();
    moveCursor(add(screenTop(), std::min(savedRow_, rows_ - 1)), savedCol_);
}

void ScreenBuffer::setCursor(int32_t row, int32_t col) {
    mutex_.assertHeld();
    int32_t oldCol = column();
    if (row >= 0) {
        int32_t target = add(screenTop(), std::min(row, rows_ - 1));
        if (dist(firstLine_, target) > dist(firstLine_, lastLine_)) extendLastTo(target);
        moveCursor(target, col >= 0 ? col : oldCol);
    } else if (col >= 0) {
        setColumnOn(cursor(), col);
    }
}

void ScreenBuffer::cursorUp(int32_t n) {
    mutex_.assertHeld();
    int32_t m = clampTo(n, 0, cursorRow());
    if (m > 0) moveCursor(dist(m, cursorLine_), column());
}

void ScreenBuffer::cursorDown(int32_t n) {
    mutex_.assertHeld();
    int32_t m = clampTo(n, 0, std::max(0, rows_ - 1 - cursorRow()));
    if (m > 0) moveCursor(add(cursorLine_, m), column());
}

void ScreenBuffer::setScrollRegion(int32_t top, int32_t bottom) {
    mutex_.assertHeld();
    if (top < 0 || top > rows_ - 1 || bottom < 0 || bottom > rows_ - 1) return;
    scrollTop_ = top;
    scrollBottom_ = bottom;
}

void ScreenBuffer::reset() {
    mutex_.assertHeld();
    currentAttr = 0;
    insertMode = 0;
    autoWrap = 1;
    scrollTop_ = 0;
    scrollBottom_ = rows_ - 1;
    savedRow_ = savedCol_ = 0;
    eraseInDisplay(2);
    setCursor(0, 0);
}

// ------------------------------------------------------- text and new lines

void ScreenBuffer::putChar(char16_t ch) {
    mutex_.assertHeld();
    putRun(&ch, 1);
}

void ScreenBuffer::putChars(const char16_t* text, size_t count) {
    mutex_.assertHeld();
    putRun(text, count);
}

// Most runs are a few characters between two control sequences on a line
// the cursor already stands on, well before the last column: they are
// stored here with none of putRun's checks for wraps, insert mode or
// growth, which cost more than the copy itself for such runs.
void ScreenBuffer::putAscii(const uint8_t* text, size_t count) {
    mutex_.assertHeld();
    ScreenLine* l = lines_[static_cast<size_t>(cursorLine_)].get();
    // Longer runs gain nothing here: putRun copies them in wide steps.
    if (l && !insertMode && count > 0 && count <= 8 && dist(cursorLine_, lastLine_) <= rows_ - 1) {
        int32_t c = l->column;
        // c + count < cols - 1: the run ends before the last column, so no
        // wrap is pending afterwards; and it fits the allocated cells.
        int64_t room = static_cast<int64_t>(std::min(cols_ - 1, l->capacity - 1)) - c;
        if (static_cast<int64_t>(count) < room) {
            int32_t end = c + static_cast<int32_t>(count);
            char16_t* chars = l->chars + c;
            CellAttr* attrs = l->attrs + c;
            const CellAttr a = currentAttr;
            if ((attrs[0] | attrs[count - 1]) & (attr::kWide | attr::kWideTail)) {
                l->splitWide(c);
                l->splitWide(end);
            }
            // Two overlapping stretches of four (or, below four, the first,
            // middle and last cell): straight stores with one branch on the
            // length, where a loop would be vectorised at a set-up cost
            // above these few cells and a jump on the count mispredicts.
            if (count >= 4) {
                const size_t t = count - 4;
                chars[0] = text[0], chars[1] = text[1], chars[2] = text[2], chars[3] = text[3];
                chars[t] = text[t], chars[t + 1] = text[t + 1], chars[t + 2] = text[t + 2], chars[t + 3] = text[t + 3];
                attrs[0] = attrs[1] = attrs[2] = attrs[3] = a;
                attrs[t] = attrs[t + 1] = attrs[t + 2] = attrs[t + 3] = a;
            } else {
                const size_t m = count / 2, z = count - 1;
                chars[0] = text[0], chars[m] = text[m], chars[z] = text[z];
                attrs[0] = attrs[m] = attrs[z] = a;
            }
            if (l->length < end) l->length = end;
            l->markWritten(end);
            l->wrapPending = 0;
            l->column = end;
            return;
        }
    }
    putRun(text, count);
}

// Writes characters one after another exactly as single putChar calls
// would, but stores whole stretches that end before the last column at once.
template <typename Unit>
void ScreenBuffer::putRun(const Unit* text, size_t count) {
    size_t i = 0;
    while (i < count) {
        // The cursor stands beyond the newest line: the screen grows to it.
        if (dist(cursorLine_, lastLine_) > rows_ - 1) extendLastTo(cursorLine_);
        ScreenLine& l = cursor();
        if (insertMode) {
            insertChar(l, static_cast<char16_t>(text[i++]), currentAttr);
            continue;
        }
        int32_t c = l.column;
        if (c >= cols_ - 1 && autoWrap && l.wrapPending) {
            l.wrapPending = 0;
            l.continued = 1;
            newLine();
            continue;  // written at column 0 of the new cursor line
        }
        if (c < cols_ - 1) {
            int32_t n = static_cast<int32_t>(std::min<size_t>(count - i, static_cast<size_t>(cols_ - 1 - c)));
            l.grow(c + n - 1);
            l.splitWide(c);
            l.splitWide(c + n);
            char16_t* __restrict chars = l.chars + c;
            const Unit* __restrict from = text + i;
            for (int32_t k = 0; k < n; ++k) chars[k] = static_cast<char16_t>(from[k]);
            std::fill_n(l.attrs + c, n, currentAttr);
            if (l.length < c + n) l.length = c + n;
            l.markWritten(c + n);
            // The column steps through c+1 .. c+n with the clamping rule.
            if (n > 1 || c + n != cols_ - 1) l.wrapPending = 0;
            l.column = c + n;
            i += static_cast<size_t>(n);
        } else {
            // The last column (or beyond it after a narrowing resize) is
            // written without moving; the next printable character wraps.
            l.grow(c);
            l.splitWide(c);
            l.splitWide(c + 1);
            l.chars[c] = static_cast<char16_t>(text[i++]);
            l.attrs[c] = currentAttr;
            if (l.length < c + 1) l.length = c + 1;
            l.markWritten(c + 1);
            l.wrapPending = 1;
        }
    }
}

template void ScreenBuffer::putRun<char16_t>(const char16_t*, size_t);
template void ScreenBuffer::putRun<uint8_t>(const uint8_t*, size_t);

// Insert mode: the character goes in at the cursor and the rest of the line
// moves right; it never wraps. A cursor beyond the end of the text still
// shows what it inserts, and text pushed past kMaxLineCells is dropped.
void ScreenBuffer::insertChar(ScreenLine& l, char16_t ch, CellAttr a) {
    int32_t c = l.column;
    int32_t newLength = std::min(std::max(l.length, c) + 1, kMaxLineCells);
    l.grow(newLength - 1);
    l.splitWide(c);
    int32_t moved = std::min(l.length, newLength - 1) - c;
    if (moved > 0) {
        std::memmove(l.chars + c + 1, l.chars + c, sizeof(char16_t) * static_cast<size_t>(moved));
        std::memmove(l.attrs + c + 1, l.attrs + c, sizeof(CellAttr) * static_cast<size_t>(moved));
        shiftMarks(l, c, 1);
    }
    l.chars[c] = ch;
    l.attrs[c] = a;
    l.length = newLength;
    l.markWritten(newLength);
    setColumnOn(l, c + 1);
}

// A wide character's first cell holds it (or its high surrogate), the
// second its low surrogate or NUL, the one character no host can place in
// a cell.
void ScreenBuffer::putCodePoint(char32_t cp) {
    mutex_.assertHeld();
    putCodePoint(cp, cellWidth(cp));
}

void ScreenBuffer::putCodePoint(char32_t cp, int width) {
    mutex_.assertHeld();
    if (width == 1 && cp <= 0xFFFF) {
        const char16_t unit = static_cast<char16_t>(cp);
        putRun(&unit, 1);
        return;
    }
    if (width == 0) {
        attachMark(cp);
        return;
    }
    char16_t head = static_cast<char16_t>(cp), tail = 0;
    if (cp > 0xFFFF) {
        head = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        tail = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    if (width == 1) {
        // A narrow character beyond the BMP: the cell holds the high
        // surrogate, and the low one leads the cell's marks, so text, copy,
        // search and paint read the pair as one character.
        if (dist(cursorLine_, lastLine_) > rows_ - 1) extendLastTo(cursorLine_);
        if (insertMode) {
            // Inserting in the last column leaves the cursor there, so the
            // cell written is found from where the cursor stood.
            ScreenLine& l = cursor();
            const int32_t c = l.column;
            insertChar(l, head, currentAttr);
            attachUnits(l, c, &tail, 1);
            return;
        }
        putRun(&head, 1);
        ScreenLine& l = cursor();
        attachUnits(l, l.wrapPending ? l.column : l.column - 1, &tail, 1);
        return;
    }
    putWide(head, tail);
}

void ScreenBuffer::putWide(char16_t head, char16_t tail) {
    if (cols_ < 2) return;
    if (dist(cursorLine_, lastLine_) > rows_ - 1) extendLastTo(cursorLine_);
    const CellAttr a = currentAttr & attr::kStyleMask;
    if (insertMode) {
        ScreenLine& l = cursor();
        insertChar(l, tail, a | attr::kWideTail);
        setColumnOn(l, l.column - 1);
        insertChar(l, head, a | attr::kWide);
        setColumnOn(l, std::min(l.column + 1, cols_ - 1));
        return;
    }
    ScreenLine* l = &cursor();
    int32_t c = l->column;
    if (c >= cols_ - 1) {
        if (autoWrap) {
            // Both halves go on the next line; the last column stays as it is.
            l->wrapPending = 0;
            l->continued = 1;
            newLine();
            l = &cursor();
            c = l->column;
        } else {
            c = cols_ - 2;
        }
    }
    l->grow(c + 1);
    l->splitWide(c);
    l->splitWide(c + 2);
    l->chars[c] = head;
    l->attrs[c] = a | attr::kWide;
    l->chars[c + 1] = tail;
    l->attrs[c + 1] = a | attr::kWideTail;
    if (l->length < c + 2) l->length = c + 2;
    l->markWritten(c + 2);
    // Ending in the last column leaves the wrap pending, as a narrow one would.
    l->wrapPending = c + 2 >= cols_ ? 1 : 0;
    l->column = std::min(c + 2, cols_ - 1);
}

// Stretches that end before the last column of the cursor's line are
// stored at once; the cells at the margin, and everything in insert mode,
// go one character at a time through the general paths.
void ScreenBuffer::putCells(const char16_t* units, const uint8_t* flags, size_t count) {
    mutex_.assertHeld();
    const CellAttr a = currentAttr & attr::kStyleMask;
    size_t i = 0;
    while (i < count) {
        ScreenLine* l = lines_[static_cast<size_t>(cursorLine_)].get();
        if (l && !insertMode && dist(cursorLine_, lastLine_) <= rows_ - 1) {
            const int32_t c = l->column;
            // Cells c .. cols-3 at most: the column stays short of the last
            // one, so no wrap is pending afterwards.
            const int64_t room = static_cast<int64_t>(cols_) - 2 - c;
            size_t n = room > 0 ? std::min(count - i, static_cast<size_t>(room)) : 0;
            if (n > 0 && flags[i + n - 1] == attr::kWide) --n;  // never half a character
            if (n > 0) {
                const int32_t end = c + static_cast<int32_t>(n);
                l->grow(end - 1);
                l->splitWide(c);
                l->splitWide(end);
                char16_t* __restrict chars = l->chars + c;
                CellAttr* __restrict attrs = l->attrs + c;
                for (size_t k = 0; k < n; ++k) {
                    chars[k] = units[i + k];
                    attrs[k] = a | flags[i + k];
                }
                if (l->length < end) l->length = end;
                l->markWritten(end);
                l->wrapPending = 0;
                l->column = end;
                i += n;
                continue;
            }
        }
        if (flags[i] == attr::kWide) {
            putWide(units[i], units[i + 1]);
            i += 2;
        } else {
            putRun(units + i, 1);
            ++i;
        }
    }
}

// ------------------------------------------------------- combining marks

namespace {
// Slots looked at from a key's home slot. Where all of them are current,
// the one taken longest ago goes to the new mark: what the screen shows
// now keeps its marks, an old line of the scrollback loses its own.
constexpr size_t kMarkProbes = 16;
}  // namespace

// The slot of (l, col): its own when there is one, else (with create other
// than kFind) an empty one or one whose cell no longer has marks, else the
// oldest of the slots looked at, taken from its cell. kNew takes the first such slot without
// looking on for the cell's own: a lookup meets the first slot of a key,
// and the cell has no marks to keep (an older slot of the key is stale
// while the cell's marks are in the newer one, and is taken again when the
// cell is overwritten). Only that search reads the lines of other slots.
size_t ScreenBuffer::markSlot(const ScreenLine& l, int32_t col, MarkSearch create) {
    if (!marks_) {
        if (create == kFind) return kNoMark;
        static_assert(std::is_trivial<MarkSlot>::value, "a zeroed slot is an empty one");
        static_assert(sizeof(MarkSlot) % alignof(MarkUnits) == 0, "the units follow the keys aligned");
        marks_.reset(static_cast<MarkSlot*>(std::calloc(kMarkSlots, sizeof(MarkSlot) + sizeof(MarkUnits))));
        if (!marks_) return kNoMark;  // no memory: the mark is dropped
        markUnits_ = reinterpret_cast<MarkUnits*>(marks_.get() + kMarkSlots);
    }
    // Mixed whole, so that the cells of one line do not crowd one stretch
    // of the table.
    const uint64_t key = ((reinterpret_cast<uintptr_t>(&l) >> 4) + (uint64_t(col) << 48)) * 0x9E3779B97F4A7C15ull;
    const size_t home = size_t(key >> 48) & (kMarkSlots - 1);
    size_t i = home;
    MarkSlot* reusable = nullptr;
    MarkSlot* oldest = nullptr;
    // kNew looks first only for slots whose line was cleared since (its
    // record tells), and reads the cells of lines still in use only when
    // none is near: in a large ring those lines are out of the cache.
    const bool byEpoch = create == kNew;
    for (size_t probe = 0; probe < kMarkProbes; ++probe, i = (i + 1) & (kMarkSlots - 1)) {
        MarkSlot& slot = marks_[i];
        if (slot.line == &l && slot.col == col) {
            if (create != kFind) slot.epoch = l.epoch;
            return i;
        }
        if (slot.line && (!oldest || markStamp_ - slot.stamp > markStamp_ - oldest->stamp)) oldest = &slot;
        if (!slot.line) {
            if (!reusable) reusable = &slot;
            break;
        }
        if (create != kFind && !reusable &&
            (slot.col < 0 || slot.epoch != slot.line->epoch ||
             (!byEpoch && !(slot.line->attrs[slot.col] & attr::kMarks)))) {
            reusable = &slot;
            if (create == kNew) break;
        }
    }
    if (create == kFind) return kNoMark;
    if (!reusable && byEpoch) {
        // Every slot looked at is in use and its line uncleared: the first
        // whose cell has lost its marks since.
        i = home;
        for (size_t probe = 0; probe < kMarkProbes; ++probe, i = (i + 1) & (kMarkSlots - 1)) {
            MarkSlot& slot = marks_[i];
            if (!(slot.line->attrs[slot.col] & attr::kMarks)) {
                reusable = &slot;
                break;
            }
        }
    }
    if (!reusable) {
        reusable = oldest;
        reusable->line->attrs[reusable->col] &= ~attr::kMarks;
    }
    reusable->line = &l;
    reusable->col = static_cast<int16_t>(col);
    reusable->count = 0;
    reusable->stamp = ++markStamp_;
    reusable->epoch = l.epoch;
    return size_t(reusable - marks_.get());
}

void ScreenBuffer::attachMark(char32_t cp) {
    char16_t units[2] = {static_cast<char16_t>(cp), 0};
    if (cp > 0xFFFF) {
        units[0] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
    attachUnits(units, cp > 0xFFFF ? 2 : 1);
}

void ScreenBuffer::attachUnits(const char16_t* units, int32_t count) {
    if (dist(cursorLine_, lastLine_) > rows_ - 1) return;  // no line to attach to
    ScreenLine& l = cursor();
    int32_t c = l.wrapPending ? l.column : l.column - 1;
    if (c >= 0 && c < l.capacity && (l.attrs[c] & attr::kWideTail)) --c;
    attachUnits(l, c, units, count);
}

void ScreenBuffer::attachUnits(ScreenLine& l, int32_t c, const char16_t* units, int32_t count) {
    if (c < 0 || c >= l.length) return;  // nothing written before the cursor
    const bool fresh = !(l.attrs[c] & attr::kMarks);
    l.attrs[c] &= ~attr::kMarks;  // not current while its slot is sought
    const size_t i = markSlot(l, c, fresh ? kNew : kAppend);
    if (i == kNoMark) return;
    MarkSlot& slot = marks_[i];
    if (fresh) slot.count = 0;
    l.attrs[c] |= attr::kMarks;
    if (slot.count + count > kMaxMarkUnits) return;
    std::copy(units, units + count, markUnits_[i].units + slot.count);
    slot.count = static_cast<int16_t>(slot.count + count);
}

int32_t ScreenBuffer::marksOf(const ScreenLine& l, int32_t col, const char16_t*& marks) const {
    if (col < 0 || col >= l.capacity || !(l.attrs[col] & attr::kMarks)) return 0;
    const size_t i = const_cast<ScreenBuffer*>(this)->markSlot(l, col, kFind);
    if (i == kNoMark) return 0;
    marks = markUnits_[i].units;
    return marks_[i].count;
}

int32_t ScreenBuffer::appendCellText(std::u16string& out, const ScreenLine& l, int32_t c) const {
    const int32_t cells = (l.attrs[c] & attr::kWide) && c + 1 < l.length ? 2 : 1;
    for (int32_t k = c; k < c + cells; ++k)
        if (l.chars[k] != 0) out += l.chars[k];
    const char16_t* m = nullptr;
    if (const int32_t n = marksOf(l, c, m)) out.append(m, size_t(n));
    return cells;
}

void ScreenBuffer::appendLineText(std::u16string& out, const ScreenLine& l) const {
    for (int32_t c = 0; c < l.length;) c += appendCellText(out, l, c);
}

// The carried lines keep their records, and so their slots: only the slots
// of the lines that go are emptied (a line's marks, and the second half of
// its characters beyond the BMP, survive a change of the scrollback size).
void ScreenBuffer::forgetMarks(std::vector<const ScreenLine*>& lines) {
    if (!marks_ || lines.empty()) return;
    std::sort(lines.begin(), lines.end());
    for (size_t i = 0; i < kMarkSlots; ++i) {
        MarkSlot& slot = marks_[i];
        // Left in the probe chains, as a slot to reuse that names no line.
        if (slot.line && std::binary_search(lines.begin(), lines.end(), slot.line)) slot.col = -1;
    }
}

// The flags moved with the cells; the slots, keyed by column, follow them.
void ScreenBuffer::shiftMarks(const ScreenLine& l, int32_t from, int32_t by) {
    if (!marks_) return;
    shiftedMarks_.clear();
    // Called before the line's length takes in what moved right.
    const int32_t start = by > 0 ? from + by : from;
    const int32_t end = std::min(l.capacity, l.length + std::max(by, 0));
    for (int32_t c = start; c < end; ++c) {
        if (!(l.attrs[c] & attr::kMarks)) continue;
        ShiftedMark moved{};
        const size_t old = markSlot(l, c - by, kFind);
        if (old != kNoMark) {
            moved.count = marks_[old].count;
            moved.units = markUnits_[old];
        }
        moved.col = static_cast<int16_t>(c);
        shiftedMarks_.push_back(moved);
    }
    for (const ShiftedMark& m : shiftedMarks_) {
        const size_t i = markSlot(l, m.col, kNew);
        if (i == kNoMark) return;
        markUnits_[i] = m.units;
        marks_[i].count = m.count;
    }
}

void ScreenBuffer::newLine() {
    mutex_.assertHeld();
    // A cursor already past the bottom row (an earlier new line below the
    // scrolling region) first takes the screen down with it, so the cursor
    // never strays more than one line past the screen.
    if (cursorRow() >= rows_) extendLastTo(cursorLine_);
    ScreenLine& left = cursor();
    if (logSink_) {
        if (!marks_) {
            logSink_->writeLine(left.chars, left.length);
        } else {
            std::u16string text;
            appendLineText(text, left);
            logSink_->writeLine(text.data(), static_cast<int32_t>(text.size()));
        }
    }

    int32_t top = screenTop();
    int32_t bottom = add(top, std::min(scrollBottom_, usedLines() - 1));
    if (cursorLine_ == bottom && !screenFull() && (scrollTop_ > 0 || cursorLine_ != lastLine_)) {
        // A real scrolling region on a screen not yet filled: fill it first,
        // so the rows outside the region keep their places as they do on a
        // full screen, instead of being pushed about.
        extendLastTo(add(firstLine_, rows_ - 1));
        top = screenTop();
        bottom = add(top, scrollBottom_);
    }
    if (cursorLine_ != bottom) {
        // The alternate screen has no line below its last row to go to.
        if (alternate_ && cursorRow() >= rows_ - 1) return;
        moveCursor(next(cursorLine_), 0);
        return;
    }
    scrollUp();
}

void ScreenBuffer::scrollUp() {
    if (alternate_) {
        scrollRegionUp(1);
        return;
    }
    int32_t top = screenTop();
    cursor().wrapPending = 0;
    // Rows 0 .. scrollTop-1 move down one slot and the line at scrollTop
    // reaches the slot that becomes the newest scrollback line.
    if (scrollTop_ > 0) rotateSlotsRight(top, scrollTop_ + 1, 1);
    // The free slot after lastLine comes round to just below the cursor;
    // the rows below the region move down one slot and so keep their rows.
    if (cursorLine_ != lastLine_) rotateSlotsRight(next(cursorLine_), dist(cursorLine_, lastLine_) + 1, 1);
    lastLine_ = next(lastLine_);
    if (lastLine_ == firstLine_) firstLine_ = next(firstLine_);
    cursorLine_ = next(cursorLine_);
    cursor().clear();
    prefetchAhead(cursorLine_);
}

// Steady output recycles the lines of a large ring in turn, each last
// touched a whole ring ago and so out of the cache: ask for the next line's
// cells and the record of the one after it while this line is being written.
void ScreenBuffer::prefetchAhead(int32_t slot) const {
    int32_t n1 = next(slot);
    if (const ScreenLine* l = lines_[static_cast<size_t>(n1)].get()) {
        const char* a = reinterpret_cast<const char*>(l->attrs);
        const char* c = reinterpret_cast<const char*>(l->chars);
        size_t cells = static_cast<size_t>(std::min(l->dirtyEnd, 512));
        for (size_t off = 0; off < cells * sizeof(CellAttr); off += 64) __builtin_prefetch(a + off, 1);
        for (size_t off = 0; off < cells * sizeof(char16_t); off += 64) __builtin_prefetch(c + off, 1);
    }
    if (const ScreenLine* l = lines_[static_cast<size_t>(next(n1))].get()) __builtin_prefetch(l, 1);
}

void ScreenBuffer::lineFeed() {
    mutex_.assertHeld();
    int32_t col = column();
    newLine();
    setColumnOn(cursor(), col);
}

void ScreenBuffer::reverseIndex() {
    mutex_.assertHeld();
    int32_t row = cursorRow();
    if (row < scrollTop_ || row > scrollBottom_) return;
    int32_t col = column();
    if (row == scrollTop_) {
        cursor().wrapPending = 0;
        rotateSlotsRight(cursorLine_, scrollBottom_ - scrollTop_ + 1, 1);
        cursor().clear();
        setColumnOn(cursor(), col);
    } else {
        moveCursor(prev(cursorLine_), col);
    }
}

// ------------------------------------------------------------ slot rotation

void ScreenBuffer::reverseSlots(int32_t start, int32_t len) {
    int32_t i = start, j = add(start, len - 1);
    for (int32_t k = 0; k < len / 2; ++k) {
        std::swap(lines_[static_cast<size_t>(i)], lines_[static_cast<size_t>(j)]);
        i = next(i);
        j = prev(j);
    }
}

void ScreenBuffer::rotateSlotsRight(int32_t start, int32_t len, int32_t k) {
    if (len <= 1) return;
    k %= len;
    if (k == 0) return;
    if (k == 1) {
        // The usual case (a scroll by one line inside a region) in one
        // pass: the last slot's line is carried from slot to slot, each
        // taking the one before it (swaps of the pointers, no deletes).
        std::unique_ptr<ScreenLine> carried;
        carried.swap(lines_[static_cast<size_t>(add(start, len - 1))]);
        for (int32_t i = start, m = 0; m < len; ++m, i = next(i)) carried.swap(lines_[static_cast<size_t>(i)]);
        return;
    }
    reverseSlots(start, len);
    reverseSlots(start, k);
    reverseSlots(add(start, k), len - k);
}

// ------------------------------------------------------------------ erasing

void ScreenBuffer::eraseWhole(int32_t ringIndex, CellAttr a) {
    ScreenLine& l = at(ringIndex);
    l.grow(cols_ - 1);
    l.fill(0, cols_, a);
    l.length = cols_;
}

void ScreenBuffer::eraseInDisplay(int32_t kind) {
    mutex_.assertHeld();
    int32_t top = screenTop();
    int32_t row = cursorRow();
    if (kind == 0) {
        eraseInLine(0, currentAttr);
        for (int32_t r = row + 1; r < rows_; ++r) eraseWhole(add(top, r), currentAttr);
    } else if (kind == 1) {
        for (int32_t r = 0; r < std::min(row, rows_); ++r) eraseWhole(add(top, r), currentAttr);
        eraseInLine(1, currentAttr);
    } else if (kind == 2) {
        for (int32_t r = 0; r < rows_; ++r) eraseWhole(add(top, r), currentAttr);
    }
}

void ScreenBuffer::eraseInLine(int32_t kind, CellAttr attribute) {
    mutex_.assertHeld();
    ScreenLine& l = cursor();
    l.grow(cols_ - 1);
    int32_t c = l.column;
    l.splitWide(kind == 1 ? c + 1 : c);
    if (kind == 0) {
        l.fill(c, cols_, attribute);
        l.length = cols_;
    } else if (kind == 1) {
        if (c > 0) l.grow(c - 1);
        l.fill(0, c, attribute);
    } else if (kind == 2) {
        l.fill(0, cols_, attribute);
        l.length = cols_;
    }
}

// ------------------------------------------------------ character editing

void ScreenBuffer::insertBlanks(int32_t n) {
    mutex_.assertHeld();
    if (n <= 0) return;
    n = std::min(n, cols_);  // more blanks than a screen width change nothing visible
    ScreenLine& l = cursor();
    int32_t c = l.column;
    int32_t len = l.length;
    int32_t newLength = std::min(len + n, kMaxLineCells);
    l.grow(std::max(newLength, c + n) - 1);
    l.splitWide(c);
    int32_t moved = std::min(len - c, kMaxLineCells - (c + n));
    if (moved > 0) {
        std::memmove(l.chars + c + n, l.chars + c, sizeof(char16_t) * static_cast<size_t>(moved));
        std::memmove(l.attrs + c + n, l.attrs + c, sizeof(CellAttr) * static_cast<size_t>(moved));
        shiftMarks(l, c, n);
        l.markWritten(c + n + moved);
    }
    l.fill(c, c + n, 0);
    l.length = newLength;
}

void ScreenBuffer::deleteChars(int32_t n) {
    mutex_.assertHeld();
    if (n <= 0) return;
    ScreenLine& l = cursor();
    int32_t c = l.column;
    int32_t len = l.length;
    int32_t newLength;
    l.splitWide(c);
    if (n < len - c) l.splitWide(c + n);
    if (n < len - c) {
        int32_t moved = len - c - n;
        std::memmove(l.chars + c, l.chars + c + n, sizeof(char16_t) * static_cast<size_t>(moved));
        std::memmove(l.attrs + c, l.attrs + c + n, sizeof(CellAttr) * static_cast<size_t>(moved));
        shiftMarks(l, c, -n);
        newLength = len - n;
    } else {
        newLength = c;
        if (c > 0) l.grow(c - 1);
    }
    // Cells given up are blanked, so later writes further right do not
    // bring deleted text back into view.
    l.fill(newLength, len, 0);
    l.length = newLength;
}

void ScreenBuffer::eraseChars(int32_t n) {
    mutex_.assertHeld();
    if (n <= 0) return;
    ScreenLine& l = cursor();
    int32_t c = l.column;
    int32_t end = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(c) + n, l.capacity - 1));
    l.splitWide(c);
    l.splitWide(end);
    l.fill(c, end, currentAttr & attr::kStyleMask);
}

// ------------------------------------------------------- line insert/delete

void ScreenBuffer::insertLines(int32_t n) {
    mutex_.assertHeld();
    int32_t row = cursorRow();
    if (row < scrollTop_ || row > scrollBottom_ || n <= 0) return;
    int32_t span = scrollBottom_ - row + 1;
    n = std::min(n, span);
    cursor().wrapPending = 0;
    // The n lines pushed past the region bottom come round as the blanks.
    rotateSlotsRight(cursorLine_, span, n);
    for (int32_t k = 0; k < n; ++k) at(add(cursorLine_, k)).clear();
}

void ScreenBuffer::deleteLines(int32_t n) {
    mutex_.assertHeld();
    int32_t row = cursorRow();
    if (row < scrollTop_ || row > scrollBottom_ || n <= 0) return;
    int32_t span = scrollBottom_ - row + 1;
    n = std::min(n, span);
    int32_t col = column();
    rotateSlotsRight(cursorLine_, span, span - n);  // n slots to the left
    for (int32_t k = span - n; k < span; ++k) at(add(cursorLine_, k)).clear();
    // The line moved up under the cursor takes the cursor's column.
    setColumnOn(cursor(), col);
}

// ------------------------------------------------------- alternate screen

void ScreenBuffer::enterAlternateScreen() {
    mutex_.assertHeld();
    if (alternate_) return;
    clearSelectionLocked();
    if (cursorRow() >= rows_) extendLastTo(cursorLine_);
    const int32_t col = column();
    // Every row gets a line of its own, so the alternate screen never
    // scrolls the ring (screenTop stays where it is).
    mainUsedRows_ = std::min(dist(screenTop(), lastLine_) + 1, rows_);
    if (!screenFull()) extendLastTo(add(firstLine_, rows_ - 1));
    const int32_t top = screenTop();
    otherScreen_.resize(static_cast<size_t>(std::max<int32_t>(rows_, int32_t(otherScreen_.size()))));
    for (int32_t r = 0; r < rows_; ++r) {
        std::unique_ptr<ScreenLine>& alt = otherScreen_[static_cast<size_t>(r)];
        if (alt)
            alt->clear();
        else
            alt = std::make_unique<ScreenLine>(cols_);
        alt.swap(lines_[static_cast<size_t>(add(top, r))]);
    }
    alternate_ = true;
    setColumnOn(cursor(), col);
}

void ScreenBuffer::leaveAlternateScreen() {
    mutex_.assertHeld();
    if (!alternate_) return;
    clearSelectionLocked();
    const int32_t col = column();
    const int32_t top = screenTop();
    const int32_t rows = std::min(rows_, int32_t(otherScreen_.size()));
    for (int32_t r = 0; r < rows; ++r) {
        std::unique_ptr<ScreenLine>& main = otherScreen_[static_cast<size_t>(r)];
        if (!main) main = std::make_unique<ScreenLine>(cols_);
        main.swap(lines_[static_cast<size_t>(add(top, r))]);
    }
    // Rows the main screen did not have (it was lower) come back blank.
    for (int32_t r = rows; r < rows_; ++r) at(add(top, r)).clear();
    alternate_ = false;
    // The rows the main screen had not used yet are unused again, so the
    // scrollback view shows no blank lines the program never wrote.
    if (mainUsedRows_ > 0 && screenTop() == firstLine_ && cursorRow() < mainUsedRows_ &&
        dist(firstLine_, lastLine_) == rows_ - 1)
        lastLine_ = add(firstLine_, mainUsedRows_ - 1);
    mainUsedRows_ = 0;
    setColumnOn(cursor(), col);
}

void ScreenBuffer::scrollRegionUp(int32_t n) {
    mutex_.assertHeld();
    scrollRegion(n, true);
}

void ScreenBuffer::scrollRegionDown(int32_t n) {
    mutex_.assertHeld();
    scrollRegion(n, false);
}

void ScreenBuffer::scrollRegion(int32_t n, bool up) {
    const int32_t len = scrollBottom_ - scrollTop_ + 1;
    n = std::min(n, len);
    if (n <= 0) return;
    if (!screenFull()) extendLastTo(add(firstLine_, rows_ - 1));
    const int32_t start = add(screenTop(), scrollTop_);
    const int32_t col = column();
    cursor().wrapPending = 0;
    // Up: the n lines at the top come round to the bottom as the blanks.
    rotateSlotsRight(start, len, up ? len - n : n);
    for (int32_t k = up ? len - n : 0, stop = up ? len : n; k < stop; ++k) at(add(start, k)).clear();
    setColumnOn(cursor(), col);
}

// -------------------------------------------------------------- self-check

const char* ScreenBuffer::invariantViolation() const {
    if (rows_ < 1 || rows_ > kMaxRows || cols_ < 1 || cols_ > kMaxCols) return "screen size out of range";
    if (ringSize_ != effectiveRingSize() || ringSize_ > kMaxRingSize) return "ring size differs from the one asked for";
    if (lines_.size() != static_cast<size_t>(ringSize_)) return "slot array size differs from ring size";
    for (int32_t i : {firstLine_, lastLine_, cursorLine_}) {
        if (i < 0 || i >= ringSize_) return "ring index out of range";
    }
    if (scrollTop_ < 0 || scrollTop_ >= rows_ || scrollBottom_ < 0 || scrollBottom_ >= rows_) return "scrolling region out of range";
    if (cursorRow() > rows_) return "cursor more than one line off the screen";
    if (savedRow_ < 0 || savedCol_ < 0) return "negative saved cursor";
    for (int32_t s : selectedLines_) {
        if (s < 0 || s >= ringSize_) return "selected line out of range";
    }
    for (const auto& slot : lines_) {
        if (!slot) continue;
        const ScreenLine& l = *slot;
        if (l.length < 0 || l.length > l.capacity - 1) return "line length beyond capacity - 1";
        if (l.capacity > kMaxLineCells + 64) return "line capacity beyond the cap";
        if (l.column < 0 || l.column >= kMaxCols) return "line column out of range";
        if (l.dirtyEnd < 0 || l.dirtyEnd > l.capacity) return "line dirty extent out of range";
        for (int32_t c = l.dirtyEnd; c < l.capacity; ++c) {
            if (l.chars[c] != kSpace || l.attrs[c] != 0) return "written cell beyond the dirty extent";
        }
    }
    return nullptr;
}

uint32_t attr::legacyNumber(CellAttr a) {
    uint32_t n = uint32_t(a & (kBold | kReverse | kUnderline));
    const uint32_t fg = foreground(a), bg = background(a);
    if (colour::isIndexed(fg) && colour::index(fg) < 8) n |= 1u << (10 + colour::index(fg));
    if (colour::isIndexed(bg) && colour::index(bg) < 8) n |= 1u << (18 + colour::index(bg));
    if (a & kSelected) n |= 0x40000000u;
    return n;
}
