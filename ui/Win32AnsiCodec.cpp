// The ANSI code-page codec of the Win32 side.
#include "ui/Win32AnsiCodec.h"

#include "ui/wideText.h"

std::u16string Win32AnsiCodec::toUtf16(const std::string& ansi) const { return toWide(ansi, codePage); }

std::string Win32AnsiCodec::fromUtf16(const std::u16string& text) const {
    return toNarrow(text, codePage, WC_NO_BEST_FIT_CHARS);
}
