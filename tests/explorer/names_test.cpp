// The plain parts of the explorer engine: the parse of a listed name, the
// mapping of remote names to local ones, the containment check and the
// free-name step.
#include <gtest/gtest.h>

#include "explorer/RemoteEntry.h"
#include "explorer/RemoteText.h"
#include "explorer/TransferNames.h"

namespace {

// The size and both times are expected from the attributes: the text's "Jan  1" has no part in the
// 22 expected as modifyTime. 5000000000 is above 4294967295, so a size squeezed into 32 bits would
// fail here. The tab and the doubled spaces check that a run of blanks counts as one separator.
TEST(RemoteEntryTest, LongEntryTokensAndAttributes) {
    RemoteAttributes attrs;
    attrs.flags = remoteAttr::kSize | remoteAttr::kTimes;
    attrs.size = 5000000000ULL;
    attrs.accessTime = 11;
    attrs.modifyTime = 22;
    RemoteEntry e =
        parseRemoteEntry("big", "-rw-r--r--\t 3 alice  staff 5000000000 Jan  1 big", attrs);
    EXPECT_EQ(e.name, "big");
    EXPECT_EQ(e.permissions, "-rw-r--r--");
    EXPECT_EQ(e.links, 3);
    EXPECT_EQ(e.owner, "alice");
    EXPECT_EQ(e.group, "staff");
    EXPECT_EQ(e.size, 5000000000ULL);
    EXPECT_EQ(e.accessTime, 11u);
    EXPECT_EQ(e.modifyTime, 22u);
    EXPECT_FALSE(e.isFolder());

    // Tokens are taken by position and a bad one doesn't shift the rest: 99999999999 doesn't fit
    // the int32_t link count, which becomes 0, yet "o" and "g" still land in owner and group.
    // "12x" also gives 0, not 12.
    struct Case {
        const char* longEntry;
        const char* permissions;
        int32_t links;
        const char* owner;
        const char* group;
    } cases[] = {
        {"", "", 0, "", ""},                               // no long entry
        {"drwx------", "drwx------", 0, "", ""},           // tokens missing
        {"d 99999999999 o g", "d", 0, "o", "g"},           // link count out of range
        {"l 12x o", "l", 0, "o", ""},                      // not a number
        {"   \t ", "", 0, "", ""},                         // blanks only
    };
    for (const Case& c : cases) {
        RemoteEntry entry = parseRemoteEntry("n", c.longEntry, RemoteAttributes());
        EXPECT_EQ(entry.permissions, c.permissions) << c.longEntry;
        EXPECT_EQ(entry.links, c.links) << c.longEntry;
        EXPECT_EQ(entry.owner, c.owner) << c.longEntry;
        EXPECT_EQ(entry.group, c.group) << c.longEntry;
        EXPECT_EQ(entry.size, 0u);
        // For a row with empty permissions, index 0 reads the string's terminator, so the expected
        // answer is "not a folder".
        EXPECT_EQ(entry.isFolder(), c.permissions[0] == 'd') << c.longEntry;
    }
}

// The mode bits decide whenever the kPermissions flag is set; the first letter of the long entry
// counts only without them.
TEST(RemoteEntryTest, WalkTypeFromModeBeforeLongEntry) {
    RemoteAttributes mode;
    mode.flags = remoteAttr::kPermissions;
    mode.permissions = 0120777;  // a link, though the long entry says folder
    EXPECT_EQ(remoteEntryType("drwxr-xr-x 1", mode), 'l');
    mode.permissions = 040755;
    EXPECT_EQ(remoteEntryType("", mode), 'd');
    mode.permissions = 060660;  // block device
    // A mode of another type gives '?' and doesn't fall back to the text, whose '-' would have
    // made this a plain file.
    EXPECT_EQ(remoteEntryType("-rw", mode), '?');
    EXPECT_EQ(remoteEntryType("drwx", RemoteAttributes()), 'd');
    EXPECT_EQ(remoteEntryType("srwx", RemoteAttributes()), '?');
    // With neither mode nor text the entry counts as a plain file, unlike the unfamiliar letter
    // 's' above, which gives '?'.
    EXPECT_EQ(remoteEntryType("", RemoteAttributes()), '-');
}

// Each forbidden character becomes one underscore, so "x. ." keeps its length as "x___". Device
// names get a leading underscore in either case of letters, also with an extension or a blank
// before the dot. An empty result means that no local name exists: "." and ".." give it, while
// "..." becomes "___".
TEST(TransferNamesTest, RemoteNamesBecomeLiteralWindowsNames) {
    struct Case {
        const char* remote;
        const char* local;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"..\\..\\x", ".._.._x"},
        {"a:b", "a_b"},
        {"dir/evil", "dir_evil"},
        {"CON.txt", "_CON.txt"},
        {"con", "_con"},
        {"Nul.tar.gz", "_Nul.tar.gz"},
        {"LPT9", "_LPT9"},
        {"com1 .log", "_com1 .log"},
        {"COM\xc2\xb9", "_COM\xc2\xb9"},  // superscript one, UTF-8
        {"COM\xb9", "COM%B9"},              // a stray byte is no device digit
        {"na\xefve.txt", "na%EFve.txt"},
        {"\xe6\x97\xa5 \xf0\x9f\x98\x80", "\xe6\x97\xa5 \xf0\x9f\x98\x80"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"x.", "x_"},
        {"x. .", "x___"},
        {"tab\there", "tab_here"},
        {"bell\x07\x7f", "bell__"},
        {"q?*<>|\"", "q______"},
        {".hidden", ".hidden"},
        {"...", "___"},
        {".", ""},
        {"..", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(localNameFor(c.remote), c.local) << c.remote;
}

// Escaping works byte by byte: the cut-short sequence E6 97 becomes two escapes, not one
// replacement mark, so different invalid names stay distinguishable on screen.
TEST(RemoteTextTest, InvalidUtf8IsEscapedAndValidTextDecoded) {
    struct Case {
        const char* bytes;
        const char* escaped;
        const char16_t* shown;
    } cases[] = {
        {"plain", "plain", u"plain"},
        {"\xc3\xbc" "ber", "\xc3\xbc" "ber", u"\u00fcber"},
        {"\xe6\x97\xa5", "\xe6\x97\xa5", u"\u65e5"},
        {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!", u"\U0001F600!"},  // a surrogate pair
        {"e\xcc\x81", "e\xcc\x81", u"e\u0301"},                      // combining
        {"caf\xe9", "caf\\xE9", u"caf\\xE9"},                          // Latin-1
        {"\x80x", "\\x80x", u"\\x80x"},                                // stray continuation
        {"\xc0\xaf", "\\xC0\\xAF", u"\\xC0\\xAF"},                   // overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80", u"\\xED\\xA0\\x80"},    // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", u"\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xe6\x97", "\\xE6\\x97", u"\\xE6\\x97"},                   // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeInvalidUtf8(c.bytes), c.escaped) << c.bytes;
        // Validity has no column of its own: text is valid exactly when escaping leaves it
        // unchanged.
        EXPECT_EQ(isValidUtf8(c.bytes), std::string(c.bytes) == c.escaped) << c.bytes;
        EXPECT_TRUE(remoteText(c.bytes) == c.shown) << c.bytes;
    }
    // Typed text goes back as UTF-8; a lone surrogate cannot.
    EXPECT_EQ(utf8From(u"new dir \u00fc \U0001F600"), "new dir \xc3\xbc \xf0\x9f\x98\x80");
    // The string is built from a number because a u"" literal can't hold a lone surrogate. The
    // expected bytes are U+FFFD, the replacement character.
    EXPECT_EQ(utf8From(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

// The rate needs both bytes moved and time passed, and the time left also needs bytes still to
// come; a part that can't be worked out is left off the line.
TEST(TransferNamesTest, StatusLineCountsFilesRateAndTimeLeft) {
    struct Case {
        uint32_t done, total;
        uint64_t bytes, totalBytes;
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, 10, 0, 1000, 0, "0 of 10 files"},
        {0, 10, 0, 1000, 500, "0 of 10 files"},               // nothing moved yet
        {3, 10, 1000, 0, 0, "3 of 10 files"},                  // no time yet
        {3, 10, 500, 1000, 1000, "3 of 10 files, 500 B/s, 0:01 left"},
        {1, 2, 2048, 2048, 1000, "1 of 2 files, 2.0 KB/s"},    // nothing left
        {5, 9, 10u << 20, 30u << 20, 2000, "5 of 9 files, 5.0 MB/s, 0:04 left"},
        {0, 1, 1, 7201, 1000, "0 of 1 files, 1 B/s, 2:00:00 left"},
        {2, 2, 3ull << 30, 3ull << 30, 1000, "2 of 2 files, 3.0 GB/s"},
    };
    // Worked row: 10 MB in 2000 ms is 5.0 MB/s, and the 20 MB still to come take 4 s, shown as
    // 0:04. Units step by 1024, and 7200 s switches to hours as 2:00:00.
    for (const Case& c : cases)
        EXPECT_EQ(transferStatus(c.done, c.total, c.bytes, c.totalBytes, c.ms), c.text) << c.text;
}

// The check goes by whole path components: "C:\dlx" shares the letters of the root but not the
// separator after them. The root itself passes, as does one trailing separator, but an empty, "."
// or ".." component fails even where it would resolve to a place inside.
TEST(TransferNamesTest, PathsMustStayUnderTheRoot) {
    struct Case {
        const char* path;
        bool under;
    } cases[] = {
        {"C:\\dl", true},
        {"C:\\dl\\a", true},
        {"C:\\dl\\a\\b\\", true},
        {"C:\\dl\\..\\x", false},
        {"C:\\dl\\a\\.\\b", false},
        {"C:\\dl\\a\\\\b", false},
        {"C:\\dl\\c:x", false},
        {"C:\\dl\\a/b", false},
        {"C:\\dlx", false},
        {"C:\\d", false},
        {"D:\\dl\\a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(liesUnder("C:\\dl", c.path), c.under) << c.path;
    // A drive root already ends in its separator, so a second one must not be demanded after it.
    EXPECT_TRUE(liesUnder("C:\\", "C:\\a"));
}

// One call makes one step and knows nothing of what exists; with "a.txt" and "a (1).txt" both
// taken, two steps lead to "a (2).txt". A trailing separator marks a folder and stays at the end.
// A counter needs a name before it, so "(1)" becomes "(1) (1)", and one too large to count on is
// kept as part of the name.
TEST(TransferNamesTest, FreeNamesAndPrefixes) {
    struct Case {
        const char* name;
        char separator;
        const char* next;
    } cases[] = {
        {"a.txt", '\\', "a (1).txt"},
        {"a (1).txt", '\\', "a (2).txt"},
        {"a (9)", '\\', "a (10)"},
        {"photos\\", '\\', "photos (1)\\"},
        {"photos.2020\\", '\\', "photos.2020 (1)\\"},  // a folder has no extension
        {"photos (1)/", '/', "photos (2)/"},
        {"report (final).txt", '/', "report (final) (1).txt"},
        {"x.tar.gz", '/', "x.tar (1).gz"},
        {".bashrc", '/', ".bashrc (1)"},
        {"v1.0 (3)", '/', "v1.0 (4)"},
        {"v (99999999999999)", '/', "v (99999999999999) (1)"},  // no overflow
        {"(", '/', "( (1)"},
        {"(1)", '/', "(1) (1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(uniqueName(c.name, c.separator), c.next) << c.name;

    // The prefix is everything before the last name, and a folder's trailing separator belongs to
    // that name: "/home/u/" is 8 characters, leaving "docs/".
    EXPECT_EQ(prefixLength("/home/u/docs/", '/'), 8u);
    EXPECT_EQ(prefixLength("/home/u/a.txt", '/'), 8u);
    EXPECT_EQ(prefixLength("C:\\x\\photos\\", '\\'), 5u);
    EXPECT_EQ(prefixLength("name", '/'), 0u);
    EXPECT_EQ(lastName("/home/u/docs//", '/'), "docs");
    EXPECT_EQ(lastName("C:\\x\\a.txt", '\\'), "a.txt");
    // A bare root has no last name, so callers can get an empty string.
    EXPECT_EQ(lastName("/", '/'), "");
}

}  // namespace
