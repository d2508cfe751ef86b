// The button bar: categories in the list, button layout and painting, mouse,
// running a button, the context menu and its commands, message 4024.
#include "buttons/buttonBar.h"

#include <windowsx.h>

#include "buttons/buttonMessages.h"
#include "buttons/dlgButton.h"
#include "buttons/dlgCategory.h"
#include "buttons/scriptRun.h"
#include "res/resource.h"
#include "ui/scale.h"
#include "ui/systemFonts.h"
#include "ui/wideText.h"

namespace {

// Rectangle outlines with the selected pen and fills with the selected brush, so both are chosen
// into the DC before the call.
void drawBox(HDC dc, const RECT& r, COLORREF fill, COLORREF outline) {
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // GDI does not delete an object that is still selected into a DC, so the old brush and pen go
    // back before the new ones are deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

}  // namespace

buttonBar::buttonBar(ButtonBarHost& h) : host(h) {}

buttonBar::~buttonBar() {
    // The window may still exist when the object dies first.
    if (handle) DestroyWindow(handle);
}

void buttonBar::create(HINSTANCE inst, HWND parentWindow) {
    // The sizes are fixed before the window is made, because moveTo and layoutButtons work from
    // them.
    barHeight = scaleX(30);
    listWidth = scaleX(80);
    arrowsWidth = scaleX(30);
    margin = scaleX(3);
    window::create(inst, parentWindow);
    // WM_CREATE is sent before this call returns, and onCreate uses handle as the parent of its
    // controls, so handle must be set by the time that message is dispatched. The window starts
    // with no size and without WS_VISIBLE; moveTo gives it its place.
    CreateWindowExW(0, className(), L"MyButtonBar", WS_CHILD, 0, 0, 0, 0, parent, nullptr, instance, this);
}

ATOM buttonBar::registerClass() {
    return registerWindowClass(CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

const WCHAR* buttonBar::className() { return L"MyButtonBar"; }

void buttonBar::moveTo(const RECT& r) {
    // Only the left, right and bottom of r count. With r.bottom 800 and a bar height of 30, the
    // bar's top is at 770.
    MoveWindow(handle, r.left, r.bottom - barHeight, r.right - r.left, barHeight, TRUE);
    RECT client{};
    GetClientRect(handle, &client);
    int h = client.bottom - 2 * margin;
    MoveWindow(categoryList, margin, margin, listWidth, h, TRUE);
    MoveWindow(arrows, client.right - arrowsWidth - margin, margin, arrowsWidth, h, TRUE);
    // The layout comes last because it reads the client rectangle that the first MoveWindow has
    // just changed.
    layoutButtons();
}

LRESULT buttonBar::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return onCreate();
    case WM_DESTROY:
        onDestroy();
        return -1;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_MOUSEMOVE:
        onMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSELEAVE:
        onMouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
        pressed = 1;
        pressedPlace = placeAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        InvalidateRect(handle, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP:
        onLeftUp({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == arrows) onScroll(LOWORD(wParam));
        return 0;
    case WM_CONTEXTMENU:
        onContextMenu(lParam);
        return 0;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case buttonBarMessage::kAddButton:
        return onAddButton(wParam);
    default:
        return -1;
    }
}

LRESULT buttonBar::onCreate() {
    font = createCaptionFont();
    // CBS_SORT lets the list choose each item's position, so an index is known only from the
    // result of CB_ADDSTRING and may shift when another item is added.
    categoryList = CreateWindowExW(0, L"ComboBox", L"",
                                   WS_CHILD | WS_VISIBLE | CBS_SORT | CBS_AUTOHSCROLL | CBS_DROPDOWNLIST, 0, 0, 0, 0,
                                   handle, nullptr, instance, nullptr);
    if (font) SendMessageW(categoryList, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    arrows = CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, handle, nullptr, instance,
                             nullptr);
    fillList();
    return 0;
}

// Every stored category goes into the list. The last one marked active is
// selected; others marked active stay in the list as ordinary categories.
void buttonBar::fillList() {
    // The active category is remembered by pointer, not by index, because later additions can move
    // it: "M" added first is at 0, and adding "A" afterwards pushes it to 1. The index is looked
    // up once the list is complete.
    ButtonCategory* active = nullptr;
    for (const ButtonCategory& stored : host.storedCategories()) {
        auto* copy = new ButtonCategory(stored);
        if (copy->active) active = copy;
        addToList(copy);
    }
    // With no category marked active, the first in sort order is selected. In an empty list the
    // selection fails and currentCategory gives null.
    int selected = 0;
    for (int i = 0; i < categoryCount(); ++i)
        if (categoryAt(i) == active) selected = i;
    SendMessageW(categoryList, CB_SETCURSEL, WPARAM(selected), 0);
}

void buttonBar::onDestroy() {
    // The list items own the categories, so they are deleted here and the items removed right
    // after, which leaves no item with a dead pointer. storeCategories must run before this;
    // afterwards it would find an empty list and store that.
    for (int i = 0; i < categoryCount(); ++i) delete categoryAt(i);
    SendMessageW(categoryList, CB_RESETCONTENT, 0, 0);
    if (font) DeleteObject(font);
    font = nullptr;
}

// Takes ownership of the category in either case: on success the list item holds it, on failure it
// is deleted here. After a result of -1 the caller must not touch the pointer again.
int buttonBar::addToList(ButtonCategory* category) {
    LRESULT index = SendMessageW(categoryList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wz(category->name)));
    // Both failure codes, CB_ERR (-1) and CB_ERRSPACE (-2), are negative.
    if (index < 0) {
        delete category;
        return -1;
    }
    SendMessageW(categoryList, CB_SETITEMDATA, WPARAM(index), reinterpret_cast<LPARAM>(category));
    return int(index);
}

int buttonBar::categoryCount() const {
    LRESULT n = SendMessageW(categoryList, CB_GETCOUNT, 0, 0);
    // An error counts as an empty list, so loops over the categories simply do not run.
    return n > 0 ? int(n) : 0;
}

ButtonCategory* buttonBar::categoryAt(int index) const {
    LRESULT data = SendMessageW(categoryList, CB_GETITEMDATA, WPARAM(index), 0);
    return data == CB_ERR ? nullptr : reinterpret_cast<ButtonCategory*>(data);
}

ButtonCategory* buttonBar::currentCategory() const {
    LRESULT index = SendMessageW(categoryList, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? nullptr : categoryAt(int(index));
}

// CB_SETCURSEL does not send CBN_SELCHANGE, so the reset of the scroll position and the new
// layout, which onCommand does for a user's choice, are repeated here.
void buttonBar::selectCategory(int index) {
    SendMessageW(categoryList, CB_SETCURSEL, WPARAM(index), 0);
    firstShown = 0;
    layoutButtons();
}

void buttonBar::storeCategories() {
    std::vector<ButtonCategory> out;
    LRESULT selected = SendMessageW(categoryList, CB_GETCURSEL, 0, 0);
    for (int i = 0; i < categoryCount(); ++i) {
        ButtonCategory* c = categoryAt(i);
        if (!c) continue;
        // Without a selection, selected is CB_ERR (-1). No index equals it, so no category is
        // stored as active.
        c->active = i == selected ? 1 : 0;
        out.push_back(*c);
    }
    host.storedCategories() = std::move(out);
}

// Rebuilds places from the current category, starting at firstShown: places[0] belongs to
// buttons[firstShown], and other methods add firstShown to get back to the button. It has to run
// after each change to the selection, the buttons or firstShown, and it also requests the repaint.
void buttonBar::layoutButtons() {
    places.clear();
    RECT r{};
    GetClientRect(handle, &r);
    // The row starts right of the list, with one margin on each side of it: a list width of 80 and
    // a margin of 3 give 86.
    r.left += listWidth + 2 * margin;
    r.top += margin;
    r.bottom -= margin;
    const ButtonCategory* category = currentCategory();
    HDC dc = GetDC(handle);
    if (category && dc) {
        // The text is measured in the font that onPaint draws with; in another font the widths
        // would not fit the labels.
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        for (size_t i = size_t(firstShown); i < category->buttons.size(); ++i) {
            const std::u16string& label = category->buttons[i].label;
            SIZE text{};
            GetTextExtentPoint32W(dc, wz(label), int(label.size()), &text);
            // Room for the icon, the label and two margins. With an icon of 16, a label 50 wide
            // and a margin of 3 the button is 72 wide, and the next one starts right at its edge.
            int w = scaleX(16) + text.cx + 2 * margin;
            // The label is copied, so painting does not reach into the category's vector, which
            // may change before the next layout.
            places.push_back({{r.left, r.top, r.left + w, r.bottom}, label});
            r.left += w;
        }
        if (old) SelectObject(dc, old);
    }
    if (dc) ReleaseDC(handle, dc);
    InvalidateRect(handle, nullptr, TRUE);
}

void buttonBar::onPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle, &ps);
    RECT client{};
    GetClientRect(handle, &client);
    HDC mem = CreateCompatibleDC(dc);
    // The bitmap is made from the window's DC. A new memory DC holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    FillRect(mem, &client, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(mem, TRANSPARENT);
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
    // hovered is an index into places; its idle value -1 matches no place.
    for (size_t i = 0; i < places.size(); ++i) paintPlace(mem, places[i], int(i) == hovered);
    if (oldFont) SelectObject(mem, oldFont);
    BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
    EndPaint(handle, &ps);
}

void buttonBar::paintPlace(HDC dc, const Place& place, bool hot) {
    RECT r = place.rect;
    if (hot) {
        if (pressed)
            drawBox(dc, r, RGB(204, 232, 255), RGB(153, 209, 255));
        else
            drawBox(dc, r, RGB(229, 243, 255), RGB(204, 232, 255));
        // Top and bottom move by the same amount, so icon and text sink together while the box,
        // already drawn, stays where it is.
        if (pressed) {
            r.top += scaleX(1);
            r.bottom += scaleX(1);
        }
    }
    int s = scaleX(16);
    // The icon is centred vertically: in a row 24 high, an icon of 16 starts 4 below the top.
    // Without an icon the text still keeps its distance from the left edge.
    if (HICON icon = host.icon(IDI_USER_BUTTON, s))
        DrawIconEx(dc, r.left, r.top + (r.bottom - r.top - s) / 2, icon, s, s, 0, nullptr, DI_NORMAL);
    RECT text = r;
    // The label is centred in what remains beside the icon. Of a width of 72 that is 56, which
    // leaves 3 on each side of a text 50 wide.
    text.left += s;
    DrawTextW(dc, wz(place.label), int(place.label.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

int buttonBar::placeAt(POINT p) const {
    for (size_t i = 0; i < places.size(); ++i)
        if (PtInRect(&places[i].rect, p)) return int(i);
    return -1;
}

void buttonBar::onMouseMove(POINT p) {
    // All places share one top and bottom, so the first one stands for the whole row. The check
    // for an empty row must come first, since front() needs an element.
    if (!places.empty() && p.y > places.front().rect.top && p.y < places.front().rect.bottom) {
        int at = placeAt(p);
        if (at != hovered && (at >= 0 || hovered != -1)) {
            hovered = at;
            layoutButtons();
        }
    }
    // A TME_LEAVE request ends once WM_MOUSELEAVE has been delivered. onMouseLeave therefore
    // clears tracking, and the next move asks again.
    if (!tracking) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle, 0};
        if (TrackMouseEvent(&track)) tracking = 1;
    }
}

void buttonBar::onMouseLeave() {
    pressed = 0;
    tracking = 0;
    if (hovered != -1) {
        hovered = -1;
        layoutButtons();
    }
}

void buttonBar::onLeftUp(POINT p) {
    pressed = 0;
    InvalidateRect(handle, nullptr, TRUE);
    const int at = placeAt(p), down = pressedPlace;
    pressedPlace = -1;
    const ButtonCategory* category = currentCategory();
    if (at < 0 || at != down || !category) return;
    size_t index = size_t(firstShown + at);
    if (index < category->buttons.size()) runButton(category->buttons[index]);
}

// The script is copied first: a plug-in may add buttons while the script's
// dialog runs its modal loop.
void buttonBar::runButton(const ButtonDef& button) {
    std::u16string script = button.script;
    std::string text, error;
    int line = 0;
    if (runButtonScript(instance, handle, script, text, error, &line) != 0) {
        showFailure(button.label, error, line);
        return;
    }
    if (HWND receiver = host.textReceiver())
        SendMessageW(receiver, ButtonBarHost::kSendText, reinterpret_cast<WPARAM>(text.c_str()), 0);
}

// A failed run sends nothing; the user learns why instead of wondering
// whether the click was taken.
void buttonBar::showFailure(const std::u16string& label, const std::string& error, int line) {
    std::u16string text = u"The script of the button \"" + label + u"\" failed; nothing was sent.\n\n";
    if (line > 0) text += u"Line " + toWide(std::to_string(line), CP_ACP) + u" of the script:\n";
    text += toWide(error, kScriptCodePage);
    MessageBoxW(handle, wz(text), L"Kestrum", MB_OK | MB_ICONERROR);
}

void buttonBar::onScroll(int code) {
    const ButtonCategory* category = currentCategory();
    int count = category ? int(category->buttons.size()) : 0;
    int before = firstShown;
    if (code == SB_LINELEFT && firstShown > 0) --firstShown;
    // The limit keeps at least the last button in view: with three buttons firstShown runs from 0
    // to 2. With none the limit is -1 and nothing moves.
    if (code == SB_LINERIGHT && firstShown < count - 1) ++firstShown;
    if (firstShown != before) layoutButtons();
}

void buttonBar::onContextMenu(LPARAM lParam) {
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lParam == -1) GetCursorPos(&screen);  // from the keyboard
    POINT p = screen;
    ScreenToClient(handle, &p);
    // Kept in a member because the chosen command arrives as a WM_COMMAND after the menu has
    // closed. The edit and delete commands read it through menuTargetButton.
    menuTarget = placeAt(p);
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_BUTTON_BAR_POPUP));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    const ButtonCategory* category = currentCategory();
    auto enable = [popup](UINT id, bool on) { EnableMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    // A category with fix set can be neither renamed nor deleted, but its buttons can still be
    // added, edited and removed.
    bool renamable = category && !category->fix;
    bool onButton = category && menuTarget != -1;
    enable(ID_EDIT_CATEGORY, renamable);
    enable(ID_DELETE_CATEGORY, renamable);
    enable(ID_NEW_BUTTON, category != nullptr);
    enable(ID_EDIT_BUTTON, onButton);
    enable(ID_DELETE_BUTTON, onButton);
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, handle, nullptr);
    // Destroying the loaded menu also destroys its submenu, so popup needs no call of its own.
    DestroyMenu(menu);
}

