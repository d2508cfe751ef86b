// terminal rendering: font and metrics, the grid that fits the window, the
// double-buffered paint of the screen buffer (one text call per run of
// equal attributes), the block caret and the scroll bar over the scrollback.
#include <algorithm>
#include <mutex>

#include "config/GlobalSettings.h"
#include "ui/UiState.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "view/TerminalHost.h"
#include "view/logFont.h"
#include "view/terminal.h"
#include "view/terminalColors.h"

namespace {

COLORREF rgb(ColorRef c) { return COLORREF(c); }

void fillSolid(HDC dc, const RECT& r, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

SCROLLINFO readScroll(HWND hwnd) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd, SB_VERT, &si);
    return si;
}

}  // namespace

// ------------------------------------------------------------ font and grid

void terminal::createFont() {
    const GlobalSettings& s = settings();
    backgroundBrush = CreateSolidBrush(rgb(s.color(kColorBackground)));
    LOGFONTW lf = toLogFont(s.font);
    fonts[0] = CreateFontIndirectW(&lf);
    HDC dc = GetDC(handle);
    HGDIOBJ old = SelectObject(dc, fonts[0]);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(handle, dc);
    charWidth = tm.tmAveCharWidth;
    charHeight = tm.tmHeight;
    lineHeight = MulDiv(s.LineSpacing, screenDpiY(), 96) + charHeight;
}

void terminal::deleteFont() {
    for (HFONT& f : fonts) {
        if (f) DeleteObject(f);
        f = nullptr;
    }
    if (backgroundBrush) DeleteObject(backgroundBrush);
    backgroundBrush = nullptr;
}

void terminal::moveTo(const RECT& r) {
    window::moveTo(r);
    GetClientRect(handle, &clientRect);
    recomputeGrid();
}

void terminal::recomputeGrid() {
    if (charWidth <= 0 || charHeight <= 0 || lineHeight <= 0) return;
    int h = clientRect.bottom - clientRect.top, w = clientRect.right - clientRect.left;
    gridRows = std::max(5, std::max(0, h - 2 * margin) / lineHeight);
    gridCols = std::max(20, std::max(0, w - 2 * margin) / charWidth);
    int used;
    {
        ScreenBuffer& b = conn->buffer();
        std::lock_guard<BufferMutex> lock(b.mutex());
        // A relayout that keeps the grid (a restore, a splitter dragged
        // elsewhere) must not touch the buffer: resize resets the scrolling
        // region, and the program in the session would not be told.
        if (b.rows() != gridRows || b.cols() != gridCols) b.resize(gridRows, gridCols);
        used = b.usedLines();
    }
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nPage = UINT(gridRows);
    si.nMax = std::max(used, gridRows) - 1;
    si.nPos = si.nMax + 1 - gridRows;
    si.nTrackPos = 0;
    SetScrollInfo(handle, SB_VERT, &si, TRUE);
    ShowScrollBar(handle, SB_VERT, TRUE);
    if (host.isActivePane(*this)) host.refreshCommands(kUiTerminalSize);
}

void terminal::applySettings() {
    conn->buffer().setRingSize(settings().ScrollbackSize);
    deleteFont();
    createFont();
    if (focused) {
        // The caret takes the new cell size.
        DestroyCaret();
        caretShown = 0;
        CreateCaret(handle, nullptr, charWidth, charHeight);
    }
    recomputeGrid();
    InvalidateRect(handle, nullptr, FALSE);
}

// -------------------------------------------------------------------- paint

namespace {

// Draws cells [0, length) of one line as runs of equal attributes, each
// with one text call, starting where the previous run ended. Runs that
// would start at or beyond right are not drawn (a line made longer than the
// window, before a resize, can hold thousands of cells).
void drawLine(HDC dc, const ScreenLine& line, int x, int right, int y, int lineHeight, int textOffset,
              const GlobalSettings& s) {
    const ColorRef background = s.color(kColorBackground);
    int start = 0;
    while (start < line.length && x < right) {
        uint32_t a = line.attrs[start];
        int end = start + 1;
        while (end < line.length && line.attrs[end] == a) ++end;
        const WCHAR* text = reinterpret_cast<const WCHAR*>(line.chars + start);
        const int n = end - start;
        SIZE size{};
        GetTextExtentPoint32W(dc, text, n, &size);
        CellColors c = cellColors(a, s);
        SetTextColor(dc, rgb(c.text));
        if (c.fill != background) {
            // ETO_OPAQUE fills the run's cell rectangle in the same call.
            RECT r{x, y, x + size.cx, y + lineHeight};
            SetBkColor(dc, rgb(c.fill));
            ExtTextOutW(dc, x, y + textOffset, ETO_OPAQUE, &r, text, UINT(n), nullptr);
        } else {
            ExtTextOutW(dc, x, y + textOffset, 0, nullptr, text, UINT(n), nullptr);
        }
        x += size.cx;
        start = end;
    }
}

}  // namespace

