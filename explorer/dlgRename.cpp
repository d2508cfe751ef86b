// The Rename dialog of the explorer.
#include "explorer/dlgRename.h"

#include "res/resource.h"
#include "ui/wideText.h"

// Expects text that is already trimmed, as the comparisons are exact: "." is refused but " ."
// would pass. "a/b" is refused, while "..a" is fine because only the whole name ".." counts.
bool usableRemoteName(const std::u16string& trimmed) {
    return !trimmed.empty() && trimmed != u"." && trimmed != u".." && trimmed.find(u'/') == std::u16string::npos;
}

dlgRename::dlgRename(HINSTANCE instance, HWND owner, const std::u16string& oldName)
    : dlgBase(instance, owner, IDD_RENAME), name(oldName) {}

INT_PTR dlgRename::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, IDC_RENAME_NAME, wz(name));
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_RENAME_NAME && HIWORD(wParam) == EN_CHANGE) {
            // Runs on each edit, so OK follows the text as it is typed.
            std::u16string typed = trimText(readWindowText(GetDlgItem(dialog, IDC_RENAME_NAME)));
            EnableWindow(GetDlgItem(dialog, IDOK), usableRemoteName(typed));
            return 1;
        }
        if (LOWORD(wParam) == IDOK) {
            std::u16string typed = trimText(readWindowText(GetDlgItem(dialog, IDC_RENAME_NAME)));
            // Tested again before committing: an unusable text leaves the dialog open and name
            // untouched.
            if (!usableRemoteName(typed)) return 1;
            name = typed;
            EndDialog(dialog, IDOK);
            return 1;
        }
        return dlgBase::dialogProc(message, wParam, lParam);
    default:
        return dlgBase::dialogProc(message, wParam, lParam);
    }
}
