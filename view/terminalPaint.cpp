// terminal rendering: font and metrics, the grid that fits the window, the
// double-buffered paint of the screen buffer (per line one fill per run of
// equal fill colour and one text call per text colour), the block caret and
// the scroll bar over the scrollback.
#include <algorithm>
#include <mutex>
#include <vector>

#include "config/GlobalSettings.h"
#include "ui/UiState.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "view/TerminalHost.h"
#include "view/logFont.h"
#include "view/terminal.h"
#include "view/terminalColors.h"
#include "view/terminalWindowSide.h"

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
    deletePaintSurface();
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

// Draws the lines of one paint into the memory DC with few GDI calls: per
// line one GetTextExtentExPointW for every cell's place, one opaque fill
// per run of equal non-default fill colour, and one ExtTextOutW per text
// colour holding only that colour's cells (each glyph placed by lpDx where
// the run-by-run drawing put it). Colours are set only when they
// change. A line holding surrogates is drawn run by run: its cells and its
// UTF-16 units do not pair one to one for lpDx.
class LinePainter {
public:
    LinePainter(HDC dc, int right, int lineHeight, int textOffset, const GlobalSettings& s)
        : dc_(dc), right_(right), lineHeight_(lineHeight), textOffset_(textOffset), settings_(s),
          background_(s.color(kColorBackground)) {}

    void draw(const ScreenLine& line, int x, int y) {
        if (line.length <= 0 || x >= right_) return;
        if (hasSurrogates(line)) {
            drawRuns(line, x, y);
            return;
        }
        const int n = placeCells(line, x);
        colourCells(line, n);
        fillBackgrounds(x, y, n);
        drawTexts(line, x, y, n);
    }

private:
    // Fills ends_[i] with the right edge of cell i relative to x, for the
    // cells from the first up to the one that starts at or beyond right
    // (extents are taken on a growing prefix: a line made longer than the
    // window, before a resize, can hold thousands of cells). Returns the
    // number of cells to draw.
    int placeCells(const ScreenLine& line, int x) {
        const WCHAR* text = reinterpret_cast<const WCHAR*>(line.chars);
        int m = std::min(line.length, 256);
        for (;;) {
            ends_.resize(size_t(m));
            SIZE size{};
            GetTextExtentExPointW(dc_, text, m, 0, nullptr, ends_.data(), &size);
            if (m == line.length || x + ends_[size_t(m - 1)] >= right_) break;
            m = std::min(line.length, 2 * m);
        }
        int visible = 0;
        while (visible < m && x + start(visible) < right_) ++visible;
        return visible;
    }

    int start(int i) const { return i == 0 ? 0 : ends_[size_t(i - 1)]; }

    static bool hasSurrogates(const ScreenLine& line) {
        for (int i = 0; i < line.length; ++i)
            if (IS_HIGH_SURROGATE(line.chars[i]) || IS_LOW_SURROGATE(line.chars[i])) return true;
        return false;
    }

    void colourCells(const ScreenLine& line, int n) {
        colours_.resize(size_t(n));
        uint32_t last = line.attrs[0];
        CellColors c = cellColors(last, settings_);
        for (int i = 0; i < n; ++i) {
            if (line.attrs[i] != last) {
                last = line.attrs[i];
                c = cellColors(last, settings_);
            }
            colours_[size_t(i)] = c;
        }
    }

    void fillBackgrounds(int x, int y, int n) {
        for (int a = 0; a < n;) {
            const ColorRef fill = colours_[size_t(a)].fill;
            int b = a + 1;
            while (b < n && colours_[size_t(b)].fill == fill) ++b;
            if (fill != background_) {
                RECT r{x + start(a), y, x + ends_[size_t(b - 1)], y + lineHeight_};
                setFill(fill);
                ExtTextOutW(dc_, r.left, r.top, ETO_OPAQUE, &r, nullptr, 0, nullptr);
            }
            a = b;
        }
    }

