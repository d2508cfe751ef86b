// xfeel: what a user sees of a terminal window on the X display, read from
// outside with XGetImage and driven with XTest, so Kestrum (under Wine) and
// a native terminal are measured by the same probe. A plain X client: it
// knows nothing of either program, only a rectangle of the root window.
//
//   xfeel flood X Y W H TIMEOUT_S
//       waits for the rectangle to be filled with red (the ready mark: SGR
//       41 spaces), presses Return, and prints the milliseconds from the
//       press until it is filled with blue (the end mark, SGR 44, after the
//       corpus)
//   xfeel keys X Y W H COUNT
//       waits for the ready mark to come and go, then COUNT times: presses
//       'a' or 'b' in turn and prints the microseconds until the top left
//       24x24 pixels change (the echoed character redrawn in the first cell)
//
// Red and blue are told by their hue, not by value: each terminal has its
// own palette. Pixels are read as 0xRRGGBB (Xvfb's 24-bit TrueColor).
//
// The focused window takes the keys; the caller focuses it first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Area {
    int x, y, w, h;
};

// A grid of 8 x 6 pixels inside the rectangle, away from its edges and from
// the first row of cells (where a cursor may sit).
std::vector<unsigned long> grid(Display* d, Window root, const Area& a)
{
    std::vector<unsigned long> out;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 8; ++i) {
            const int px = a.x + a.w * i / 9, py = a.y + a.h / 8 + (a.h * 7 / 8) * j / 7;
            XImage* img = XGetImage(d, root, px, py, 1, 1, AllPlanes, ZPixmap);
            out.push_back(img ? XGetPixel(img, 0, 0) : ~0ul);
            if (img)
                XDestroyImage(img);
        }
    return out;
}

// What the grid showed, for a message when a mark never came.
void printGrid(const std::vector<unsigned long>& g)
{
    for (size_t i = 0; i < g.size(); i += 7)
        std::printf(" %06lx", g[i]);
    std::printf("\n");
}

bool uniform(const std::vector<unsigned long>& g)
{
    for (unsigned long p : g)
        if (p != g[0])
            return false;
    return true;
}

enum class Hue { Red, Blue };

bool filled(const std::vector<unsigned long>& g, Hue hue)
{
    if (!uniform(g))
        return false;
    const int r = int(g[0] >> 16 & 0xff), gr = int(g[0] >> 8 & 0xff), b = int(g[0] & 0xff);
    return hue == Hue::Red ? r > 2 * gr && r > 2 * b : b > 2 * r && b > 2 * gr;
}

std::vector<char> pixels(Display* d, Window root, int x, int y, int w, int h)
{
    std::vector<char> out;
    XImage* img = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
    if (!img)
        return out;
    out.assign(img->data, img->data + size_t(img->bytes_per_line) * h);
    XDestroyImage(img);
    return out;
}

void press(Display* d, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Polls cond every millisecond; false at the deadline.
template <typename Cond>
bool pollUntil(Cond cond, double timeoutMs)
{
    const auto t0 = Clock::now();
    while (!cond()) {
        if (msSince(t0) > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7 || (std::strcmp(argv[1], "flood") && std::strcmp(argv[1], "keys"))) {
        std::fprintf(stderr, "usage: xfeel flood|keys X Y W H TIMEOUT_S|COUNT\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    int ev, er, maj, min;
    if (!d || !XTestQueryExtension(d, &ev, &er, &maj, &min)) {
        std::fprintf(stderr, "xfeel: no display with XTest\n");
        return 2;
    }
    const Window root = DefaultRootWindow(d);
    const Area a{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    const int arg = std::atoi(argv[6]);
    const auto full = [&](Hue hue) { return filled(grid(d, root, a), hue); };
    if (!pollUntil([&] { return full(Hue::Red); }, 120000)) {
        std::printf("no ready mark; the grid shows");
        printGrid(grid(d, root, a));
        return 1;
    }
    if (!std::strcmp(argv[1], "flood")) {
        press(d, XK_Return);
        const auto t0 = Clock::now();
        if (!pollUntil([&] { return full(Hue::Blue); }, arg * 1000.0)) {
            std::printf("no end mark; the grid shows");
            printGrid(grid(d, root, a));
            return 1;
        }
        std::printf("%.1f\n", msSince(t0));
        return 0;
    }
    if (!pollUntil([&] { return !full(Hue::Red); }, 60000)) {
        std::printf("the ready mark stays\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the echo program's first clear
    for (int i = 0; i < arg; ++i) {
        const std::vector<char> before = pixels(d, root, a.x, a.y, 24, 24);
        press(d, i % 2 ? XK_b : XK_a);
        const auto t0 = Clock::now();
        while (pixels(d, root, a.x, a.y, 24, 24) == before) {
            if (msSince(t0) > 10000) {
                std::printf("no echo in 10 s\n");
                return 1;
            }
        }
        std::printf("%.0f\n", msSince(t0) * 1000.0);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
