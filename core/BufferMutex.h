// BufferMutex: the one lock of a terminal's screen buffer and interpreter.
// Taken by the connection worker for a whole received chunk and by the GUI
// thread for painting, selecting, searching and resizing. While it is held
// the only other locks that may be taken are the send queue's, the file
// writer's and the line-record pool's, never the reverse.
//
// Builds with KESTRUM_CHECK_LOCKS defined (or without NDEBUG) record the
// holder, and assertHeld() aborts a call that needs the lock when the
// calling thread does not hold it. A buffer only one thread ever locked is
// not shared yet (a test driving it directly, a window not yet connected):
// nothing can race there, so the check starts once a second thread locked.
// Other builds keep a bare std::mutex and an empty assertHeld().
#pragma once
#include <mutex>

#if defined(KESTRUM_CHECK_LOCKS) || !defined(NDEBUG)
#define KESTRUM_LOCK_CHECKS 1
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#endif

class BufferMutex {
public:
    void lock() {
        m_.lock();
        noteHolder();
    }
    void unlock() {
        forgetHolder();
        m_.unlock();
    }
    bool try_lock() {
        if (!m_.try_lock()) return false;
        noteHolder();
        return true;
    }
    void assertHeld() const {
#ifdef KESTRUM_LOCK_CHECKS
        if (shared_.load(std::memory_order_relaxed) &&
            holder_.load(std::memory_order_relaxed) != std::this_thread::get_id())
            notHeld();
#endif
    }

private:
    std::mutex m_;
#ifdef KESTRUM_LOCK_CHECKS
    std::atomic<std::thread::id> holder_{};
    std::atomic<std::thread::id> firstHolder_{};
    std::atomic<bool> shared_{false};

    void noteHolder() {
        std::thread::id self = std::this_thread::get_id();
        holder_.store(self, std::memory_order_relaxed);
        std::thread::id first{};
        if (!firstHolder_.compare_exchange_strong(first, self) && first != self)
            shared_.store(true, std::memory_order_relaxed);
    }
    void forgetHolder() { holder_.store(std::thread::id(), std::memory_order_relaxed); }
    [[noreturn]] static void notHeld() {
        std::fputs("BufferMutex: a call that needs the screen lock came without it\n", stderr);
        std::abort();
    }
#else
    void noteHolder() {}
    void forgetHolder() {}
#endif
};
