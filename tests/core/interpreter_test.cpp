// Runs the interpreter case tables: each case whole, then every case split
// at every byte offset into two feeds and byte by byte, which must give the
// same screen (lost UTF-8 or escape state between chunks shows up here).
#include <gtest/gtest.h>

#include "CaseChecks.h"
#include "InterpreterCases.h"

namespace {

// Compares what the interpreter leaves behind with two kinds of expectation. The case tables state
// the screen, cursor and replies outright, and runCase checks them after a single feed. The
// splitting tests instead take the whole feed's json() as the reference, so they find a dependence
// on chunk borders but not a wrong result. The remaining tests look at the parser state, the
// titles and replies collected by the terminal's side, or an interpreter wired up by hand. Parser
// state outlives a feed, which is why every run starts with a new Term.
void runCase(const Case& k) {
    SCOPED_TRACE(testing::Message() << __FILE__ << ":" << k.line << ": " << k.name << " <" << printable(k.input)
                                    << ">");
    Term t(k.g);
    t.feed(k.input);
    for (int32_t r = 0; r < t.b().rows(); ++r) {
        // Rows the case does not list must be empty, so a table entry can stop at its last line of
        // text.
        std::string want = r < static_cast<int32_t>(k.screen.size()) ? k.screen[static_cast<size_t>(r)] : "";
        // Only the actual row is trimmed; an expected row written with trailing blanks could never
        // match.
        EXPECT_EQ(trimRight(t.row(r)), want) << "screen row " << r;
    }
    EXPECT_EQ(t.cursor(), std::make_pair(k.row, k.col)) << "cursor (row, column)";
    EXPECT_EQ(printable(t.side.replies), printable(k.replies)) << "replies";
    checkAll(t, k.checks);
    EXPECT_EQ(t.b().invariantViolation(), nullptr);
}

// A failing case does not stop the table, as runCase returns here either way and the next case
// gets its own terminal.
void runTable(const std::vector<Case>& table) {
    for (const Case& k : table) runCase(k);
}

}  // namespace

// These tests and allCaseTables() are separate lists: a table needs a test here to be held against
// its expectations, and a place there to be cut at every offset.
TEST(Interpreter, PrintAndWrap) { runTable(kPrintAndWrap); }
TEST(Interpreter, CursorMovement) { runTable(kCursorMovement); }
TEST(Interpreter, Erase) { runTable(kErase); }
TEST(Interpreter, InsertDelete) { runTable(kInsertDelete); }
TEST(Interpreter, ScrollRegion) { runTable(kScrollRegion); }
TEST(Interpreter, ScrollbackRing) { runTable(kScrollbackRing); }
TEST(Interpreter, Utf8AndCp437) { runTable(kUtf8AndCp437); }
TEST(Interpreter, WideText) { runTable(kWideText); }
TEST(Interpreter, GraphicRendition) { runTable(kGraphicRendition); }
TEST(Interpreter, Modes) { runTable(kModes); }
TEST(Interpreter, Replies) { runTable(kReplies); }
TEST(Interpreter, UnknownSequences) { runTable(kUnknownSequences); }
TEST(Interpreter, HostileSequences) { runTable(kHostileSequences); }
TEST(Interpreter, CharacterSets) { runTable(kCharacterSets); }
TEST(Interpreter, TabStops) { runTable(kTabStops); }
TEST(Interpreter, StringsAndCancel) { runTable(kStringsAndCancel); }
TEST(Interpreter, Reset) { runTable(kReset); }
TEST(Interpreter, Xterm) { runTable(kXterm); }

// The whole screen (text, attributes, flags, cursor, modes, replies) must not
// depend on where the stream was cut.
TEST(Interpreter, EveryCaseSplitAtEveryOffsetGivesTheSameScreen) {
    for (const auto* table : allCaseTables()) {
        for (const Case& k : *table) {
            SCOPED_TRACE(testing::Message() << __FILE__ << ":" << k.line << ": " << k.name);
            Term whole(k.g);
            whole.feed(k.input);
            const std::string expected = whole.json();
            // An input of 10 bytes gives 9 cuts, neither part ever being empty; a single byte
            // gives none. Each cut parses the input again, so the work grows with the square of
            // its length.
            for (size_t cut = 1; cut < k.input.size(); ++cut) {
                Term split(k.g);
                split.feed(k.input.substr(0, cut));
                split.feed(k.input.substr(cut));
                ASSERT_EQ(split.json(), expected) << "split at byte " << cut;
            }
            // A single cut tests one border at a time; this run puts a border inside every
            // sequence at once.
            Term bytewise(k.g);
            for (char c : k.input) bytewise.feed(std::string(1, c));
            ASSERT_EQ(bytewise.json(), expected) << "fed byte by byte";
        }
    }
}

// A broken UTF-8 sequence re-feeds its bytes through the single-byte entry;
// a chunk boundary inside must not change what it becomes.
TEST(Interpreter, SingleByteEntryMatchesChunkEntry) {
    // Two three-byte sequences are broken off, one by an ESC that starts a colour sequence and one
    // by "A", and a stray 0x80 follows. The literal is split before "A" because "A" would
    // otherwise be read as a hex digit of the escape.
    const std::string input = "x\xe2\x82\xac\xe2\x82\e[1;32my\xc3\xa9\xf0\x9f\x98\x80z\xe2\x9b" "A\x80\r\n";
    Term chunk, single;
    chunk.feed(input);
    for (unsigned char c : input) {
        // This goes round Term::feed to reach the single-byte entry, so the loop takes the
        // buffer's lock itself, and gives it back after each byte.
        std::lock_guard<BufferMutex> lock(single.b().mutex());
        single.interp->feed(static_cast<uint8_t>(c));
    }
    EXPECT_EQ(single.json(), chunk.json());
    EXPECT_EQ(single.interp->state(), EscapeInterpreter::kGround);
}

