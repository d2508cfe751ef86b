// Helpers of the GUI tests that work a dialog of the program from outside:
// finding it, reading and setting its controls, pressing its buttons, and
// counting a text in what a session received.
#pragma once
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "tests/gui/driver/AppDriver.h"
#include "tests/gui/driver/DesktopHelpers.h"

namespace dialogs {

inline size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A visible top-level dialog ("#32770") of any process with title that
// holds control id.
inline HWND findDialog(const WCHAR* title, int id) {
    HWND found = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", title); w;
         w = FindWindowExW(nullptr, w, L"#32770", title))
        if (IsWindowVisible(w) && GetDlgItem(w, id)) {
            found = w;
            break;
        }
    return found;
}

inline HWND waitForDialog(const WCHAR* title, int id, DWORD timeout = AppDriver::kTimeout) {
    HWND found = nullptr;
    waitUntil([&] { return (found = findDialog(title, id)) != nullptr; }, timeout);
    return found;
}

// WM_GETTEXT, which Wine marshals; GetWindowTextW of another process's
// control gives its creation text, not what an edit holds now.
inline std::string itemText(HWND dialog, int id) {
    WCHAR buffer[2048] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, id), WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer),
                        SMTO_NORMAL, 5000, &got);
    buffer[2047] = 0;
    return toUtf8(toU16(buffer));
}

// WM_SETTEXT sends EN_CHANGE to the dialog, as typing does.
inline void setItemText(HWND dialog, int id, const std::string& text) {
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(wz(fromUtf8(text))));
}

// BM_CLICK does nothing on a disabled button, as a real click.
inline void click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline bool enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}
inline bool shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

inline bool waitGone(HWND window) {
    return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); },
                     AppDriver::kTimeout);
}

// Characters as the keyboard delivers them (VK_PACKET) to whatever has
// the focus, in the same input stream as AppDriver::pressKeys.
inline void typeUnicode(const std::u16string& text) {
    std::vector<INPUT> inputs;
    for (char16_t c : text)
        for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
            INPUT in = {};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = WORD(c);
            in.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(in);
        }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Answers the program's folder choice (SHBrowseForFolder) with folder;
// false when no such dialog came or it stayed.
inline bool chooseFolder(AppDriver& app, const std::u16string& folder) {
    HWND browse = nullptr;
    if (!waitUntil(
            [&] {
                for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
                     w = FindWindowExW(nullptr, w, L"#32770", nullptr))
                    if (IsWindowVisible(w) && FindWindowExW(w, nullptr, WC_TREEVIEWW, nullptr))
                        browse = w;
                return browse != nullptr;
            },
            AppDriver::kTimeout))
        return false;
    std::vector<WCHAR> path(folder.begin(), folder.end());
    path.push_back(0);
    app.sendWithBlock(browse, BFFM_SETSELECTIONW, TRUE, path.data(), path.size() * sizeof(WCHAR));
    Sleep(300);  // the tree opens down to it before OK reads the selection
    click(browse, IDOK);
    return waitGone(browse);
}

}  // namespace dialogs
