// ThreadStarter: how the connection half starts and releases its worker
// threads. Under Wine a thread that may call Win32 (SendMessageW) must come
// from CreateThread, so the shell supplies a CreateThread starter; native
// tests and tools use StdThreadStarter.
#pragma once
#include <functional>
#include <memory>

class StartedThread {
public:
    // The thread must have been joined or detached before destruction.
    virtual ~StartedThread() = default;
    // Any thread. True once the body has returned; never blocks.
    virtual bool hasEnded() const = 0;
    // Waits for the thread to end and releases it (CloseHandle). The GUI
    // thread calls it only once hasEnded() is true.
    virtual void join() = 0;
    // Releases the thread without waiting; it runs on alone.
    virtual void detach() = 0;
};

class ThreadStarter {
public:
    virtual ~ThreadStarter() = default;
    // Starts body on a new thread; nullptr when no thread could be made.
    virtual std::unique_ptr<StartedThread> start(std::function<void()> body) = 0;
};

// std::thread, for code whose threads make no Win32 calls.
class StdThreadStarter : public ThreadStarter {
public:
    std::unique_ptr<StartedThread> start(std::function<void()> body) override;
};
