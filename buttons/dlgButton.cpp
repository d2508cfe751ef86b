// The Button Design dialog: fields, tabs, Run and resizing.
#include "buttons/dlgButton.h"

#include <commctrl.h>
#include <shellapi.h>

#include "buttons/scriptRun.h"
#include "res/resource.h"
#include "ui/scale.h"
#include "ui/wideText.h"

namespace {

// Where "Learn more" leads: the language the templates' code is written in.
const WCHAR kHelpPage[] = L"https://www.lua.org/manual/5.3/";

// Gives the control's rectangle in the client coordinates of parent, the form MoveWindow expects
// for a child. MapWindowPoints with a null source converts from screen coordinates and treats the
// RECT as two points.
RECT rectIn(HWND control, HWND parent) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

dlgButton::dlgButton(HINSTANCE inst, HWND ownerWindow) : dlgBase(inst, ownerWindow, IDD_BUTTON_DESIGN) {}

dlgButton::~dlgButton() {
    // An edit control does not own the font set with WM_SETFONT, so it is freed here, after the
    // modal dialog has ended.
    if (editFont) DeleteObject(editFont);
}

INT_PTR dlgButton::doModalWith(const std::u16string& l, const std::u16string& s, const std::u16string& d) {
    label = l;
    script = s;
    description = d;
    result.clear();
    // The template holds a tab control and a SysLink.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_LINK_CLASS};
    // This must come before the dialog is created: if the class of one of its controls is not
    // registered, the dialog cannot be created.
    InitCommonControlsEx(&icc);
    return doModal();
}

INT_PTR dlgButton::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        onInit();
        return 1;
    case WM_SIZE:
        onSize(LOWORD(lParam), HIWORD(lParam));
        return 1;
    case WM_GETMINMAXINFO: {
        // Never smaller than the template: the controls would overlap.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        RECT r{0, 0, startClient.cx, startClient.cy};
        // The minimum applies to the whole window, while startClient is the client area, so the
        // frame and caption that the dialog's styles bring are added.
        AdjustWindowRectEx(&r, DWORD(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongW(dialog, GWL_EXSTYLE)));
        // This message can arrive before WM_INITDIALOG. startClient is still zero then, and the
        // system's own limits stay in place.
        if (startClient.cx) {
            info->ptMinTrackSize.x = r.right - r.left;
            info->ptMinTrackSize.y = r.bottom - r.top;
        }
        return 1;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom == IDC_BUTTON_TABS && header->code == TCN_SELCHANGE) onTabChanged();
        // A SysLink reports a mouse click as NM_CLICK and the Enter key as NM_RETURN.
        if (header->idFrom == IDC_BUTTON_LEARN_MORE && (header->code == NM_CLICK || header->code == NM_RETURN))
            ShellExecuteW(dialog, L"open", kHelpPage, nullptr, nullptr, SW_SHOWNORMAL);
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BUTTON_LABEL:
            if (HIWORD(wParam) == EN_CHANGE) onLabelChanged();
            return 1;
        case IDC_BUTTON_RUN:
            runScript();
            return 1;
        case IDOK:
            finish();
            return 1;
        default:
            return dlgBase::dialogProc(message, wParam, lParam);
        }
    default:
        return dlgBase::dialogProc(message, wParam, lParam);
    }
}

