// The Rename Tab dialog.
#include "shell/dlgRenameTab.h"

#include "res/resource.h"
#include "ui/wideText.h"

dlgRenameTab::dlgRenameTab(HINSTANCE instance, HWND owner, const std::u16string& oldTitle)
    : dlgBase(instance, owner, IDD_RENAME_TAB), title(oldTitle) {}

INT_PTR dlgRenameTab::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(dialog, IDC_TAB_NAME, wz(title));
        SendDlgItemMessageW(dialog, IDC_TAB_NAME, EM_SETSEL, 0, -1);
        return 1;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDC_TAB_NAME || LOWORD(wParam) == IDOK)) {
        std::u16string typed = trimText(readWindowText(GetDlgItem(dialog, IDC_TAB_NAME)));
        if (LOWORD(wParam) == IDC_TAB_NAME) {
            if (HIWORD(wParam) == EN_CHANGE) EnableWindow(GetDlgItem(dialog, IDOK), !typed.empty());
            return 1;
        }
        if (typed.empty()) return 1;
        title = std::move(typed);
        EndDialog(dialog, IDOK);
        return 1;
    }
    return dlgBase::dialogProc(message, wParam, lParam);
}