    // One call per text colour holding only that colour's non-blank cells:
    // each glyph's lpDx advance reaches to the next cell of its colour, so
    // every glyph lands where the run-by-run drawing put it and no blank
    // of another colour is drawn (a line with a colour per cell would
    // otherwise draw each cell once per colour).
    void drawTexts(const ScreenLine& line, int x, int y, int n) {
        spans_.clear();
        next_.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i) {
            if (line.chars[i] == u' ') continue;
            const ColorRef colour = colours_[size_t(i)].text;
            auto it = std::find_if(spans_.begin(), spans_.end(), [&](const Span& s) { return s.colour == colour; });
            if (it == spans_.end()) {
                spans_.push_back({colour, i, i});
            } else {
                next_[size_t(it->last)] = i;
                it->last = i;
            }
        }
        for (const Span& span : spans_) {
            text_.clear();
            advances_.clear();
            for (int i = span.first; i >= 0; i = next_[size_t(i)]) {
                text_.push_back(WCHAR(line.chars[i]));
                const int to = next_[size_t(i)] >= 0 ? start(next_[size_t(i)]) : ends_[size_t(i)];
                advances_.push_back(to - start(i));
            }
            setText(span.colour);
            ExtTextOutW(dc_, x + start(span.first), y + textOffset_, 0, nullptr, text_.data(), UINT(text_.size()),
                        advances_.data());
        }
    }

    // Cells [0, length) as runs of equal attributes, one text call each,
    // every run starting where the previous one ended.
    void drawRuns(const ScreenLine& line, int x, int y) {
        int startCell = 0;
        while (startCell < line.length && x < right_) {
            const uint32_t a = line.attrs[startCell];
            int end = startCell + 1;
            while (end < line.length && line.attrs[end] == a) ++end;
            const WCHAR* text = reinterpret_cast<const WCHAR*>(line.chars + startCell);
            const int n = end - startCell;
            SIZE size{};
            GetTextExtentPoint32W(dc_, text, n, &size);
            const CellColors c = cellColors(a, settings_);
            setText(c.text);
            if (c.fill != background_) {
                RECT r{x, y, x + size.cx, y + lineHeight_};
                setFill(c.fill);
                ExtTextOutW(dc_, x, y + textOffset_, ETO_OPAQUE, &r, text, UINT(n), nullptr);
            } else {
                ExtTextOutW(dc_, x, y + textOffset_, 0, nullptr, text, UINT(n), nullptr);
            }
            x += size.cx;
            startCell = end;
        }
    }

    void setText(ColorRef c) {
        if (c == textColour_) return;
        textColour_ = c;
        SetTextColor(dc_, rgb(c));
    }
    void setFill(ColorRef c) {
        if (c == fillColour_) return;
        fillColour_ = c;
        SetBkColor(dc_, rgb(c));
    }

    struct Span {
        ColorRef colour;
        int first, last;
    };
    HDC dc_;
    int right_, lineHeight_, textOffset_;
    const GlobalSettings& settings_;
    ColorRef background_;
    // The DC's colours as last set here; none yet.
    ColorRef textColour_ = ColorRef(CLR_INVALID), fillColour_ = ColorRef(CLR_INVALID);
    std::vector<int> ends_;
    std::vector<CellColors> colours_;
    std::vector<Span> spans_;
    std::vector<int> next_;  // the next non-blank cell of the same text colour, or -1
    std::vector<WCHAR> text_;
    std::vector<INT> advances_;
};

}  // namespace

LRESULT terminal::onPaint() {
    // Notices that came since the last 1025 are shown by this paint; the
    // scroll bar they moved is drawn by the next one.
    side->painting();
    takeNotices();
    const bool scrollBarMoved = scrollBarStale;
    ScreenBuffer& b = conn->buffer();
    std::unique_lock<BufferMutex> lock(b.mutex());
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
    HDC mem = paintSurface(dc, w, h);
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
        LinePainter painter(mem, client.right, lineHeight, (lineHeight - charHeight) / 2, settings());
        for (int r = 0; r < gridRows && p + r < used; ++r) {
            const int idx = b.ringIndex(b.firstLine() + p + r);
            if (idx == b.cursorLine()) {
                caretRow = r;
                caretCol = b.column();
            }
            const ScreenLine* line = b.peekLine(idx);
            if (!line) continue;
            painter.draw(*line, client.left + margin, client.top + margin + r * lineHeight);
        }
    }
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldFont);

    if (focused && conn->connState() != TerminalConnection::kStateIdle && conn->cursorVisible()) {
        SetCaretPos(client.left + margin + charWidth * caretCol,
                    client.top + margin + lineHeight * caretRow + (lineHeight - charHeight) / 2);
        ShowCaret(handle);
        caretShown = 1;
    }
    EndPaint(handle, &ps);
    lock.unlock();
    // Under Wine the drawing can stay batched until the thread next waits
    // in a way that flushes it; inside a modal dialog's loop (a search hit)
    // the screen then showed each result only after the next event.
    GdiFlush();
    lastPaint = GetTickCount();
    if (scrollBarMoved) invalidateSoon();
    return 0;
}

// The memory DC of the double buffer, kept from paint to paint (a new
// bitmap of the whole window per paint cost a clear of several megabytes)
// and made again when the window's size changed.
HDC terminal::paintSurface(HDC screen, int w, int h) {
    if (paintDc && paintSize.cx == w && paintSize.cy == h) return paintDc;
    deletePaintSurface();
    paintDc = CreateCompatibleDC(screen);
    paintBitmap = CreateCompatibleBitmap(screen, w, h);
    paintOldBitmap = SelectObject(paintDc, paintBitmap);
    paintSize = {w, h};
    return paintDc;
}

void terminal::deletePaintSurface() {
    if (!paintDc) return;
    SelectObject(paintDc, paintOldBitmap);
    DeleteObject(paintBitmap);
    DeleteDC(paintDc);
    paintDc = nullptr;
    paintBitmap = nullptr;
}

// ---------------------------------------------------------------- scrolling

LRESULT terminal::onRepaint(WPARAM wParam, LPARAM lParam) {
    updateScroll(int(wParam), lParam != 0);
    invalidateSoon();
    return 1;
}

void terminal::updateScroll(int lines, bool toBottom) {
    if (lines == -1 && !toBottom) return;
    const SCROLLINFO now = readScroll(handle);
    SCROLLINFO si = now;
    if (lines != -1) si.nMax = lines - 1;
    if (toBottom) si.nPos = std::max(si.nMin, si.nMax - gridRows + 1);
    // Drawing the scroll bar costs milliseconds under Wine: it is
    // redrawn with the next (rate-limited) paint, not for every chunk.
    if (si.nMax != now.nMax || si.nPos != now.nPos) {
        si.fMask = SIF_ALL;
        SetScrollInfo(handle, SB_VERT, &si, FALSE);
        scrollBarStale = true;
    }
    if (!(GetWindowLongW(handle, GWL_STYLE) & WS_VSCROLL)) ShowScrollBar(handle, SB_VERT, TRUE);
}

// The receive path's notices (see terminalWindowSide): each one scrolls to
// the bottom and brings the line count.
void terminal::takeNotices() {
    int32_t lines = -1;
    if (side->takeNotices(lines)) updateScroll(lines, true);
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
