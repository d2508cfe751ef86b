// The explorer's path bar: segments, their layout in the caption font, the
// gradient painting and the clicks.
#include "explorer/pathBar.h"

#include <windowsx.h>

#include <algorithm>

#include "explorer/RemoteText.h"
#include "ui/scale.h"
#include "ui/wideText.h"

// Draws a path as clickable segments and turns a click back into a folder path. setHost and
// setPath change the 8-bit parts, from which layoutSegments rebuilds the texts and rectangles:
// index 0 is the host, index n is parts[n - 1]. Hover, clicks and painting share these indexes, so
// the rectangles must match where paint puts the text. They are measured only while the window
// exists; a host or path set earlier needs another layout before clicks can hit.
pathBar::~pathBar() {
    if (font) DeleteObject(font);
    if (underlined) DeleteObject(underlined);
}

void pathBar::create(HINSTANCE inst, HWND parentWindow) {
    barHeight = scaleX(23);
    window::create(inst, parentWindow);
    createChild(L"PathBar", WS_VISIBLE);
}

ATOM pathBar::registerClass() {
    return registerWindowClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

void pathBar::moveTo(const RECT& r) {
    if (handle) MoveWindow(handle, r.left, r.top, r.right - r.left, barHeight, TRUE);
}

// Makes the plain and the underlined font together on first use and keeps both until destruction,
// so a caller that has called this may also use underlined.
HFONT pathBar::captionFont() {
    if (font) return font;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW lf{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) lf = metrics.lfCaptionFont;
    font = CreateFontIndirectW(&lf);
    lf.lfUnderline = TRUE;
    underlined = CreateFontIndirectW(&lf);
    return font;
}

void pathBar::setHost(const std::string& name) {
    host = name;
    parts.clear();
    layoutSegments();
}

bool pathBar::setPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    parts.clear();
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Empty pieces are skipped: "/home//user/" and "/home/user" both give "home" and "user",
        // and "/" gives no parts.
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    layoutSegments();
    return true;
}

std::string pathBar::segmentPath(int n) const {
    std::string path = "/";
    // Clamped, so an n past the last folder gives the whole path. With parts "home" and "user", 0
    // gives "/", 1 gives "/home/" and -1 gives "/home/user/".
    const size_t count = n < 0 ? parts.size() : std::min(parts.size(), size_t(n));
    for (size_t i = 0; i < count; ++i) path += parts[i] + "/";
    return path;
}

std::string pathBar::childPath(const std::string& name) const {
    if (name == ".") return currentPath();
    // At the root ".." stays at "/"; from "/home/user/" it asks for segment 1, "/home/".
    if (name == "..") return parts.empty() ? currentPath() : segmentPath(int(parts.size()) - 1);
    return currentPath() + name + "/";
}

void pathBar::layoutSegments() {
    texts.clear();
    texts.push_back(remoteText(host));
    for (const std::string& part : parts) texts.push_back(remoteText(part));
    rects.assign(texts.size(), RECT{});
    hover = -1;
    if (!handle) return;
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, captionFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    margin = std::max(0, (barHeight - int(tm.tmHeight)) / 2);
    SIZE slash{};
    GetTextExtentPoint32W(dc, L"/", 1, &slash);
    int x = margin;
    for (size_t i = 0; i < texts.size(); ++i) {
        SIZE size{};
        GetTextExtentPoint32W(dc, wz(texts[i]), int(texts[i].size()), &size);
        rects[i] = {x, margin, x + size.cx, margin + size.cy};
        x += size.cx + slash.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    InvalidateRect(handle, nullptr, FALSE);
}

int pathBar::hitTest(POINT p) const {
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p)) return int(i);
    return -1;
}

void pathBar::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle, &ps);
    RECT client{};
    GetClientRect(handle, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    TRIVERTEX corners[2] = {{0, 0, 190 << 8, 210 << 8, 220 << 8, 0},
                            {client.right, client.bottom, 210 << 8, 230 << 8, 240 << 8, 0}};
    GRADIENT_RECT band{0, 1};
    GradientFill(memory, corners, 2, &band, 1, GRADIENT_FILL_RECT_V);
    SetBkMode(memory, TRANSPARENT);
    // With TA_UPDATECP, TextOutW ignores its coordinates and writes at the current position, then
    // advances it. The segments and slashes thus follow one another from the margin, as
    // layoutSegments measured them.
    UINT oldAlign = SetTextAlign(memory, TA_UPDATECP);
    MoveToEx(memory, margin, margin, nullptr);
    HGDIOBJ oldFont = SelectObject(memory, captionFont());
    for (size_t i = 0; i < texts.size(); ++i) {
        SelectObject(memory, int(i) == hover ? underlined : font);
        TextOutW(memory, 0, 0, wz(texts[i]), int(texts[i].size()));
        SelectObject(memory, font);
        TextOutW(memory, 0, 0, L"/", 1);
    }
    SelectObject(memory, oldFont);
    SetTextAlign(memory, oldAlign);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(handle, &ps);
}

LRESULT pathBar::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    // Reports the background as erased, since paint covers the whole client area from its memory
    // bitmap; erasing first would flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE: {
        int now = hitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (now != hover) {
            hover = now;
            InvalidateRect(handle, nullptr, FALSE);
        }
        if (!tracking) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle, 0};
            // A leave request is used up by one WM_MOUSELEAVE, which clears tracking so that the
            // next move asks again.
            tracking = TrackMouseEvent(&track) != FALSE;
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking = false;
        hover = -1;
        InvalidateRect(handle, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        int hit = hitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // Segment 0, the host, leads to "/".
        if (hit >= 0 && navigate) navigate(segmentPath(hit));
        return 0;
    }
    default:
        return window::windowProc(message, wParam, lParam);
    }
}