TEST(Interpreter, StatePersistsBetweenChunks) {
    Term t;
    t.feed("\e[");
    EXPECT_EQ(t.interp->state(), EscapeInterpreter::kControlSequence);
    t.feed("3");
    t.feed(";5H");
    EXPECT_EQ(t.interp->state(), EscapeInterpreter::kGround);
    // The parameters 3 and 5 count from one, the cursor from zero: row 2, column 4. The euro sign
    // below therefore lands behind four blank cells.
    EXPECT_EQ(t.cursor(), std::make_pair(2, 4));
    t.feed("\xe2");
    EXPECT_EQ(t.interp->state(), EscapeInterpreter::kUtf8);
    t.feed("\x82");
    t.feed("\xac");
    EXPECT_EQ(trimRight(t.row(2)), "    \xe2\x82\xac");
    t.feed("\e(");
    EXPECT_EQ(t.interp->state(), EscapeInterpreter::kDesignateG0);
}

TEST(Interpreter, WindowTitlesOfOsc0And2) {
    // Exactly kTitleMax bytes, the longest title still reported; with one more the whole title is
    // dropped, not shortened.
    const std::string longest(EscapeInterpreter::kTitleMax, 't');
    struct {
        const char* name;
        std::string input;
        // An empty list means that no title is reported at all, while a list with one empty string
        // means that an empty title is.
        std::vector<std::string> titles;
    } cases[] = {
        {"OSC 0 by BEL", "\e]0;build-42\aA", {"build-42"}},
        {"OSC 2 by ST", "\e]2;user@host: ~\e\\A", {"user@host: ~"}},
        {"UTF-8 kept as bytes", "\e]0;\xc3\xa9t\xc3\xa9\aA", {"\xc3\xa9t\xc3\xa9"}},
        {"empty title", "\e]0;\aA", {""}},
        {"icon name only, colours, no number", "\e]1;icon\a\e]4;1;red\a\e];x\aA", {}},
        {"cancelled by CAN", "\e]0;gone\x18" "A", {}},
        {"an ESC that is no ST", "\e]0;gone\e[1mA", {}},
        {"longest kept", "\e]2;" + longest + "\aA", {longest}},
        {"longer dropped", "\e]2;" + longest + "u\aA", {}},
        {"two in a row", "\e]0;one\a\e]2;two\aA", {"one", "two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole and byte by byte alike.
        for (bool bytewise : {false, true}) {
            Term t;
            if (bytewise)
                for (char ch : c.input) t.feed(std::string(1, ch));
            else
                t.feed(c.input);
            EXPECT_EQ(t.side.titles, c.titles);
            // The "A" closing each input proves that the parser came back to printing, and its
            // standing alone that no byte of the title reached the screen.
            EXPECT_EQ(trimRight(t.row(0)), "A");
        }
    }
}

// A full send queue drops the reply; the interpreter carries on.
// Under xterm the icon name (OSC 1) names the tab too; a clipboard write
// (OSC 52) and the palette do nothing.
TEST(Interpreter, XtermTitlesAndNoClipboardWrites) {
    // The last field switches xterm on. Without it, the same OSC 1 reports no title, as the table
    // in the test above expects.
    Term t(Geometry{5, 10, 50, true});
    t.feed("\e]1;icon\a\e]52;c;aGVsbG8=\a\e]4;1;rgb:ff/00/00\e\\\e]0;both\aA");
    EXPECT_EQ(t.side.titles, (std::vector<std::string>{"icon", "both"}));
    EXPECT_EQ(trimRight(t.row(0)), "A");
    EXPECT_EQ(t.side.replies, "");
}

TEST(Interpreter, RepliesDroppedWhenTheQueueIsFull) {
    // Stands in for the terminal's side with a queue that takes nothing: returning false refuses
    // the reply, and the counter shows that it was offered.
    class FullQueue final : public TerminalSide {
    public:
        bool enqueueReply(const char*, int32_t) override {
            ++attempts;
            return false;
        }
        int32_t terminalRows() const override { return 5; }
        void setAppCursorKeys(bool) override {}
        void setCursorVisible(bool) override {}
        void setBracketedPaste(bool) override {}
        int attempts = 0;
    } side;
    GlobalSettings settings;
    ScreenBuffer buffer(settings);
    // Without a Term the buffer has to be given its size here; five rows agree with what
    // terminalRows() answers.
    buffer.resize(5, 10);
    EscapeInterpreter interp(side, buffer);
    const std::string input = "\e[c\e[5n\e[6nok";
    interp.feed(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    // The input holds three requests (device attributes, status, cursor position), so three
    // attempts mean that each reply was tried once and not again.
    EXPECT_EQ(side.attempts, 3);
    // Two cells are just the "ok": the text after the refused replies was printed, and nothing of
    // the replies was.
    EXPECT_EQ(buffer.peekLine(0)->length, 2);
}
