// ScreenBuffer, reading side: the selection (the selected flag of the attribute word
// plus the list of lines that hold selected cells), word bounds for double
// clicks, logical lines (physical lines joined at automatic wraps) and text
// search over them.
#include <algorithm>
#include <limits>

#include "config/ScreenSettings.h"
#include "core/CellWidth.h"
#include "core/ScreenBuffer.h"

namespace {

// Stands for "through the last cell"; selectCells clips it to the line's length.
constexpr int32_t kToLineEnd = std::numeric_limits<int32_t>::max();

bool isWhiteSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Only A-Z fold: the search is meant for plain ASCII identifiers and words.
void foldCase(std::u16string& s) {
    // Folding replaces units in place and never changes the length, so offsets found in folded
    // text also hold for the cells.
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
}

bool isBlankOrEnd(const std::u16string& text, size_t pos) {
    return pos >= text.size() || text[pos] == u' ' || text[pos] == u'\t';
}

// Only a space, a tab or an end of the text counts as a border, so "cat" stands alone in "a cat"
// but not in "a cat.". Testing pos == 0 first keeps pos - 1 from wrapping.
bool standsAlone(const std::u16string& text, size_t pos, size_t len) {
    return (pos == 0 || isBlankOrEnd(text, pos - 1)) && isBlankOrEnd(text, pos + len);
}

}  // namespace

// ---------------------------------------------------------------- selection

bool ScreenBuffer::clearSelection() {
    std::lock_guard<BufferMutex> lock(mutex_);
    // Taken before the list is emptied, so the result tells whether there was a selection to
    // remove.
    bool any = !selectedLines_.empty();
    clearSelectionLocked();
    return any;
}

void ScreenBuffer::clearSelectionLocked() {
    for (int32_t idx : selectedLines_) {
        ScreenLine* l = lines_[static_cast<size_t>(idx)].get();
        if (!l) continue;
        for (int32_t c = 0; c < l->length; ++c) l->attrs[c] &= ~attr::kSelected;
    }
    selectedLines_.clear();
}

void ScreenBuffer::selectCells(int32_t ringIdx, int32_t first, int32_t last) {
    mutex_.assertHeld();
    int32_t idx = ringIndex(ringIdx);
    if (ScreenLine* l = lines_[static_cast<size_t>(idx)].get()) {
        int32_t to = std::min(last, l->length - 1);
        for (int32_t c = std::max(first, 0); c <= to; ++c) l->attrs[c] |= attr::kSelected;
        l->markWritten(to + 1);
    }
    selectedLines_.push_back(idx);
}

void ScreenBuffer::selectRange(int32_t startLineNo, int32_t startCol, int32_t endLineNo, int32_t endCol) {
    std::lock_guard<BufferMutex> lock(mutex_);
    selectRangeLocked(startLineNo, startCol, endLineNo, endCol);
}

void ScreenBuffer::selectAll() {
    std::lock_guard<BufferMutex> lock(mutex_);
    selectRangeLocked(0, 0, usedLines() - 1, -1);
}

// Line numbers count from firstLine_, the oldest line, and a negative endCol means the end of the
// last line. The caller holds the lock, and any earlier selection is replaced.
void ScreenBuffer::selectRangeLocked(int32_t startLineNo, int32_t startCol, int32_t endLineNo, int32_t endCol) {
    clearSelectionLocked();
    int32_t last = endCol < 0 ? kToLineEnd : endCol;
    // The sum is formed in 64 bits so that a large line number cannot overflow. The remainder may
    // still be negative, which ringIndex corrects.
    int32_t a = ringIndex(static_cast<int32_t>((static_cast<int64_t>(firstLine_) + startLineNo) % ringSize_));
    if (startLineNo == endLineNo) {
        selectCells(a, startCol, last);
        return;
    }
    int32_t b = ringIndex(static_cast<int32_t>((static_cast<int64_t>(firstLine_) + endLineNo) % ringSize_));
    // Measured around the ring, so a range may cross the end of the array: with ringSize 500, a =
    // 498 and b = 1 give 4 lines.
    int32_t count = dist(a, b) + 1;  // at most the ring
    for (int32_t k = 0; k < count; ++k) {
        int32_t idx = add(a, k);
        if (k == 0) {
            selectCells(idx, startCol, kToLineEnd);
        } else if (k == count - 1) {
            selectCells(idx, 0, last);
        } else {
            selectCells(idx, 0, kToLineEnd);
        }
    }
}

