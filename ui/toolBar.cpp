// The tool bar control wrapper: creation from a table, disabled images.
#include "ui/toolBar.h"

#include <commctrl.h>

#include "ui/program.h"
#include "ui/scale.h"

// Wraps a tool bar control whose buttons, icons and greyed icons are built together from one
// table. createFromTable fills the icon list while it collects the buttons, derives the disabled
// list from the finished icon list, and only then hands the buttons to the control. Afterwards
// buttons are addressed by command id. The object owns the window and both image lists, and the
// window goes first because it still refers to the lists.
toolBar::~toolBar() {
    // The control does not own its image lists; destroy it first.
    if (handle) DestroyWindow(handle);
    handle = nullptr;
    icons.destroy();
    if (disabledIcons) ImageList_Destroy(disabledIcons);
}

void toolBar::fitToParent() {
    RECT client{}, own{};
    GetClientRect(parent, &client);
    // Screen coordinates, but only the height is taken from them, so they need no conversion.
    GetWindowRect(handle, &own);
    MoveWindow(handle, 0, 0, client.right - client.left, own.bottom - own.top, TRUE);
}

void greyBitmap(HBITMAP bitmap) {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info) || info.bmBitsPixel < 24) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = info.bmWidth;
    // A positive height means bottom-up rows; the same header serves reading and writing, so each
    // row returns to its place.
    bi.bmiHeader.biHeight = info.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    // GDI converts to 32 bits, so a row needs no padding and one RGBQUAD matches one pixel.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> pixels(size_t(info.bmWidth) * size_t(info.bmHeight));
    HDC dc = GetDC(nullptr);
    if (GetDIBits(dc, bitmap, 0, UINT(info.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS)) {
        for (RGBQUAD& p : pixels) {
            double y = 0.299 * p.rgbRed + 0.587 * p.rgbGreen + 0.114 * p.rgbBlue;
            // The result stays within 128 to 255: black gives 128, pure red (y about 76.2) 128 +
            // 38 = 166, white 255.
            auto g = BYTE(128 + int(y * 0.5));
            p.rgbRed = p.rgbGreen = p.rgbBlue = g;
        }
        SetDIBits(dc, bitmap, 0, UINT(info.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
    }
    ReleaseDC(nullptr, dc);
}

namespace {

// A list of the same size and flags holding a greyed copy of every image.
HIMAGELIST makeDisabledList(HIMAGELIST source, int size) {
    HIMAGELIST grey = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 0, 45);
    // Copies are added in source order, because the control uses one image index for both lists.
    int count = ImageList_GetImageCount(source);
    for (int i = 0; i < count; ++i) {
        HICON icon = ImageList_GetIcon(source, i, ILD_NORMAL);
        ICONINFO ii{};
        if (icon && GetIconInfo(icon, &ii)) {
            // Greying works in place, so it is done on a copy.
            auto copy = static_cast<HBITMAP>(CopyImage(ii.hbmColor, IMAGE_BITMAP, 0, 0, 0));
            if (copy) {
                greyBitmap(copy);
                ImageList_Add(grey, copy, nullptr);
                DeleteObject(copy);
            }
            // GetIconInfo creates both bitmaps for the caller, who has to delete them for each
            // icon.
            if (ii.hbmColor) DeleteObject(ii.hbmColor);
            if (ii.hbmMask) DeleteObject(ii.hbmMask);
        }
        if (icon) DestroyIcon(icon);
    }
    return grey;
}

}  // namespace

void toolBar::createFromTable(HINSTANCE inst, HWND parentWindow, const ToolButtonSpec* rows, int count) {
    instance = inst;
    parent = parentWindow;
    InitCommonControls();
    handle = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 0, 0, 0,
                             0, parent, nullptr, instance, nullptr);
    // Icons are square, so the horizontal scale sets both sides: 20 pixels at 120 DPI.
    int s = scaleX(16);
    icons.init(programInstance(), s);

    std::vector<TBBUTTON> buttons;
    for (int i = 0; i < count; ++i) {
        const ToolButtonSpec& row = rows[i];
        if (row.icon != 0 && row.command == 0) continue;  // an icon without a command makes no button
        TBBUTTON b{};
        if (row.icon != 0)
            b.iBitmap = icons.add(row.icon, nullptr, row.module);
        else
            b.iBitmap = row.command == 0 ? row.separatorWidth : 0;
        b.idCommand = row.command;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BYTE(row.command == 0 ? BTNS_SEP : BTNS_BUTTON);
        b.dwData = 0;
        b.iString = reinterpret_cast<INT_PTR>(row.tooltip);
        buttons.push_back(b);
    }
    SendMessageW(handle, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(icons.handle()));
    // Made only after the loop, since it copies the images present at this moment.
    disabledIcons = makeDisabledList(icons.handle(), s);
    SendMessageW(handle, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabledIcons));
    SendMessageW(handle, TB_SETBUTTONSIZE, 0, MAKELPARAM(scaleX(16), scaleY(16)));
    // No text rows: the strings given to the buttons then appear only as tooltips.
    SendMessageW(handle, TB_SETMAXTEXTROWS, 0, 0);
    SendMessageW(handle, TB_SETINDENT, WPARAM(scaleX(3)), 0);
    TBMETRICS m{};
    m.cbSize = sizeof m;
    m.dwMask = TBMF_PAD | TBMF_BARPAD | TBMF_BUTTONSPACING;
    m.cxPad = scaleX(4);
    m.cyPad = scaleY(4);
    m.cxBarPad = 0;
    m.cyBarPad = scaleY(2);
    m.cxButtonSpacing = scaleX(4);
    m.cyButtonSpacing = 0;
    SendMessageW(handle, TB_SETMETRICS, 0, reinterpret_cast<LPARAM>(&m));
    // The control needs the structure size before it can read the array in the next message.
    SendMessageW(handle, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(handle, TB_ADDBUTTONSW, WPARAM(buttons.size()), reinterpret_cast<LPARAM>(buttons.data()));
    // The low word is the minimum width, the high word the maximum.
    SendMessageW(handle, TB_SETBUTTONWIDTH, 0, MAKELPARAM(scaleX(16), scaleX(50)));
    SendMessageW(handle, TB_AUTOSIZE, 0, 0);
}

