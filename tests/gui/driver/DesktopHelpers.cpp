// Files, clipboard, message-box texts and font cells for the GUI tests.
#include "tests/gui/driver/DesktopHelpers.h"

#include <cstring>

namespace {
// Gives tests small, independent operations on files, the clipboard, message boxes and screen
// fonts. No state is kept between calls: each one opens what it needs, copies the result out and
// releases it. Failures to open a file or the clipboard show up as an empty string or false.
LPCWSTR w(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

std::u16string textOf(HWND window) {
    WCHAR buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), size_t(lstrlenW(buffer)));
}
}  // namespace

std::string readFileBytes(const std::u16string& path) {
    std::string text;
    // Shared every way: the program may be writing, or replacing, the file.
    HANDLE h =
        CreateFileW(w(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(h);
    return text;
}

bool setClipboardText(const std::string& bytes) {
    if (!OpenClipboard(nullptr)) return false;
    // Emptying removes the other formats left by the previous owner, which could otherwise be read
    // instead of the new text.
    EmptyClipboard();
    bool ok = false;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1)) {
        char* p = static_cast<char*>(GlobalLock(block));
        // The extra byte is the terminator that CF_TEXT requires.
        std::memcpy(p, bytes.c_str(), bytes.size() + 1);
        GlobalUnlock(block);
        // On success the system owns the block, so it must not be freed or changed here
        // afterwards.
        ok = SetClipboardData(CF_TEXT, block) != nullptr;
    }
    CloseClipboard();
    return ok;
}

std::u16string clipboardUnicode() {
    std::u16string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        auto* p = static_cast<const WCHAR*>(GlobalLock(h));
        // Copied while locked, because the handle belongs to the clipboard and may not be used
        // after it is closed.
        if (p) text.assign(reinterpret_cast<const char16_t*>(p), size_t(lstrlenW(p)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

std::u16string messageBoxText(HWND box) {
    std::u16string text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM out) WINAPI -> BOOL {
            WCHAR cls[32];
            GetClassNameW(child, cls, 32);
            const std::u16string t = textOf(child);
            // Statics without text, such as an icon, are skipped. If several have text, the last
            // one enumerated wins.
            if (lstrcmpiW(cls, L"Static") == 0 && !t.empty())
                *reinterpret_cast<std::u16string*>(out) = t;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

SIZE fontCell(LONG height, LONG weight, BYTE charSet, const std::u16string& face) {
    HDC dc = GetDC(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charSet;
    lstrcpynW(lf.lfFaceName, w(face), LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // A font still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return {tm.tmAveCharWidth, tm.tmHeight};
}