bool ScreenBuffer::selectionText(std::u16string& out) {
    std::lock_guard<BufferMutex> lock(mutex_);
    out.clear();
    bool previousContinued = false;
    for (size_t k = 0; k < selectedLines_.size(); ++k) {
        if (k > 0 && !previousContinued) out += u'\n';
        const ScreenLine* l = lines_[static_cast<size_t>(selectedLines_[k])].get();
        previousContinued = l && l->continued;
        if (!l) continue;
        const size_t lineStart = out.size();
        // Whole characters: both cells of a wide one, with its marks.
        for (int32_t c = 0; c < l->length;) {
            if (!(l->attrs[c] & attr::kSelected)) {
                ++c;
                continue;
            }
            c += appendCellText(out, *l, c);
        }
        // The blanks a host leaves when it clears a line are not text: a
        // line that ends here is copied without them, as other terminals do.
        // A wrapped line keeps its blanks, which lie inside the text.
        if (!l->continued) {
            size_t end = out.size();
            while (end > lineStart && out[end - 1] == u' ') --end;
            out.resize(end);
        }
    }
    return !selectedLines_.empty();
}

// ------------------------------------------------------------------- words

bool ScreenBuffer::isWordChar(char16_t c) const {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_') return true;
    return settings_.SelectSplitterCustomize && settings_.SelectSplitterExclude.find(c) != std::u16string::npos;
}

bool ScreenBuffer::wordBounds(int32_t ringIdx, int32_t col, bool wholeString, int32_t& first, int32_t& last) {
    mutex_.assertHeld();
    const ScreenLine* l = peekLine(ringIdx);
    if (!l || col < 0 || col >= l->length) return false;
    const char16_t start = l->chars[col];
    auto joins = [&](char16_t c) {
        if (c == start) return true;
        if (wholeString) return !isWhiteSpace(start) && !isWhiteSpace(c);
        return isWordChar(start) && isWordChar(c);
    };
    int32_t f = col, t = col;
    while (t + 1 < l->length && joins(l->chars[t + 1])) ++t;
    while (f > 0 && joins(l->chars[f - 1])) --f;
    first = f;
    last = t;
    return true;
}

// ----------------------------------------------------------- logical lines

bool ScreenBuffer::isContinued(int32_t idx) const {
    const ScreenLine* l = lines_[static_cast<size_t>(idx)].get();
    return l && l->continued;
}

int32_t ScreenBuffer::logicalStart(int32_t idx) const {
    // The walk stops at firstLine_ because the slot before it is not older text but lies at the
    // other end of the ring. The step limit ends it even if every line is marked continued.
    for (int32_t steps = 0; idx != firstLine_ && isContinued(prev(idx)) && steps < ringSize_; ++steps) idx = prev(idx);
    return idx;
}

int32_t ScreenBuffer::logicalLineText(bool reverse, int32_t ringIdx, std::u16string& text,
                                      std::vector<int32_t>& lengths) {
    mutex_.assertHeld();
    text.clear();
    lengths.clear();
    int32_t i = ringIndex(ringIdx);
    if (reverse) i = logicalStart(i);
    int32_t count = 0;
    while (true) {
        const ScreenLine* l = lines_[static_cast<size_t>(i)].get();
        int32_t len = l ? l->length : 0;
        if (len > 0) text.append(l->chars, static_cast<size_t>(len));
        lengths.push_back(len);
        ++count;
        if (i == lastLine_ || !isContinued(i) || count >= ringSize_) break;
        i = next(i);
    }
    return count;
}

// ------------------------------------------------------------------ search

namespace {

// The pattern as the cells hold it, so that one unit stands for one cell: a
// wide character of the BMP followed by its empty second cell (NUL), one
// beyond the BMP two cells wide as its pair. Beside each unit, what the
// cell keeps with it: its combining marks, led (for a character beyond the
// BMP one cell wide, whose cell holds the high surrogate) by the low
// surrogate. Marks with no character before them are dropped, as the
// screen drops them.
struct CellPattern {
    std::u16string units;
    std::vector<std::u16string> marks;  // one for each unit
};

CellPattern cellShaped(const std::u16string& pattern) {
    CellPattern out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t u = pattern[i];
        const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < pattern.size() && pattern[i + 1] >= 0xDC00 &&
                          pattern[i + 1] <= 0xDFFF;
        const char32_t cp = pair ? 0x10000 + ((char32_t(u) - 0xD800) << 10) + (pattern[i + 1] - 0xDC00) : u;
        const int width = cellWidth(cp);
        if (width == 0) {
            if (!out.units.empty()) out.marks.back().append(pattern, i, pair ? 2 : 1);
        } else {
            out.units += u;
            out.marks.emplace_back();
            if (pair && width == 1) {
                out.marks.back() += pattern[i + 1];
            } else if (pair || width == 2) {
                out.units += pair ? pattern[i + 1] : char16_t(0);
                out.marks.emplace_back();
            }
        }
        if (pair) ++i;
    }
    return out;
}

}  // namespace

