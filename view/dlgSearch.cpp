// The Search dialog: pattern editing, repeated search and the miss message.
#include "view/dlgSearch.h"

#include "res/resource.h"
#include "ui/wideText.h"
#include "view/terminal.h"

// Searches a terminal for the typed pattern while the dialog stays open. Each edit refreshes
// pattern and the state of OK, and OK passes the pattern, the three options and the position to
// the terminal. A miss is reported in a message box.
dlgSearch::dlgSearch(HINSTANCE inst, HWND ownerWindow, terminal& searched)
    : dlgBase(inst, ownerWindow, IDD_SEARCH), target(searched) {}

INT_PTR dlgSearch::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return onInitDialog();
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_SEARCH_CONTENT && HIWORD(wParam) == EN_CHANGE) {
            onPatternChanged();
            return 1;
        }
        if (LOWORD(wParam) == IDOK) {
            onSearch();  // the dialog stays open
            return 1;
        }
        return dlgBase::dialogProc(message, wParam, lParam);
    default:
        return dlgBase::dialogProc(message, wParam, lParam);
    }
}

INT_PTR dlgSearch::onInitDialog() {
    SetDlgItemTextW(dialog, IDC_SEARCH_CONTENT, L"");
    // The edit starts empty, so OK stays off until onPatternChanged finds a pattern.
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    SetFocus(GetDlgItem(dialog, IDC_SEARCH_CONTENT));
    return 0;  // the focus is set
}

void dlgSearch::onPatternChanged() {
    HWND edit = GetDlgItem(dialog, IDC_SEARCH_CONTENT);
    std::u16string text(size_t(GetWindowTextLengthW(edit)) + 1, u'\0');
    int n = GetWindowTextW(edit, reinterpret_cast<WCHAR*>(&text[0]), int(text.size()));
    text.resize(size_t(n > 0 ? n : 0));
    // Blanks at the ends are not searched for: " ab " looks for "ab", and blanks alone disable OK.
    pattern = trimText(text);
    EnableWindow(GetDlgItem(dialog, IDOK), !pattern.empty());
}

bool dlgSearch::isChecked(int id) const { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void dlgSearch::onSearch() {
    // Return in the edit can send IDOK even while the button is disabled.
    if (pattern.empty()) return;
    // line and offset start at -1, and the same two members go into every search, which is how the
    // position lasts from one press to the next.
    if (target.find(pattern, isChecked(IDC_SEARCH_REVERSE), isChecked(IDC_SEARCH_WHOLE_WORD),
                    isChecked(IDC_SEARCH_MATCH_CASE), line, offset))
        return;
    std::u16string message = u"Cannot find '" + pattern + u"'!";
    MessageBoxW(dialog, wz(message), L"Kestrum", MB_OK | MB_ICONINFORMATION);
}
