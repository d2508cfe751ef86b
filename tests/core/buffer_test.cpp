// ScreenBuffer operations driven directly or through short byte streams:
// scrolling and the ring, geometry changes, selection, word bounds, logical
// lines and search, the session-log hook and line recycling.
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "CoreTestUtil.h"

namespace {

// Exercises the screen buffer through a Term: text goes in as byte streams or direct calls, then
// rows, ring lines, cursor and selection flags are read back. Two numberings matter throughout.
// Screen rows count from screenTop, while line arguments are ring indices, which equal line
// numbers only while firstLine is 0. Numbered lines such as "1\r\n2\r\n3" show which lines
// survived an operation, since the text of a line gives its original position.
std::string numbered(int from, int to) {  // "from\r\n...\r\nto"
    std::string s;
    for (int i = from; i <= to; ++i) s += std::to_string(i) + (i < to ? "\r\n" : "");
    return s;
}

std::string selected(ScreenBuffer& b) {
    std::u16string text;
    b.selectionText(text);
    std::string out;
    textcodec::appendUtf8(out, text.data(), text.size());
    return out;
}

}  // namespace

// ---------------------------------------------------------------- scrolling

TEST(Buffer, NewLineGrowsTheScreenThenScrollsIt) {
    Term t({3, 10, 50});
    ScreenBuffer& b = t.b();
    EXPECT_EQ(b.usedLines(), 1);
    b.newLine();
    b.newLine();
    EXPECT_EQ(b.usedLines(), 3);
    EXPECT_EQ(b.screenTop(), b.firstLine());
    // The cursor is already on the bottom row, so this call moves the screen top down by one line
    // and leaves the cursor on row 2.
    b.newLine();
    EXPECT_EQ(b.usedLines(), 4);
    EXPECT_EQ(b.screenTop(), b.ringIndex(b.firstLine() + 1));
    EXPECT_EQ(b.screenBottom(), b.lastLine());
    EXPECT_EQ(t.cursor(), std::make_pair(2, 0));
}

// A line pushed out at the top of a region goes to the scrollback even when the region does not
// start at row 0. Here "5" leaves row 5 and ends up directly above the screen top, rows 6 to 10
// move up by one, and the lines above and below the region must keep their places on the screen.
TEST(Buffer, RegionScrollKeepsTheRowsOutsideAndKeepsTheLeavingLine) {
    Term t({25, 80, 500});
    t.feed(numbered(0, 24));
    t.feed("\e[6;11r\e[11;1H");  // region rows 5..10, cursor on row 10
    t.b().newLine();
    for (int r = 0; r < 5; ++r) EXPECT_EQ(t.row(r), std::to_string(r));
    for (int r = 5; r < 10; ++r) EXPECT_EQ(t.row(r), std::to_string(r + 1));
    EXPECT_EQ(t.row(10), "");
    for (int r = 11; r < 25; ++r) EXPECT_EQ(t.row(r), std::to_string(r));
    EXPECT_EQ(t.lineText(t.b().screenTop() - 1), "5");  // the newest scrollback line
    EXPECT_EQ(t.cursor(), std::make_pair(10, 0));
}

