// The interpreter's case tables, one per family. Default geometry: 5 rows,
// 10 columns, scrollback 50. "\e" is ESC.
#include "InterpreterCases.h"

namespace {
// Five numbered lines filling a 5-row screen, cursor after the "5".
const std::string kFive = "1\r\n2\r\n3\r\n4\r\n5";
}  // namespace

// Rows missing from the expected list must be blank, and trailing blanks are trimmed before the
// comparison. The tenth character of "0123456789X" leaves the cursor on column 9 with pend set.
// Only the X moves to row 1, which sets cont on row 0 and ends at (1, 1). CR, BS and LF drop the
// pending wrap without marking the row continued, while BEL leaves it waiting. Input holding a NUL
// needs an explicit length, because the char pointer constructor would stop there. Splitting
// "\x1f" "b" keeps the b out of the hex escape.
const std::vector<Case> kPrintAndWrap = {
    CASE("CR LF", "ab\r\ncd", {"ab", "cd"}, 1, 2, "", "used=2"),
    CASE("last column written once, wrap pending", "0123456789", {"0123456789"}, 0, 9, "", "pend:0=1 cont:0=0 used=1"),
    CASE("next printable wraps and marks continued", "0123456789X", {"0123456789", "X"}, 1, 1, "",
         "cont:0=1 pend:0=0 pend:1=0"),
    CASE("auto-wrap off overwrites the last column", "\e[?7l0123456789XYZ", {"012345678Z"}, 0, 9, "", "wrap=0 used=1"),
    CASE("CR clears the pending wrap", "0123456789\rX", {"X123456789"}, 0, 1, "", "cont:0=0 pend:0=0"),
    CASE("BS clears the pending wrap", "0123456789\bX", {"01234567X9"}, 0, 9, "", "pend:0=0 used=1"),
    CASE("LF at the last column: no wrap, column kept", "0123456789\nX", {"0123456789", "         X"}, 1, 9, "",
         "cont:0=0 pend:0=0 pend:1=1"),
    CASE("control does not trigger the pending wrap", "0123456789\aX", {"0123456789", "X"}, 1, 1, "", "cont:0=1"),
    CASE("tab stops every 8 columns", "a\tb", {"a       b"}, 0, 9, "", ""),
    CASE("tabs clamp to the last column", "\t\t\tx", {"         x"}, 0, 9, "", "pend:0=1"),
    CASE("BS stops at column 0", "\b\bab", {"ab"}, 0, 2, "", ""),
    CASE("NUL and BEL are ignored", std::string("a\0\ab", 4), {"ab"}, 0, 2, "", ""),
    CASE("other C0 codes land in cells", "a\x01\x0b\x0c\x1f" "b", {"a\x01\x0b\x0c\x1f" "b"}, 0, 6, "", ""),
    CASE("LF keeps the column", "ab\ncd", {"ab", "  cd"}, 1, 4, "", ""),
    CASE("wrapping at the bottom scrolls", "abcdefghijklm", {"efgh", "ijkl", "m"}, 2, 1, "",
         "used=4 top=1 ln:0=abcd cont:0=1 cont:1=1 cont:2=0", {3, 4, 50}),
    CASE("text written with the current attribute", "\e[1mab", {"ab"}, 0, 2, "", "a:0,0=1 a:0,1=1 a:0,2=0"),
};

