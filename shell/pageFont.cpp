// The Font page: font display, the font dialog (fixed-pitch fonts only),
// the colour swatches with their own painting, and Apply.
#include "shell/pageFont.h"

#include <commdlg.h>

#include <cstdlib>

#include "config/GlobalSettings.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "view/logFont.h"
#include "res/resource.h"

namespace {

// The colour dialog's custom colours, kept for the life of the process.
COLORREF gCustomColours[16] = {};

// Swatch controls and the colour index each edits.
constexpr int kSwatchIds[19][2] = {
    {1012, 0},  {1014, 1},  {1013, 2},  {1015, 3},  {1016, 4},  {1017, 5},  {1018, 6},
    {1019, 7},  {1020, 8},  {1021, 9},  {1022, 10}, {1023, 11}, {1024, 12}, {1025, 13},
    {1026, 14}, {1027, 15}, {1028, 16}, {1029, 17}, {1030, 18},
};

// Fills the rectangle by drawing no text with ETO_OPAQUE, so the background colour does the work
// and no brush has to be made or deleted. The DC keeps the new background colour; paintSwatch puts
// the old one back.
void fillSolid(HDC dc, const RECT& r, COLORREF colour) {
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// A one-pixel frame: top and left edges in one colour, right and bottom in
// the other (the bottom-right pixel belongs to the right edge).
void drawFrame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    fillSolid(dc, {r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    fillSolid(dc, {r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    fillSolid(dc, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    fillSolid(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

}  // namespace

// font and pointSize are bound by reference, so the caller's variables must outlive the page, and
// chooseFont writes straight into them. Each swatch gets its control id and colour index here; its
// window and colour follow in onInit.
pageFont::pageFont(LOGFONTW& font, int& pointSize, std::function<void()> refreshTerminals)
    : prefPage(IDD_PAGE_FONT, L"Font"), font(font), pointSize(pointSize),
      refreshTerminals(std::move(refreshTerminals)) {
    for (int i = 0; i < kSwatches; ++i) {
        swatches[i].controlId = kSwatchIds[i][0];
        swatches[i].colorIndex = kSwatchIds[i][1];
    }
}

pageFont::~pageFont() {
    if (displayFont) DeleteObject(displayFont);
}

INT_PTR pageFont::onInit() {
    showFont();
    const GlobalSettings& s = settings();
    for (Swatch& w : swatches) {
        w.control = item(w.controlId);
        // Read before the null check, because apply writes all nineteen colours back: a swatch
        // without a control must still hold the stored colour, not 0.
        w.colour = COLORREF(s.color(w.colorIndex));
        w.changed = false;
        if (!w.control) continue;
        // A static control sends STN_CLICKED only with SS_NOTIFY; without it onCommand would not
        // hear of the click.
        SetWindowLongPtrW(w.control, GWL_STYLE, GetWindowLongPtrW(w.control, GWL_STYLE) | SS_NOTIFY);
        // The subclass keeps a pointer into this object's swatches array, so the page object must
        // stay alive while the control exists.
        SetWindowSubclass(w.control, swatchProc, 0, reinterpret_cast<DWORD_PTR>(&w));
        SetWindowPos(w.control, nullptr, 0, 0, scaleX(30), scaleY(30), SWP_NOZORDER | SWP_NOMOVE);
    }
    centreSheet();
    return TRUE;
}

void pageFont::centreSheet() {
    HWND sheet = GetParent(dialog);
    RECT r{};
    GetWindowRect(sheet, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(sheet, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

void pageFont::showFont() {
    HWND edit = item(IDC_FONT_DISPLAY);
    // The edit gets the new font before the old one is deleted, so it never
    // holds a deleted font.
    HFONT previous = displayFont;
    displayFont = CreateFontIndirectW(&font);
    WCHAR text[LF_FACESIZE + 32];
    // pointSize counts tenths of a point: 120 shows as 12pt, and 105 as 10pt because the division
    // drops the rest.
    wsprintfW(text, L"%s %dpt", font.lfFaceName, pointSize / 10);
    SetWindowTextW(edit, text);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(displayFont), TRUE);
    if (previous) DeleteObject(previous);
    RECT r{};
    GetClientRect(edit, &r);
    // lfHeight may be negative, hence the abs. With a client height of 60 and an lfHeight of -16
    // the text starts (60 - 16) / 2 = 22 pixels down.
    int offset = ((r.bottom - r.top) - std::abs(int(font.lfHeight))) / 2;
    OffsetRect(&r, 0, offset);
    SendMessageW(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
}

void pageFont::chooseFont() {
    // The dialog opens on the face the terminal really draws with: given a
    // face that is not installed it would select none and start at its
    // smallest size.
    LOGFONTW chosen = installedLogFont(font);
    CHOOSEFONTW cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = dialog;
    cf.lpLogFont = &chosen;
    cf.iPointSize = pointSize;
    // CF_SCREENFONTS: the fonts of the screen, which is where the terminal
    // draws (some font dialogs list nothing without it).
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FIXEDPITCHONLY | CF_NOVERTFONTS;
    if (!ChooseFontW(&cf)) return;
    font = chosen;
    pointSize = cf.iPointSize;
    showFont();
    changed();
}

void pageFont::chooseColour(Swatch& swatch) {
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = dialog;
    cc.rgbResult = swatch.colour;
    cc.lpCustColors = gCustomColours;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&cc)) return;
    swatch.colour = cc.rgbResult & 0x00FFFFFF;
    swatch.changed = true;
    InvalidateRect(swatch.control, nullptr, TRUE);
    changed();
}

pageFont::Swatch* pageFont::swatchFor(int controlId) {
    for (Swatch& w : swatches)
        if (w.controlId == controlId) return &w;
    return nullptr;
}

INT_PTR pageFont::onCommand(WORD id, WORD code, HWND) {
    if (id == IDC_FONT_BUTTON && code == BN_CLICKED) {
        chooseFont();
        return TRUE;
    }
    // STN_CLICKED and BN_CLICKED are both 0, so clicks on other buttons get this far too;
    // swatchFor tells them apart by id.
    if (code == STN_CLICKED) {
        if (Swatch* w = swatchFor(id)) {
            chooseColour(*w);
            return TRUE;
        }
    }
    return FALSE;
}

// Stores every swatch, changed or not; an untouched one still holds the colour onInit read. The
// refresh comes last, when the settings are complete.
void pageFont::apply() {
    GlobalSettings& s = settings();
    s.font = fromLogFont(font);
    s.PointSize = pointSize;
    for (const Swatch& w : swatches) s.colors[size_t(w.colorIndex)] = ColorRef(w.colour);
    refreshTerminals();
}

// Paints from the outside in. For a 30 by 30 client area and an inset of 4, the outer frame runs
// from 0 to 30, the inner one from 4 to 26, and the colour fills 5 to 25. BeginPaint also
// validates the area; without it WM_PAINT would keep coming.
void pageFont::paintSwatch(HWND hwnd, COLORREF colour) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    COLORREF oldBk = GetBkColor(dc);
    drawFrame(dc, r, RGB(240, 240, 240), RGB(200, 200, 200));
    InflateRect(&r, -scaleX(4), -scaleY(4));
    drawFrame(dc, r, RGB(210, 210, 210), RGB(245, 245, 245));
    InflateRect(&r, -1, -1);
    fillSolid(dc, r, colour);
    SetBkColor(dc, oldBk);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK pageFont::swatchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
    auto* swatch = reinterpret_cast<const Swatch*>(data);
    if (message == WM_PAINT && swatch) {
        paintSwatch(hwnd, swatch->colour);
        return 0;
    }
    // WM_NCDESTROY is the last message of the window, so the subclass is taken off here and the
    // message still goes down the chain.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, swatchProc, 0);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}