LRESULT terminal::onPaint() {
    ScreenBuffer& b = conn->buffer();
    std::lock_guard<BufferMutex> lock(b.mutex());
    const SCROLLINFO si = readScroll(handle);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle, &ps);
    if (caretShown) {
        HideCaret(handle);
        caretShown = 0;
    }
    RECT client{};
    GetClientRect(handle, &client);
    clientRect = client;
    const int w = std::max<int>(1, client.right - client.left), h = std::max<int>(1, client.bottom - client.top);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    FillRect(mem, &client, backgroundBrush);
    fillSolid(mem, {client.left, client.top, client.right, client.top + 1}, RGB(200, 200, 200));
    fillSolid(mem, {client.left, client.top, client.left + 1, client.bottom}, RGB(200, 200, 200));
    fillSolid(mem, {client.right - 1, client.top, client.right, client.bottom}, RGB(230, 230, 230));
    fillSolid(mem, {client.left, client.bottom - 1, client.right, client.bottom}, RGB(230, 230, 230));
    SetBkMode(mem, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(mem, fonts[0]);

    int caretRow = -1, caretCol = -1;
    const int used = b.usedLines();
    const int p = si.nPos;
    if (lineHeight > 0 && p >= 0 && p <= used - 1) {
        const GlobalSettings& s = settings();
        const int textOffset = (lineHeight - charHeight) / 2;
        for (int r = 0; r < gridRows && p + r < used; ++r) {
            const int idx = b.ringIndex(b.firstLine() + p + r);
            if (idx == b.cursorLine()) {
                caretRow = r;
                caretCol = b.column();
            }
            const ScreenLine* line = b.peekLine(idx);
            if (!line) continue;
            drawLine(mem, *line, client.left + margin, client.right, client.top + margin + r * lineHeight,
                     lineHeight, textOffset, s);
        }
    }
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);

    if (focused && conn->connState() != TerminalConnection::kStateIdle && conn->cursorVisible()) {
        SetCaretPos(client.left + margin + charWidth * caretCol,
                    client.top + margin + lineHeight * caretRow + (lineHeight - charHeight) / 2);
        ShowCaret(handle);
        caretShown = 1;
    }
    EndPaint(handle, &ps);
    // Under Wine the drawing can stay batched until the thread next waits
    // in a way that flushes it; inside a modal dialog's loop (a search hit)
    // the screen then showed each result only after the next event.
    GdiFlush();
    lastPaint = GetTickCount();
    return 0;
}

// ---------------------------------------------------------------- scrolling

LRESULT terminal::onRepaint(WPARAM wParam, LPARAM lParam) {
    const int lines = int(wParam);
    if (lines != -1 || lParam != 0) {
        const SCROLLINFO now = readScroll(handle);
        SCROLLINFO si = now;
        if (lines != -1) si.nMax = lines - 1;
        if (lParam) si.nPos = std::max(si.nMin, si.nMax - gridRows + 1);
        // Drawing the scroll bar costs milliseconds under Wine: it is
        // redrawn with the next (rate-limited) paint, not for every chunk.
        if (si.nMax != now.nMax || si.nPos != now.nPos) {
            si.fMask = SIF_ALL;
            SetScrollInfo(handle, SB_VERT, &si, FALSE);
            scrollBarStale = true;
        }
        if (!(GetWindowLongW(handle, GWL_STYLE) & WS_VSCROLL)) ShowScrollBar(handle, SB_VERT, TRUE);
    }
    invalidateSoon();
    return 1;
}

// Every received chunk asks for a repaint, and a flood of small chunks (a
// long paste echoed 64 bytes at a time) would otherwise get one full paint
// per chunk, each holding the buffer lock the worker needs: the paste would
// crawl at one chunk per paint. At most one paint per interval keeps the
// screen current and leaves the worker the time in between.
void terminal::invalidateSoon() {
    const DWORD since = GetTickCount() - lastPaint;
    if (since >= kMinPaintIntervalMs) {
        invalidateAll();
        return;
    }
    if (repaintPending) return;
    repaintPending = true;
    SetTimer(handle, kRepaintTimer, kMinPaintIntervalMs - since, nullptr);
}

void terminal::onRepaintTimer() {
    KillTimer(handle, kRepaintTimer);
    repaintPending = false;
    invalidateAll();
}

void terminal::invalidateAll() {
    InvalidateRect(handle, nullptr, TRUE);
    if (!scrollBarStale) return;
    scrollBarStale = false;
    RedrawWindow(handle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

void terminal::scrollTo(int position) {
    SCROLLINFO si = readScroll(handle);
    int top = std::max(si.nMin, si.nMax - int(si.nPage) + 1);
    position = std::max(si.nMin, std::min(position, top));
    if (position == si.nPos) return;
    SetScrollPos(handle, SB_VERT, position, TRUE);
    InvalidateRect(handle, nullptr, FALSE);
}

LRESULT terminal::onVScroll(WPARAM wParam) {
    const int position = readScroll(handle).nPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        scrollTo(position - 1);
        break;
    case SB_LINEDOWN:
        scrollTo(position + 1);
        break;
    case SB_PAGEUP:
        scrollTo(position - gridRows);
        break;
    case SB_PAGEDOWN:
        scrollTo(position + gridRows);
        break;
    case SB_THUMBTRACK:
        scrollTo(HIWORD(wParam));
        break;
    default:
        break;  // SB_THUMBPOSITION included: the tracking already moved it
    }
    return -1;
}

LRESULT terminal::onMouseWheel(WPARAM wParam) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    scrollTo(readScroll(handle).nPos - delta * 3 / 120);  // C++ division truncates toward zero
    return -1;
}

// -------------------------------------------------------------------- caret

void terminal::onSetFocus() {
    focused = 1;
    CreateCaret(handle, nullptr, charWidth, charHeight);
    InvalidateRect(handle, nullptr, FALSE);
    SendMessageW(parent, kPaneFocused, 0, reinterpret_cast<LPARAM>(static_cast<window*>(this)));
}

void terminal::onKillFocus() {
    focused = 0;
    if (caretShown) {
        HideCaret(handle);
        caretShown = 0;
    }
    DestroyCaret();
}
