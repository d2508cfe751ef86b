// MenuAgentProtocol: what the driver and the menu agent DLL (menuAgent.cpp)
// agree on. Wine keeps menus in the owning process, so GetMenuState on a
// foreign HMENU fails; the agent answers menu questions from inside the
// program's GUI thread instead.
#pragma once
#include <windows.h>

namespace menuagent {

// Registered window message sent to the frame: wParam = menu command id,
// lParam = the asking process id, which names the reply block.
constexpr const WCHAR* kQueryMessage = L"KestrumDriverMenuQuery";

// Exported hook procedure (WH_CALLWNDPROC) of kdriverhook.dll.
constexpr const char* kHookExport = "kdriverMenuHook";
constexpr const WCHAR* kDllName = L"kdriverhook.dll";

constexpr LONG kMagic = 0x4B4D4E55;  // set last, so a half-written reply is never read

// The reply, in a named shared-memory block created by the asking process.
struct Reply {
    LONG hasMenuBar;  // GetMenu(frame) != NULL
    LONG state;       // GetMenuState(.., MF_BYCOMMAND); -1 when absent
    LONG itemCount;   // GetMenuItemCount of the menu bar; -1 without one
    LONG magic;
};

inline void replyName(DWORD pid, WCHAR* out, int size) {
    wsprintfW(out, L"kdriver-menu-reply-%lu", pid);
    (void)size;
}

}  // namespace menuagent
