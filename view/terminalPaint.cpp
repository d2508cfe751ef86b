// terminal rendering: fonts and metrics, the grid that fits the window, the
// double-buffered paint of the screen buffer on a grid of equal cells (per
// line one fill per run of equal fill colour, one text call per text colour
// and face, underline and strike-through), the block caret and the scroll
// bar over the scrollback.
#include <windowsx.h>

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

TEXTMETRICW metricsOf(HDC dc, HFONT font) {
    TEXTMETRICW tm{};
    HGDIOBJ old = SelectObject(dc, font);
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    return tm;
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
    const LOGFONTW lf = installedLogFont(toLogFont(s.font));
    fonts[0] = CreateFontIndirectW(&lf);
    HDC dc = GetDC(handle);
    const TEXTMETRICW tm = metricsOf(dc, fonts[0]);
    charWidth = tm.tmAveCharWidth;
    charHeight = tm.tmHeight;
    charAscent = tm.tmAscent;
    lineHeight = MulDiv(s.LineSpacing, screenDpiY(), 96) + charHeight;
    // Bold and italic faces only where they keep the cell: a wider bold
    // would spill into the next cell, so such cells stay in the plain face.
    for (int slot = 1; slot < 4; ++slot) {
        LOGFONTW styled = lf;
        if (slot & 1) styled.lfWeight = FW_BOLD;
        if (slot & 2) styled.lfItalic = TRUE;
        if (slot == 1 && lf.lfWeight >= FW_BOLD) continue;
        HFONT f = CreateFontIndirectW(&styled);
        const TEXTMETRICW stm = metricsOf(dc, f);
        if (f && stm.tmAveCharWidth == charWidth && stm.tmHeight == charHeight) {
            fonts[slot] = f;
        } else if (f) {
            DeleteObject(f);
        }
    }
    ReleaseDC(handle, dc);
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

// What the painter needs of the terminal's fonts: the cell, where the text
// sits in a line, and the faces for bold and italic cells (a slot with no
// font draws in the plain one).
struct PaintFonts {
    HFONT faces[4];  // plain, bold, italic, bold italic
    int cellWidth, lineHeight, textOffset, ascent, lineThickness;
};

// Draws the lines of one paint into the memory DC with few GDI calls: one
// opaque fill per run of equal non-default fill colour, one ExtTextOutW per
// text colour and face holding only those cells, and one fill per run of
// underline or strike-through. Every glyph is placed at its own cell,
// column x cell width, by lpDx: the font's own advances never move a
// column (a proportional or fallback face keeps the grid). Colours and
// faces are set only when they change.
class LinePainter {
public:
    LinePainter(HDC dc, int right, const PaintFonts& fonts, const GlobalSettings& s, const ScreenBuffer& buffer)
        : dc_(dc), right_(right), fonts_(fonts), settings_(s), buffer_(buffer),
          background_(s.color(kColorBackground)) {}

    void draw(const ScreenLine& line, int x, int y) {
        if (line.length <= 0 || x >= right_ || fonts_.cellWidth <= 0) return;
        const int n = std::min(line.length, (right_ - x + fonts_.cellWidth - 1) / fonts_.cellWidth);
        styleCells(line, n);
        fillBackgrounds(x, y, n);
        drawTexts(line, x, y, n);
        drawLines(x, y, n);
    }

private:
    struct Style {
        CellColors colours;
        int face;        // index into PaintFonts::faces
        uint32_t lines;  // kUnderlined | kStruck
        bool operator==(const Style& o) const {
            return colours.text == o.colours.text && colours.fill == o.colours.fill && face == o.face &&
                   lines == o.lines;
        }
    };
    static constexpr uint32_t kUnderlined = 1, kStruck = 2;

    Style styleOf(CellAttr a) const {
        Style st{cellColors(a, settings_), 0, 0};
        if ((a & attr::kBold) && fonts_.faces[1]) st.face = 1;
        if ((a & attr::kItalic) && fonts_.faces[st.face + 2]) st.face += 2;
        if (a & attr::kUnderline) st.lines |= kUnderlined;
        if (a & attr::kStrike) st.lines |= kStruck;
        return st;
    }

    void styleCells(const ScreenLine& line, int n) {
        styles_.resize(size_t(n));
        CellAttr last = line.attrs[0];
        Style st = styleOf(last);
        for (int i = 0; i < n; ++i) {
            if (line.attrs[i] != last) {
                last = line.attrs[i];
                st = styleOf(last);
            }
            styles_[size_t(i)] = st;
        }
    }

    int left(int i) const { return i * fonts_.cellWidth; }

    void fillBackgrounds(int x, int y, int n) {
        for (int a = 0; a < n;) {
            const ColorRef fill = styles_[size_t(a)].colours.fill;
            int b = a + 1;
            while (b < n && styles_[size_t(b)].colours.fill == fill) ++b;
            if (fill != background_) {
                RECT r{x + left(a), y, x + left(b), y + fonts_.lineHeight};
                setFill(fill);
                ExtTextOutW(dc_, r.left, r.top, ETO_OPAQUE, &r, nullptr, 0, nullptr);
            }
            a = b;
        }
    }

    // One call per text colour and face holding only those non-blank
    // cells: each glyph's lpDx advance reaches to the next cell of its
    // span, so no blank of another colour is drawn (a line with a colour
    // per cell would otherwise draw each cell once per colour).
    void drawTexts(const ScreenLine& line, int x, int y, int n) {
        spans_.clear();
        next_.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i) {
            // A wide character's second cell is drawn by its first.
            if (line.chars[i] == u' ' || (line.attrs[i] & attr::kWideTail)) continue;
            const Style& st = styles_[size_t(i)];
            auto it = std::find_if(spans_.begin(), spans_.end(), [&](const Span& s) {
                return s.colour == st.colours.text && s.face == st.face;
            });
            if (it == spans_.end()) {
                spans_.push_back({st.colours.text, st.face, i, i});
            } else {
                next_[size_t(it->last)] = i;
                it->last = i;
            }
        }
        for (const Span& span : spans_) {
            text_.clear();
            advances_.clear();
            for (int i = span.first; i >= 0; i = next_[size_t(i)]) {
                // A wide glyph spans its two cells; a pair's low surrogate,
                // in the second, advances nothing of its own. A lone
                // surrogate unit cannot be drawn.
                const char16_t ch = line.chars[i];
                const bool wide = (line.attrs[i] & attr::kWide) && i + 1 < line.length;
                const bool pair = wide && IS_HIGH_SURROGATE(ch) && IS_LOW_SURROGATE(line.chars[i + 1]);
                text_.push_back(!pair && (IS_HIGH_SURROGATE(ch) || IS_LOW_SURROGATE(ch)) ? WCHAR(0xFFFD) : WCHAR(ch));
                const int to = next_[size_t(i)] >= 0 ? next_[size_t(i)] : i + (wide ? 2 : 1);
                advances_.push_back(left(to) - left(i));
                if (pair) {
                    text_.push_back(WCHAR(line.chars[i + 1]));
                    advances_.push_back(0);
                }
                // Combining marks are drawn over their cell's glyph.
                const char16_t* marks = nullptr;
                for (int32_t k = 0, n = buffer_.marksOf(line, i, marks); k < n; ++k) {
                    text_.push_back(WCHAR(marks[k]));
                    advances_.push_back(0);
                }
            }
            setText(span.colour);
            setFace(span.face);
            ExtTextOutW(dc_, x + left(span.first), y + fonts_.textOffset, 0, nullptr, text_.data(),
                        UINT(text_.size()), advances_.data());
        }
    }

    // Underline just below the baseline, strike-through at a third of the
    // ascent above it, both in the cells' text colour.
    void drawLines(int x, int y, int n) {
        const int baseline = y + fonts_.textOffset + fonts_.ascent;
        const int t = fonts_.lineThickness;
        for (uint32_t kind : {kUnderlined, kStruck}) {
            const int top = kind == kUnderlined ? std::min(baseline + 1, y + fonts_.lineHeight - t)
                                                : baseline - fonts_.ascent / 3;
            for (int a = 0; a < n;) {
                const Style& st = styles_[size_t(a)];
                int b = a + 1;
                if (!(st.lines & kind)) {
                    a = b;
                    continue;
                }
                while (b < n && (styles_[size_t(b)].lines & kind) && styles_[size_t(b)].colours.text == st.colours.text)
                    ++b;
                RECT r{x + left(a), top, x + left(b), top + t};
                setFill(st.colours.text);
                ExtTextOutW(dc_, r.left, r.top, ETO_OPAQUE, &r, nullptr, 0, nullptr);
                a = b;
            }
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
    void setFace(int face) {
        if (face == face_) return;
        face_ = face;
        SelectObject(dc_, fonts_.faces[face]);
    }

    struct Span {
        ColorRef colour;
        int face;
        int first, last;
    };
    HDC dc_;
    int right_;
    const PaintFonts& fonts_;
    const GlobalSettings& settings_;
    const ScreenBuffer& buffer_;
    ColorRef background_;
    // The DC's colours and face as last set here (the plain face is
    // selected before the first line).
    ColorRef textColour_ = ColorRef(CLR_INVALID), fillColour_ = ColorRef(CLR_INVALID);
    int face_ = 0;
    std::vector<Style> styles_;
    std::vector<Span> spans_;
    std::vector<int> next_;  // the next non-blank cell of the same span, or -1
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
        const PaintFonts faces{{fonts[0], fonts[1], fonts[2], fonts[3]},
                               charWidth, lineHeight, (lineHeight - charHeight) / 2, charAscent,
                               std::max(1, charHeight / 14)};
        LinePainter painter(mem, client.right, faces, settings(), b);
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
    SelectObject(mem, oldFont);  // whichever face the last line left selected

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

LRESULT terminal::onMouseWheel(WPARAM wParam, LPARAM lParam) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // The wheel's position comes in screen coordinates.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(handle, &at);
    if (delta != 0 && reportMouse(delta > 0 ? 64 : 65, false, false, MAKELPARAM(at.x, at.y))) return 0;
    scrollTo(readScroll(handle).nPos - delta * 3 / 120);  // C++ division truncates toward zero
    return -1;
}

// -------------------------------------------------------------------- caret

void terminal::onSetFocus() {
    focused = 1;
    if (conn->focusReports() && session().xtermType()) (void)conn->sendBytes("\x1b[I", 3);
    CreateCaret(handle, nullptr, charWidth, charHeight);
    InvalidateRect(handle, nullptr, FALSE);
    SendMessageW(parent, kPaneFocused, 0, reinterpret_cast<LPARAM>(static_cast<window*>(this)));
}

void terminal::onKillFocus() {
    focused = 0;
    if (conn->focusReports() && session().xtermType()) (void)conn->sendBytes("\x1b[O", 3);
    if (caretShown) {
        HideCaret(handle);
        caretShown = 0;
    }
    DestroyCaret();
}
