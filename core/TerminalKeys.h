// TerminalKeys: the bytes a key sends to the host for the terminal type the
// session announces: the editing and function keys as the installed
// terminfo entry ("linux" or "xterm-256color") defines them (tables
// generated at build time by cmake/terminfo-keys.sh), Alt as Meta (ESC
// before the key's bytes) or, for xterm's keys, as xterm's modifier
// parameter, and typed UTF-16 text as UTF-8. The window side maps its
// virtual keys to Key.
#pragma once
#include <string>

namespace terminalkeys {

enum class Key { Delete, Insert, PageUp, PageDown, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };

// The terminfo capability of a key: "kdch1", "kich1", "kpp", "knp", "kf1".."kf12".
const char* capabilityOf(Key key);

// The key's string from the linux entry.
std::string keyString(Key key);

// The keys of the xterm-256color entry: the cursor keys and Home/End,
// then the keys of Key in its order.
enum class XtermKey { Up, Down, Right, Left, Home, End, Delete, Insert, PageUp, PageDown, F1 };
inline XtermKey xtermKeyOf(Key key) { return XtermKey(int(XtermKey::Delete) + int(key)); }
constexpr int kXtermKeyCount = int(XtermKey::Delete) + int(Key::F12) + 1;

// Modifier bits of xtermKeyString, which xterm sends as 1 + their sum.
constexpr int kShift = 1, kAlt = 2, kControl = 4;

// The key's string from the xterm-256color entry (capabilityOf's names;
// kcuu1 ... kend for the first six). The entry holds the application forms
// of the cursor keys and Home/End (ESC O A); without application mode they
// go as ESC [ A. With modifiers a key goes in xterm's form: ESC [ 1 ; m A
// for those and F1-F4, ESC [ n ; m ~ for the others.
std::string xtermKeyString(XtermKey key, int modifiers, bool application);
const char* xtermCapabilityOf(XtermKey key);

// A numeric keypad key in xterm's application keypad mode: '0'-'9', '.',
// '+', '-', '*', '/' or '\r' (Enter) as ESC O and p-y, n, k, m, j, o, M
// (the entry's ka1 is 7's, kb2 5's, kent Enter's); "" for another key.
std::string xtermKeypadString(char key);

// A mouse report of the xterm type for the cell at col, row (from 0, the
// screen's top left): button 0-2 (left, middle, right), 64/65 (wheel up,
// down), plus 32 for a motion and the modifier bits times 4 (Shift 4, Alt
// 8, Ctrl 16). The SGR form (1006) is ESC [ < b ; x ; y M, or m for a
// release; the default form ESC [ M and three bytes of 32 + value, a
// release as button 3, with coordinates past 223 sent as 223.
std::string mouseReport(int button, bool release, int32_t col, int32_t row, bool sgr);

// The button value mouseReport takes: button 0-2, 3 for a motion with no
// button held, 64/65 for the wheel; plus 32 for a motion, and the modifier
// bits xterm sets (Shift 4, Alt 8, Ctrl 16), none in mode 9's form, which
// reports plain presses only.
int mouseButtonCode(int button, bool motion, bool shift, bool alt, bool ctrl, bool x10);

// Alt + a key that sends bytes: ESC, then the bytes.
std::string withMeta(const std::string& bytes);

// Typed UTF-16 units, one at a time, to UTF-8. A high surrogate waits for
// its low half; a unit that cannot complete or start a pair is sent as
// U+FFFD, so the host never receives malformed UTF-8.
class Utf8Typist {
public:
    std::string type(char16_t unit);

private:
    char16_t high_ = 0;
};

}  // namespace terminalkeys
