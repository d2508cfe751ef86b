// UTF-8 <-> UTF-16 conversion for the engine. The configuration file is
// UTF-8 and the records keep user-interface text as UTF-16; malformed input
// (bad UTF-8, unpaired surrogates) becomes U+FFFD instead of failing.
#pragma once
#include <string>

std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);
