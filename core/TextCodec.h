// TextCodec: the byte-to-cell conversions of the terminal core, done without
// platform calls: code page 437 for stray high bytes, collected UTF-8
// sequences to one UTF-16 unit, and UTF-16 cells back to UTF-8 for tools.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace textcodec {

// The code page 437 character of a byte (bytes below 0x80 map to themselves).
char16_t cp437ToUnicode(uint8_t byte);

// Total length of the UTF-8 sequence a lead byte announces: 2..6 for
// 0xC0..0xFD (counting its leading one bits, as the interpreter collects
// them), 0 for any other byte.
int utf8SequenceLength(uint8_t lead);

// One collected sequence (lead byte first) to the one UTF-16 unit a cell
// holds. A cell cannot hold a code point above U+FFFF, and overlong forms,
// encoded surrogates and 5- or 6-byte forms are not characters: all of these
// give U+FFFD, the replacement character.
char16_t utf8ToUnit(const uint8_t* bytes, int length);

// Appends cells as UTF-8; a surrogate pair in two cells becomes one code
// point, an unpaired surrogate becomes U+FFFD.
void appendUtf8(std::string& out, const char16_t* units, size_t count);

}  // namespace textcodec