// Offsets count characters of the text logicalLineText(reverse, lineIndex)
// gives, so a position returned by a hit leads to the next hit when fed
// back: forward, the text starts at the line holding the hit's end; backward
// it starts at the beginning of the logical line holding the hit's start.
bool ScreenBuffer::find(const std::u16string& pattern, bool reverse, bool wholeWord, bool matchCase,
                        int32_t& lineIndex, int32_t& offset) {
    std::lock_guard<BufferMutex> lock(mutex_);
    if (pattern.empty()) return false;
    const CellPattern shaped = cellShaped(pattern);
    std::u16string pat = shaped.units;
    if (pat.empty()) return false;
    if (!matchCase) foldCase(pat);

    const int32_t used = usedLines();
    int32_t idx;
    if (lineIndex < 0) {
        idx = !reverse ? screenTop() : used >= rows_ ? lastLine_ : firstLine_;
    } else if (lineIndex >= ringSize_ || dist(firstLine_, lineIndex) > dist(firstLine_, lastLine_)) {
        idx = firstLine_;
    } else {
        idx = lineIndex;
    }
    int32_t off = offset;
    int64_t scanned = 0;
    std::u16string text;
    std::vector<int32_t> lengths;
    while (true) {
        int32_t start = reverse ? logicalStart(idx) : idx;
        int32_t n = logicalLineText(false, start, text, lengths);
        if (!matchCase) foldCase(text);
        // Maps an offset of the text to (line, column).
        auto locate = [&](size_t pos, int32_t& ring, int32_t& col) {
            size_t acc = 0;
            for (int32_t k = 0; k < n; ++k) {
                size_t len = static_cast<size_t>(lengths[static_cast<size_t>(k)]);
                if (pos < acc + len || k == n - 1) {
                    ring = add(start, k);
                    col = static_cast<int32_t>(pos - acc);
                    return;
                }
                acc += len;
            }
        };
        // A hit of the cells' units is one of whole characters when every
        // cell keeps what the pattern's does beside it: "e" is not the "e"
        // of a cell that holds "e" and an accent.
        auto found = [&](size_t at) {
            for (size_t j = 0; j < pat.size(); ++j) {
                int32_t ring = start, col = 0;
                locate(at + j, ring, col);
                const ScreenLine* l = lines_[static_cast<size_t>(ring)].get();
                const char16_t* marks = nullptr;
                const int32_t count = l ? marksOf(*l, col, marks) : 0;
                if (shaped.marks[j].compare(0, std::u16string::npos, marks, size_t(count)) != 0) return false;
            }
            return !wholeWord || standsAlone(text, at, pat.size());
        };
        size_t hit = std::u16string::npos;
        if (!reverse) {
            size_t from = off < 0 ? 0 : static_cast<size_t>(off);
            while (from <= text.size()) {
                hit = text.find(pat, from);
                if (hit == std::u16string::npos || found(hit)) break;
                from = hit + 1;
                hit = std::u16string::npos;
            }
        } else {
            size_t from = off < 0 ? std::u16string::npos : static_cast<size_t>(off);
            while (true) {
                hit = text.rfind(pat, from);
                if (hit == std::u16string::npos || found(hit)) break;
                if (hit == 0) {
                    hit = std::u16string::npos;
                    break;
                }
                from = hit - 1;
            }
        }
        if (hit != std::u16string::npos) {
            int32_t sLine = start, sCol = 0, eLine = start, eCol = 0;
            locate(hit, sLine, sCol);
            locate(hit + pat.size() - 1, eLine, eCol);
            selectRangeLocked(dist(firstLine_, sLine), sCol, dist(firstLine_, eLine), eCol);
            if (!reverse) {
                lineIndex = eLine;
                offset = eCol + 1;
            } else if (hit > 0) {
                lineIndex = sLine;
                offset = static_cast<int32_t>(hit) - 1;
            } else {
                lineIndex = start == firstLine_ ? lastLine_ : prev(start);
                offset = -1;
            }
            return true;
        }
        scanned += n;
        if (scanned > static_cast<int64_t>(used) + 1) return false;
        off = -1;
        if (!reverse) {
            int32_t lastPhysical = add(start, n - 1);
            idx = lastPhysical == lastLine_ ? firstLine_ : next(lastPhysical);
        } else {
            idx = start == firstLine_ ? lastLine_ : prev(start);
        }
    }
}