// Scrolls by one line inside a region (index at its bottom, reverse index
// at its top, one line inserted, one deleted), wherever the screen's slots
// wrap round the end of the ring's array.
TEST(Buffer, RegionScrollsByOneLineWhereverTheRingWraps) {
    // With eight slots in the ring, 5 to 13 lines of output advance the screen top by 0 to 8
    // lines, so it gets to start in each slot and the region straddles the end of the array in
    // some of the runs.
    for (int lines = 5; lines < 5 + 9; ++lines) {
        SCOPED_TRACE(lines);
        Term t({5, 10, 8});
        t.feed(numbered(0, lines - 1));
        std::vector<std::string> want;
        for (int r = 0; r < 5; ++r) want.push_back(std::to_string(lines - 5 + r));
        // Captures want by reference, so each step can build its expectation from the one before
        // it.
        auto check = [&](const char* step) {
            SCOPED_TRACE(step);
            for (int r = 0; r < 5; ++r) EXPECT_EQ(t.row(r), want[size_t(r)]) << "row " << r;
        };
        // The line feed comes on the bottom row of the region, so it scrolls rows 1..3 only.
        // Starting from 0,1,2,3,4 the screen becomes 0,2,3,blank,4.
        t.feed("\e[2;4r\e[4;1H\n");  // region rows 1..3
        want = {want[0], want[2], want[3], "", want[4]};
        check("index");
        t.feed("\e[2;1H\eM");
        want = {want[0], "", want[1], want[2], want[4]};
        check("reverse index");
        t.feed("\e[3;1H\e[L");
        want = {want[0], want[1], "", want[2], want[4]};
        check("insert line");
        t.feed("\e[2;1H\e[M");
        want = {want[0], want[2], want[3], "", want[4]};
        check("delete line");
    }
}

TEST(Buffer, ScrollingExchangesLinesInsteadOfCopying) {
    Term t({3, 10, 50});
    t.feed("a\r\nb\r\nc");
    // The address is taken while "a" is on the screen. Finding the same address at firstLine after
    // the scroll shows that the line object itself went to the scrollback, with no copy of its
    // cells.
    const ScreenLine* a = t.rowLine(0);
    t.feed("\r\nd");
    EXPECT_EQ(t.lineNo(0), "a");
    EXPECT_EQ(t.b().peekLine(t.b().firstLine()), a);
}

// ----------------------------------------------------------------- geometry

TEST(Buffer, ResizeNarrowerThanTheCursorColumn) {
    Term t({25, 80, 500});
    t.feed(std::string(30, '-'));
    t.b().resize(25, 20);
    // The narrower width does not pull the cursor back. Column 30 lies past the new last column
    // 19, so the next character is stored there and only marks the wrap as pending; the one after
    // it starts the next row.
    EXPECT_EQ(t.b().column(), 30);
    t.b().putChar(u'x');
    EXPECT_EQ(t.rowLine(0)->chars[30], u'x');
    EXPECT_EQ(t.rowLine(0)->wrapPending, 1);
    EXPECT_EQ(t.b().column(), 30);
    t.b().putChar(u'y');
    EXPECT_EQ(t.rowLine(0)->continued, 1);
    EXPECT_EQ(t.row(1), "y");
    EXPECT_EQ(t.cursor(), std::make_pair(1, 1));
}

TEST(Buffer, ResizeClampsAbsurdSizesAndKeepsTheRingLargerThanTheScreen) {
    Term t({5, 10, 0});  // ScrollbackSize 0: rows + 1 lines
    ScreenBuffer& b = t.b();
    EXPECT_EQ(b.ringSize(), 6);
    t.feed(numbered(1, 5));
    b.resize(0, -3);
    EXPECT_EQ(b.rows(), 1);
    EXPECT_EQ(b.cols(), 1);
    EXPECT_EQ(b.ringSize(), 2);  // two lines at least
    EXPECT_EQ(b.usedLines(), 2);
    EXPECT_EQ(t.lineNo(0), "4");
    b.resize(INT_MAX, INT_MAX);
    EXPECT_EQ(b.rows(), ScreenBuffer::kMaxRows);
    EXPECT_EQ(b.cols(), ScreenBuffer::kMaxCols);
    EXPECT_EQ(b.ringSize(), ScreenBuffer::kMaxRows + 1);
    EXPECT_EQ(b.scrollBottom(), ScreenBuffer::kMaxRows - 1);
    EXPECT_EQ(t.lineNo(1), "5");  // carried over in order
    b.resize(INT_MIN, 10);
    EXPECT_EQ(b.rows(), 1);
    EXPECT_EQ(b.ringSize(), 2);
    EXPECT_EQ(t.lineNo(1), "5");
    EXPECT_EQ(b.invariantViolation(), nullptr);
}

