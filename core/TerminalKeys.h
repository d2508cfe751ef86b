// TerminalKeys: the bytes a key sends to the host for the terminal type the
// sessions announce ("linux"): the editing and function keys as the
// installed terminfo entry defines them (a table generated at build time by
// cmake/linux-keys.sh), Alt as Meta (ESC before the key's bytes), and typed
// UTF-16 text as UTF-8. The window side maps its virtual keys to Key.
#pragma once
#include <string>

namespace terminalkeys {

enum class Key { Delete, Insert, PageUp, PageDown, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };

// The terminfo capability of a key: "kdch1", "kich1", "kpp", "knp", "kf1".."kf12".
const char* capabilityOf(Key key);

// The key's string from the linux entry.
std::string keyString(Key key);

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
