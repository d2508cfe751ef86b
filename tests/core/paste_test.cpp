// Bracketed paste: the markers around the text, and no end marker that the
// pasted text could smuggle in.
#include <gtest/gtest.h>

#include "core/BracketedPaste.h"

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
