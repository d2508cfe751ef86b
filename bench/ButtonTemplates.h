// The 1,000-block button template both button benchmarks run: each block
// prints a computed value, every tenth sets a global later blocks read.
#pragma once
#include <string>

inline std::string thousandBlockTemplate(const char* lineEnd) {
    std::string t;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        t += "line " + n + ": ";
        if (i % 10 == 0)
            t += "<% n = " + n + " * 3 %>";
        else
            t += "<% nprint(n + " + n + ", ' ', string.format('%05d', " + n + ")) %>";
        t += lineEnd;
    }
    return t;
}
