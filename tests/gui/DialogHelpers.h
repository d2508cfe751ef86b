// Helpers of the GUI tests that work a dialog of the program from outside:
// finding it, reading and setting its controls, pressing its buttons, and
// counting a text in what a session received.
#pragma once
#include <windows.h>

#include <string>

#include "tests/gui/driver/AppDriver.h"
#include "tests/gui/driver/DesktopHelpers.h"

namespace dialogs {

inline size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A visible top-level dialog ("#32770") of any process with title that
// holds control id.
inline HWND findDialog(const WCHAR* title, int id)
{
    HWND found = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", title); w;
         w = FindWindowExW(nullptr, w, L"#32770", title))
        if (IsWindowVisible(w) && GetDlgItem(w, id)) {
            found = w;
            break;
        }
    return found;
}

inline HWND waitForDialog(const WCHAR* title, int id, DWORD timeout = AppDriver::kTimeout)
{
    HWND found = nullptr;
    waitUntil([&] { return (found = findDialog(title, id)) != nullptr; }, timeout);
    return found;
}

// WM_GETTEXT, which Wine marshals; GetWindowTextW of another process's
// control gives its creation text, not what an edit holds now.
inline std::string itemText(HWND dialog, int id)
{
    WCHAR buffer[2048] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, id), WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL,
                        5000, &got);
    buffer[2047] = 0;
    return toUtf8(toU16(buffer));
}

// WM_SETTEXT sends EN_CHANGE to the dialog, as typing does.
inline void setItemText(HWND dialog, int id, const std::string& text)
{
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wz(fromUtf8(text))));
}

// BM_CLICK does nothing on a disabled button, as a real click.
inline void click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
inline bool shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

inline bool waitGone(HWND window) { return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, AppDriver::kTimeout); }

}  // namespace dialogs
