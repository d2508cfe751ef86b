// What keys send: the editing and function keys against the installed
// "linux" terminfo entry, read here with tput at test time; Alt as Meta;
// typed UTF-16 as UTF-8.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/TerminalKeys.h"

using namespace terminalkeys;

namespace {

// tput's output for a capability of an entry; empty when it has none.
std::string tput(const std::string& capability, const std::string& entry = "linux") {
    std::string out;
    if (FILE* p = popen(("tput -T " + entry + " " + capability + " 2>/dev/null").c_str(), "r")) {
        char chunk[64];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
        pclose(p);
    }
    return out;
}

}  // namespace

TEST(TerminalKeys, LinuxEntryStrings) {
    const char* expectedCaps[] = {"kdch1", "kich1", "kpp", "knp", "kf1", "kf2", "kf3", "kf4",
                                  "kf5",   "kf6",   "kf7", "kf8", "kf9", "kf10", "kf11", "kf12"};
    for (int k = 0; k <= int(Key::F12); ++k) {
        const Key key = Key(k);
        EXPECT_STREQ(capabilityOf(key), expectedCaps[k]);
        const std::string installed = tput(capabilityOf(key));
        ASSERT_FALSE(installed.empty()) << capabilityOf(key) << ": tput or the linux entry is missing";
        EXPECT_EQ(keyString(key), installed) << capabilityOf(key);
    }
    // The ones the terminal's users rely on most, as a reader knows them.
    EXPECT_EQ(keyString(Key::Delete), "\x1b[3~");
    EXPECT_EQ(keyString(Key::PageUp), "\x1b[5~");
    EXPECT_EQ(keyString(Key::F5), "\x1b[[E");
}

// The xterm entry's keys, and its modified forms against the extended
// capabilities the entry lists for them (kUP5 is Ctrl+Up, kf13 Shift+F1,
// kf29 Ctrl+F5 ...).
TEST(TerminalKeys, XtermEntryStringsAndModifiers) {
    const std::string x = "xterm-256color";
    for (int k = 0; k < kXtermKeyCount; ++k) {
        const XtermKey key = XtermKey(k);
        const std::string installed = tput(xtermCapabilityOf(key), x);
        ASSERT_FALSE(installed.empty()) << xtermCapabilityOf(key);
        EXPECT_EQ(xtermKeyString(key, 0, true), installed) << xtermCapabilityOf(key);
    }
    EXPECT_STREQ(xtermCapabilityOf(xtermKeyOf(Key::F12)), "kf12");
    const struct {
        XtermKey key;
        int modifiers;
        const char* capability;  // extended, from infocmp -x
    } modified[] = {
        {XtermKey::Up, kControl, "kUP5"},          {XtermKey::Right, kControl, "kRIT5"},
        {XtermKey::Left, kAlt, "kLFT3"},           {XtermKey::Down, kShift, "kDN"},
        {XtermKey::Home, kShift, "kHOM"},          {XtermKey::End, kControl | kShift, "kEND6"},
        {XtermKey::Delete, kControl, "kDC5"},      {XtermKey::Insert, kAlt, "kIC3"},
        {XtermKey::PageUp, kControl, "kPRV5"},     {XtermKey::PageDown, kAlt | kControl, "kNXT7"},
        {xtermKeyOf(Key::F1), kShift, "kf13"},     {xtermKeyOf(Key::F5), kControl, "kf29"},
        {xtermKeyOf(Key::F12), kShift, "kf24"},    {xtermKeyOf(Key::F4), kAlt, "kf52"},
    };
    for (const auto& m : modified) {
        const std::string installed = tput(m.capability, x);
        ASSERT_FALSE(installed.empty()) << m.capability;
        EXPECT_EQ(xtermKeyString(m.key, m.modifiers, false), installed) << m.capability;
        EXPECT_EQ(xtermKeyString(m.key, m.modifiers, true), installed) << m.capability << " (application mode)";
    }
    // Without application mode the cursor keys and Home/End go as CSI.
    EXPECT_EQ(xtermKeyString(XtermKey::Up, 0, false), "\x1b[A");
    EXPECT_EQ(xtermKeyString(XtermKey::Home, 0, false), "\x1b[H");
    EXPECT_EQ(xtermKeyString(xtermKeyOf(Key::F1), 0, false), "\x1bOP");
    EXPECT_EQ(xtermKeyString(XtermKey::Right, kControl, false), "\x1b[1;5C");
}

