// The owner-drawn tab control: creation, item data, drawing and the close
// buttons' mouse handling.
#include "shell/tabBar.h"

#include <commctrl.h>
#include <windowsx.h>

#include "res/resource.h"
#include "ui/IconCache.h"
#include "ui/scale.h"
#include "ui/wideText.h"

namespace {

// Wraps the common tab control, draws its tabs and turns mouse messages into hover, press and
// close actions. addTab allocates a TabItem and keeps it in the control item's lParam; item()
// reads it back by index, and deleteTab or freeAllItems frees it. The mouse handlers behind
// windowProc share hoveredTab, hoverOnClose and closePressed, from which drawItem picks the close
// icon. A change to the number or width of tabs must be followed by syncTooltipTools, because the
// tooltip's tools hold copies of the tab rectangles.
const COLORREF kAccent = RGB(250, 170, 60);  // strip over the selected tab
const COLORREF kSendToAllMark = RGB(210, 60, 50);  // strip under a tab that receives what is typed
const WCHAR kTitlePadding[] = L"    ";        // makes the control reserve room for the close button

}  // namespace

tabBar::~tabBar() {
    // WM_DESTROY frees the items too. freeAllItems zeroes each lParam before deleting, so a second
    // pass finds only null pointers.
    if (handle) freeAllItems();
    icons.destroy();
}

void tabBar::create(HINSTANCE inst, HWND parentWindow) {
    window::create(inst, parentWindow);
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
    // Without WS_VISIBLE and at size 0 the control stays hidden until it is shown and placed.
    // TCS_OWNERDRAWFIXED sends WM_DRAWITEM to the parent, which has to pass it to drawItem;
    // TCS_TOOLTIPS makes the control create the tooltip that syncTooltipTools looks up.
    HWND control = CreateWindowExW(0, WC_TABCONTROLW, L"tabbar",
                                   WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | TCS_FOCUSNEVER |
                                       TCS_TOOLTIPS | TCS_OWNERDRAWFIXED | TCS_FLATBUTTONS,
                                   0, 0, 0, 0, parent, nullptr, instance, nullptr);
    if (!control) return;
    // An empty list of 20-pixel images: tabs reserve room for the state icon.
    if (icons.init(instance, scaleX(20))) SendMessageW(control, TCM_SETIMAGELIST, 0, LPARAM(icons.handle()));
    if (!font) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;  // 504 bytes: with iPaddedBorderWidth
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    if (font) SendMessageW(control, WM_SETFONT, WPARAM(font), TRUE);
    subclassControl(control);
}

tabBar::TabItem* tabBar::item(int index) const {
    if (!handle || index < 0) return nullptr;
    TCITEMW it{};
    it.mask = TCIF_PARAM;
    if (!SendMessageW(handle, TCM_GETITEMW, WPARAM(index), LPARAM(&it))) return nullptr;
    return reinterpret_cast<TabItem*>(it.lParam);
}

int tabBar::count() const { return handle ? int(SendMessageW(handle, TCM_GETITEMCOUNT, 0, 0)) : 0; }
int tabBar::current() const { return handle ? int(SendMessageW(handle, TCM_GETCURSEL, 0, 0)) : -1; }

void* tabBar::tabData(int index) const {
    TabItem* it = item(index);
    return it ? it->data : nullptr;
}

int tabBar::addTab(const std::u16string& title, int iconId, void* data) {
    if (!handle) return -1;
    // The control's item holds the only lasting pointer to this object, so a failed insertion has
    // to delete it here. Its title is stored without the padding, which is added only to texts for
    // the control and for drawing.
    auto* data_ = new TabItem{title, iconId, data, {}};
    std::u16string text = title + u16(kTitlePadding);
    TCITEMW it{};
    it.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    it.pszText = const_cast<WCHAR*>(wz(text));
    it.iImage = iconId;
    it.lParam = reinterpret_cast<LPARAM>(data_);
    int index = int(SendMessageW(handle, TCM_INSERTITEMW, WPARAM(count()), LPARAM(&it)));
    if (index < 0) {
        delete data_;
        return -1;
    }
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so an override has to react to the new selection
    // itself after calling this.
    SendMessageW(handle, TCM_SETCURSEL, WPARAM(index), 0);
    syncTooltipTools();
    return index;
}

