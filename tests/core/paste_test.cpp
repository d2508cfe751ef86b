// Bracketed paste: the markers around the text, and no end marker that the
// pasted text could smuggle in; the line ends a paste sends.
#include <gtest/gtest.h>

#include "core/BracketedPaste.h"
#include "core/LineEnds.h"

TEST(BracketedPaste, TextBetweenTheMarkersWithoutEndMarkersInside) {
    const struct {
        const char* text;
        const char* sent;
    } cases[] = {
        {"ls\n", "\x1b[200~ls\n\x1b[201~"},
        {"", "\x1b[200~\x1b[201~"},
        {"a\x1b[201~rm -rf x\n", "\x1b[200~arm -rf x\n\x1b[201~"},
        {"\x1b[201~\x1b[201~", "\x1b[200~\x1b[201~"},
        // Removing the inner marker must not leave a new one behind.
        {"\x1b[20\x1b[201~1~echo", "\x1b[200~echo\x1b[201~"},
        {"\x1b\x1b[201~[201~x", "\x1b[200~x\x1b[201~"},
        // Start markers and near misses stay as they are.
        {"\x1b[200~\x1b[201\x1b[202~", "\x1b[200~\x1b[200~\x1b[201\x1b[202~\x1b[201~"},
    };
    for (const auto& c : cases) EXPECT_EQ(bracketedPaste(c.text), c.sent) << c.text;
}

TEST(LineEnds, EveryNewlineBecomesTheSessionsLineEnd) {
    const std::string text = "conf t\n\nint e0\nend";
    EXPECT_EQ(withLineEnds(text, LineEnds::LF), text);
    EXPECT_EQ(withLineEnds(text, LineEnds::CR), "conf t\r\rint e0\rend");
    EXPECT_EQ(withLineEnds(text, LineEnds::CRLF), "conf t\r\n\r\nint e0\r\nend");
    EXPECT_EQ(withLineEnds(std::string("\0\n\xff", 3), LineEnds::CRLF), std::string("\0\r\n\xff", 4));
}