TEST(Buffer, ResizeKeepsTheCursorOnTheScreen) {
    Term t({10, 20, 100});
    t.feed(numbered(1, 10) + "\e[1;4H");
    // Ten lines on four rows show "7" to "10", so the cursor line "1" has scrolled off. The cursor
    // is moved to row 0 and keeps column 3, which puts the X two blanks after the "7".
    t.b().resize(4, 20);  // the cursor line is now above the screen top
    EXPECT_EQ(t.cursor(), std::make_pair(0, 3));
    t.feed("X");
    EXPECT_EQ(t.row(0), "7  X");
    EXPECT_EQ(t.b().invariantViolation(), nullptr);
}

// Shrinking drops the oldest lines and packs the rest from slot 0. Of 20 lines, "13" to "20"
// remain. The screen still shows "16" to "20", so the cursor stays on row 2 although the ring
// index of its line has changed.
TEST(Buffer, SetRingSizeShrinkKeepsTheNewestLines) {
    Term t({5, 10, 50});
    t.feed(numbered(1, 20) + "\e[3;2H");  // cursor on "18"
    t.b().setRingSize(8);
    ScreenBuffer& b = t.b();
    EXPECT_EQ(b.ringSize(), 8);
    EXPECT_EQ(b.usedLines(), 8);
    EXPECT_EQ(b.firstLine(), 0);
    EXPECT_EQ(t.lineNo(0), "13");
    EXPECT_EQ(t.lineNo(7), "20");
    EXPECT_EQ(t.cursor(), std::make_pair(2, 1));
    EXPECT_EQ(t.lineText(b.cursorLine()), "18");
}

// Seven lines in a ring of five leave "3" to "7", and growing brings back none of the lost ones. A
// later request for 2 is raised to rows + 1 = 4, so "4" to "7" remain and the cursor line "5" is
// among them.
TEST(Buffer, SetRingSizeGrowKeepsEveryLineAndNeverGoesBelowTheScreen) {
    Term t({3, 10, 5});
    t.feed(numbered(1, 7));
    t.b().setRingSize(40);
    EXPECT_EQ(t.b().usedLines(), 5);
    EXPECT_EQ(t.lineNo(0), "3");
    EXPECT_EQ(t.lineNo(4), "7");
    t.feed("\e[1;1H");  // cursor on "5", the top row
    t.b().setRingSize(2);  // below rows + 1: four lines kept, "5" stays
    EXPECT_EQ(t.b().ringSize(), 4);
    EXPECT_EQ(t.lineNo(0), "4");
    EXPECT_EQ(t.lineText(t.b().cursorLine()), "5");
    t.b().setRingSize(INT_MIN);
    EXPECT_EQ(t.b().ringSize(), 4);
    t.b().setRingSize(INT_MAX);
    EXPECT_EQ(t.b().ringSize(), ScreenBuffer::kMaxRingSize);
    EXPECT_EQ(t.b().invariantViolation(), nullptr);
}

TEST(Buffer, SetRingSizeUnchangedDoesNothing) {
    Term t({3, 10, 5});
    t.feed(numbered(1, 9));
    int32_t first = t.b().firstLine();
    // Nine lines in five slots have moved firstLine off slot 0. Without that the test would prove
    // nothing, because a rebuild packs the lines from slot 0 and could then not be told from no
    // rebuild.
    ASSERT_NE(first, 0);
    t.b().setRingSize(5);
    EXPECT_EQ(t.b().firstLine(), first);
}

TEST(Buffer, SetRingSizeCarriesTheSelection) {
    Term t({3, 10, 10});
    t.feed(numbered(1, 9));
    // A last column of -1 means the end of the line. After the shrink only "6" to "9" are left, so
    // the selection has to follow its lines from indices 6 and 7 to 1 and 2.
    t.b().selectRange(6, 0, 7, -1);  // "7" and "8"
    t.b().setRingSize(4);
    EXPECT_EQ(selected(t.b()), "7\n8");
    EXPECT_TRUE(t.b().clearSelection());
    // The flags live in the cells, so clearing has to reach the lines at their new indices; a flag
    // left behind would keep a cell marked with no selection to own it.
    for (int32_t k = 0; k < t.b().usedLines(); ++k) {
        EXPECT_EQ(t.b().peekLine(k)->attrs[0] & attr::kSelected, 0u) << "line " << k;
    }
}

