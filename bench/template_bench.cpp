// Button template expansion: a template of 1,000 code blocks between plain
// text, run through the script host (one Lua state per run, every block
// compiled and called). Prints the time per run; plain g++, no windows.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/ButtonTemplates.h"
#include "buttons/ScriptHost.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 10 : 200;
    const std::string tmpl = thousandBlockTemplate("\n");
    ScriptHost host;
    std::string out;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        if (host.run(nullptr, tmpl, out) != 0) {
            std::printf("run failed: %s\n", host.errorText().c_str());
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("1,000-block template (%zu bytes in, %zu out): median %.2f ms, p90 %.2f ms per run (%d runs)\n",
                tmpl.size(), out.size(), median(ms), percentile(ms, 0.9), runs);
    return 0;
}
