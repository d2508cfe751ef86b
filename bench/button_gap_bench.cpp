// Button bar benchmark, in-process under Wine on an X display: a real
// "MyButtonBar" in a plain host window, one button whose template has
// 1,000 code blocks. The button is clicked (mouse move, then button up) and
// the message loop is timed until the host has the produced text
// (message 11027): the longest gap between two turns of the loop is how
// long the GUI thread stood still while the button ran. Prints figures;
// --quick for a smoke run.
#include "bench/BenchStats.h"
#include "bench/ButtonTemplates.h"
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "buttons/ButtonBarHost.h"
#include "buttons/buttonBar.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int gTexts = 0;
size_t gLastLength = 0;

LRESULT CALLBACK hostProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 11027) {
        ++gTexts;
        gLastLength = size_t(lstrlenA(reinterpret_cast<const char*>(wParam)));
        return 0;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

class benchHost final : public ButtonBarHost {
public:
    HWND receiver = nullptr;
    std::vector<ButtonCategory> stored;
    HWND textReceiver() override { return receiver; }
    std::vector<ButtonCategory>& storedCategories() override { return stored; }
    HICON icon(int, int) override { return nullptr; }
};

}  // namespace

extern "C" int wmain(int argc, wchar_t** argv) {
    const bool quick = argc > 1 && lstrcmpW(argv[1], L"--quick") == 0;
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = hostProc;
    wc.hInstance = module;
    wc.lpszClassName = L"KestrumBenchHost";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"KestrumBenchHost", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 60, nullptr,
                                  nullptr, module, nullptr);
    benchHost host;
    host.receiver = window;
    ButtonCategory category;
    category.active = 1;
    category.name = u"Bench";
    const std::string script = thousandBlockTemplate("\r\n");
    category.buttons.push_back({u"Thousand", std::u16string(script.begin(), script.end()), u""});
    host.stored.push_back(category);
    buttonBar bar(host);
    bar.create(module, window);
    bar.show(1);
    RECT r{0, 0, 800, 60};
    bar.moveTo(r);

    const int runs = quick ? 5 : 50;
    std::vector<double> gaps, totals;
    for (int i = 0; i < runs; ++i) {
        const int before = gTexts;
        PostMessageW(bar.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 15));
        PostMessageW(bar.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 15));
        PostMessageW(bar.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(100, 15));
        const auto t0 = Clock::now();
        double longest = 0;
        auto last = Clock::now();
        while (gTexts == before && msSince(t0) < 10000) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
                longest = std::max(longest, msSince(last));
                last = Clock::now();
            }
            longest = std::max(longest, msSince(last));
            last = Clock::now();
        }
        if (gTexts == before) {
            printf("the button sent nothing\n");
            return 1;
        }
        gaps.push_back(longest);
        totals.push_back(msSince(t0));
    }
    printf("button with a 1,000-block template (%zu bytes sent): click to text median %.1f ms; "
           "longest GUI-thread gap median %.1f ms, p90 %.1f ms, max %.1f ms (%d clicks)\n",
           gLastLength, median(totals), median(gaps), percentile(gaps, 0.9),
           *std::max_element(gaps.begin(), gaps.end()), runs);
    DestroyWindow(window);
    return 0;
}