// ---------------------------------------------------------------- selection

TEST(Buffer, SelectRangeOnOneLine) {
    Term t;
    t.feed("abcdef");
    // Both end columns are included: 1 to 3 selects "bcd".
    t.b().selectRange(0, 1, 0, 3);
    EXPECT_EQ(selected(t.b()), "bcd");
    EXPECT_EQ(t.attrAt(0, 0), 0u);
    EXPECT_EQ(t.attrAt(0, 1), attr::kSelected);
    t.b().selectRange(0, 2, 0, -1);
    EXPECT_EQ(selected(t.b()), "cdef");
    EXPECT_EQ(t.attrAt(0, 1), 0u);  // the earlier selection was cleared
    t.b().selectRange(0, 6, 0, 9);  // starts at the length: nothing
    EXPECT_EQ(selected(t.b()), "");
}

// At the default width of 10, "third line" fills its row exactly and still ends in a line break,
// because nothing was printed after it. The last text wraps after "last, no l" and must come out
// joined. The leading selectRange shows that selectAll starts afresh.
TEST(Buffer, SelectAllTakesEveryUsedLineWholeAndReplacesTheSelection) {
    Term t;
    t.feed("first\r\n\r\nthird line\r\nlast, no line end");
    t.b().selectRange(0, 1, 0, 2);
    t.b().selectAll();
    EXPECT_EQ(selected(t.b()), "first\n\nthird line\nlast, no line end");
    EXPECT_EQ(t.attrAt(0, 0), attr::kSelected);
}

TEST(Buffer, SelectionTextJoinsWrappedLinesAndBreaksOthers) {
    Term t;
    t.feed("0123456789abc\r\nnext\r\n\r\nlast");
    // The lines are "0123456789", "abc", "next", an empty one and "last". The first two belong
    // together through the wrap, so no line break is put between them, while the empty line yields
    // one of its own.
    t.b().selectRange(0, 5, 4, 1);
    EXPECT_EQ(selected(t.b()), "56789abc\nnext\n\nla");
    t.b().selectRange(1, 0, 2, -1);
    EXPECT_EQ(selected(t.b()), "abc\nnext");
}

TEST(Buffer, ClearSelectionReportsWhetherAnythingWasSelected) {
    Term t;
    t.feed("abc");
    EXPECT_FALSE(t.b().clearSelection());
    t.b().selectRange(0, 0, 0, -1);
    EXPECT_TRUE(t.b().clearSelection());
    EXPECT_EQ(t.attrAt(0, 1), 0u);
    // The old content shows that selectionText empties its output even when it returns false.
    std::u16string text = u"stale";
    EXPECT_FALSE(t.b().selectionText(text));
    EXPECT_EQ(text, u"");
}

TEST(Buffer, SelectCellsListsTheLine) {
    Term t;
    t.feed("abc def\r\nxyz");
    // Successive calls add to the selection, where selectRange replaces it. The end column 99 is
    // cut to the line length, which leaves "def".
    t.b().selectCells(t.b().firstLine(), 4, 99);
    t.b().selectCells(t.b().firstLine() + 1, 0, 0);
    EXPECT_EQ(selected(t.b()), "def\nx");
    EXPECT_TRUE(t.b().clearSelection());
    EXPECT_EQ(t.attrAt(0, 4), 0u);
}

TEST(Buffer, CopiedLinesLeaveTheBlanksOfClearedCellsBehind) {
    Term t({4, 10, 5});
    // A line the host cleared to its end after "ab  cd", an erased line, a
    // line wrapped inside a run of blanks, and a last line of blanks.
    t.feed("ab  cd\x1b[K\r\n\x1b[2K\r\nxyz     12345\r\n   ");
    // Blanks inside a line are kept, as in "ab  cd", and blanks at its end are dropped. The
    // expected text ends in a line break because the last line, three blanks, contributes nothing
    // after it.
    t.b().selectRange(t.b().firstLine(), 0, t.b().firstLine() + 4, 9);
    EXPECT_EQ(selected(t.b()), "ab  cd\n\nxyz     12345\n");
}