// Sequences count rows and columns from 1, the expected cursor from 0: "\e[3;4HX" goes to (2, 3),
// and the X leaves it at (2, 4). A target off the screen is clamped, so 10;20 becomes (4, 9),
// where the X sets the pending wrap and the column stays 9. Visiting a row makes it count as used
// even when nothing is written there, which is why the CUU case still has used=3 after moving back
// up. Save and restore cover the position only; bold set in between stays on.
const std::vector<Case> kCursorMovement = {
    CASE("CUP", "\e[3;4HX", {"", "", "   X"}, 2, 4, "", "used=3"),
    CASE("CUP home", "ab\e[HX", {"Xb"}, 0, 1, "", ""),
    CASE("CUP clamps to the screen", "\e[10;20HX", {"", "", "", "", "         X"}, 4, 9, "", "used=5 pend:4=1"),
    CASE("CUP with zeros homes", "ab\e[0;0HX", {"Xb"}, 0, 1, "", ""),
    CASE("HVP", "\e[2;3fX", {"", "  X"}, 1, 3, "", ""),
    CASE("CUU", "\e[3;4H\e[2AX", {"   X"}, 0, 4, "", "used=3"),
    CASE("CUU stops at row 0", "\e[3;4H\e[9AX", {"   X"}, 0, 4, "", ""),
    CASE("CUU without parameter moves one", "\e[3;4H\e[AX", {"", "   X"}, 1, 4, "", ""),
    CASE("CUD past the newest line", "\e[2;2H\e[BX", {"", "", " X"}, 2, 2, "", "used=3"),
    CASE("CUD stops at the bottom row", "\e[9BX", {"", "", "", "", "X"}, 4, 1, "", "used=5"),
    CASE("VPR is CUD", "\e[2eX", {"", "", "X"}, 2, 1, "", ""),
    CASE("CUF", "\e[5CX", {"     X"}, 0, 6, "", ""),
    CASE("CUF clamps", "\e[20CX", {"         X"}, 0, 9, "", ""),
    CASE("HPR is CUF", "\e[2aX", {"  X"}, 0, 3, "", ""),
    CASE("CUB", "abc\e[2DX", {"aXc"}, 0, 2, "", ""),
    CASE("CUB stops at column 0", "abc\e[9DX", {"Xbc"}, 0, 1, "", ""),
    CASE("CNL", "\e[3;5H\e[EX", {"", "", "", "X"}, 3, 1, "", ""),
    CASE("CPL", "\e[3;5H\e[FX", {"", "X"}, 1, 1, "", ""),
    CASE("CHA", "\e[3;5H\e[7GX", {"", "", "      X"}, 2, 7, "", ""),
    CASE("CHA without parameter", "abc\e[GX", {"Xbc"}, 0, 1, "", ""),
    CASE("HPA", "abc\e[2`X", {"aXc"}, 0, 2, "", ""),
    CASE("VPA keeps the column", "abc\e[4dX", {"abc", "", "", "   X"}, 3, 4, "", "used=4"),
    CASE("DECSC / DECRC", "\e[3;5H\e7\e[H\e8X", {"", "", "    X"}, 2, 5, "", ""),
    CASE("CSI s / CSI u", "\e[3;5H\e[s\e[H\e[uX", {"", "", "    X"}, 2, 5, "", ""),
    CASE("restore does not touch attributes", "\e7\e[1m\e8X", {"X"}, 0, 1, "", "a:0,0=1"),
};

// Because the screen comparison trims trailing blanks, the len checks are what separates an erased
// cell from one that was never written. ED 0 and EL 0 fill the line to its full 10 columns, while
// EL 1 and ECH leave the length alone. ICH may push a line past the screen width: 8 characters
// plus 3 inserted give 11. Erased cells take the current attribute, but inserted ones get 0. After
// DCH shortens "abcdef" to "def", writing at column 8 must show blanks in the gap, not the old
// letters.
const std::vector<Case> kErase = {
    CASE("ED 0 from the cursor", "aaaaa\r\nbbbbb\r\nccccc\e[2;3H\e[J", {"aaaaa", "bb", "", "", ""}, 1, 2, "",
         "len:1=10 len:2=10 len:4=10 used=3"),
    CASE("ED 1 keeps the cursor cell", "aaaaa\r\nbbbbb\r\nccccc\e[2;3H\e[1J", {"", "  bbb", "ccccc"}, 1, 2, "",
         "len:0=10 len:1=5"),
    CASE("ED 2 keeps the cursor", "aaaaa\r\nbbbbb\r\nccccc\e[2J", {}, 2, 5, "", "used=3 top=0 len:4=10"),
    CASE("ED 2 then home", "aaaaa\r\nbbbbb\e[2J\e[HX", {"X"}, 0, 1, "", ""),
    CASE("ED 3 does nothing", "aaaaa\e[3J", {"aaaaa"}, 0, 5, "", "len:0=5"),
    CASE("ED with the current attribute", "\e[44m\e[2J", {}, 0, 0, "", "a:0,0=400000 a:4,9=400000"),
    CASE("EL 0", "abcdefgh\e[4G\e[K", {"abc"}, 0, 3, "", "len:0=10"),
    CASE("EL 1 keeps the cursor cell", "abcdefgh\e[4G\e[1K", {"   defgh"}, 0, 3, "", "len:0=8"),
    CASE("EL 2", "abcdefgh\e[4G\e[2K", {}, 0, 3, "", "len:0=10"),
    CASE("EL with the current attribute", "ab\e[41m\e[2K", {}, 0, 2, "", "a:0,0=80000 a:0,9=80000"),
    CASE("ECH", "abcdefgh\e[3G\e[3X", {"ab   fgh"}, 0, 2, "", "len:0=8"),
    CASE("ECH stops at the line's capacity", "abcdefgh\e[3G\e[99999X", {"ab"}, 0, 2, "", "len:0=8"),
    CASE("ECH with the current attribute", "abc\e[1G\e[42m\e[2X", {"  c"}, 0, 0, "", "a:0,1=100000 a:0,2=0"),
    CASE("DCH", "abcdefgh\e[3G\e[2P", {"abefgh"}, 0, 2, "", "len:0=6"),
    CASE("DCH past the end leaves the column as length", "abcde\e[3G\e[10P", {"ab"}, 0, 2, "", "len:0=2"),
    CASE("deleted text does not come back", "abcdef\e[1G\e[3P\e[9GX", {"def     X"}, 0, 9, "", "len:0=9"),
    CASE("ICH", "abcdefgh\e[6G\e[3@", {"abcde   fgh"}, 0, 5, "", "len:0=11"),
    CASE("ICH cells are attribute 0", "\e[41mab\e[1G\e[@", {" ab"}, 0, 0, "", "a:0,0=0 a:0,1=80000"),
};

