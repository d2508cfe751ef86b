// Clocks shared by the benchmarks that time clients: wall seconds on the
// steady clock and CPU seconds (user + system) from getrusage.
#pragma once
#include <sys/resource.h>

#include <chrono>

inline double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double cpuOf(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU time of this process so far.
inline double selfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuOf(r);
}
