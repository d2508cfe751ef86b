// CaseChecks: one expectation per "key=value" token.
#include "CaseChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

std::string printable(const std::string& s) {
    std::string out;
    // Read as unsigned char, so that high bytes compare as 0x80 to 0xFF and not as negative
    // numbers: byte 0x9B prints as \x9b. Backslashes are copied unchanged, so the result is for
    // reading and cannot be turned back reliably.
    for (unsigned char c : s) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// One "key=value" check.
void check(Term& t, const std::string& token) {
    SCOPED_TRACE("check " + token);
    // Split at the first "=", so the value may contain more of them.
    size_t eq = token.find('=');
    // A failed ASSERT leaves this one check; checkAll still goes on to the next token.
    ASSERT_NE(eq, std::string::npos);
    std::string key = token.substr(0, eq), value = token.substr(eq + 1);
    ScreenBuffer& b = t.b();
    int r = 0, c = 0;
    // The prefixes a:, s:, ln: and row: must be tested before the general branch for keys with a
    // colon, which would take them for unknown line fields.
    if (key.rfind("a:", 0) == 0) {
        ASSERT_EQ(std::sscanf(key.c_str(), "a:%d,%d", &r, &c), 2);
        EXPECT_EQ(attr::legacyNumber(t.attrAt(r, c)), std::stoul(value, nullptr, 16));
    } else if (key.rfind("s:", 0) == 0) {
        ASSERT_EQ(std::sscanf(key.c_str(), "s:%d,%d", &r, &c), 2);
        EXPECT_EQ(cellStyleJson(t.attrAt(r, c)), value == "-" ? "" : value) << key;
    } else if (key == "attr") {
        EXPECT_EQ(attr::legacyNumber(b.currentAttr), std::stoul(value, nullptr, 16));
    } else if (key == "style") {
        EXPECT_EQ(cellStyleJson(b.currentAttr), value == "-" ? "" : value);
    } else if (key.rfind("ln:", 0) == 0) {
        // Compared exactly, without the trimming and the "_" replacement that row: gets.
        EXPECT_EQ(t.lineNo(std::stoi(key.substr(3))), value);
    } else if (key.rfind("row:", 0) == 0) {
        // Tokens are split at white space, so "_" stands for a space: row:0=a_b expects "a b". A
        // trailing "_" can never match, because the row is trimmed.
        std::replace(value.begin(), value.end(), '_', ' ');
        EXPECT_EQ(trimRight(t.row(std::stoi(key.substr(4)))), value);
    } else if (key == "cur") {
        ASSERT_EQ(std::sscanf(value.c_str(), "%d,%d", &r, &c), 2);
        EXPECT_EQ(t.cursor(), std::make_pair(r, c));
    } else if (key.find(':') != std::string::npos) {
        r = std::stoi(key.substr(key.find(':') + 1));
        const ScreenLine* l = t.rowLine(r);
        ASSERT_NE(l, nullptr);
        std::string field = key.substr(0, key.find(':'));
        int32_t got = field == "cont" ? l->continued : field == "pend" ? l->wrapPending : l->length;
        // Any name other than cont and pend falls through to the length above; this stops a
        // misspelt field from being checked as len.
        ASSERT_TRUE(field == "cont" || field == "pend" || field == "len");
        EXPECT_EQ(got, std::stoi(value));
    } else if (key == "used") {
        EXPECT_EQ(b.usedLines(), std::stoi(value));
    } else if (key == "top") {
        // The value counts lines from firstLine, and ringIndex maps the sum to a ring position
        // comparable with screenTop.
        EXPECT_EQ(b.screenTop(), b.ringIndex(b.firstLine() + std::stoi(value)));
    } else if (key == "region") {
        // r and c hold the top and bottom rows of the region here.
        ASSERT_EQ(std::sscanf(value.c_str(), "%d,%d", &r, &c), 2);
        EXPECT_EQ(b.scrollTop(), r);
        EXPECT_EQ(b.scrollBottom(), c);
    } else if (key == "alt") {
        EXPECT_EQ(t.b().alternateScreen(), value == "1");
    } else if (key == "mouse") {  // the modes that are on, "-" for none: mouse=1000+1006
        std::string on;
        // Joined in the order mouseModes iterates, so the expected value must list the modes in
        // that order.
        for (int32_t m : t.side.mouseModes) on += (on.empty() ? "" : "+") + std::to_string(m);
        EXPECT_EQ(on.empty() ? "-" : on, value);
    } else if (key == "focus") {
        EXPECT_EQ(t.side.focusReports, value == "1");
    } else if (key == "keypad") {
        EXPECT_EQ(t.side.appKeypad, value == "1");
    } else if (key == "shape") {
        EXPECT_EQ(t.side.cursorShape, std::stoi(value));
    } else if (key == "ignored") {
        EXPECT_EQ(t.interp->ignoredSequences(), std::stoull(value));
    } else if (key == "keys") {
        EXPECT_EQ(t.side.appCursorKeys, value == "1");
    } else if (key == "caret") {
        EXPECT_EQ(t.side.cursorVisible, value == "1");
    } else if (key == "wrap") {
        EXPECT_EQ(b.autoWrap, std::stoi(value));
    } else if (key == "insert") {
        EXPECT_EQ(b.insertMode, std::stoi(value));
    } else if (key == "paste") {
        EXPECT_EQ(t.side.bracketedPaste, value == "1");
    } else if (key == "shift") {
        EXPECT_EQ(t.interp->shift(), std::stoi(value));
    } else if (key == "g1") {
        EXPECT_EQ(t.interp->charset(1) == EscapeInterpreter::kDecGraphics, value == "1");
    } else if (key == "stop" || key == "nostop") {
        // stop=8 expects a tab stop at column 8, nostop=8 expects none.
        EXPECT_EQ(t.interp->tabStop(std::stoi(value)), key == "stop");
    } else {
        // An unknown key fails the case, so a typo in a table cannot pass unnoticed.
        FAIL() << "unknown check";
    }
}

}  // namespace

void checkAll(Term& t, const std::string& checks) {
    // Any run of white space separates tokens, and an empty list checks nothing.
    std::istringstream in(checks);
    std::string token;
    while (in >> token) check(t, token);
}
