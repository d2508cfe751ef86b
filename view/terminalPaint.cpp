// terminal rendering: fonts and metrics, the grid that fits the window, the
// double-buffered paint of the screen buffer on a grid of equal cells (per
// line one fill per run of equal fill colour written into the buffer's
// pixels, one text call per text colour and face or, for a line of many
// colours, one per face through a coverage strip, underline and
// strike-through), the block caret and the scroll bar over the scrollback.
#include <windowsx.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "config/GlobalSettings.h"
#include "ui/UiState.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "ui/tabAreaMessages.h"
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

namespace {
// The thickness of an underline or bar caret for a cell side of n pixels.
int caretLine(int n) { return std::max(2, n / 8); }
}  // namespace

void terminal::applySettings() {
    conn->buffer().setRingSize(settings().ScrollbackSize);
    deleteFont();
    createFont();
    if (focused) {
        // The caret takes the new cell size.
        DestroyCaret();
        caretShown = 0;
        caretShape = -1;
        shapeCaret();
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

// The pixels of the double buffer and of the glyph strip (both top-down
// 32-bit DIB sections), where the painter writes straight; bits null: GDI
// alone draws.
struct PaintPixels {
    uint32_t* bits;
    int width, height;
    HDC stripDc;
    uint32_t* stripBits;
};
// The shared double buffer's, as the last paintSurface left it.
PaintPixels paintPixels();

// Draws the lines of one paint into the memory DC with few GDI calls. Fills
// (backgrounds, underline, strike-through) are written into the DIB's
// pixels; text is one ExtTextOutW per text colour and face holding only
// those cells. A line of many text colours (every cell its own 24-bit
// colour) would take a call per cell: its glyphs are drawn instead in one
// call per face, white on black, into a strip, and each cell's coverage
// there mixes its text colour into its fill. Every glyph is placed at its
// own cell, column x cell width, by lpDx: the font's own advances never
// move a column (a proportional or fallback face keeps the grid). Colours
// and faces are set only when they change.
class LinePainter {
public:
    LinePainter(HDC dc, int right, const PaintFonts& fonts, const PaintPixels& pixels, const GlobalSettings& s,
                const ScreenBuffer& buffer)
        : dc_(dc), right_(right), fonts_(fonts), pixels_(pixels), settings_(s), buffer_(buffer),
          background_(s.color(kColorBackground)) {}
    ~LinePainter() {
        if (pixels_.stripDc && stripFace_ >= 0) SelectObject(pixels_.stripDc, GetStockObject(SYSTEM_FONT));
    }

    void draw(const ScreenLine& line, int x, int y) {
        if (line.length <= 0 || x >= right_ || fonts_.cellWidth <= 0) return;
        const int n = std::min(line.length, (right_ - x + fonts_.cellWidth - 1) / fonts_.cellWidth);
        styleCells(line, n);
        // What GDI drew so far reaches the pixels before they are written.
        if (pixels_.bits) GdiFlush();
        fillBackgrounds(x, y, n);
        collectSpans(line, n);
        if (spans_.size() > kMaxTextCalls && pixels_.stripBits && y >= 0 &&
            y + fonts_.lineHeight <= pixels_.height) {
            drawMixed(line, x, y, n);
        } else {
            drawTexts(line, x, y);
        }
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
    // Text calls a line may take before its glyphs go through the strip.
    static constexpr size_t kMaxTextCalls = 8;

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

    // A rectangle of one colour: written into the DIB, else by GDI.
    void fill(RECT r, ColorRef colour) {
        if (!pixels_.bits) {
            setFill(colour);
            ExtTextOutW(dc_, r.left, r.top, ETO_OPAQUE, &r, nullptr, 0, nullptr);
            return;
        }
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, std::min(right_, pixels_.width));
        r.bottom = std::min<LONG>(r.bottom, pixels_.height);
        const uint32_t px = pixelOf(colour);
        for (LONG yy = r.top; yy < r.bottom; ++yy) {
            uint32_t* row = pixels_.bits + size_t(yy) * size_t(pixels_.width);
            std::fill(row + r.left, row + std::max(r.left, r.right), px);
        }
    }
    // COLORREF (0x00BBGGRR) to the DIB's 0x00RRGGBB.
    static uint32_t pixelOf(ColorRef c) {
        const uint32_t v = uint32_t(c);
        return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }

    void fillBackgrounds(int x, int y, int n) {
        for (int a = 0; a < n;) {
            const ColorRef fillColour = styles_[size_t(a)].colours.fill;
            int b = a + 1;
            while (b < n && styles_[size_t(b)].colours.fill == fillColour) ++b;
            if (fillColour != background_) fill({x + left(a), y, x + left(b), y + fonts_.lineHeight}, fillColour);
            a = b;
        }
    }

    // The spans of one text colour and face, each chaining its non-blank
    // cells through next_.
    void collectSpans(const ScreenLine& line, int n) {
        spans_.clear();
        next_.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i) {
            // A wide character's second cell is drawn by its first.
            if (line.chars[i] == u' ' || (line.attrs[i] & attr::kWideTail)) continue;
            const Style& st = styles_[size_t(i)];
            Span* span = nullptr;
            // The last span found is the likeliest next one (a run).
            if (!spans_.empty() && spans_[lastSpan_].colour == st.colours.text && spans_[lastSpan_].face == st.face) {
                span = &spans_[lastSpan_];
            } else {
                auto it = std::find_if(spans_.begin(), spans_.end(), [&](const Span& s) {
                    return s.colour == st.colours.text && s.face == st.face;
                });
                if (it != spans_.end()) span = &*it;
            }
            if (!span) {
                lastSpan_ = spans_.size();
                spans_.push_back({st.colours.text, st.face, i, i});
            } else {
                lastSpan_ = size_t(span - spans_.data());
                next_[size_t(span->last)] = i;
                span->last = i;
            }
        }
    }

    // Cell i's units: a wide glyph spans its two cells; a pair's low
    // surrogate, in the second cell or (for a narrow character) leading the
    // cell's marks, advances nothing of its own. A lone surrogate unit
    // cannot be drawn. The cell's glyph advances to cell `to`.
    void appendCell(const ScreenLine& line, int i, int to) {
        const char16_t ch = line.chars[i];
        const bool wide = (line.attrs[i] & attr::kWide) && i + 1 < line.length;
        const char16_t* marks = nullptr;
        const int32_t markUnits = buffer_.marksOf(line, i, marks);
        const char16_t low = wide ? line.chars[i + 1] : markUnits > 0 ? marks[0] : 0;
        const bool pair = IS_HIGH_SURROGATE(ch) && IS_LOW_SURROGATE(low);
        text_.push_back(!pair && (IS_HIGH_SURROGATE(ch) || IS_LOW_SURROGATE(ch)) ? WCHAR(0xFFFD) : WCHAR(ch));
        if (to < 0) to = i + (wide ? 2 : 1);
        advances_.push_back(left(to) - left(i));
        if (pair && wide) {
            text_.push_back(WCHAR(low));
            advances_.push_back(0);
        }
        // Combining marks are drawn over their cell's glyph.
        for (int32_t k = 0; k < markUnits; ++k) {
            text_.push_back(WCHAR(marks[k]));
            advances_.push_back(0);
        }
    }

    // One call per text colour and face holding only those non-blank
    // cells: each glyph's lpDx advance reaches to the next cell of its
    // span, so no blank of another colour is drawn (a line with a colour
    // per cell would otherwise draw each cell once per colour).
    void drawTexts(const ScreenLine& line, int x, int y) {
        for (const Span& span : spans_) {
            text_.clear();
            advances_.clear();
            for (int i = span.first; i >= 0; i = next_[size_t(i)]) appendCell(line, i, next_[size_t(i)]);
            setText(span.colour);
            setFace(span.face);
            ExtTextOutW(dc_, x + left(span.first), y + fonts_.textOffset, 0, nullptr, text_.data(),
                        UINT(text_.size()), advances_.data());
        }
    }

    // The glyphs of each face in one call into the cleared strip, then each
    // cell's coverage (per channel, so sub-pixel text keeps its colour
    // fringes) mixes its text colour into what its cell shows. Full
    // coverage gives the text colour exactly.
    void drawMixed(const ScreenLine& line, int x, int y, int n) {
        const int width = pixels_.width, height = fonts_.lineHeight;
        const int from = std::max(0, x), to = std::min({x + left(n), right_, width});
        if (to <= from) return;
        for (int yy = 0; yy < height; ++yy)
            std::fill_n(pixels_.stripBits + size_t(yy) * size_t(width) + from, to - from, 0u);
        for (int face = 0; face < 4; ++face) {
            text_.clear();
            advances_.clear();
            int first = -1, prevCell = -1;
            size_t prevAdvance = 0;
            for (int i = 0; i < n; ++i) {
                if (line.chars[i] == u' ' || (line.attrs[i] & attr::kWideTail) || styles_[size_t(i)].face != face)
                    continue;
                // The glyph before reaches to this one.
                if (prevCell >= 0) advances_[prevAdvance] = left(i) - left(prevCell);
                if (first < 0) first = i;
                prevAdvance = advances_.size();
                appendCell(line, i, -1);
                prevCell = i;
            }
            if (first < 0) continue;
            if (face != stripFace_) {
                stripFace_ = face;
                SelectObject(pixels_.stripDc, fonts_.faces[face]);
            }
            ExtTextOutW(pixels_.stripDc, x + left(first), fonts_.textOffset, 0, nullptr, text_.data(),
                        UINT(text_.size()), advances_.data());
        }
        GdiFlush();
        for (int i = 0; i < n; ++i) {
            if (line.chars[i] == u' ' || (line.attrs[i] & attr::kWideTail)) continue;
            const int cells = (line.attrs[i] & attr::kWide) && i + 1 < line.length ? 2 : 1;
            const int a = std::max(from, x + left(i)), b = std::min(to, x + left(i + cells));
            const uint32_t fg = pixelOf(styles_[size_t(i)].colours.text);
            const int fr = int(fg >> 16), fgr = int((fg >> 8) & 0xFF), fb = int(fg & 0xFF);
            for (int yy = 0; yy < height; ++yy) {
                const uint32_t* cover = pixels_.stripBits + size_t(yy) * size_t(width);
                uint32_t* row = pixels_.bits + size_t(y + yy) * size_t(width);
                for (int px = a; px < b; ++px) {
                    const uint32_t m = cover[px] & 0xFFFFFF;
                    if (!m) continue;
                    if (m == 0xFFFFFF) {
                        row[px] = fg;
                        continue;
                    }
                    const uint32_t d = row[px];
                    auto mix = [](int under, int over, int cover8) { return under + (over - under) * cover8 / 255; };
                    const int r = mix(int(d >> 16), fr, int(m >> 16));
                    const int g = mix(int((d >> 8) & 0xFF), fgr, int((m >> 8) & 0xFF));
                    const int bl = mix(int(d & 0xFF), fb, int(m & 0xFF));
                    row[px] = uint32_t(r << 16 | g << 8 | bl);
                }
            }
        }
    }

    // Underline just below the baseline, strike-through at a third of the
    // ascent above it, both in the cells' text colour.
    void drawLines(int x, int y, int n) {
        const int baseline = y + fonts_.textOffset + fonts_.ascent;
        const int t = fonts_.lineThickness;
        bool flushed = false;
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
                if (!flushed && pixels_.bits) GdiFlush();  // the text first
                flushed = true;
                fill({x + left(a), top, x + left(b), top + t}, st.colours.text);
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
    const PaintPixels& pixels_;
    const GlobalSettings& settings_;
    const ScreenBuffer& buffer_;
    ColorRef background_;
    // The DC's colours and face as last set here (the plain face is
    // selected before the first line).
    ColorRef textColour_ = ColorRef(CLR_INVALID), fillColour_ = ColorRef(CLR_INVALID);
    int face_ = 0;
    int stripFace_ = -1;  // the strip's face as last set here
    size_t lastSpan_ = 0;
    std::vector<Style> styles_;
    std::vector<Span> spans_;
    std::vector<int> next_;  // the next non-blank cell of the same span, or -1
    std::vector<WCHAR> text_;
    std::vector<INT> advances_;
};

}  // namespace

namespace {

// One step of the rows' state word: a bijection of the word for each value,
// so two rows that differ in one cell always differ.
uint64_t mixIn(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

}  // namespace

void terminal::rowStates(const ScreenBuffer& b, int position, int right, std::vector<uint64_t>& out) const {
    out.assign(size_t(std::max(0, gridRows)), 0);
    const ScreenRows rows(b);
    const int used = rows.count();
    if (lineHeight <= 0 || charWidth <= 0 || position < 0 || position > used - 1) return;
    // The cells the painter reaches at this width.
    const int visible = std::max(0, (right - margin + charWidth - 1) / charWidth);
    const bool cursorShown = focused && conn->connState() != ConnectionState::Idle && conn->cursorVisible();
    for (int r = 0; r < gridRows && position + r < used; ++r) {
        const ScreenLine* line = rows.line(position + r);
        uint64_t h = mixIn(0, 1);
        if (rows.isCursorRow(position + r)) h = mixIn(h, uint64_t(b.column() + 1) << 1 | (cursorShown ? 1 : 0));
        if (line) {
            const int n = std::min(line->length, visible);
            h = mixIn(h, uint64_t(n) + 2);
            for (int i = 0; i < n; ++i) {
                h = mixIn(h, line->attrs[i]);
                h = mixIn(h, line->chars[i]);
                if (line->attrs[i] & attr::kMarks) {
                    const char16_t* marks = nullptr;
                    const int32_t count = b.marksOf(*line, i, marks);
                    for (int32_t k = 0; k < count; ++k) h = mixIn(h, marks[k]);
                }
            }
        }
        out[size_t(r)] = h;
    }
}

RECT terminal::rowRect(int row, int right) const {
    const int top = clientRect.top + margin + row * lineHeight;
    return {0, top, right, top + lineHeight};
}

int terminal::invalidateRows(const std::vector<uint64_t>& now, int right) {
    if (paintedRows.size() != now.size() || paintedRight != right) {
        InvalidateRect(handle, nullptr, FALSE);
        return int(now.size());
    }
    int changed = 0;
    for (size_t r = 0; r < now.size();) {
        if (now[r] == paintedRows[r]) {
            ++r;
            continue;
        }
        size_t e = r + 1;
        while (e < now.size() && now[e] != paintedRows[e]) ++e;
        RECT band = rowRect(int(r), right);
        band.bottom = rowRect(int(e) - 1, right).bottom;
        InvalidateRect(handle, &band, FALSE);
        changed += int(e - r);
        r = e;
    }
    return changed;
}

// Only what changed is drawn and put on the screen: a paint whose update
// region lies within the rows draws the rows it touches into the double
// buffer and blits just those (an echoed character costs one row, not the
// window of some 1,250 x 900 pixels); any other region (an exposure of the
// margin, a resize, a scroll, new settings) draws everything.
LRESULT terminal::onPaint() {
    // Notices that came since the last 1025 are shown by this paint; the
    // scroll bar they moved is drawn by the next one.
    side->painting();
    takeNotices();
    const bool scrollBarMoved = scrollBarStale;
    ScreenBuffer& b = conn->buffer();
    std::unique_lock<BufferMutex> lock(b.mutex());
    const SCROLLINFO si = readScroll(handle);
    RECT client{};
    GetClientRect(handle, &client);
    clientRect = client;
    // Rows that changed after the invalidation join this paint: their
    // notice has been taken above, so no later paint would draw them.
    rowStates(b, si.nPos, client.right, rowScratch);
    invalidateRows(rowScratch, client.right);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    const bool haveRegion = region && GetUpdateRgn(handle, region, FALSE) != ERROR && GetRgnBox(region, &box) != ERROR;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle, &ps);
    if (caretShown) {
        HideCaret(handle);
        caretShown = 0;
    }
    const int w = std::max<int>(1, client.right - client.left), h = std::max<int>(1, client.bottom - client.top);
    const bool whole = !haveRegion || lineHeight <= 0 || box.top < client.top + margin ||
                       box.bottom > client.top + margin + gridRows * lineHeight;
    HDC mem = paintSurface(dc, w, h);
    const COLORREF leftEdge = RGB(200, 200, 200), rightEdge = RGB(230, 230, 230);
    std::vector<char> drawn(size_t(std::max(0, gridRows)), whole ? 1 : 0);
    if (whole) {
        FillRect(mem, &client, backgroundBrush);
        fillSolid(mem, {client.left, client.top, client.right, client.top + 1}, leftEdge);
        fillSolid(mem, {client.left, client.top, client.left + 1, client.bottom}, leftEdge);
        fillSolid(mem, {client.right - 1, client.top, client.right, client.bottom}, rightEdge);
        fillSolid(mem, {client.left, client.bottom - 1, client.right, client.bottom}, rightEdge);
    } else {
        for (int r = 0; r < gridRows; ++r) {
            const RECT band = rowRect(r, client.right);
            if (!RectInRegion(region, &band)) continue;
            drawn[size_t(r)] = 1;
            FillRect(mem, &band, backgroundBrush);
            fillSolid(mem, {client.left, band.top, client.left + 1, band.bottom}, leftEdge);
            fillSolid(mem, {client.right - 1, band.top, client.right, band.bottom}, rightEdge);
        }
    }
    if (region) DeleteObject(region);
    SetBkMode(mem, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(mem, fonts[0]);

    int caretRow = -1, caretCol = -1;
    const ScreenRows rows(b);
    const int used = rows.count();
    const int p = si.nPos;
    if (lineHeight > 0 && p >= 0 && p <= used - 1) {
        const PaintFonts faces{{fonts[0], fonts[1], fonts[2], fonts[3]},
                               charWidth, lineHeight, (lineHeight - charHeight) / 2, charAscent,
                               std::max(1, charHeight / 14)};
        const PaintPixels pixels = paintPixels();
        LinePainter painter(mem, client.right, faces, pixels, settings(), b);
        for (int r = 0; r < gridRows && p + r < used; ++r) {
            if (rows.isCursorRow(p + r)) {
                caretRow = r;
                caretCol = b.column();
            }
            if (!drawn[size_t(r)]) continue;
            const ScreenLine* line = rows.line(p + r);
            if (!line) continue;
            painter.draw(*line, client.left + margin, client.top + margin + r * lineHeight);
        }
    }
    int rowsDrawn = 0;
    if (whole) {
        BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        rowsDrawn = gridRows;
    } else {
        // One blit per run of drawn rows.
        for (int r = 0; r < gridRows;) {
            if (!drawn[size_t(r)]) {
                ++r;
                continue;
            }
            int e = r + 1;
            while (e < gridRows && drawn[size_t(e)]) ++e;
            const RECT top = rowRect(r, client.right), bottom = rowRect(e - 1, client.right);
            BitBlt(dc, 0, top.top, w, bottom.bottom - top.top, mem, 0, top.top, SRCCOPY);
            rowsDrawn += e - r;
            r = e;
        }
    }
    SelectObject(mem, oldFont);  // whichever face the last line left selected
    paintedRows.swap(rowScratch);
    paintedRight = client.right;
    lastPaintRows = rowsDrawn;

    if (focused && conn->connState() != ConnectionState::Idle && conn->cursorVisible()) {
        shapeCaret();
        // An underline sits on the cell's bottom edge.
        const int below = caretShape == 1 ? charHeight - caretLine(charHeight) : 0;
        SetCaretPos(client.left + margin + charWidth * caretCol,
                    client.top + margin + lineHeight * caretRow + (lineHeight - charHeight) / 2 + below);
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

namespace {

// A 32-bit top-down DIB section selected into a new memory DC: GDI draws
// into it and the painter writes its pixels (fills) straight.
HDC makeDibDc(HDC screen, int w, int h, HBITMAP& bitmap, HGDIOBJ& old, uint32_t*& bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap) {
        bits = nullptr;
        return nullptr;
    }
    bits = static_cast<uint32_t*>(pixels);
    HDC dc = CreateCompatibleDC(screen);
    old = SelectObject(dc, bitmap);
    return dc;
}

void deleteDibDc(HDC& dc, HBITMAP& bitmap, HGDIOBJ old, uint32_t*& bits) {
    if (dc) {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    if (bitmap) DeleteObject(bitmap);
    dc = nullptr;
    bitmap = nullptr;
    bits = nullptr;
}

// One double buffer for every terminal: a paint draws into it and blits it
// before it returns, and terminals paint on the GUI thread only, one after
// another, so they share it. Each terminal had kept a bitmap of its whole
// window, hidden tabs too (some 4.4 MB at 1,250 x 900 pixels: 100 tabs
// that had been shown took 567 MB). It is kept from paint to paint (a new
// bitmap per paint cost a clear of several megabytes), grows to the largest
// pane that painted and is freed with the last terminal that used it. With
// it, as wide, the strip one line's glyph coverage is drawn into.
struct SharedPaintSurface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    uint32_t* bits = nullptr;  // null: a plain bitmap, painted by GDI alone
    SIZE size = {0, 0};
    HDC stripDc = nullptr;
    HBITMAP stripBitmap = nullptr;
    HGDIOBJ stripOldBitmap = nullptr;
    uint32_t* stripBits = nullptr;
    int stripHeight = 0;
    int users = 0;

    void freeStrip() {
        deleteDibDc(stripDc, stripBitmap, stripOldBitmap, stripBits);
        stripHeight = 0;
    }
    void free() {
        freeStrip();
        deleteDibDc(dc, bitmap, oldBitmap, bits);
        size = {0, 0};
    }
    void make(HDC screen, SIZE want) {
        free();
        dc = makeDibDc(screen, want.cx, want.cy, bitmap, oldBitmap, bits);
        if (!dc) {
            dc = CreateCompatibleDC(screen);
            bitmap = CreateCompatibleBitmap(screen, want.cx, want.cy);
            oldBitmap = SelectObject(dc, bitmap);
        }
        size = want;
    }
    // The strip is as wide as the buffer (the painter steps both rows by
    // one width) and one line high.
    void makeStrip(HDC screen, int lineHeight) {
        freeStrip();
        if (!bits || lineHeight <= 0) return;
        stripDc = makeDibDc(screen, size.cx, lineHeight, stripBitmap, stripOldBitmap, stripBits);
        if (!stripDc) return;
        SetBkMode(stripDc, TRANSPARENT);
        SetTextColor(stripDc, RGB(255, 255, 255));
        stripHeight = lineHeight;
    }
};

SharedPaintSurface sharedSurface;

PaintPixels paintPixels() {
    const SharedPaintSurface& s = sharedSurface;
    return {s.bits, int(s.size.cx), int(s.size.cy), s.stripDc, s.stripBits};
}

}  // namespace

HDC terminal::paintSurface(HDC screen, int w, int h) {
    SharedPaintSurface& s = sharedSurface;
    if (!usesPaintSurface) {
        usesPaintSurface = true;
        ++s.users;
    }
    if (!s.dc || s.size.cx < w || s.size.cy < h)
        s.make(screen, {std::max<LONG>(w, s.size.cx), std::max<LONG>(h, s.size.cy)});
    if (s.bits && s.stripHeight != lineHeight) s.makeStrip(screen, lineHeight);
    return s.dc;
}

void terminal::deletePaintSurface() {
    if (!usesPaintSurface) return;
    usesPaintSurface = false;
    if (--sharedSurface.users == 0) sharedSurface.free();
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
// screen current and leaves the worker the time in between. After a paint
// of a few rows the interval is short: such a paint costs little, and the
// next (an echo of the next key) should not wait for a flood's interval.
void terminal::invalidateSoon() {
    const DWORD since = GetTickCount() - lastPaint;
    const DWORD interval = lastPaintRows <= kSmallPaintRows ? kSmallPaintIntervalMs : kMinPaintIntervalMs;
    if (since >= interval) {
        invalidateAll();
        return;
    }
    if (repaintPending) return;
    repaintPending = true;
    SetTimer(handle, kRepaintTimer, interval - since, nullptr);
}

void terminal::onRepaintTimer() {
    KillTimer(handle, kRepaintTimer);
    repaintPending = false;
    invalidateAll();
}

void terminal::invalidateAll() {
    int changed;
    {
        ScreenBuffer& b = conn->buffer();
        std::lock_guard<BufferMutex> lock(b.mutex());
        rowStates(b, readScroll(handle).nPos, clientRect.right, rowScratch);
    }
    changed = invalidateRows(rowScratch, clientRect.right);
    if (scrollBarStale) {
        scrollBarStale = false;
        RedrawWindow(handle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    }
    // A few rows are put on the screen now, not when the queue next runs
    // dry: WM_PAINT comes after every posted message and input. A flood
    // changes more rows than this and keeps waiting for its interval.
    if (changed > 0 && changed <= kSmallPaintRows) UpdateWindow(handle);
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

bool terminal::shapeCaret() {
    // DECSCUSR: 0-2 block, 3/4 underline, 5/6 bar. The system caret blinks
    // at its own rate whichever was asked.
    const int32_t asked = session().xtermType() ? conn->cursorShape() : 0;
    const int shape = asked == 3 || asked == 4 ? 1 : asked == 5 || asked == 6 ? 2 : 0;
    if (shape == caretShape) return false;
    if (caretShape >= 0) {
        if (caretShown) HideCaret(handle);
        caretShown = 0;
        DestroyCaret();
    }
    caretShape = shape;
    CreateCaret(handle, nullptr, shape == 2 ? caretLine(charWidth) : charWidth,
                shape == 1 ? caretLine(charHeight) : charHeight);
    return true;
}

void terminal::onSetFocus() {
    focused = 1;
    if (conn->focusReports() && session().xtermType()) (void)conn->sendBytes("\x1b[I", 3);
    caretShape = -1;
    shapeCaret();
    InvalidateRect(handle, nullptr, FALSE);
    SendMessageW(parent, tabAreaMessage::kPaneFocused, 0, reinterpret_cast<LPARAM>(static_cast<window*>(this)));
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
