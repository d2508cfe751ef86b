// Order statistics shared by the benchmarks (header-only: used by both the
// g++ and the wineg++ benchmark programs).
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The value below which a fraction p (0..1) of the samples lie.
inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}
