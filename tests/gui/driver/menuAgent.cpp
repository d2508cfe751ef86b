// The menu agent: a hook DLL that Wine loads into the program under test
// when the driver installs a WH_CALLWNDPROC hook on its GUI thread. It
// answers the driver's menu query message with GetMenu/GetMenuState run in
// the program's own process and writes the answer to the driver's
// shared-memory reply block. It changes nothing in the program. Built with
// mingw-w64 as a real PE DLL (see tests/gui/CMakeLists.txt).
#include "tests/gui/driver/MenuAgentProtocol.h"

namespace {

UINT queryMessage() { return RegisterWindowMessageW(menuagent::kQueryMessage); }

void answer(HWND frame, UINT id, DWORD askingPid) {
    WCHAR name[64];
    menuagent::replyName(askingPid, name, 64);
    HANDLE map = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
    if (!map) return;
    auto* reply = static_cast<menuagent::Reply*>(
        MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, sizeof(menuagent::Reply)));
    if (reply) {
        HMENU bar = GetMenu(frame);
        reply->hasMenuBar = bar ? 1 : 0;
        reply->state = bar ? static_cast<LONG>(GetMenuState(bar, id, MF_BYCOMMAND)) : -1;
        reply->itemCount = bar ? GetMenuItemCount(bar) : -1;
        MemoryBarrier();
        reply->magic = menuagent::kMagic;
        UnmapViewOfFile(reply);
    }
    CloseHandle(map);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    kdriverMenuHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == queryMessage())
            answer(call->hwnd, static_cast<UINT>(call->wParam), static_cast<DWORD>(call->lParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