// These inputs are built from kFive during static initialisation, which runs top to bottom within
// a file, so kFive has to stay defined above them. With region 2;4 and the cursor on row 1,
// inserting two lines moves "2" to row 3 and discards "3" and "4", while "5" outside the region
// stays put. Counts larger than the region just empty it from the cursor down. IL returns the
// cursor to column 0 but DL keeps its column, so the X lands at column 2 in "3 X".
const std::vector<Case> kInsertDelete = {
    CASE("IL", kFive + "\e[2;1H\e[L", {"1", "", "2", "3", "4"}, 1, 0, "", "used=5"),
    CASE("IL within a region", kFive + "\e[2;4r\e[2;1H\e[2L", {"1", "", "", "2", "5"}, 1, 0, "", ""),
    CASE("IL resets the column", kFive + "\e[2;3H\e[LX", {"1", "X", "2", "3", "4"}, 1, 1, "", ""),
    CASE("IL more than the region", kFive + "\e[3;1H\e[99L", {"1", "2", "", "", ""}, 2, 0, "", ""),
    CASE("IL outside the region does nothing", kFive + "\e[2;3r\e[5;1H\e[L", {"1", "2", "3", "4", "5"}, 4, 0, "", ""),
    CASE("DL", kFive + "\e[2;1H\e[M", {"1", "3", "4", "5", ""}, 1, 0, "", ""),
    CASE("DL within a region", kFive + "\e[2;4r\e[2;1H\e[M", {"1", "3", "4", "", "5"}, 1, 0, "", ""),
    CASE("DL more than the region", kFive + "\e[2;1H\e[999M", {"1"}, 1, 0, "", ""),
    CASE("DL keeps the cursor column", kFive + "\e[2;3H\e[MX", {"1", "3 X", "4", "5"}, 1, 3, "", ""),
    CASE("DL outside the region does nothing", kFive + "\e[2;3r\e[1;1H\e[M", {"1", "2", "3", "4", "5"}, 0, 0, "", ""),
};

const std::vector<Case> kScrollRegion = {
    CASE("DECSTBM leaves the cursor", "\e[10;20H\e[3;20r", {}, 9, 19, "", "region=2,19", {25, 80, 500}),
    CASE("DECSTBM default bottom is the terminal's rows", "\e[2;3r\e[r", {}, 0, 0, "", "region=0,4"),
    CASE("DECSTBM top above bottom accepted", "\e[4;2r", {}, 0, 0, "", "region=3,1"),
    CASE("DECSTBM bottom off the screen ignored", "\e[2;3r\e[1;9r", {}, 0, 0, "", "region=1,2"),
    CASE("DECSTBM top off the screen ignored", "\e[6;0r", {}, 0, 0, "", "region=0,4"),
    CASE("LF at the region bottom scrolls only the region", kFive + "\e[2;4r\e[4;1H\n",
         {"1", "3", "4", "", "5"}, 3, 0, "", "used=6 top=1 ln:0=2"),
    CASE("region scroll on a screen not yet full", "a\r\nb\r\nc\r\nd\e[2;4r\e[4;1H\n", {"a", "c", "d", "", ""}, 3,
         0, "", "used=6 top=1 ln:0=b"),
    CASE("LF below the region moves down", kFive + "\e[2;3r\e[4;1H\nX", {"1", "2", "3", "4", "X"}, 4, 1, "",
         "used=5"),
    CASE("LF on the bottom row below the region scrolls with the next text", kFive + "\e[1;3r\e[5;1H\nX",
         {"2", "3", "4", "5", "X"}, 4, 1, "", "used=6 top=1"),
    CASE("RI at the region top", kFive + "\e[2;4r\e[2;1H\eM", {"1", "", "2", "3", "5"}, 1, 0, "", "used=5"),
    CASE("RI inside the region moves up", kFive + "\e[3;1H\eMX", {"1", "X", "3", "4", "5"}, 1, 1, "", ""),
    CASE("RI outside the region does nothing", kFive + "\e[2;3r\e[5;2H\eMX", {"1", "2", "3", "4", "5X"}, 4, 2, "", ""),
    CASE("RI at the top row", kFive + "\e[H\eM", {"", "1", "2", "3", "4"}, 0, 0, "", "used=5"),
    CASE("RI keeps the column", "\e[3;4H\eMX", {"", "   X"}, 1, 4, "", ""),
    CASE("IND keeps the column", "ab\eDc", {"ab", "  c"}, 1, 3, "", ""),
    CASE("NEL goes to column 0", "ab\eEc", {"ab", "c"}, 1, 1, "", ""),
};

