// Clock: the millisecond time source of the send pump's pacing, injectable
// so that pacing arithmetic is tested without waiting.
#pragma once
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Any thread. Milliseconds on a monotonic scale (only differences matter).
    virtual int64_t nowMs() = 0;
    // Worker thread. Sleeps about ms milliseconds.
    virtual void sleepMs(int32_t ms) = 0;
};

// The real clock: std::chrono::steady_clock, so a change of the wall clock
// never stalls or bursts a paced line.
class SteadyClock : public Clock {
public:
    int64_t nowMs() override;
    void sleepMs(int32_t ms) override;
};

// One SteadyClock for everyone who is given no clock.
Clock& steadyClock();