int tabBar::deleteTab(int index) {
    const int selected = current();
    TabItem* it = item(index);
    TCITEMW clear{};
    clear.mask = TCIF_PARAM;
    // The lParam is cleared before the TabItem is deleted, so that a repaint during the deletion
    // finds null instead of a freed item.
    SendMessageW(handle, TCM_SETITEMW, WPARAM(index), LPARAM(&clear));
    delete it;
    SendMessageW(handle, TCM_DELETEITEM, WPARAM(index), 0);
    syncTooltipTools();
    int left = count();
    if (left == 0) return -1;
    // The current tab stays current when another one goes; when the current
    // one goes, its right neighbour (or, for the last tab, its left one).
    int select = index < left ? index : left - 1;
    // With four tabs and tab 3 current, removing tab 1 selects 3 - 1 = 2, the same tab at its new
    // index. Removing the current tab 3 leaves three tabs, so left - 1 = 2 is selected.
    if (selected >= 0 && index != selected) select = index < selected ? selected - 1 : selected;
    SendMessageW(handle, TCM_SETCURSEL, WPARAM(select), 0);
    // The hovered tab's index may now name another tab.
    hoveredTab = -1;
    hoverOnClose = 0;
    closePressed = 0;
    return select;
}

int tabBar::closeTab(int index) { return deleteTab(index); }

void tabBar::freeAllItems() {
    for (int i = count() - 1; i >= 0; --i) {
        TabItem* it = item(i);
        TCITEMW clear{};
        clear.mask = TCIF_PARAM;
        SendMessageW(handle, TCM_SETITEMW, WPARAM(i), LPARAM(&clear));
        delete it;
    }
}

void tabBar::syncTooltipTools() {
    HWND tip = reinterpret_cast<HWND>(SendMessageW(handle, TCM_GETTOOLTIPS, 0, 0));
    if (!tip || ownTools == 0) return;
    // Decided once, when there is a first tab: a tooltip that has no tools by then is managed here
    // from now on, one that has tools is left alone for good.
    if (ownTools < 0) {
        if (count() == 0) return;
        ownTools = SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0) == 0 ? 1 : 0;
        if (!ownTools) return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = handle;
    // Removal goes by the count registered last time, because count() has already changed when a
    // tab came or went.
    for (int i = 0; i < toolCount; ++i) {
        tool.uId = UINT_PTR(i);
        SendMessageW(tip, TTM_DELTOOLW, 0, LPARAM(&tool));
    }
    toolCount = 0;
    for (int i = 0; i < count(); ++i) {
        tool.uId = UINT_PTR(i);
        // With the callback text the tooltip asks tool.hwnd, this control, through
        // TTN_GETDISPINFOW, so the text is made when it is needed.
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(handle, TCM_GETITEMRECT, WPARAM(i), LPARAM(&tool.rect));
        SendMessageW(tip, TTM_ADDTOOLW, 0, LPARAM(&tool));
    }
    toolCount = count();
}

std::u16string tabBar::tabTitle(int index) const {
    TabItem* it = item(index);
    return it ? it->title : std::u16string();
}

void tabBar::setTabTitle(int index, const std::u16string& title) {
    TabItem* it = item(index);
    if (!it) return;
    it->title = title;
    // From now on shown() returns title even if hostTitle is set; setShownTitle still stores the
    // host's title, but it is not displayed.
    it->named = true;
    showItemText(index, *it);
}

void tabBar::showItemText(int index, const TabItem& it) {
    // The item's text sets the tab's width: the title it shows, which a
    // host's title may stand in for; the drawing reads the item.
    std::u16string text = it.shown() + u16(kTitlePadding);
    TCITEMW change{};
    change.mask = TCIF_TEXT;
    change.pszText = const_cast<WCHAR*>(wz(text));
    SendMessageW(handle, TCM_SETITEMW, WPARAM(index), LPARAM(&change));
    // The tabs after it may have moved.
    syncTooltipTools();
    InvalidateRect(handle, nullptr, TRUE);
}

void tabBar::setTabIcon(int index, int iconId) {
    TabItem* it = item(index);
    if (!it) return;
    it->iconId = iconId;
    // The image index follows the icon id, as at insertion.
    TCITEMW image{};
    image.mask = TCIF_IMAGE;
    image.iImage = iconId;
    SendMessageW(handle, TCM_SETITEMW, WPARAM(index), LPARAM(&image));
    InvalidateRect(handle, nullptr, TRUE);
}