bool toolBar::tooltipText(NMTTDISPINFOW* info) {
    if (!handle || info->hdr.hwndFrom != reinterpret_cast<HWND>(SendMessageW(handle, TB_GETTOOLTIPS, 0, 0)))
        return false;
    WCHAR text[256] = {};
    // With a null buffer the message returns only the length, or -1 for an unknown command. A text
    // of 256 characters or more is not fetched, and the tooltip stays empty.
    LRESULT n = SendMessageW(handle, TB_GETBUTTONTEXTW, info->hdr.idFrom, 0);
    if (n > 0 && n < 256) SendMessageW(handle, TB_GETBUTTONTEXTW, info->hdr.idFrom, reinterpret_cast<LPARAM>(text));
    // szText holds 80 characters, so a longer text is cut to 79 and a terminator.
    lstrcpynW(info->szText, text, 80);
    info->lpszText = info->szText;
    info->hinst = nullptr;
    return true;
}

void toolBar::enableButton(int command, bool enable) {
    SendMessageW(handle, TB_ENABLEBUTTON, WPARAM(command), MAKELPARAM(enable ? TRUE : FALSE, 0));
}

void toolBar::checkButton(int command, bool check) {
    // Shows the button pressed or released; the style stays BTNS_BUTTON, so a click does not
    // toggle it.
    SendMessageW(handle, TB_CHECKBUTTON, WPARAM(command), MAKELPARAM(check ? TRUE : FALSE, 0));
}