// The third geometry number limits the whole ring, screen rows included, but at least one line
// beyond the screen is kept. With 3 rows and a limit of 5, six lines drop "1" and leave two above
// the screen (top=2); limits of 0 and -7 both hold 4 lines. The ln check counts from the oldest
// kept line, len from the top screen row. In the last case "5" takes over the slot of "1111", so
// its length must be 1; a slot reused without clearing would show old text.
const std::vector<Case> kScrollbackRing = {
    CASE("the screen grows before it scrolls", "1\r\n2\r\n3", {"1", "2", "3"}, 2, 1, "", "used=3 top=0", {3, 10, 50}),
    CASE("lines above the screen become scrollback", "1\r\n2\r\n3\r\n4\r\n5", {"3", "4", "5"}, 2, 1, "",
         "used=5 top=2 ln:0=1", {3, 10, 50}),
    CASE("a full ring drops the oldest line", "1\r\n2\r\n3\r\n4\r\n5\r\n6", {"4", "5", "6"}, 2, 1, "",
         "used=5 top=2 ln:0=2", {3, 10, 5}),
    CASE("scrollback 0 keeps one line above the screen", "1\r\n2\r\n3\r\n4\r\n5", {"3", "4", "5"}, 2, 1, "",
         "used=4 top=1 ln:0=2", {3, 10, 0}),
    CASE("negative scrollback", "1\r\n2\r\n3\r\n4", {"2", "3", "4"}, 2, 1, "", "used=4 top=1", {3, 10, -7}),
    CASE("a dropped line reached past the bottom comes back blank",
         "aaaa\r\nbbbb\r\ncccc\r\ndddd\e[1;2r\e[3;1H\nx", {"cccc", "dddd", "x"}, 2, 1, "",
         "used=4 top=1 ln:0=bbbb len:2=1", {3, 10, 4}),
    CASE("a recycled line starts blank", "1111\r\n2\r\n3\r\n4\r\n5\r\n6", {"4", "5", "6"}, 2, 1, "",
         "len:1=1 ln:0=3", {3, 10, 4}),
};

// Bytes are held until a sequence completes or breaks. When it breaks, the held bytes are handled
// singly: 0xC3 followed by "A" shows the CP437 character for 0xC3, then the A. That second pass
// can have side effects. In "x\xe2\x9b" "A" the 0x9B opens a control sequence and the A ends it as
// cursor up, so the A is not drawn and the cursor stays on row 0. A sequence that is complete but
// overlong, a surrogate or above U+FFFF gives exactly one U+FFFD cell, whatever its byte count.
const std::vector<Case> kUtf8AndCp437 = {
    CASE("three-byte sequence", "\xe2\x82\xac", {"\xe2\x82\xac"}, 0, 1, "", ""),
    CASE("two-byte sequence", "\xc3\xa9x", {"\xc3\xa9x"}, 0, 2, "", ""),
    CASE("broken by ASCII: lead byte in CP437, then the byte", "\xc3\x41", {"\xe2\x94\x9c" "A"}, 0, 2, "", ""),
    CASE("broken after a continuation byte", "\xe2\x82" "A", {"\xce\x93\xc3\xa9" "A"}, 0, 3, "", ""),
    CASE("breaking byte is interpreted: ESC", "\xc3\e[1mA", {"\xe2\x94\x9c" "A"}, 0, 2, "", "a:0,1=1"),
    CASE("re-fed continuation 0x9B starts a sequence", "x\xe2\x9b" "A", {"x\xce\x93"}, 0, 2, "", ""),
    CASE("stray continuation byte in CP437", "\x80", {"\xc3\x87"}, 0, 1, "", ""),
    CASE("shade character", "\xb0", {"\xe2\x96\x91"}, 0, 1, "", ""),
    CASE("0xFE and 0xFF", "\xfe\xff", {"\xe2\x96\xa0\xc2\xa0"}, 0, 2, "", ""),
    CASE("above U+FFFF: one replacement cell", "\xf0\x9f\x98\x80x", {"\xef\xbf\xbdx"}, 0, 2, "", ""),
    CASE("overlong two-byte form", "\xc0\x80", {"\xef\xbf\xbd"}, 0, 1, "", ""),
    CASE("overlong three-byte form", "\xe0\x80\x80", {"\xef\xbf\xbd"}, 0, 1, "", ""),
    CASE("encoded surrogate", "\xed\xa0\x80", {"\xef\xbf\xbd"}, 0, 1, "", ""),
    CASE("six-byte form", "\xfc\x80\x80\x80\x80\x80", {"\xef\xbf\xbd"}, 0, 1, "", ""),
    CASE("NUL breaks a sequence", std::string("\xc3\0x", 3), {"\xe2\x94\x9cx"}, 0, 2, "", ""),
    CASE("a lead byte breaks a sequence", "\xc3\xc3\xa9", {"\xe2\x94\x9c\xc3\xa9"}, 0, 2, "", ""),
    CASE("UTF-8 text wraps", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9"},
         1, 1, "", "cont:0=1", {3, 4, 50}),
};

