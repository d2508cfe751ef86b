// Code-page conversion and trimming of UTF-16 text.
#include "ui/wideText.h"

// Converts text between 8-bit code pages and UTF-16, and reads and trims window text. Each
// conversion calls Win32 twice, first for the size and then for the data. Empty input and a failed
// size call both give an empty string, so a caller cannot tell them apart.
std::u16string toWide(const std::string& text, UINT cp) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(cp, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(cp, 0, text.data(), int(text.size()), reinterpret_cast<WCHAR*>(&out[0]), n);
    return out;
}

std::string toNarrow(const std::u16string& text, UINT cp, DWORD flags) {
    if (text.empty()) return {};
    const WCHAR* w = wz(text);
    int n = WideCharToMultiByte(cp, flags, w, int(text.size()), nullptr, 0, nullptr, nullptr);
    // The retry passes flags 0, which fails this test, so it recurses at most once.
    if (n <= 0 && flags && GetLastError() == ERROR_INVALID_FLAGS) return toNarrow(text, cp, 0);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(cp, flags, w, int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::u16string readWindowText(HWND window) {
    if (!window) return {};
    // One extra unit holds the terminator: "abc" gets 4 units, n is 3 and the resize drops the
    // last.
    std::u16string text(size_t(GetWindowTextLengthW(window)) + 1, u'\0');
    int n = GetWindowTextW(window, reinterpret_cast<WCHAR*>(&text[0]), int(text.size()));
    text.resize(size_t(n > 0 ? n : 0));
    return text;
}

std::u16string trimText(const std::u16string& text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    // The kept range is [b, e): for " ab " it ends as 1 and 3, and for blanks alone b meets e and
    // the result is empty.
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.substr(b, e - b);
}
