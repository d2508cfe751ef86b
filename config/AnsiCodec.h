// AnsiCodec: the seam through which the engine converts between 8-bit text
// in the thread's ANSI code page (host names, user names) and UTF-16. The
// shell implements it with MultiByteToWideChar/WideCharToMultiByte and
// CP_THREAD_ACP; Windows1252Codec is a table-driven stand-in for native
// builds and tests, and also decodes files that declare windows-1252.
#pragma once
#include <string>

class AnsiCodec {
public:
    virtual ~AnsiCodec() = default;
    // ANSI bytes to UTF-16. Called on the GUI thread while the configuration
    // is read or written; never fails (unmapped bytes map to something).
    virtual std::u16string toUtf16(const std::string& ansi) const = 0;
    // UTF-16 to ANSI bytes; characters the code page lacks become the code
    // page's default character ('?'). Same thread and contract as toUtf16.
    virtual std::string fromUtf16(const std::u16string& text) const = 0;
};

// Code page 1252 as Windows maps it: 0x80..0x9F are the typographic
// characters of the table, the five unassigned bytes map to U+0081, U+008D,
// U+008F, U+0090 and U+009D, everything else is Latin-1. No best-fit
// mapping: a character outside the table becomes '?'.
class Windows1252Codec final : public AnsiCodec {
public:
    std::u16string toUtf16(const std::string& ansi) const override;
    std::string fromUtf16(const std::u16string& text) const override;
};
