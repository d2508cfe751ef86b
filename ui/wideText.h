// Text helpers of the user interface: UTF-16 strings (std::u16string, handed
// to Win32 through wz()), conversion to and from 8-bit code pages with
// MultiByteToWideChar/WideCharToMultiByte, and trimming of typed text.
// glibc's wcs* functions and std::wstring assume a 4-byte wchar_t and must
// not be used here (Winelib builds with a 2-byte WCHAR).
#pragma once
#include <string>

#include <windows.h>

inline const WCHAR* wz(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }
inline std::u16string u16(const WCHAR* s) {
    return s ? std::u16string(reinterpret_cast<const char16_t*>(s), size_t(lstrlenW(s))) : std::u16string();
}

// 8-bit text in code page cp (CP_ACP, CP_THREAD_ACP, CP_UTF8, 437 ...) to
// UTF-16 and back. flags go to WideCharToMultiByte; a code page that refuses
// them (UTF-8 and a few others) converts without.
std::u16string toWide(const std::string& text, UINT cp);
std::string toNarrow(const std::u16string& text, UINT cp, DWORD flags = 0);

// GetWindowTextW of a window, whatever its length; empty for no window.
std::u16string readWindowText(HWND window);

// Spaces and tabs removed at both ends.
std::u16string trimText(const std::u16string& text);