// The order counts: the tabs must exist before the script edit, which is placed inside them, and
// the anchors come last because they record the finished positions.
void dlgButton::onInit() {
    HICON small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(107), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (small) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    tabs = GetDlgItem(dialog, IDC_BUTTON_TABS);
    // Paints the tab control together with its child edit through one buffer, which reduces
    // flicker while resizing.
    SetWindowLongW(tabs, GWL_EXSTYLE, GetWindowLongW(tabs, GWL_EXSTYLE) | WS_EX_COMPOSITED);
    const WCHAR* names[] = {L"Script", L"Result"};
    for (int i = 0; i < 2; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // The cast is harmless because the tab control only copies the text when an item is
        // inserted.
        item.pszText = const_cast<WCHAR*>(names[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    }
    createScriptEdit();
    SetDlgItemTextW(dialog, IDC_BUTTON_LABEL, wz(label));
    SetWindowTextW(scriptEdit, wz(script));
    SetDlgItemTextW(dialog, IDC_BUTTON_DESCRIPTION, wz(description));
    // A label of blanks alone leaves OK disabled, the same rule onLabelChanged applies while
    // typing.
    EnableWindow(GetDlgItem(dialog, IDOK), !trimText(label).empty());
    rememberAnchors();
}

void dlgButton::createScriptEdit() {
    RECT area{};
    GetClientRect(tabs, &area);
    // With FALSE, the rectangle of the whole control is turned into the display area beside the
    // tab labels.
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    InflateRect(&area, -3, -3);
    // One edit serves both tabs; showTab swaps its text. It is a child of the tab control, so its
    // position is relative to that control, not to the dialog.
    scriptEdit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", nullptr,
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_WANTRETURN | ES_AUTOHSCROLL |
                                     ES_AUTOVSCROLL | ES_MULTILINE,
                                 area.left, area.top, area.right - area.left, area.bottom - area.top, tabs, nullptr,
                                 instance, nullptr);
    editFont = CreateFontW(scaleY(16), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Courier New");
    if (editFont) SendMessageW(scriptEdit, WM_SETFONT, reinterpret_cast<WPARAM>(editFont), FALSE);
    // A script may be longer than the edit's default 30,000 characters.
    SendMessageW(scriptEdit, EM_SETLIMITTEXT, 0, 0);
}

void dlgButton::rememberAnchors() {
    RECT client{};
    GetClientRect(dialog, &client);
    // A non-zero width here also switches on onSize and the minimum size, both of which do nothing
    // before.
    startClient = {client.right, client.bottom};
    auto add = [this](HWND control, HWND parentWindow, bool grows, bool widthOnly) {
        // The array has seven entries and the calls below add up to seven. One more control needs
        // a larger array.
        anchors[anchorCount++] = {control, rectIn(control, parentWindow), grows, widthOnly};
    };
    add(GetDlgItem(dialog, IDC_BUTTON_DESCRIPTION), dialog, true, true);
    add(tabs, dialog, true, false);
    // Measured within the tab control. That control grows by the same amounts as the dialog, so
    // the same differences fit the edit.
    add(scriptEdit, tabs, true, false);
    for (int id : {IDC_BUTTON_RUN, IDOK, IDCANCEL, IDC_BUTTON_LEARN_MORE})
        if (HWND c = GetDlgItem(dialog, id)) add(c, dialog, false, false);
}

void dlgButton::onSize(int width, int height) {
    if (!startClient.cx) return;
    // The differences are taken from the starting size, not the last one, so repeated resizing
    // cannot add up errors. From 400 by 300 to 500 by 350, dx is 100 and dy is 50: a button
    // starting at x 300 moves to 400, and the tabs become 100 wider and 50 higher.
    int dx = width - startClient.cx;
    int dy = height - startClient.cy;
    for (int i = 0; i < anchorCount; ++i) {
        const Anchor& a = anchors[i];
        RECT r = a.start;
        if (a.grows) {
            r.right += dx;
            if (!a.followsWidthOnly) r.bottom += dy;
        } else if (a.control == GetDlgItem(dialog, IDC_BUTTON_LEARN_MORE)) {
            OffsetRect(&r, 0, dy);  // the link stays at the left, below the tabs
        } else {
            OffsetRect(&r, dx, dy);
        }
        MoveWindow(a.control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

void dlgButton::onLabelChanged() {
    // The field is kept up to date with each change, which is why finish does not read the label
    // again.
    label = trimText(readWindowText(GetDlgItem(dialog, IDC_BUTTON_LABEL)));
    EnableWindow(GetDlgItem(dialog, IDOK), !label.empty());
}

dlgButton::Tab dlgButton::currentTab() const {
    // No selection (-1) counts as the script tab.
    return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == ResultTab ? ResultTab : ScriptTab;
}

// Overwrites the edit's text without saving it, so callers must first store what it shows. The
// result is read-only, the script can be edited.
void dlgButton::showTab(Tab tab) {
    SetWindowTextW(scriptEdit, wz(tab == ResultTab ? result : script));
    SendMessageW(scriptEdit, EM_SETREADONLY, tab == ResultTab, 0);
}

void dlgButton::onTabChanged() {
    // The tab has switched already: the edit still shows the other one.
    if (currentTab() == ResultTab)
        script = readWindowText(scriptEdit);
    else
        result = readWindowText(scriptEdit);
    showTab(currentTab());
}

void dlgButton::runScript() {
    if (currentTab() == ScriptTab) script = readWindowText(scriptEdit);
    std::string produced, error;
    if (runButtonScript(instance, dialog, script, produced, error) != 0) produced = "Run script failed!\n" + error;
    result = toDosLines(toWide(produced, kScriptCodePage));
    SendMessageW(tabs, TCM_SETCURSEL, ResultTab, 0);
    showTab(ResultTab);
}

void dlgButton::finish() {
    // The same rule as in runScript: on the result tab the script field is already current and the
    // edit must not be read into it.
    if (currentTab() == ScriptTab) script = readWindowText(scriptEdit);
    description = readWindowText(GetDlgItem(dialog, IDC_BUTTON_DESCRIPTION));
    EndDialog(dialog, IDOK);
}
