// FontRecord <-> LOGFONTW.
#include "view/logFont.h"

#include <algorithm>

// Copies a font description field by field between the settings record and LOGFONTW. Numbers pass
// unchanged, so a negative lfHeight stays negative. Only the face name needs care, being a fixed
// array on one side and a counted string on the other.
LOGFONTW toLogFont(const FontRecord& f) {
    LOGFONTW lf{};
    lf.lfHeight = f.lfHeight;
    lf.lfWidth = f.lfWidth;
    lf.lfEscapement = f.lfEscapement;
    lf.lfOrientation = f.lfOrientation;
    lf.lfWeight = f.lfWeight;
    lf.lfItalic = f.lfItalic;
    lf.lfUnderline = f.lfUnderline;
    lf.lfStrikeOut = f.lfStrikeOut;
    lf.lfCharSet = f.lfCharSet;
    lf.lfOutPrecision = f.lfOutPrecision;
    lf.lfClipPrecision = f.lfClipPrecision;
    lf.lfQuality = f.lfQuality;
    lf.lfPitchAndFamily = f.lfPitchAndFamily;
    // LF_FACESIZE is 32, so a name of 40 units is cut to 31 and the terminator goes to index 31.
    size_t n = std::min<size_t>(f.lfFaceName.size(), LF_FACESIZE - 1);
    std::copy_n(f.lfFaceName.data(), n, reinterpret_cast<char16_t*>(lf.lfFaceName));
    lf.lfFaceName[n] = 0;
    return lf;
}

FontRecord fromLogFont(const LOGFONTW& lf) {
    FontRecord f;
    f.lfHeight = lf.lfHeight;
    f.lfWidth = lf.lfWidth;
    f.lfEscapement = lf.lfEscapement;
    f.lfOrientation = lf.lfOrientation;
    f.lfWeight = lf.lfWeight;
    f.lfItalic = lf.lfItalic;
    f.lfUnderline = lf.lfUnderline;
    f.lfStrikeOut = lf.lfStrikeOut;
    f.lfCharSet = lf.lfCharSet;
    f.lfOutPrecision = lf.lfOutPrecision;
    f.lfClipPrecision = lf.lfClipPrecision;
    f.lfQuality = lf.lfQuality;
    f.lfPitchAndFamily = lf.lfPitchAndFamily;
    const auto* face = reinterpret_cast<const char16_t*>(lf.lfFaceName);
    // The bound comes first, so a name that fills the array without a terminator stops at 32 units
    // and nothing past it is read.
    size_t n = 0;
    while (n < LF_FACESIZE && face[n]) ++n;
    f.lfFaceName.assign(face, n);
    return f;
}
