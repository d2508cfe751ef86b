// What keys send: the editing and function keys against the installed
// "linux" terminfo entry, read here with tput at test time; Alt as Meta;
// typed UTF-16 as UTF-8.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/TerminalKeys.h"

using namespace terminalkeys;

namespace {

// tput's output for a capability of the linux entry; empty when it has none.
std::string tputLinux(const std::string& capability) {
    std::string out;
    if (FILE* p = popen(("tput -T linux " + capability).c_str(), "r")) {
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
        const std::string installed = tputLinux(capabilityOf(key));
        ASSERT_FALSE(installed.empty()) << capabilityOf(key) << ": tput or the linux entry is missing";
        EXPECT_EQ(keyString(key), installed) << capabilityOf(key);
    }
    // The ones the terminal's users rely on most, as a reader knows them.
    EXPECT_EQ(keyString(Key::Delete), "\x1b[3~");
    EXPECT_EQ(keyString(Key::PageUp), "\x1b[5~");
    EXPECT_EQ(keyString(Key::F5), "\x1b[[E");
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