// Attribute values are hexadecimal: 1 is bold, 2 reverse and 4 underline. Each colour has a bit of
// its own, 400 shifted left by the foreground number and 40000 by the background number. Red (31)
// is therefore 800, bold red 801, and background 47 is 2000000. SGR 38 is not an extended colour
// here: it drops the red, turns underline on, and the 5 and 196 after it are ignored as unknown.
// Only 16 parameters are stored, so in the last case the 3 and the following 1 join into 31, which
// is red.
const std::vector<Case> kGraphicRendition = {
    CASE("bold red, then reset", "\e[1;31mX\e[0mY", {"XY"}, 0, 2, "", "a:0,0=801 a:0,1=0 attr=0"),
    CASE("reverse on and off", "\e[7mA\e[27mB", {"AB"}, 0, 2, "", "a:0,0=2 a:0,1=0"),
    CASE("foreground and background", "\e[32;44mA\e[39mB\e[49mC", {"ABC"}, 0, 3, "",
         "a:0,0=401000 a:0,1=400000 a:0,2=0"),
    CASE("SGR 38 is underline on", "\e[31m\e[38;5;196mA", {"A"}, 0, 1, "", "a:0,0=4"),
    CASE("SGR 39 clears underline and colour", "\e[38mA\e[33;39mB", {"AB"}, 0, 2, "", "a:0,0=4 a:0,1=0"),
    CASE("SGR 4 does not underline", "\e[4mA", {"A"}, 0, 1, "", "a:0,0=0"),
    CASE("bold stays on until 0", "\e[1m\e[22mA", {"A"}, 0, 1, "", "a:0,0=1"),
    CASE("the last colour wins", "\e[31;32mA", {"A"}, 0, 1, "", "a:0,0=1000"),
    CASE("empty SGR resets", "\e[1;7m\e[mA", {"A"}, 0, 1, "", "a:0,0=0"),
    CASE("reset then colour in one sequence", "\e[1;31m\e[0;33mA", {"A"}, 0, 1, "", "a:0,0=2000"),
    CASE("unknown parameters ignored", "\e[2;5;8;50;107mA", {"A"}, 0, 1, "", "a:0,0=0"),
    CASE("background bits", "\e[40mA\e[47mB", {"AB"}, 0, 2, "", "a:0,0=40000 a:0,1=2000000"),
    CASE("16th and 17th parameters run together", "\e[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;3;1mA", {"A"}, 0, 1, "",
         "a:0,0=801"),
};

// Private and ANSI mode numbers are separate sets, so 25 without the "?" is unknown and must leave
// the caret alone. An unknown mode writes "TD" into the screen as text, once per parameter, and
// the rest of the list still applies: "12;25;2004l" prints one "TD" and clears both caret and
// paste. In insert mode the cursor stops at column 9 and pushes text right. After "0123456789" the
// A goes in before the 9 and the B before the A, which gives "012345678BA9", 12 cells long on a
// 10-column screen.
const std::vector<Case> kModes = {
    CASE("hide the caret", "\e[?25l", {}, 0, 0, "", "caret=0"),
    CASE("hide and show the caret", "\e[?25l\e[?25h", {}, 0, 0, "", "caret=1"),
    CASE("application cursor keys", "\e[?1h", {}, 0, 0, "", "keys=1"),
    CASE("application cursor keys off", "\e[?1h\e[?1l", {}, 0, 0, "", "keys=0"),
    CASE("auto-wrap off and on", "\e[?7l\e[?7h0123456789X", {"0123456789", "X"}, 1, 1, "", "wrap=1"),
    CASE("insert mode", "abc\e[1G\e[4hX", {"Xabc"}, 0, 1, "", "insert=1 len:0=4"),
    CASE("insert mode off", "\e[4h\e[4l", {}, 0, 0, "", "insert=0"),
    CASE("insert mode never wraps", "\e[4h0123456789AB", {"012345678BA9"}, 0, 9, "", "len:0=12 used=1"),
    CASE("insert beyond the end of the text", "\e[4h\e[5GX", {"    X"}, 0, 5, "", "len:0=5"),
    CASE("alternate screen ignored", "\e[?1049h\e[?1049l", {}, 0, 0, "", ""),
    CASE("unknown private mode", "\e[?1001h", {"TD"}, 0, 2, "", ""),
    CASE("mouse report requests accepted", "\e[?1000h\e[?9h\e[?1000l\e[?9lA", {"A"}, 0, 1, "", ""),
    CASE("unknown mode per parameter", "\e[?2004h\e[?12;25;2004l", {"TD"}, 0, 2, "", "caret=0 paste=0"),
    CASE("bracketed paste on", "\e[?2004h", {}, 0, 0, "", "paste=1"),
    CASE("reverse screen (visual bell) accepted", "\e[?5h\e[?5lA", {"A"}, 0, 1, "", ""),
    CASE("unknown ANSI modes", "\e[3h\e[20l", {"TDTD"}, 0, 4, "", ""),
    CASE("private numbers need the marker", "\e[7l\e[25l", {"TDTD"}, 0, 4, "", "wrap=1 caret=1"),
    CASE("ANSI numbers need no marker", "\e[?4h", {"TD"}, 0, 2, "", "insert=0"),
};