TEST(TerminalKeys, MouseReportsInBothForms) {
    EXPECT_EQ(mouseReport(0, false, 0, 0, true), "\x1b[<0;1;1M");
    EXPECT_EQ(mouseReport(0, true, 9, 4, true), "\x1b[<0;10;5m");
    EXPECT_EQ(mouseReport(64 + 16, false, 299, 0, true), "\x1b[<80;300;1M");
    EXPECT_EQ(mouseReport(0, false, 0, 0, false), "\x1b[M !!");
    EXPECT_EQ(mouseReport(2, true, 9, 4, false), "\x1b[M#*%");
    EXPECT_EQ(mouseReport(32, false, 1, 1, false), "\x1b[M@\"\"");
    EXPECT_EQ(mouseReport(65, false, 500, 500, false), std::string("\x1b[Ma\xff\xff"));
}

// Every button with xterm's modifier bits, in both forms: a default-form
// release names no button but keeps the modifiers; mode 9 reports no
// modifiers at all.
TEST(TerminalKeys, MouseButtonsAndModifiersInBothForms) {
    struct Case {
        const char* what;
        int button;
        bool motion, shift, alt, ctrl, x10, release;
        std::string sgr, plain;
    } cases[] = {
        {"middle press", 1, false, false, false, false, false, false, "\x1b[<1;3;2M", "\x1b[M!#\""},
        {"middle release", 1, false, false, false, false, false, true, "\x1b[<1;3;2m", "\x1b[M##\""},
        {"right press", 2, false, false, false, false, false, false, "\x1b[<2;3;2M", "\x1b[M\"#\""},
        {"right release", 2, false, false, false, false, false, true, "\x1b[<2;3;2m", "\x1b[M##\""},
        {"ctrl+right", 2, false, false, false, true, false, false, "\x1b[<18;3;2M", "\x1b[M2#\""},
        {"alt+middle release", 1, false, false, true, false, false, true, "\x1b[<9;3;2m", "\x1b[M+#\""},
        {"shift+alt+ctrl left", 0, false, true, true, true, false, false, "\x1b[<28;3;2M", "\x1b[M<#\""},
        {"shift drag of the right", 2, true, true, false, false, false, false, "\x1b[<38;3;2M", "\x1b[MF#\""},
        {"middle drag", 1, true, false, false, false, false, false, "\x1b[<33;3;2M", "\x1b[MA#\""},
        {"motion, no button", 3, true, false, false, false, false, false, "\x1b[<35;3;2M", "\x1b[MC#\""},
        {"ctrl+wheel down", 65, false, false, false, true, false, false, "\x1b[<81;3;2M", "\x1b[Mq#\""},
        {"mode 9: ctrl dropped", 2, false, false, false, true, true, false, "\x1b[<2;3;2M", "\x1b[M\"#\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int code = mouseButtonCode(c.button, c.motion, c.shift, c.alt, c.ctrl, c.x10);
        EXPECT_EQ(mouseReport(code, c.release, 2, 1, true), c.sgr);
        EXPECT_EQ(mouseReport(code, c.release, 2, 1, false), c.plain);
    }
}

// The application keypad's SS3 forms; the entry names some of them (ka1
// is 7, ka3 9, kb2 5, kc1 1, kc3 3, kent Enter).
TEST(TerminalKeys, ApplicationKeypadStrings) {
    const std::pair<char, const char*> cases[] = {
        {'7', "\x1bOw"}, {'9', "\x1bOy"}, {'5', "\x1bOu"}, {'1', "\x1bOq"}, {'3', "\x1bOs"}, {'\r', "\x1bOM"},
        {'0', "\x1bOp"}, {'.', "\x1bOn"}, {'+', "\x1bOk"}, {'-', "\x1bOm"}, {'*', "\x1bOj"}, {'/', "\x1bOo"},
        {'a', ""},        {'=', ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xtermKeypadString(c.first), c.second) << c.first;
}

TEST(TerminalKeys, AltIsMeta) {
    EXPECT_EQ(withMeta("b"), "\x1b" "b");
    EXPECT_EQ(withMeta("\x1b[3~"), "\x1b\x1b[3~");
    EXPECT_EQ(withMeta(""), "");
}

TEST(TerminalKeys, TypedTextIsUtf8) {
    struct Case {
        const char* what;
        std::u16string typed;
        std::string sent;
    } cases[] = {
        {"ascii unchanged", u"a\r", "a\r"},
        {"latin", u"\u00e4", "\xc3\xa4"},
        {"euro", u"\u20ac", "\xe2\x82\xac"},
        {"pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"lone low", std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},
        {"high then ascii", std::u16string{char16_t(0xD83D), u'x'}, "\xef\xbf\xbdx"},
    };
    for (const Case& c : cases) {
        Utf8Typist typist;
        std::string sent;
        for (char16_t u : c.typed) sent += typist.type(u);
        EXPECT_EQ(sent, c.sent) << c.what;
    }
}