TEST(Buffer, SelectionSurvivesHostileLineNumbers) {
    Term t({3, 10, 5});
    t.feed(numbered(1, 9));
    t.b().selectRange(INT_MIN, -5, INT_MAX, INT_MAX);
    t.b().selectRange(3, 0, 1, 0);  // the later point first: walks the ring once
    // A walk that failed to stop after one turn of the ring would list more lines than the ring
    // has.
    EXPECT_LE(t.b().selectedLines().size(), static_cast<size_t>(t.b().ringSize()));
    std::u16string text;
    t.b().selectionText(text);
    EXPECT_TRUE(t.b().clearSelection());
    EXPECT_EQ(t.b().invariantViolation(), nullptr);
}

// ------------------------------------------------------------------- words

TEST(Buffer, WordBounds) {
    // Forty columns keep the text on one row. The columns are foo_bar 0-6, blanks 7-8, baz 9-11,
    // '-' 12, qux 13-15, '.' 16, txt 17-19, a blank at 20 and x at 21, so 22 is the first column
    // past the end.
    Term t({5, 40, 50});
    t.feed("foo_bar  baz-qux.txt x");
    ScreenBuffer& b = t.b();
    const int32_t line = b.firstLine();
    int32_t first = -1, last = -1;
    ASSERT_TRUE(b.wordBounds(line, 2, false, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(0, 6));
    ASSERT_TRUE(b.wordBounds(line, 10, false, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(9, 11));
    ASSERT_TRUE(b.wordBounds(line, 10, true, first, last));  // whole string: up to white space
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(9, 19));
    ASSERT_TRUE(b.wordBounds(line, 7, false, first, last));  // a run of the same character
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(7, 8));
    ASSERT_TRUE(b.wordBounds(line, 12, false, first, last));  // punctuation alone
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(12, 12));
    EXPECT_FALSE(b.wordBounds(line, 22, false, first, last));
    EXPECT_FALSE(b.wordBounds(line, -1, false, first, last));
    EXPECT_FALSE(b.wordBounds(INT_MIN, 0, false, first, last));

    // Taking '-' and '.' out of the splitters makes "baz-qux.txt" one word without the
    // whole-string flag. No call tells the buffer about the change, so it has to consult the
    // settings when asked for bounds.
    t.settings.SelectSplitterCustomize = true;
    t.settings.SelectSplitterExclude = u"-.";
    ASSERT_TRUE(b.wordBounds(line, 10, false, first, last));
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(9, 19));
}

// ------------------------------------------------------ logical lines, find

TEST(Buffer, LogicalLineTextJoinsWrappedLines) {
    Term t;
    t.feed("first\r\n0123456789abcdefghijKL\r\nlast");
    ScreenBuffer& b = t.b();
    std::u16string text;
    std::vector<int32_t> lengths;
    // With true the walk first goes back to the row where the logical line starts; with false it
    // starts at the given row. From the middle row that gives 3 rows of 10, 10 and 2 cells, or 2
    // rows with "abcdefghijKL".
    EXPECT_EQ(b.logicalLineText(true, b.firstLine() + 2, text, lengths), 3);
    EXPECT_EQ(text, u"0123456789abcdefghijKL");
    EXPECT_EQ(lengths, (std::vector<int32_t>{10, 10, 2}));
    EXPECT_EQ(b.logicalLineText(false, b.firstLine() + 2, text, lengths), 2);
    EXPECT_EQ(text, u"abcdefghijKL");
    EXPECT_EQ(b.logicalLineText(true, b.firstLine(), text, lengths), 1);
    EXPECT_EQ(text, u"first");
}

