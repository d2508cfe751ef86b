// RemoteText: remote names as text. Servers store names as bytes, which are
// UTF-8 almost always; a name that is not valid UTF-8 is still kept and
// sent back byte for byte, and only its text shows the offending bytes
// escaped. Plain code shared by the engine, the window and the tests.
#pragma once
#include <string>

// bytes with every byte that is not part of a well-formed UTF-8 sequence
// (stray continuation bytes, overlong forms, surrogates, code points above
// U+10FFFF, cut sequences) written as lead + two upper-case hex digits.
// Valid UTF-8 comes back unchanged.
std::string escapeInvalidUtf8(const std::string& bytes, const char* lead = "\\x");

// True when bytes is well-formed UTF-8 throughout.
bool isValidUtf8(const std::string& bytes);

// The UTF-16 text shown for a remote name or path (escapeInvalidUtf8 with
// "\x", then decoded).
std::u16string remoteText(const std::string& bytes);

// UTF-16 typed by the user or given by Windows as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string utf8From(const std::u16string& text);