// Replies are collected into one string, so the order of the requests is checked along with the
// bytes. The position report counts from 1 while the expected cursor counts from 0: "\e[4;11H"
// puts the cursor at (3, 10) and the report says 4;11 again. The blank screens matter too, since a
// request taken for unknown would print "TD". DA with the private marker is accepted but gets no
// answer.
const std::vector<Case> kReplies = {
    CASE("DSR 5", "\e[5n", {}, 0, 0, "\e[0n", ""),
    CASE("DSR 6", "\e[4;11H\e[6n", {}, 3, 10, "\e[4;11R", "", {25, 80, 500}),
    CASE("DSR 6 at home", "\e[6n", {}, 0, 0, "\e[1;1R", ""),
    CASE("DSR other", "\e[7n\e[n", {"TDTD"}, 0, 4, "", ""),
    CASE("DA", "\e[c", {}, 0, 0, "\e[?6c", ""),
    CASE("DA with 0", "\e[0c", {}, 0, 0, "\e[?6c", ""),
    CASE("DA with the private marker", "\e[?c", {}, 0, 0, "", ""),
    CASE("replies in order", "\e[c\e[5n\e[2;3H\e[6n", {}, 1, 2, "\e[?6c\e[0n\e[2;3R", ""),
};

// These cases pin down how many bytes an unknown sequence swallows before "TD" appears. A byte
// that cannot continue the sequence ends it and is consumed, and whatever follows is plain text:
// "\e[38:5:1mA" stops at the first colon and prints "TD5:1mA". The same holds for ESC inside a
// sequence, so the "[2J" after it is drawn and clears nothing. 0x9B acts as ESC [ only from the
// ground state and must start with empty parameters; otherwise the bare H after "\e[3;4H" would
// not go home.
const std::vector<Case> kUnknownSequences = {
    CASE("designations are invisible", "\e(B\e)0", {}, 0, 0, "", ""),
    CASE("ESC % and ESC # eat one byte", "\e%G\e#8A", {"A"}, 0, 1, "", ""),
    CASE("unknown escapes", "\e=\e>", {"TDTD"}, 0, 4, "", ""),
    CASE("DCS and a lone ST are unknown", "\eP\e\\", {"TDTD"}, 0, 4, "", ""),
    CASE("window reports stay unknown", "\e[8;24;80t", {"TD"}, 0, 2, "", ""),
    CASE("other tab clears stay unknown", "\e[2g", {"TD"}, 0, 2, "", ""),
    CASE("ESC ESC", "\e\eA", {"TDA"}, 0, 3, "", ""),
    CASE("unknown final byte", "\e[1;2tA", {"TDA"}, 0, 3, "", ""),
    CASE("intermediate byte", "\e[>cA", {"TDcA"}, 0, 4, "", ""),
    CASE("final byte above u is consumed", "\e[1vA", {"TDA"}, 0, 3, "", ""),
    CASE("control inside a sequence is not executed", "\e[1\nA", {"TDA"}, 0, 3, "", "used=1"),
    CASE("ESC inside a sequence", "\e[\e[2J", {"TD[2J"}, 0, 5, "", ""),
    CASE("C1 CSI", "ab\x9b" "2J", {}, 0, 2, "", "len:0=10"),
    CASE("C1 CSI clears old parameters", "\e[3;4Habc\x9bHX", {"X", "", "   abc"}, 0, 1, "", ""),
    CASE("C1 CSI inside a sequence", "\e[\x9b" "A", {"TDA"}, 0, 3, "", ""),
    CASE("private marker ignored by other finals", "abc\e[1G\e[?1P", {"bc"}, 0, 0, "", ""),
    CASE("colon is unknown", "\e[38:5:1mA", {"TD5:1mA"}, 0, 7, "", ""),
};