TEST(Buffer, FindForwardVisitsEveryHitThenWrapsAround) {
    Term t({5, 10, 50});
    t.feed("a cat\r\ncatalog ca\r\ntcat");  // "ca" "t" wraps: "catalog cat" is not one line
    ScreenBuffer& b = t.b();
    // Both values go in as the position to search from and come back as the position of the hit,
    // so repeating the call with the same variables moves on to the next match.
    int32_t line = -1, offset = -1;
    std::vector<std::string> hits;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(b.find(u"CAT", false, false, false, line, offset));
        hits.push_back(std::to_string(b.ringIndex(line - b.firstLine())) + ":" + selected(b));
    }
    EXPECT_EQ(hits, (std::vector<std::string>{"0:cat", "1:cat", "2:cat", "0:cat"}));
    EXPECT_FALSE(b.find(u"CAT", false, false, true, line, offset));  // match case: none
    EXPECT_EQ(selected(b), "cat");  // a miss leaves the selection
}

TEST(Buffer, FindAcrossAWrap) {
    Term t({5, 10, 50});
    // Eight x's leave two cells, so "ne" sits in columns 8-9 of row 0 and "edle" in columns 0-3 of
    // row 1. The position returned is the row where the hit ends and the column just past it, 4.
    t.feed("xxxxxxxxneedle");
    int32_t line = -1, offset = -1;
    ASSERT_TRUE(t.b().find(u"needle", false, false, true, line, offset));
    EXPECT_EQ(selected(t.b()), "needle");
    EXPECT_EQ(t.attrAt(0, 8), attr::kSelected);
    EXPECT_EQ(t.attrAt(1, 3), attr::kSelected);
    EXPECT_EQ(line, t.b().ringIndex(t.b().firstLine() + 1));
    EXPECT_EQ(offset, 4);
}

TEST(Buffer, FindAndCopySeeWholeWideCharactersEmojiAndMarks) {
    Term t({5, 12, 50});
    // "ab", two ideographs, an emoji, "e" with an acute accent, a bold
    // mathematical A (one cell beyond the BMP), a plain "e"
    t.feed("ab\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80" "e\xcc\x81\xf0\x9d\x90\x80" "e");
    auto finds = [&](const std::u16string& pattern, bool reverse = false) {
        int32_t line = -1, offset = -1;
        return t.b().find(pattern, reverse, false, false, line, offset) ? selected(t.b()) : std::string("-");
    };
    EXPECT_EQ(finds(u"b\u65e5\u672c\U0001F600e\u0301"), "b\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80" "e\xcc\x81");
    // A plain "e" is not the accented one, either way; the accented one is.
    EXPECT_EQ(finds(u"\U0001F600e"), "-");
    EXPECT_EQ(finds(u"e"), "e");
    EXPECT_EQ(t.attrAt(0, 10) & attr::kSelected, attr::kSelected);
    EXPECT_EQ(finds(u"e", true), "e");
    EXPECT_EQ(t.attrAt(0, 10) & attr::kSelected, attr::kSelected);
    EXPECT_EQ(finds(u"e\u0301"), "e\xcc\x81");
    EXPECT_EQ(t.attrAt(0, 8) & attr::kSelected, attr::kSelected);
    // The astral letter is one cell, found and copied whole, and not the
    // high surrogate it shares with other letters.
    EXPECT_EQ(finds(u"\u0301\U0001D400e"), "\xf0\x9d\x90\x80" "e");  // a leading mark has nothing to go with
    EXPECT_EQ(finds(u"\U0001D400E"), "\xf0\x9d\x90\x80" "e");
    EXPECT_EQ(finds(u"\U0001D401"), "-");
    EXPECT_EQ(finds(u"\u65e5a"), "-");
}

// A change of the scrollback size keeps the lines it carries whole: their
// marks, and the second half of a one-cell letter beyond the BMP.
TEST(Buffer, ScrollbackResizeKeepsTheMarksOfTheLinesItCarries) {
    Term t({3, 10, 50});
    for (int i = 0; i < 8; ++i) t.feed(std::to_string(i) + "e\xcc\x81\xf0\x9d\x90\x80\r\n");
    t.b().setRingSize(5);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.lineNo(k), std::to_string(k + 4) + "e\xcc\x81\xf0\x9d\x90\x80") << k;
    t.b().setRingSize(200);
    t.feed("x\xcc\x88");
    EXPECT_EQ(t.lineNo(0), "4e\xcc\x81\xf0\x9d\x90\x80");
    EXPECT_EQ(t.row(2), "x\xcc\x88");
}

