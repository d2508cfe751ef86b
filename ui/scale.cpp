// The screen DPI read at start-up and the two scaling functions.
#include "ui/scale.h"

#include <windows.h>

namespace {
int gDpiX = 96;
int gDpiY = 96;
bool gMeasured = false;
}  // namespace

void readScreenDpi() {
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    gDpiX = GetDeviceCaps(dc, LOGPIXELSX);
    gDpiY = GetDeviceCaps(dc, LOGPIXELSY);
    gMeasured = true;
    ReleaseDC(nullptr, dc);
}

bool screenDpiMeasured() { return gMeasured; }

int screenDpiX() { return gDpiX; }
int screenDpiY() { return gDpiY; }
int scaleX(int n) { return MulDiv(n, gDpiX, 96); }
int scaleY(int n) { return MulDiv(n, gDpiY, 96); }
