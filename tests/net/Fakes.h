// Stand-ins for the connection engine's seams: a clock moved by hand, a
// window side that records every notice and timer call, and a recording
// transport write function.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/Clock.h"
#include "net/WindowSide.h"

class FakeClock : public Clock {
public:
    int64_t nowMs() override { return now; }
    void sleepMs(int32_t ms) override { now += ms; }
    int64_t now = 1000000;
};

// Records writes; each call answers with the next entry of answers (or the
// whole length once they run out).
struct RecordingTransport {
    std::vector<std::string> writes;
    std::vector<int32_t> answers;

    static int32_t write(void* handle, const uint8_t* bytes, int32_t length) {
        auto* self = static_cast<RecordingTransport*>(handle);
        self->writes.emplace_back(reinterpret_cast<const char*>(bytes), size_t(length));
        if (self->writes.size() <= self->answers.size()) return self->answers[self->writes.size() - 1];
        return length;
    }
};

class FakeWindow : public WindowSide {
public:
    void notifyReceived(int32_t lines) override { record([&] { repaints.push_back(lines); }); }
    void notifyState(ConnectionState state) override { record([&] { states.push_back(int32_t(state)); }); }
    void setTimer(uint32_t id, uint32_t ms) override {
        record([&] { calls.push_back("set " + std::to_string(id) + " " + std::to_string(ms)); });
    }
    void killTimer(uint32_t id) override {
        record([&] { calls.push_back("kill " + std::to_string(id)); });
    }
    void destroyTerminal() override { record([&] { calls.push_back("destroy"); }); }
    void* windowHandle() const override { return reinterpret_cast<void*>(uintptr_t(0x1234)); }
    void notifyTitle() override { record([&] { calls.push_back("title"); }); }
    void notifyForwards() override { record([&] { calls.push_back("forwards"); }); }

    // Waits (bounded only as a safety net) until pred holds under the lock.
    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock<std::mutex> lk(lock);
        return changed.wait_for(lk, std::chrono::seconds(20), pred);
    }
    template <class Fn>
    auto locked(Fn fn) {
        std::lock_guard<std::mutex> guard(lock);
        return fn();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> repaints;
    std::vector<int32_t> states;
    std::vector<std::string> calls;

private:
    template <class Fn>
    void record(Fn fn) {
        std::lock_guard<std::mutex> guard(lock);
        fn();
        changed.notify_all();
    }
};