// More marked cells than the marks' table holds: the newest keep theirs
// (what the screen shows), an old line of the scrollback loses its own.
TEST(Buffer, AFullMarksTableKeepsTheNewestMarks) {
    Term t({5, 40, 3000});
    std::string line;
    for (int c = 0; c < 40; ++c) line += "e\xcc\x81";
    for (int i = 0; i < 2000; ++i) t.feed(line + "\r\n");  // 80,000 marks
    t.feed(line);
    EXPECT_EQ(t.row(4), line);
    EXPECT_EQ(t.row(3), line);
    int kept = 0;
    for (int k = 0; k < 2000; ++k) kept += t.lineNo(k) == line;
    EXPECT_LT(kept, 2000);
    EXPECT_GT(kept, 0);
}

TEST(Buffer, FindBackwardAndWholeWord) {
    Term t({5, 20, 50});
    // As whole words, "cat" matches at columns 0 and 11 of the first line and at column 5 of the
    // second; "concat" and "cats" must be passed over.
    t.feed("cat concat cat\r\ncats cat");
    ScreenBuffer& b = t.b();
    int32_t line = -1, offset = -1;
    std::vector<std::pair<int, int>> hits;  // (line number, first selected column)
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(b.find(u"cat", true, true, true, line, offset));
        // The start of the hit is read from the selection: its first line, then the first flagged
        // cell in it.
        int32_t no = b.selectedLines().front() - b.firstLine();
        const ScreenLine* l = b.peekLine(b.selectedLines().front());
        int col = 0;
        while (!(l->attrs[col] & attr::kSelected)) ++col;
        hits.emplace_back(no, col);
    }
    // Fewer lines than rows: a backward search starts at the first line.
    EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{0, 11}, {0, 0}, {1, 5}, {0, 11}}));
}

// Start positions far outside the ring must neither crash nor keep the search going: with no match
// it ends after one turn. An empty search text is never a match.
TEST(Buffer, FindGivesUpAfterOneRound) {
    Term t({3, 10, 5});
    t.feed(numbered(1, 9));
    int32_t line = INT_MAX, offset = INT_MAX;
    EXPECT_FALSE(t.b().find(u"zz", false, false, false, line, offset));
    line = INT_MIN;
    offset = INT_MIN;
    EXPECT_FALSE(t.b().find(u"zz", true, true, false, line, offset));
    EXPECT_FALSE(t.b().find(u"", false, false, false, line, offset));
}

// --------------------------------------------------------- session log hook

TEST(Buffer, SessionLogGetsEveryLineTheCursorLeaves) {
    Term t({3, 10, 50});
    RecordingSink sink;
    t.b().setLogSink(&sink);
    // Lines are logged by screen row, so a wrapped line gives two entries, "0123456789" and
    // "wrapped".
    t.feed("ab\r\ncd\r\n0123456789wrapped\r\n");
    // Row 1 holds "wrapped" by now and is overwritten, then logged again in its new form when the
    // line feed scrolls the region.
    t.feed("\e[1;2r\e[2;1HWRAPPED\n");  // a region scroll logs too
    // The sink is declared after the Term and so is destroyed first; detaching it keeps the buffer
    // from holding a pointer to a dead object.
    t.b().setLogSink(nullptr);
    t.feed("\r\nnot logged\r\n");
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"ab", "cd", "0123456789", "wrapped", "WRAPPED"}));
}

// ---------------------------------------------------------------- recycling

