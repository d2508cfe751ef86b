// Win32ThreadStarter: the connection workers as CreateThread threads. Under
// Wine a thread that calls Win32 (SendMessageW to the terminal and the main
// window) must come from CreateThread; std::thread ones crash there.
#pragma once
#include "net/ThreadStarter.h"

class Win32ThreadStarter : public ThreadStarter {
public:
    // The body runs on a new CreateThread thread; an exception leaving it is
    // caught and reported on stderr. nullptr when no thread could be made.
    std::unique_ptr<StartedThread> start(std::function<void()> body) override;
};
