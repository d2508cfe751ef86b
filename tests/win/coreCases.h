// Byte streams shared by the native reference dump (core_screens) and the
// Winelib test (core_wine_test): each family of the terminal core, with
// replies and code page 437 among them. Both sides replay a case through a
// fresh 25x80 buffer and compare the screens as ScreenJson text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds the same list of named inputs in each program that includes it, so both replay identical
// bytes. The name joins the two sides: one prints it before a tab, the other looks it up in a map,
// so it must be unique and free of tabs and newlines. The bytes are fed with their length, so no
// terminator is needed.
struct CoreCase {
    const char* name;
    std::string bytes;
};

inline std::vector<CoreCase> coreCases()
{
    // A hex escape takes in every hex digit after it, so literals are split where the next
    // character is one: "\x1b" "7" is ESC then 7, while \x1b7 would be a single escape.
    return {
        {"print_and_newline", "ab\r\ncd\r\n\tx\by"},
        {"wrap_at_last_column", std::string(80, 'x') + "yz\r\n" + std::string(81, 'q')},
        {"no_wrap_mode", "\x1b[?7l" + std::string(85, 'n') + "\x1b[?7hZ"},
        {"cursor_moves", "\x1b[5;10HX\x1b[2AY\x1b[3CZ\x1b[10DW\x1b[2BV\x1b[7GU\x1b[12dT\x1b[E\x1b[FS"},
        {"save_restore", "\x1b[3;4Ha\x1b" "7\x1b[10;10Hb\x1b" "8c\x1b[5;5Hd\x1b[s\x1b[1;1H\x1b[ue"},
        {"erase_line_and_display", "abcdef\r\nghijkl\r\nmnopqr\x1b[2;3H\x1b[K\x1b[1;4H\x1b[1K\x1b[3;2H\x1b[J"},
        {"erase_whole_screen_keeps_cursor", "one\r\ntwo\x1b[2Jx\x1b[Hy"},
        {"insert_delete_chars", "abcdefgh\x1b[1;6H\x1b[3@\r\n012345\x1b[2;3H\x1b[10P\r\nwxyz\x1b[3;2H\x1b[2X"},
        {"insert_delete_lines", "1\r\n2\r\n3\r\n4\r\n5\x1b[2;1H\x1b[2L\x1b[5;1H\x1b[M"},
        {"scroll_region", "a\r\nb\r\nc\r\nd\r\ne\r\nf\x1b[2;4r\x1b[4;1H\n\nX\x1b[2;1H\x1bMY\x1b[r"},
        {"full_screen_scrolls", [] {
             std::string s;
             for (int i = 0; i < 30; ++i)
                 s += "line " + std::to_string(i) + "\r\n";
             return s + "\x1b[5;20r\x1b[20;1H\nend";
         }()},
        {"utf8_text", "\xe2\x82\xac \xc3\xa9t\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80!"},
        {"utf8_broken_and_cp437", "\xc3" "A \xb0\xb1\xb2 \x80\x9f\xa0\xbf \xe2\x82" "B \xfe\xff"},
        {"sgr_attributes", "\x1b[1;31mX\x1b[0mY\x1b[7;42mZ\x1b[27;49;34mW\x1b[mV\x1b[38mU\x1b[39;44mT\x1b[1m\x1b[KS"},
        {"replies", "\x1b[4;11H\x1b[6n\x1b[5n\x1b[c\x1b[?c\x1b[7n"},
        {"modes_and_unknown", "\x1b[?25l\x1b[?1h\x1b[4hab\x1b[1;1Hc\x1b[4l\x1b]0;title\x07\x1b(B\x1b)0\x1b[?1000h\x0e."},
        {"linux_console_strings", "\x1b)0\x0elqqk\x0f\r\n\x1b(0x\x1b(B \xc3\xa9\x1b]0;title\x07\x1b]P1ff0000\x1b]R"
                                  "\x1b[3g\x1b[5G\x1bH\r\tT\x18\x1a\x7f\x1b[?5h\x1b[?2004h\x1b[?1000h\r\n"},
        {"reset_keeps_scrollback", [] {
             std::string s;
             for (int i = 0; i < 30; ++i)
                 s += "line " + std::to_string(i) + "\r\n";
             // Bold red, insert mode and a scroll region are set before ESC c, so anything the
             // reset leaves behind can show in the text after it.
             return s + "\x1b[1;31m\x1b[4h\x1b[2;9r\x1b""c\tafter reset";
         }()},
        {"csi_8bit_and_many_params", "junk\x1b[5;5;5m\x9b" "2J\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17H@"},
    };
}