// Line records are pooled between terminals: the lines of a closed one
// (text, attributes, wide characters and marks in them) and those a ring
// rebuild drops come back to the next terminal blank and without marks.
// The fresh terminal is made while the old one is open, and (odd rounds)
// after it closed, when it takes the closed ring's storage; the old one's
// lines were dropped by a smaller ring and grown by a wider screen first.
TEST(Buffer, LinesOfAClosedTerminalComeBackBlank) {
    const std::string dirty = "\e[1;4;38;2;1;2;3m\xe6\x97\xa5" "e\xcc\x81xyz\e[0m";
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        auto old = std::make_unique<Term>(Geometry{4, 10, 20});
        for (int i = 0; i < 30; ++i) old->feed(dirty + "\r\n");
        old->b().setRingSize(6);
        {
            std::lock_guard<BufferMutex> lock(old->b().mutex());
            old->b().resize(4, 150);
        }
        old->feed("\e[1;140H" + dirty + "\e[4;140H" + dirty);
        std::unique_ptr<Term> made;
        if (round % 2 == 0) made = std::make_unique<Term>(Geometry{4, 10, 20});
        old.reset();
        if (!made) made = std::make_unique<Term>(Geometry{4, 10, 20});
        Term& fresh = *made;
        for (int i = 0; i < 30; ++i) fresh.feed(i % 2 ? "\r\n" : "e\xcc\x81\r\n");
        for (int32_t k = 0; k < fresh.b().usedLines(); ++k) {
            const ScreenLine* l = fresh.b().peekLine(fresh.b().firstLine() + k);
            ASSERT_NE(l, nullptr);
            const char16_t* marks = nullptr;
            const std::string text = fresh.lineNo(k);
            EXPECT_TRUE(text.empty() || text == "e\xcc\x81") << "line " << k << ": " << text;
            for (int32_t c = 1; c < l->capacity; ++c) {
                EXPECT_EQ(l->chars[c], u' ') << "line " << k << " cell " << c;
                EXPECT_EQ(l->attrs[c], 0u) << "line " << k << " cell " << c;
                EXPECT_EQ(fresh.b().marksOf(*l, c, marks), 0) << "line " << k << " cell " << c;
            }
        }
        EXPECT_EQ(fresh.b().invariantViolation(), nullptr);
    }
}

TEST(Buffer, SteadyOutputAllocatesNoLinesOnceTheRingIsFull) {
    Term t({25, 80, 200});
    std::string chunk;
    for (int i = 0; i < 50; ++i) {
        chunk += "\e[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\e[0m \xe2\x82\xac\e[K\r\n";
    }
    chunk += "\e[5;20r\e[20;1H\n\n\e[3L\e[2M\eM\e[r\e[25;1H";
    for (int i = 0; i < 5; ++i) t.feed(chunk);
    ASSERT_EQ(t.b().usedLines(), t.b().ringSize());
    const uint64_t before = t.b().lineAllocations();
    for (int i = 0; i < 200; ++i) t.feed(chunk);
    EXPECT_EQ(t.b().lineAllocations(), before);
    EXPECT_EQ(t.b().invariantViolation(), nullptr);
}

#ifdef KESTRUM_LOCK_CHECKS
// Once a second thread has taken the lock, a call that needs it but comes
// without it stops the program; with it, the same calls go through.
TEST(BufferDeathTest, CallWithoutTheLockStopsOnceTheBufferIsShared) {
    Term t;
    t.feed("ab");
    t.b().putChar(u'c');  // one thread only so far: nothing can race
    std::thread([&] { t.feed("d"); }).join();
    {
        std::lock_guard<BufferMutex> lock(t.b().mutex());
        t.b().putChar(u'e');
        int32_t first = 0, last = 0;
        EXPECT_TRUE(t.b().wordBounds(t.b().screenTop(), 0, false, first, last));
    }
    EXPECT_EQ(t.row(0), "abcde");
    EXPECT_DEATH(t.b().putChar(u'f'), "screen lock");
    EXPECT_DEATH(t.b().resize(3, 3), "screen lock");
    int32_t first = 0, last = 0;
    EXPECT_DEATH(t.b().wordBounds(t.b().screenTop(), 0, false, first, last), "screen lock");
}
#endif
