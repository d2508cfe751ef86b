// Key strings of the linux terminfo entry and typed text as UTF-8.
#include "core/TerminalKeys.h"

#include <cstring>

#include "core/TextCodec.h"

namespace terminalkeys {
namespace {

// Finds a key's terminfo string in a table indexed by the enum value, puts ESC in front for Alt,
// and turns typed UTF-16 into UTF-8 through textcodec. Utf8Typist keeps state between calls: a
// high surrogate produces no output until the next unit shows whether it completes a pair.
struct Row {
    const char* capability;
    const char* bytes;
};
// In the order of Key.
const Row kLinuxKeys[] = {
#include "linuxKeys.inc"
};
static_assert(sizeof kLinuxKeys / sizeof kLinuxKeys[0] == size_t(Key::F12) + 1, "one row per key");

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

const char* capabilityOf(Key key) { return kLinuxKeys[size_t(key)].capability; }

std::string keyString(Key key) { return kLinuxKeys[size_t(key)].bytes; }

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
        // The held half can no longer pair, so it goes out as U+FFFD and this unit is then handled
        // afresh: D83D followed by "a" gives U+FFFD, then "a".
        high_ = 0;
        textcodec::appendUtf8(out, &replacement, 1);
    }
    if (isHigh(unit)) {
        high_ = unit;
        return out;
    }
    textcodec::appendUtf8(out, isLow(unit) ? &replacement : &unit, 1);
    return out;
}

}  // namespace terminalkeys
