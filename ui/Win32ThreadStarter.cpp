// CreateThread workers with a handle the GUI thread polls (hasEnded waits
// 0 ms) and releases once the body has returned.
#include "ui/Win32ThreadStarter.h"

#include <windows.h>

#include <cstdio>
#include <exception>

namespace {

class Win32StartedThread : public StartedThread {
public:
    explicit Win32StartedThread(HANDLE h) : handle(h) {}
    ~Win32StartedThread() override {
        if (handle) CloseHandle(handle);  // detaches a thread nobody joined
    }
    bool hasEnded() const override { return !handle || WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }
    void join() override {
        if (!handle) return;
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
        handle = nullptr;
    }
    void detach() override {
        if (!handle) return;
        CloseHandle(handle);
        handle = nullptr;
    }

private:
    HANDLE handle;
};

DWORD WINAPI threadMain(void* parameter) {
    auto* body = static_cast<std::function<void()>*>(parameter);
    try {
        (*body)();
    } catch (const std::exception& e) {
        fprintf(stderr, "worker thread: exception: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "worker thread: unknown exception\n");
    }
    delete body;
    return 0;
}

}  // namespace

std::unique_ptr<StartedThread> Win32ThreadStarter::start(std::function<void()> body) {
    auto* owned = new std::function<void()>(std::move(body));
    HANDLE h = CreateThread(nullptr, 0, threadMain, owned, 0, nullptr);
    if (!h) {
        delete owned;
        return nullptr;
    }
    return std::make_unique<Win32StartedThread>(h);
}
