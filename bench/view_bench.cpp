// Terminal view benchmark, in-process under Wine on an X display: a real
// "MyShellConsole" window with a Local session in a plain host window.
//   repaint   full-screen WM_PAINT at 200 x 60 cells: a colour-heavy screen
//             (every cell its own colours) and plain text
//   latency   WM_CHAR posted to the window until the echo is drawn (the
//             window has no update region left), median of many keys
//   paste     a text of 1 MiB through paste's path (one heap item) in a
//             Local session until the last byte is on the screen
// Prints figures; --quick for a smoke run, --only=repaint|latency|paste for
// one part.
#include "bench/BenchStats.h"
#include <time.h>  // the thread's CPU clock; before windows.h
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"
#include "core/ScreenBuffer.h"
#include "ext/pluginMessages.h"
#include "tests/gui/RecordingTerminalHost.h"
#include "tests/gui/driver/DesktopHelpers.h"
#include "ui/program.h"
#include "view/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}


// CPU time of the calling thread: on a loaded machine the wall time of a
// paint mostly says how long the thread waited for a core.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool pumpUntil(const std::function<bool()>& cond, DWORD timeoutMs) {
    const auto start = Clock::now();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (cond()) return true;
        if (msSince(start) > timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

// Counts the bytes the session echoed without touching them.
std::mutex gLock;
size_t gEchoed = 0;
int __cdecl countingFilter(HWND, const unsigned char*, int length, unsigned char**, int*) {
    std::lock_guard<std::mutex> lock(gLock);
    gEchoed += size_t(length);
    return 0;
}
size_t echoed() {
    std::lock_guard<std::mutex> lock(gLock);
    return gEchoed;
}

struct Host {
    HWND window = nullptr;
    terminal* term = nullptr;
};

RecordingTerminalHost gTerminalHost;

// A host window sized to hold cols x rows cells of the terminal font.
Host openTerminal(int cols, int rows) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = module;
    wc.lpszClassName = L"KestrumBenchHost";
    RegisterClassW(&wc);
    Host h;
    h.window = CreateWindowExW(0, L"KestrumBenchHost", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, module, nullptr);
    SessionInfo local;
    local.protocol = ProtocolKind::Local;
    gTerminalHost.window = h.window;
    h.term = new terminal(local, gTerminalHost);
    h.term->create(module, h.window);
    // The window that holds cols x rows cells of the terminal's font.
    const FontRecord& f = settings().font;
    const SIZE cell = fontCell(f.lfHeight, f.lfWeight, f.lfCharSet, f.lfFaceName);
    const int w = 6 + cols * cell.cx + GetSystemMetrics(SM_CXVSCROLL);
    const int ht = 6 + rows * cell.cy;
    MoveWindow(h.window, 0, 0, w, ht, TRUE);
    RECT r{0, 0, w, ht};
    h.term->moveTo(r);
    SendMessageW(h.term->hwnd(), pluginMessage::kSetReceiveFilter, reinterpret_cast<WPARAM>(&countingFilter), 0);
    h.term->connect();
    pumpUntil([&] { return h.term->connState() == ConnectionState::Connected; }, 5000);
    SetFocus(h.term->hwnd());
    return h;
}

void feed(terminal* t, const std::string& bytes) {
    ScreenBuffer& b = t->connection().buffer();
    std::lock_guard<BufferMutex> lock(b.mutex());
    t->connection().interpreter().feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Every cell its own foreground and background and the bold bit switching:
// one run per cell, 12000 runs on a 200 x 60 screen.
std::string colourScreen(int cols, int rows) {
    std::string s = "\x1b[H\x1b[2J";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            int k = r * cols + c;
            s += "\x1b[" + std::to_string(k % 2) + ";" + std::to_string(30 + k % 8) + ";" +
                 std::to_string(40 + (k / 8) % 8) + "m" + char('A' + k % 26);
        }
        if (r + 1 < rows) s += "\r\n";
    }
    return s + "\x1b[0m";
}

// Every cell its own 24-bit foreground and background: no two cells of a
// line share a text or a fill colour.
std::string rgbScreen(int cols, int rows) {
    std::string s = "\x1b[H\x1b[2J";
    char sgr[64];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int k = r * cols + c;
            std::snprintf(sgr, sizeof sgr, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm%c", 128 + k % 128, c, r * 4,
                          k % 97, 255 - c, 100 + r, char('A' + k % 26));
            s += sgr;
        }
        if (r + 1 < rows) s += "\r\n";
    }
    return s + "\x1b[0m";
}

