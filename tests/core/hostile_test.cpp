// Hostile input: absurd counts given straight to the buffer, lines pushed
// to their cap, and long pseudo-random byte streams at several geometries
// with buffer calls mixed in. Nothing may crash, overflow or allocate
// without bound, and the buffer must stay consistent throughout.
#include <gtest/gtest.h>

#include <climits>

#include "CoreTestUtil.h"

namespace {

// Drives ScreenBuffer both directly, through t.b(), and through bytes fed to the interpreter, with
// fresh terminals for each count, geometry or round. The verdict mostly comes from
// invariantViolation, which returns null for a consistent buffer and otherwise a text that becomes
// the failure message. The parameter test judges differently: it compares two terminals that got
// the same bytes in different chunks. Random input comes from generators with fixed seeds, so a
// failing run can be repeated.
void expectConsistent(const ScreenBuffer& b) {
    const char* why = b.invariantViolation();
    EXPECT_EQ(why, nullptr) << why;
}

}  // namespace

TEST(Hostile, AbsurdCountsToEveryOperation) {
    // INT_MAX overflows as soon as 1 is added and INT_MIN when it is negated, while 2000000000
    // still fits but overflows when doubled.
    for (int32_t n : {INT_MAX, INT_MIN, -1, 0, 2000000000}) {
        SCOPED_TRACE(n);
        Term t({5, 10, 20});
        t.feed("abc\r\ndef\e[2;2r\e[2;2H");
        ScreenBuffer& b = t.b();
        // The calls share one buffer, so each starts from the cursor, region and cells the earlier
        // ones left. Moving setCursor or setScrollRegion changes what the erases, putChar, newLine
        // and reverseIndex below are tested on.
        b.cursorUp(n);
        b.cursorDown(n);
        b.insertBlanks(n);
        b.deleteChars(n);
        b.eraseChars(n);
        b.insertLines(n);
        b.deleteLines(n);
        b.setColumn(n);
        b.setCursor(n, n);
        b.setScrollRegion(n, n);
        b.eraseInDisplay(n);
        b.eraseInLine(n, 0);
        b.putChar(u'x');
        b.newLine();
        b.reverseIndex();
        int32_t first, last;
        b.wordBounds(n, n, true, first, last);
        std::u16string text;
        std::vector<int32_t> lengths;
        b.logicalLineText(true, n, text, lengths);
        b.selectCells(n, n, n);
        b.selectRange(n, n, n, n);
        // line and offset are read as the place to search from as well as written, so they start
        // out absurd too. INT_MIN and -1 search backward, the other counts forward.
        int32_t line = n, offset = n;
        b.find(u"x", n < 0, true, false, line, offset);
        // Only INT_MAX is replaced, by 5000; 2000000000 goes through as it is, so a size far above
        // the ring's limit is still asked for.
        b.setRingSize(n == INT_MAX ? 5000 : n);
        expectConsistent(b);
        for (int32_t k = 0; k < b.usedLines(); ++k) {
            const ScreenLine* l = b.peekLine(b.firstLine() + k);
            if (l) {
                EXPECT_LE(l->capacity, ScreenBuffer::kMaxLineCells + 64);
            }
        }
    }
}

TEST(Hostile, LinesStopGrowingAtTheCap) {
    Term t({5, ScreenBuffer::kMaxCols, 20});
    t.feed("x");
    // Each round returns to the first column and inserts 2000 blanks, so together with the "x" the
    // ten rounds ask for 20001 cells. The length must stop at kMaxLineCells, with the "x" pushed
    // away from cell 0.
    for (int i = 0; i < 10; ++i) t.feed("\e[1G\e[2000@");
    const ScreenLine* l = t.rowLine(0);
    EXPECT_EQ(l->length, ScreenBuffer::kMaxLineCells);
    EXPECT_EQ(l->chars[0], u' ');
    t.feed("\e[4h\e[1G" + std::string(10000, 'i'));  // insert mode never wraps
    EXPECT_EQ(t.rowLine(0)->length, ScreenBuffer::kMaxLineCells);
    EXPECT_EQ(t.b().usedLines(), 1);
    expectConsistent(t.b());
}

TEST(Hostile, InvalidUtf8NeverLosesFollowingText) {
    Term t({5, 40, 20});
    // Lead bytes are cut short by other lead bytes, 0xfd is followed by more continuation bytes
    // than any lead takes, and the final 0xc0 meets its 0x80 only in the next feed. None of these
    // may swallow the text behind them.
    t.feed("\xc3\xc3\xe2\x82\xf0\x9f\x98\xfd\xbf\xbf\xbf\xbf\xbf\xbf\xbf" "ok\xfe\xff\xc0");
    // The literal is split because a hex escape takes every hex digit that follows, and the "e" of
    // "end" is one.
    t.feed("\x80" "end");
    std::string row = t.row(0);
    EXPECT_NE(row.find("ok"), std::string::npos);
    EXPECT_EQ(row.substr(row.size() - 3), "end");
    EXPECT_EQ(t.interp->state(), EscapeInterpreter::kGround);
    expectConsistent(t.b());
}