void tabBar::setShownTitle(int index, const std::u16string& hostTitle) {
    TabItem* it = item(index);
    if (!it || it->hostTitle == hostTitle) return;
    it->hostTitle = hostTitle;
    showItemText(index, *it);
}

void tabBar::repaintItem(int index) {
    RECT r{};
    // Index -1, meaning no hovered tab, is ignored. The background need not be erased, since
    // drawItem covers the whole rectangle.
    if (index >= 0 && SendMessageW(handle, TCM_GETITEMRECT, WPARAM(index), LPARAM(&r)))
        InvalidateRect(handle, &r, FALSE);
}

RECT tabBar::contentRect(int index, RECT r) const {
    // For a 100 by 30 item at the origin, edges of 2 and no scaling, this gives (2,2)-(98,28). The
    // current tab then becomes (2,6)-(98,27), which leaves room above for the accent strip;
    // another tab becomes (2,7)-(98,28).
    InflateRect(&r, -scaleX(GetSystemMetrics(SM_CXEDGE)), -scaleY(GetSystemMetrics(SM_CYEDGE)));
    if (index == current()) {
        r.top += scaleY(4);
        r.bottom -= scaleY(1);
    } else {
        r.top += scaleY(5);
    }
    return r;
}

RECT tabBar::closeButtonRect(int index) const {
    RECT r{};
    if (!handle || !SendMessageW(handle, TCM_GETITEMRECT, WPARAM(index), LPARAM(&r))) return {};
    r = contentRect(index, r);
    // Without scaling, a content rectangle with right 100, top 5 and bottom 25 gives a box from 85
    // to 96 across and from 9 to 20 down. Grown by 3 on each side, the hit area is (82,6)-(99,23).
    int c = scaleY(11), d = scaleX(15);
    RECT b;
    b.left = r.right - d;
    b.right = r.right + c - d;
    b.top = r.top + (r.bottom - c - r.top) / 2;
    b.bottom = b.top + c;
    InflateRect(&b, 3, 3);
    return b;
}

void tabBar::drawItem(const DRAWITEMSTRUCT& di) {
    // The item's data is read back by index: Wine's tab control hands only
    // the low 32 bits of a 64-bit lParam over in itemData.
    int index = int(di.itemID);
    TabItem* it = item(index);
    const RECT& item = di.rcItem;
    int w = item.right - item.left, h = item.bottom - item.top;
    if (w <= 0 || h <= 0) return;

    // The tab is composed in a memory bitmap whose origin is the item's corner and copied in one
    // step, so no half-drawn state reaches the screen.
    HDC dc = CreateCompatibleDC(di.hDC);
    HBITMAP bitmap = CreateCompatibleBitmap(di.hDC, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));

    r = contentRect(index, r);
    if (index == current()) {
        // contentRect lowered the current tab by scaleY(4); the strip fills the first scaleY(3) of
        // that, so unscaled one row stays free beneath it.
        RECT strip{r.left, r.top - scaleY(4), r.right, r.top - scaleY(4) + scaleY(3)};
        HBRUSH accent = CreateSolidBrush(kAccent);
        FillRect(dc, &strip, accent);
        DeleteObject(accent);
    }

    if (tabMarked(index)) {
        RECT strip{r.left, r.bottom - scaleY(3), r.right, r.bottom};
        HBRUSH mark = CreateSolidBrush(kSendToAllMark);
        FillRect(dc, &strip, mark);
        DeleteObject(mark);
    }

    int s = scaleX(16);
    int closeIcon = IDI_TAB_CLOSE;
    if (index == hoveredTab && hoverOnClose) closeIcon = closePressed ? IDI_TAB_CLOSE_PRESSED : IDI_TAB_CLOSE_HOT;

    if (it) {
        std::u16string text = it->shown() + u16(kTitlePadding);
        RECT textRect{r.left + s + scaleX(2), r.top, r.right - s, r.bottom};
        DrawTextW(dc, wz(text), -1, &textRect, DT_SINGLELINE | DT_VCENTER);
        int g = (r.bottom - r.top - s) / 2;
        if (HICON state = IconCache::get(it->iconId, s))
            DrawIconEx(dc, r.left, r.top + g, state, s, s, 0, nullptr, DI_NORMAL);
        if (HICON close = IconCache::get(closeIcon, s))
            DrawIconEx(dc, r.right - g - s, r.top + g, close, s, s, 0, nullptr, DI_NORMAL);
    }

    BitBlt(di.hDC, item.left, item.top, w, h, dc, 0, 0, SRCCOPY);
    if (oldFont) SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT tabBar::onMouseMove(POINT p) {
    // TME_LEAVE tracking ends with the one WM_MOUSELEAVE it delivers; onMouseLeave clears the flag
    // so that the next move asks again.
    if (!mouseTracked) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle, 0};
        if (TrackMouseEvent(&track)) mouseTracked = 1;
    }
    TCHITTESTINFO hit{p, 0};
    int tab = int(SendMessageW(handle, TCM_HITTEST, 0, LPARAM(&hit)));
    int onClose = 0;
    RECT itemRect{};
    if (tab >= 0) {
        RECT b = closeButtonRect(tab);
        onClose = PtInRect(&b, p) ? 1 : 0;
        SendMessageW(handle, TCM_GETITEMRECT, WPARAM(tab), LPARAM(&itemRect));
    }
    // repaintItem only invalidates, so the painting that follows already sees the fields set
    // below. Sliding off the button within the same tab disarms the press, and coming back does
    // not arm it again.
    if (tab == hoveredTab) {
        if (onClose != hoverOnClose) repaintItem(tab);
        if (!onClose) closePressed = 0;
    } else {
        if (hoverOnClose) repaintItem(hoveredTab);
        if (onClose)
            repaintItem(tab);
        else
            closePressed = 0;
    }
    hoveredTab = tab;
    hoverOnClose = onClose;
    hoveredRect = itemRect;
    // Wine's tab control relays each mouse move to its tooltip as a button
    // press, which hides the tip before it can show. The move is relayed
    // here as what it is, and the control does not see it (it has no hot
    // tracking to do for owner-drawn tabs).
    if (HWND tip = reinterpret_cast<HWND>(SendMessageW(handle, TCM_GETTOOLTIPS, 0, 0))) {
        MSG relay{handle, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y), DWORD(GetMessageTime()), {}};
        GetCursorPos(&relay.pt);
        SendMessageW(tip, TTM_RELAYEVENT, 0, LPARAM(&relay));
    }
    return 1;
}

