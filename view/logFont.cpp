// FontRecord <-> LOGFONTW.
#include "view/logFont.h"

#include <algorithm>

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
    // Leaves room for the terminator: with LF_FACESIZE 32, a 40-unit name gives n = 31, and the
    // zero goes to index 31.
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
    // The scan is bounded because a face array without a terminator must not be read past its end;
    // such an array yields all LF_FACESIZE units.
    size_t n = 0;
    while (n < LF_FACESIZE && face[n]) ++n;
    f.lfFaceName.assign(face, n);
    return f;
}

namespace {

// Being called at all means a family matched, so the font data is ignored; returning 0 ends the
// enumeration.
int CALLBACK onFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

// In order of preference: with both Consolas and Courier New installed but not Lucida Console,
// Consolas is taken.
constexpr const WCHAR* kFallbackFaces[] = {L"Lucida Console", L"Consolas", L"DejaVu Sans Mono",
                                           L"Liberation Mono", L"Courier New"};

}  // namespace

bool faceInstalled(const WCHAR* face) {
    // An empty name would make GDI enumerate every family, and so count as installed.
    if (!face || !face[0]) return false;
    LOGFONTW query{};
    // The zeroed record would mean ANSI_CHARSET and miss faces without that charset.
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, onFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

LOGFONTW installedLogFont(const LOGFONTW& lf) {
    if (faceInstalled(lf.lfFaceName)) return lf;
    // Only the face changes in the loop; height, weight, charset and the rest stay as configured.
    LOGFONTW out = lf;
    for (const WCHAR* face : kFallbackFaces) {
        if (!faceInstalled(face)) continue;
        lstrcpynW(out.lfFaceName, face, LF_FACESIZE);
        return out;
    }
    // With no face name, GDI chooses by the other fields, so the pitch and family set next carry
    // the request.
    out.lfFaceName[0] = 0;
    out.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    return out;
}
