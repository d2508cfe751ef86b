// The category name dialog.
#include "buttons/dlgCategory.h"

#include "res/resource.h"
#include "ui/wideText.h"

dlgCategory::dlgCategory(HINSTANCE inst, HWND ownerWindow) : dlgBase(inst, ownerWindow, IDD_CATEGORY) {}

// The name is set before the modal loop starts because WM_INITDIALOG fills the edit from it.
INT_PTR dlgCategory::doModalWith(const std::u16string& initialName) {
    name = initialName;
    return doModal();
}

INT_PTR dlgCategory::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, IDC_CATEGORY_NAME, wz(name));
        EnableWindow(GetDlgItem(dialog, IDOK), !trimText(name).empty());
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_CATEGORY_NAME && HIWORD(wParam) == EN_CHANGE) {
            // Read again on each edit rather than at OK, so it is already current when the dialog
            // closes. Once the user has typed, a cancel therefore leaves the last edit here, not
            // initialName.
            name = trimText(readWindowText(GetDlgItem(dialog, IDC_CATEGORY_NAME)));
            EnableWindow(GetDlgItem(dialog, IDOK), !name.empty());
            return 1;
        }
        return dlgBase::dialogProc(message, wParam, lParam);
    default:
        return dlgBase::dialogProc(message, wParam, lParam);
    }
}