std::string plainScreen(int cols, int rows) {
    std::string s = "\x1b[H\x1b[2J";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) s += char('a' + (r + c) % 26);
        if (r + 1 < rows) s += "\r\n";
    }
    return s;
}

void benchRepaint(terminal* t, const char* name, const std::string& screen, int runs) {
    feed(t, screen);
    SendMessageW(t->hwnd(), terminal::kRepaint, WPARAM(-1), 1);
    UpdateWindow(t->hwnd());
    std::vector<double> times, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMs();
        RedrawWindow(t->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        GdiFlush();
        cpu.push_back(threadCpuMs() - c0);
        times.push_back(msSince(t0));
    }
    printf("repaint %-14s %dx%d: median %.2f ms, p90 %.2f ms; thread CPU median %.2f ms (%d runs)\n", name,
           t->cols(), t->rows(), median(times), percentile(times, 0.9), median(cpu), runs);
}

void benchLatency(terminal* t, int keys) {
    feed(t, "\x1b[H\x1b[2J");
    SendMessageW(t->hwnd(), terminal::kRepaint, WPARAM(-1), 1);
    UpdateWindow(t->hwnd());
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        const size_t before = echoed();
        const auto t0 = Clock::now();
        PostMessageW(t->hwnd(), WM_CHAR, WPARAM(i % 40 == 39 ? '\r' : 'x'), 1);
        pumpUntil([&] { return echoed() > before && !GetUpdateRect(t->hwnd(), nullptr, FALSE); }, 2000);
        times.push_back(msSince(t0));
        // Keys arrive at typing speed, not back to back.
        pumpUntil([] { return false; }, 5);
    }
    printf("keystroke to screen (Local): median %.2f ms, p90 %.2f ms (%d keys)\n", median(times),
           percentile(times, 0.9), keys);
}

void benchPaste(terminal* t, const char* name, const std::string& text) {
    const size_t before = echoed();
    uint8_t* block = SendItem::allocBlock(int32_t(text.size()));
    std::memcpy(block, text.data(), text.size());
    SendItem item = SendItem::ofBlock(block, int32_t(text.size()));
    const auto t0 = Clock::now();
    if (!t->connection().enqueue(item)) {
        item.releaseBlock();
        printf("paste %s: queue full\n", name);
        return;
    }
    double longest = 0;
    auto last = Clock::now();
    const bool done = pumpUntil(
        [&] {
            longest = std::max(longest, msSince(last));
            last = Clock::now();
            return echoed() >= before + text.size();
        },
        300000);
    UpdateWindow(t->hwnd());
    const double ms = msSince(t0);
    printf("paste %-8s %zu bytes: %s in %.0f ms (%.0f KiB/s), longest message-loop gap %.1f ms\n", name, text.size(),
           done ? "echoed" : "NOT finished", ms, double(text.size()) / 1024.0 / (ms / 1000.0), longest);
}

// wchar_t is 16-bit here: the C library's wide string functions do not fit.
bool startsWith(const wchar_t* s, const wchar_t* prefix) {
    while (*prefix && *s == *prefix) ++s, ++prefix;
    return *prefix == 0;
}

}  // namespace

extern "C" int wmain(int argc, wchar_t** argv) {
    bool quick = false;
    const wchar_t* only = L"";
    for (int i = 1; i < argc; ++i) {
        if (lstrcmpW(argv[i], L"--quick") == 0) quick = true;
        if (startsWith(argv[i], L"--only=")) only = argv[i] + 7;
    }
    auto wanted = [&](const wchar_t* part) { return !*only || lstrcmpW(only, part) == 0; };
    logWriter().start();
    settings().ScrollbackSize = 2000;
    Host h = openTerminal(200, 60);
    printf("grid %d x %d\n", h.term->cols(), h.term->rows());
    const int runs = quick ? 5 : 50;
    if (wanted(L"repaint")) {
        benchRepaint(h.term, "colour-heavy", colourScreen(200, 60), runs);
        benchRepaint(h.term, "24-bit colour per cell", rgbScreen(200, 60), runs);
        benchRepaint(h.term, "plain", plainScreen(200, 60), runs);
    }
    if (wanted(L"latency")) benchLatency(h.term, quick ? 20 : 300);

    std::string plain, binary;
    const size_t size = quick ? 64 * 1024 : 1024 * 1024;
    while (plain.size() < size) plain += "the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMN\n";
    for (size_t i = 0; binary.size() < size; ++i) binary += char(1 + i % 255);
    if (wanted(L"paste")) {
        benchPaste(h.term, "text", plain);
        benchPaste(h.term, "binary", binary);
    }
    h.term->release();
    pumpUntil([] { return false; }, 2500);
    logWriter().stop();
    return 0;
}