// Random bytes, biased towards the bytes that start and shape sequences, fed
// in random chunks, with geometry, ring, selection and search calls mixed in.
TEST(Hostile, RandomStreamsKeepTheBufferConsistent) {
    static const char kInteresting[] = "\x1b[;?0123456789HJKLMPX@ABCDEFGdfhlmnrsu\r\n\t\b\x9b\xc3\xe2\x82\xac\xf0\x80";
    const Geometry geometries[] = {{1, 1, 0}, {2, 3, 2}, {5, 10, 7}, {25, 80, 200}, {60, 200, -1}};
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(testing::Message() << g.rows << "x" << g.cols << " scrollback " << g.scrollback);
        Term t(g);
        // The geometry is part of the seed (25x80 adds 25080), so each one gets its own stream,
        // the same on every run.
        Prng rng(0x5eed0000u + static_cast<uint64_t>(g.rows * 1000 + g.cols));
        std::string chunk;
        size_t fed = 0;
        while (fed < 300 * 1024) {
            chunk.clear();
            size_t n = 1 + rng.below(4096);
            for (size_t i = 0; i < n; ++i) {
                // Of ten picks, four take a byte from kInteresting (less its terminating zero),
                // four a printable character from 0x20 to 0x7e, and two any byte at all.
                uint32_t pick = rng.below(10);
                chunk += pick < 4 ? kInteresting[rng.below(sizeof kInteresting - 1)]
                                  : pick < 8 ? static_cast<char>(0x20 + rng.below(0x5f))
                                             : static_cast<char>(rng.below(256));
            }
            t.feed(chunk);
            fed += n;
            ScreenBuffer& b = t.b();
            // Half of the twelve draws do nothing, so several chunks may run on the same geometry.
            // Ranges reach past the valid ones on purpose: case 0 can ask for 0 rows, case 2 for a
            // ring of -10, and case 3 for lines from -50 to 349, with the end before the start.
            switch (rng.below(12)) {
            case 0: b.resize(static_cast<int32_t>(rng.below(40)), static_cast<int32_t>(rng.below(120))); break;
            case 1: b.resize(g.rows, g.cols); break;
            case 2: b.setRingSize(static_cast<int32_t>(rng.below(300)) - 10); break;
            case 3:
                b.selectRange(static_cast<int32_t>(rng.below(400)) - 50, static_cast<int32_t>(rng.below(100)) - 5,
                              static_cast<int32_t>(rng.below(400)) - 50, static_cast<int32_t>(rng.below(100)) - 5);
                break;
            case 4: {
                int32_t line = static_cast<int32_t>(rng.below(400)) - 50, offset = -1;
                b.find(u"1;", rng.below(2) == 0, rng.below(2) == 0, rng.below(2) == 0, line, offset);
                break;
            }
            case 5: {
                std::u16string text;
                b.selectionText(text);
                b.clearSelection();
                break;
            }
            default: break;
            }
            // An assertion rather than an expectation, since everything after the first broken
            // state would only repeat the failure. The byte count tells which chunk and call led
            // to it.
            ASSERT_EQ(b.invariantViolation(), nullptr) << "after " << fed << " bytes";
        }
    }
}

// Parameter lists of every shape (empty, long and overflowing numbers, ";"
// and ":" mixed, past sixteen parameters, a "?" in front), fed in one chunk
// and a byte at a time: the parser's fast paths and its byte machine must
// leave the same cells, attributes and cursor.
TEST(Hostile, ParameterListsParseTheSameWholeAndByteByByte) {
    Prng rng(0x9a7a0001u);
    static const char kFinals[] = "mHfGdJKX";
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        for (int s = 0; s < 40; ++s) {
            stream += "\e[";
            if (rng.below(8) == 0) stream += '?';
            // Gives 0 to 19 parameters, so 17, 18 and 19 go past the sixteen.
            const uint32_t count = rng.below(20);
            for (uint32_t k = 0; k < count; ++k) {
                if (k) stream += rng.below(6) == 0 ? ':' : ';';
                // One number in eight may have up to 11 digits, too many for 32 bits; the others
                // have 0 to 3, where 0 leaves the parameter empty.
                const uint32_t digits = rng.below(8) == 0 ? rng.below(12) : rng.below(4);
                for (uint32_t d = 0; d < digits; ++d) stream += static_cast<char>('0' + rng.below(10));
            }
            stream += kFinals[rng.below(sizeof kFinals - 1)];
            // Printing after each sequence turns its effect on attributes and cursor into cells
            // that the comparison below can see.
            stream += "ab";
        }
        SCOPED_TRACE(stream);
        Term whole({6, 30, 20}), bytes({6, 30, 20});
        whole.feed(stream);
        for (char c : stream) bytes.feed(std::string(1, c));
        ASSERT_EQ(whole.cursor(), bytes.cursor());
        for (int r = 0; r < 6; ++r) {
            const ScreenLine* a = whole.rowLine(r);
            const ScreenLine* b = bytes.rowLine(r);
            ASSERT_EQ(a == nullptr, b == nullptr) << "row " << r;
            if (!a) continue;
            for (int32_t c = 0; c < 30; ++c) {
                ASSERT_EQ(a->chars[c], b->chars[c]) << "row " << r << " cell " << c;
                ASSERT_EQ(a->attrs[c], b->attrs[c]) << "row " << r << " cell " << c;
            }
        }
        ASSERT_EQ(whole.b().currentAttr, bytes.b().currentAttr);
    }
}