// Parameters must saturate, not wrap: 4294967296 is 2 to the power 32 and would become 0 in 32
// bits, yet CUB still has to reach column 0. Counts are also cut to the space available before any
// arithmetic on them can overflow. A huge ICH on "abcdef" inserts 10 cells, one screen width,
// making 16; the X then takes the first of them. An oversized SGR or mode number is merely
// unknown, so the 31 after it still sets red.
const std::vector<Case> kHostileSequences = {
    CASE("huge CUU", "\e[3;3H\e[2147483647AX", {"  X"}, 0, 3, "", ""),
    CASE("parameter saturates", "\e[99999999999999999999999CX", {"         X"}, 0, 9, "", ""),
    CASE("huge CUP", "\e[2147483647;2147483647HX", {"", "", "", "", "         X"}, 4, 9, "", ""),
    CASE("huge CUB", "abc\e[4294967296DX", {"Xbc"}, 0, 1, "", ""),
    CASE("huge ICH", "abcdef\e[3G\e[2147483647@X", {"abX         cdef"}, 0, 3, "", "len:0=16"),
    CASE("huge DCH", "abcdef\e[3G\e[2147483647P", {"ab"}, 0, 2, "", "len:0=2"),
    CASE("huge ECH", "abcdef\e[3G\e[2147483647X", {"ab"}, 0, 2, "", "len:0=6"),
    CASE("huge IL and DL", kFive + "\e[2;1H\e[2147483647L\e[2147483647M", {"1"}, 1, 0, "", ""),
    CASE("huge region", "\e[2147483647;2147483647r", {}, 0, 0, "", "region=0,4"),
    CASE("huge DSR", "\e[2147483647n", {"TD"}, 0, 2, "", ""),
    CASE("huge modes", "\e[?2147483647h", {"TD"}, 0, 2, "", ""),
    CASE("huge SGR", "\e[2147483647;31mA", {"A"}, 0, 1, "", "a:0,0=800"),
    CASE("many parameters", "\e[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22H", {}, 0, 1, "", ""),
    CASE("many semicolons", "\e[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;5mA", {"A"}, 0, 1, "", "a:0,0=0"),
};

const std::vector<Case> kCharacterSets = {
    CASE("SO shows G1 as line drawing", "\e)0\x0elqqk\x0fx", {"\u250c\u2500\u2500\u2510x"}, 0, 5, "", "shift=0"),
    CASE("ESC ( 0 draws in G0 until ESC ( B", "\e(0lqk\e(Blqk", {"\u250c\u2500\u2510lqk"}, 0, 6, "", ""),
    CASE("a box", "\e)0\x0elqk\r\nx x\r\nmqj\x0f", {"\u250c\u2500\u2510", "\u2502 \u2502", "\u2514\u2500\u2518"}, 2, 3,
         "", "g1=1"),
    CASE("the whole set", "\e(0+,-.0`afghijklmnopqrstuvwxyz{|}~_AZ9",
         {"\u2192\u2190\u2191\u2193\u2588\u25c6\u2592\u00b0\u00b1\u2591\u240b\u2518\u2510\u250c\u2514\u253c\u23ba"
          "\u23bb\u2500\u23bc\u23bd\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7\u00a0AZ9"},
         0, 36, "", "", {5, 40, 50}),
    CASE("designating the set in use changes the next text", "\x0e\e)0q\e)Bq", {"\u2500q"}, 0, 2, "", "shift=1 g1=0"),
    CASE("UTF-8 text is not mapped", "\e(0\xc3\xa9q\xe2\x94\x80", {"\xc3\xa9\u2500\u2500"}, 0, 3, "", ""),
    CASE("sgr0 of the linux entry ends line drawing", "\e)0\x0e\e[1mq\e[m\x0fq", {"\u2500q"}, 0, 2, "",
         "a:0,0=1 a:0,1=0 shift=0"),
    CASE("other designations are ASCII", "\e(0\e(Uq\e(0\e(Kq\e(0\e(Aq", {"qqq"}, 0, 3, "", ""),
    CASE("line drawing wraps like text", "\e(0qqqqqqqqqqq",
         {"\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500", "\u2500"}, 1, 1, "", "cont:0=1"),
    CASE("controls are not mapped", "\e(0a\bq\r\nj", {"\u2500", "\u2518"}, 1, 1, "", ""),
};

// Default geometry is 10 columns: the one default stop is column 8.
const std::vector<Case> kTabStops = {
    CASE("default stops every 8 columns", "\tA\tB\tC", {"        A       B       C"}, 0, 25, "", "", {5, 30, 50}),
    CASE("HTS adds a stop", "\e[3G\eH\r\tX\tY", {"  X     Y"}, 0, 9, "", "stop=2 stop=8"),
    CASE("TBC clears the stop under the cursor", "\e[9G\e[g\r\tX", {"         X"}, 0, 9, "", "nostop=8 pend:0=1"),
    CASE("TBC 0 is TBC", "\e[9G\e[0g\e[1G\tX", {"         X"}, 0, 9, "", "nostop=8"),
    CASE("TBC 3 clears every stop", "\e[3g\tX", {std::string(79, ' ') + "X"}, 0, 79, "", "nostop=8 nostop=72",
         {25, 80, 50}),
    CASE("clearing where there is no stop", "\e[3G\e[g\r\tX", {"        X"}, 0, 9, "", "stop=8"),
    CASE("stops set after clearing them all", "\e[3g\e[5G\eH\e[7G\eH\r\tA\tB\tC", {"    A B  C"}, 0, 9, "", ""),
    CASE("HT at the last column stays", "\e[10G\tX", {"         X"}, 0, 9, "", ""),
};

