// The script dialog: building the fields, validation, collecting values.
#include "buttons/dlgScriptInput.h"

#include "buttons/scriptRun.h"

#include "ui/scale.h"
#include "ui/systemFonts.h"
#include "ui/wideText.h"

namespace {

// Every kind but Edit is a combo box; createFields makes Dropdown editable and the others
// pick-only.
bool isComboBox(const DialogItem& item) { return item.kind != DialogItem::Edit; }

}  // namespace

// The request is kept by reference and storeValues writes into it, so it must outlive the box.
dlgScriptInput::dlgScriptInput(HINSTANCE inst, HWND ownerWindow, DialogRequest& req)
    : dlgBase(inst, ownerWindow, 208), request(req) {
    grid.margin = scaleX(7);
    grid.labelWidth = scaleX(80);
    grid.controlWidth = scaleX(120);
    grid.rowHeight = scaleY(20);
    grid.gap = scaleX(5);
    grid.columnGap = scaleX(20);
    grid.rowGap = scaleY(5);
    grid.buttonWidth = scaleX(60);
}

// WM_SETFONT does not hand over the font, so the box still owns it and frees it here.
dlgScriptInput::~dlgScriptInput() {
    if (font) DeleteObject(font);
}

INT_PTR dlgScriptInput::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        onInit();
        return 1;
    case kRevalidate:
        validate();
        return 1;
    case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        UINT code = HIWORD(wParam);
        if (id == IDOK) {
            // Values are collected before EndDialog, while the controls can still be read. Cancel
            // skips this and leaves the items' values as they were.
            storeValues();
            EndDialog(dialog, IDOK);
            return 1;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        if (code == EN_CHANGE || code == CBN_EDITCHANGE) validate();
        // A combo box updates its text only after CBN_SELCHANGE.
        if (code == CBN_SELCHANGE) PostMessageW(dialog, kRevalidate, 0, 0);
        return 0;
    }
    default:
        return dlgBase::dialogProc(message, wParam, lParam);
    }
}

void dlgScriptInput::onInit() {
    RECT outer{}, inner{};
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &inner);
    grid.nonClientWidth = (outer.right - outer.left) - (inner.right - inner.left);
    grid.nonClientHeight = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    SetWindowTextW(dialog, wz(toWide(request.title, kScriptCodePage)));
    font = createCaptionFont();
    int columns = grid.columns(int(request.items.size()));
    sizeAndCentre(columns);
    createFields(columns);
    placeButtons();
    validate();
}

void dlgScriptInput::sizeAndCentre(int columns) {
    int w = grid.width(columns);
    int h = grid.height(int(request.items.size()), columns);
    // Centred on the primary screen, not on the owner: a width of 400 on a 1920 pixel screen gives
    // x = 760.
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    SetWindowPos(dialog, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void dlgScriptInput::createFields(int columns) {
    const int n = int(request.items.size());
    for (int i = 0; i < n; ++i) {
        const DialogItem& item = request.items[size_t(i)];
        int column = 0, row = 0;
        grid.cell(n, columns, i, column, row);
        int x = grid.labelX(column);
        int y = grid.labelY(row);
        HWND label = CreateWindowExW(0, L"STATIC", wz(toWide(item.label, kScriptCodePage)), WS_CHILD | WS_VISIBLE, x, y,
                                     grid.labelWidth, grid.rowHeight, dialog, nullptr, instance, nullptr);
        HMENU id = reinterpret_cast<HMENU>(INT_PTR(kFirstFieldId + i));
        int cx = x + grid.labelWidth + grid.gap;
        HWND control;
        if (!isComboBox(item)) {
            control = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", wz(toWide(item.defaultText, kScriptCodePage)),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, cx, y, grid.controlWidth,
                                      grid.rowHeight, dialog, id, instance, nullptr);
        } else {
            DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL |
                          (item.kind == DialogItem::Dropdown ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST);
            // The height given to a combo box is its dropped list's; the
            // closed box takes the font's height.
            control = CreateWindowExW(0, L"ComboBox", L"", style, cx, y, grid.controlWidth, grid.rowHeight * 8,
                                      dialog, id, instance, nullptr);
            int selected = 0;
            for (size_t j = 0; j < item.options.size(); ++j) {
                SendMessageW(control, CB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(wz(toWide(item.options[j], kScriptCodePage))));
                if (item.options[j] == item.defaultText) selected = int(j);
            }
            SendMessageW(control, CB_SETCURSEL, WPARAM(selected), 0);
        }
        for (HWND w : {label, control})
            if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        fields.push_back(control);
    }
}

void dlgScriptInput::placeButtons() {
    RECT client{};
    GetClientRect(dialog, &client);
    int y = client.bottom - grid.rowHeight - grid.margin;
    // Both buttons are measured from the right edge, one margin apart. With a client width of 300,
    // buttons of 60 and a margin of 7, OK spans 166 to 226 and Cancel starts at 233.
    MoveWindow(GetDlgItem(dialog, IDOK), client.right - 2 * (grid.buttonWidth + grid.margin), y, grid.buttonWidth,
               grid.rowHeight, TRUE);
    MoveWindow(GetDlgItem(dialog, IDCANCEL), client.right - grid.margin - grid.buttonWidth, y, grid.buttonWidth,
               grid.rowHeight, TRUE);
}

// A missing control reads as empty text, so a required item without one keeps OK disabled.
std::u16string dlgScriptInput::fieldText(size_t index) const {
    HWND control = index < fields.size() ? fields[index] : nullptr;
    if (!control) return {};
    if (!isComboBox(request.items[index])) return readWindowText(control);
    // Room for 1024 units and the terminator; longer combo box text is cut there.
    WCHAR text[1025] = {};
    GetWindowTextW(control, text, 1025);
    return u16(text);
}

// Stops at the first required item that is blank after trimming, so spaces alone do not count as
// input.
void dlgScriptInput::validate() {
    bool complete = true;
    for (size_t i = 0; i < request.items.size() && complete; ++i)
        if (request.items[i].require && trimText(fieldText(i)).empty()) complete = false;
    EnableWindow(GetDlgItem(dialog, IDOK), complete);
}

void dlgScriptInput::storeValues() {
    for (size_t i = 0; i < request.items.size(); ++i)
        request.items[i].value = toNarrow(trimText(fieldText(i)), kScriptCodePage);
}
