// guiCall: the table of waiting calls and the registered message.
#include "ui/guiCall.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace {

std::mutex gLock;  // guards everything below
HWND gWindow = nullptr;
DWORD gThread = 0;
uint64_t gNextId = 1;
std::map<uint64_t, const std::function<void()>*> gWaiting;

UINT callMessage() {
    static const UINT message = RegisterWindowMessageW(L"KestrumGuiCall");
    return message;
}

}  // namespace

void setGuiThread() {
    callMessage();  // registered on the GUI thread, before any worker asks
    std::lock_guard<std::mutex> guard(gLock);
    gThread = GetCurrentThreadId();
}

void setGuiCallWindow(HWND window) {
    std::lock_guard<std::mutex> guard(gLock);
    gWindow = window;
}

bool runOnGuiThread(const std::function<void()>& fn) {
    HWND window;
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        window = gThread == 0 || GetCurrentThreadId() == gThread ? nullptr : gWindow;
        if (!window && gThread != 0 && GetCurrentThreadId() != gThread) return false;
        if (window) {
            id = gNextId++;
            gWaiting[id] = &fn;
        }
    }
    if (!window) {
        fn();
        return true;
    }
    SendMessageW(window, callMessage(), WPARAM(id), 0);
    std::lock_guard<std::mutex> guard(gLock);
    // Still listed: the window went away before it ran the call.
    return gWaiting.erase(id) == 0;
}

bool handleGuiCall(UINT message, WPARAM wParam, LPARAM) {
    if (message != callMessage() || message == 0) return false;
    const std::function<void()>* fn = nullptr;
    {
        std::lock_guard<std::mutex> guard(gLock);
        auto it = gWaiting.find(uint64_t(wParam));
        if (it != gWaiting.end()) {
            fn = it->second;
            gWaiting.erase(it);
        }
    }
    if (fn) (*fn)();
    return true;
}
