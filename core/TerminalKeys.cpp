// Key strings of the linux terminfo entry and typed text as UTF-8.
#include "core/TerminalKeys.h"

#include <algorithm>
#include <cstring>

#include "core/TextCodec.h"

namespace terminalkeys {
namespace {

// Both strings are C strings from the generated tables, so the bytes of a key end at the first
// NUL.
struct Row {
    const char* capability;
    const char* bytes;
};
// In the order of Key.
const Row kLinuxKeys[] = {
#include "linuxKeys.inc"
};
// Rows are looked up by enum value, so a missing or extra row must stop the build. Only the count
// is checked here; the order rests on the table.
static_assert(sizeof kLinuxKeys / sizeof kLinuxKeys[0] == size_t(Key::F12) + 1, "one row per key");
// In the order of XtermKey.
const Row kXtermKeys[] = {
#include "xtermKeys.inc"
};
static_assert(sizeof kXtermKeys / sizeof kXtermKeys[0] == size_t(kXtermKeyCount), "one row per key");

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

const char* capabilityOf(Key key) { return kLinuxKeys[size_t(key)].capability; }

std::string keyString(Key key) { return kLinuxKeys[size_t(key)].bytes; }

const char* xtermCapabilityOf(XtermKey key) { return kXtermKeys[size_t(key)].capability; }

std::string xtermKeyString(XtermKey key, int modifiers, bool application) {
    std::string bytes = kXtermKeys[size_t(key)].bytes;
    // Three bytes starting with ESC O mark the keys whose final letter must move into the ESC [ 1
    // ; m form when modifiers are held.
    const bool ss3 = bytes.size() == 3 && bytes.compare(0, 2, "\x1bO") == 0;
    modifiers &= kShift | kAlt | kControl;
    if (modifiers != 0) {
        // Shift and Control give 1 + 4 = 5, sent as 6, so ESC O A becomes ESC [ 1 ; 6 A.
        const std::string m = ";" + std::to_string(1 + modifiers);
        if (ss3) return "\x1b[1" + m + bytes[2];
        // The parameter goes just before the closing tilde: ESC [ 3 ~ with Shift becomes ESC [ 3 ;
        // 2 ~.
        if (bytes.size() > 3 && bytes.back() == '~') return bytes.insert(bytes.size() - 1, m);
        return bytes;  // no modified form
    }
    // SS3 forms of the cursor keys are the application mode's.
    if (ss3 && key <= XtermKey::End && !application) bytes[1] = '[';
    return bytes;
}

std::string mouseReport(int button, bool release, int32_t col, int32_t row, bool sgr) {
    col = std::max(col, 0) + 1;
    row = std::max(row, 0) + 1;
    if (sgr)
        return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) +
               (release ? "m" : "M");
    // A release names no button; the wheel has none.
    const int b = release ? (button & ~3) | 3 : button;
    std::string out = "\x1b[M";
    // Each value must fit one byte after 32 is added, and 223 + 32 = 255 is the largest that does.
    for (int v : {b, int(std::min(col, 223)), int(std::min(row, 223))}) out += char(32 + v);
    return out;
}

std::string xtermKeypadString(char key) {
    char last = 0;
    if (key >= '0' && key <= '9') last = char('p' + (key - '0'));
    else if (key == '.') last = 'n';
    else if (key == '+') last = 'k';
    else if (key == '-') last = 'm';
    else if (key == '*') last = 'j';
    else if (key == '/') last = 'o';
    else if (key == '\r') last = 'M';
    return last ? std::string("\x1bO") + last : std::string();
}

int mouseButtonCode(int button, bool motion, bool shift, bool alt, bool ctrl, bool x10) {
    if (x10) return button;
    return button + (motion ? 32 : 0) + (shift ? 4 : 0) + (alt ? 8 : 0) + (ctrl ? 16 : 0);
}

// An empty string stays empty, so a key that sends nothing does not turn into a lone ESC.
std::string withMeta(const std::string& bytes) { return bytes.empty() ? bytes : "\x1b" + bytes; }

std::string Utf8Typist::type(char16_t unit) {
    std::string out;
    const char16_t replacement = 0xFFFD;
    if (high_ != 0) {
        if (isLow(unit)) {
            const char16_t pair[2] = {high_, unit};
            high_ = 0;
            textcodec::appendUtf8(out, pair, 2);
            return out;
        }
        // The waiting half is given up, but the current unit is still handled below, so one call
        // can return two characters: 0xD83D and then 'a' yields U+FFFD followed by 'a'.
        high_ = 0;
        textcodec::appendUtf8(out, &replacement, 1);
    }
    if (isHigh(unit)) {
        high_ = unit;
        return out;
    }
    // High surrogates have already returned, so a low one here has no partner.
    textcodec::appendUtf8(out, isLow(unit) ? &replacement : &unit, 1);
    return out;
}

}  // namespace terminalkeys