// String contents must leave no trace on the screen. ESC both ends a string and starts the next
// sequence, so the backslash of an ST is silent here, though a lone ST prints "TD". A palette
// entry has no terminator: exactly seven hex digits follow the P. The A after them is a hex digit
// too, so taking one too many would swallow it. CAN and SUB drop a sequence without applying it or
// printing "TD", which leaves the attribute at 0 after "\e[1". DEL is skipped in mid-sequence, and
// the sequence carries on.
const std::vector<Case> kStringsAndCancel = {
    CASE("OSC ended by BEL", "\e]0;title\aA", {"A"}, 0, 1, "", ""),
    CASE("OSC ended by ST", "\e]2;title\e\\A", {"A"}, 0, 1, "", ""),
    CASE("OSC with a UTF-8 title", "\e]0;\xc3\xa9t\xc3\xa9\x9c\aA", {"A"}, 0, 1, "", ""),
    CASE("OSC cancelled by CAN", "\e]0;t\x18" "A", {"A"}, 0, 1, "", ""),
    CASE("ESC inside OSC starts the next sequence", "\e]0;t\e[1mA", {"A"}, 0, 1, "", "a:0,0=1"),
    CASE("empty OSC", "\e]\aA", {"A"}, 0, 1, "", ""),
    CASE("palette entry", "\e]P1ff007fA", {"A"}, 0, 1, "", ""),
    CASE("palette entry in capitals", "\e]PFFFFFFFA", {"A"}, 0, 1, "", ""),
    CASE("palette ended early by other input", "\e]P12\e[1mX", {"X"}, 0, 1, "", "a:0,0=1"),
    CASE("palette reset", "\e]RA", {"A"}, 0, 1, "", ""),
    CASE("CAN and SUB are silent", "a\x18\x1a" "b", {"ab"}, 0, 2, "", ""),
    CASE("CAN ends a control sequence", "\e[1\x18" "A", {"A"}, 0, 1, "", "a:0,0=0"),
    CASE("SUB ends an escape", "\e\x1a" "A", {"A"}, 0, 1, "", ""),
    CASE("CAN cancels a designation", "\e(\x18q", {"q"}, 0, 1, "", ""),
    CASE("DEL is ignored", "a\x7f" "b", {"ab"}, 0, 2, "", ""),
    CASE("DEL inside a sequence is ignored", "\e\x7f[1\x7fmA", {"A"}, 0, 1, "", "a:0,0=1"),
    CASE("padding NULs of flash", std::string("\e[?5h\0\0\0\e[?5lA", 15), {"A"}, 0, 1, "", ""),
    CASE("cursor shape of civis", "\e[?25l\e[?1c", {}, 0, 0, "", "caret=0"),
};

// The first case moves every setting it checks away from its default before the reset, so a
// setting that is not restored shows up. After \ec the X lands at column 0, the tab finds the
// restored stop at column 8, and the q appears there as a letter, not as a line. The reset blanks
// the screen but keeps the line above it, so used=4 and top=1 survive. A restore after the reset
// goes home, not to the position saved earlier. The \e]R in the last case needs no terminator, so
// the X is text.
const std::vector<Case> kReset = {
    CASE("RIS resets modes, attributes, sets and stops",
         "\e[1;31m\e[?7l\e[4h\e[?25l\e[?1h\e[?2004h\e[2;3r\e)0\x0e\e[3gabc\ecX\tq", {"X       q"}, 0, 9, "",
         "attr=0 wrap=1 insert=0 caret=1 keys=0 paste=0 region=0,4 shift=0 g1=0 stop=8 a:0,0=0"),
    CASE("RIS keeps the scrollback", "1\r\n2\r\n3\r\n4\ec", {}, 0, 0, "", "ln:0=1 used=4 top=1", {3, 10, 50}),
    CASE("RIS forgets the saved cursor", "\e[3;3H\e7\ec\e8X", {"X"}, 0, 1, "", ""),
    CASE("rs1 of the linux entry", "abc\ec\e]RX", {"X"}, 0, 1, "", ""),
};

// The test that cuts every input at each byte offset walks this list, while the whole-input tests
// name their tables one by one. A new table therefore has to be added both here and as a TEST of
// its own; left out here, it would never be tried with split input.
const std::vector<const std::vector<Case>*>& allCaseTables() {
    // Holds addresses, not copies, which stay valid because the tables live until the program
    // ends. The list itself is built once, on the first call, and every caller shares it.
    static const std::vector<const std::vector<Case>*> tables = {
        &kPrintAndWrap, &kCursorMovement, &kErase, &kInsertDelete, &kScrollRegion, &kScrollbackRing,
        &kUtf8AndCp437, &kGraphicRendition, &kModes, &kReplies, &kUnknownSequences, &kHostileSequences,
        &kCharacterSets, &kTabStops, &kStringsAndCancel, &kReset,
    };
    return tables;
}
