// SteadyClock: the monotonic clock behind pacing.
#include "net/Clock.h"

#include <chrono>
#include <thread>

// Reads and sleeps on the monotonic clock, dropping fractions of a millisecond.
int64_t SteadyClock::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMs(int32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Built on first use; concurrent first calls are synchronised by the language.
Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}