void buttonBar::onCommand(UINT id, UINT code) {
    // The list is recognised by its notification code alone. Menu commands carry 0 there and
    // CBN_SELCHANGE is 1, so the two do not mix.
    if (code == CBN_SELCHANGE) {
        firstShown = 0;
        layoutButtons();
        return;
    }
    // The menu's rules are checked again: a command may also arrive posted.
    switch (id) {
    case ID_NEW_CATEGORY:
        newCategory();
        break;
    case ID_EDIT_CATEGORY:
        editCategory();
        break;
    case ID_DELETE_CATEGORY:
        deleteCategory();
        break;
    case ID_NEW_BUTTON:
        newButton();
        break;
    case ID_EDIT_BUTTON:
        editButton();
        break;
    case ID_DELETE_BUTTON:
        deleteButton();
        break;
    default:
        break;
    }
}

bool buttonBar::ask(const std::u16string& question) {
    return MessageBoxW(handle, wz(question), L"Kestrum", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void buttonBar::newCategory() {
    dlgCategory dlg(instance, handle);
    if (dlg.doModalWith(u"") != IDOK || dlg.name.empty()) return;
    auto* category = new ButtonCategory;
    category->name = dlg.name;
    int index = addToList(category);
    if (index >= 0) selectCategory(index);
    host.categoriesChanged();
}

void buttonBar::editCategory() {
    ButtonCategory* category = currentCategory();
    if (!category || category->fix) return;
    dlgCategory dlg(instance, handle);
    if (dlg.doModalWith(category->name) != IDOK || dlg.name.empty()) return;
    LRESULT index = SendMessageW(categoryList, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR || categoryAt(int(index)) != category) return;
    SendMessageW(categoryList, CB_DELETESTRING, WPARAM(index), 0);  // the category itself stays
    category->name = dlg.name;
    int again = addToList(category);
    if (again >= 0) selectCategory(again);
    host.categoriesChanged();
}

void buttonBar::deleteCategory() {
    ButtonCategory* category = currentCategory();
    if (!category || category->fix) return;
    if (!ask(u"Do you wish to delete category '" + category->name + u"' ?")) return;
    LRESULT index = SendMessageW(categoryList, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR || categoryAt(int(index)) != category) return;
    SendMessageW(categoryList, CB_DELETESTRING, WPARAM(index), 0);
    delete category;
    selectCategory(0);
    host.categoriesChanged();
}

void buttonBar::newButton() {
    ButtonCategory* category = currentCategory();
    if (!category) return;
    dlgButton dlg(instance, handle);
    if (dlg.doModalWith(u"", u"", u"") != IDOK || dlg.label.empty()) return;
    category->buttons.push_back({dlg.label, dlg.script, dlg.description});
    layoutButtons();
    host.categoriesChanged();
}

// The result points into the category's vector, so adding or erasing a button can invalidate it.
// Callers fetch it again after a dialog or message box.
ButtonDef* buttonBar::menuTargetButton() const {
    ButtonCategory* category = currentCategory();
    if (!category || menuTarget < 0) return nullptr;
    size_t index = size_t(firstShown + menuTarget);
    return index < category->buttons.size() ? &category->buttons[index] : nullptr;
}

void buttonBar::editButton() {
    ButtonDef* button = menuTargetButton();
    if (!button) return;
    dlgButton dlg(instance, handle);
    if (dlg.doModalWith(button->label, button->script, button->description) != IDOK || dlg.label.empty()) return;
    // A plug-in may have added buttons meanwhile: find the target again.
    if (ButtonDef* target = menuTargetButton()) *target = {dlg.label, dlg.script, dlg.description};
    layoutButtons();
    host.categoriesChanged();
}

void buttonBar::deleteButton() {
    ButtonDef* button = menuTargetButton();
    if (!button) return;
    if (!ask(u"Do you wish to delete the button '" + button->label + u"' ?")) return;
    ButtonCategory* category = currentCategory();
    button = menuTargetButton();
    if (!category || !button) return;
    category->buttons.erase(category->buttons.begin() + (button - category->buttons.data()));
    if (firstShown > 0 && size_t(firstShown) >= category->buttons.size()) firstShown = int(category->buttons.size()) - 1;
    hovered = -1;
    layoutButtons();
    host.categoriesChanged();
}

// Message 4024. The record is a pointer into the sender's memory, so only
// a record vouched for inside this process (the plug-in host) is read.
LRESULT buttonBar::onAddButton(WPARAM wParam) {
    if (!ButtonRecordVouch::vouched(reinterpret_cast<const void*>(wParam))) return 0;
    const auto* strings = reinterpret_cast<const ButtonStrings*>(wParam);
    ButtonCategory* category = currentCategory();
    if (!strings || !category) return 0;
    auto text = [](const WCHAR* s) { return s ? u16(s) : std::u16string(); };
    category->buttons.push_back({text(strings->label), text(strings->script), text(strings->description)});
    layoutButtons();
    host.categoriesChanged();
    return 1;
}