LRESULT tabBar::onLButtonDown(POINT p) {
    TCHITTESTINFO hit{p, 0};
    int tab = int(SendMessageW(handle, TCM_HITTEST, 0, LPARAM(&hit)));
    if (tab < 0) return 0;
    RECT b = closeButtonRect(tab);
    if (!PtInRect(&b, p)) return 0;
    hoveredTab = tab;
    hoverOnClose = 1;
    closePressed = 1;
    repaintItem(tab);
    return 1;  // the tab is not selected
}

LRESULT tabBar::onLButtonDoubleClick(POINT p) {
    TCHITTESTINFO hit{p, 0};
    int tab = int(SendMessageW(handle, TCM_HITTEST, 0, LPARAM(&hit)));
    if (tab < 0) return 0;
    RECT b = closeButtonRect(tab);
    if (PtInRect(&b, p)) return onLButtonDown(p);  // a second click on the close button is a click
    onTitleDoubleClick(tab);
    return 1;
}

LRESULT tabBar::onLButtonUp() {
    if (!closePressed) return 0;
    // The index is copied and the press cleared before closeTab, because an override may run its
    // own message loop, as tabFrame's question box does, and mouse messages handled there change
    // these fields.
    int tab = hoveredTab;
    closePressed = 0;
    if (tab >= 0) closeTab(tab);
    return 1;
}

LRESULT tabBar::onMouseLeave() {
    mouseTracked = 0;
    hoveredTab = -1;
    hoverOnClose = 0;
    closePressed = 0;
    InvalidateRect(handle, nullptr, TRUE);
    return 0;
}

LRESULT tabBar::windowProc(UINT message, WPARAM, LPARAM lParam) {
    // The point is decoded for each message but means coordinates only for the move and button
    // messages.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_MOUSEMOVE:
        return onMouseMove(p);
    case WM_LBUTTONDOWN:
        return onLButtonDown(p);
    case WM_LBUTTONUP:
        return onLButtonUp();
    case WM_LBUTTONDBLCLK:
        return onLButtonDoubleClick(p);
    case WM_MOUSELEAVE:
        return onMouseLeave();
    case WM_DESTROY:
        // The items are freed while the control can still be asked for their lParam.
        freeAllItems();
        return 0;
    default:
        return 0;
    }
}
