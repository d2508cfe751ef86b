// The paste confirmation dialog.
#include "view/dlgPasteConfirm.h"

#include <utility>

#include "res/resource.h"
#include "ui/wideText.h"

dlgPasteConfirm::dlgPasteConfirm(HINSTANCE inst, HWND ownerWindow, std::u16string pasteText)
    : dlgBase(inst, ownerWindow, IDD_PASTE_CONFIRM), text(std::move(pasteText)) {}

INT_PTR dlgPasteConfirm::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        HWND edit = GetDlgItem(dialog, IDC_PASTE_TEXT);
        // The edit control's default limit (32 K characters) would cut the
        // preview of a long paste short.
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        if (text.size() <= kPreviewChars) {
            SetWindowTextW(edit, wz(text));
        } else {
            WCHAR more[80];
            wsprintfW(more, L"\r\n[... %u more characters]", unsigned(text.size() - kPreviewChars));
            SetWindowTextW(edit, wz(text.substr(0, kPreviewChars) + u16(more)));
        }
        return 1;
    }
    return dlgBase::dialogProc(message, wParam, lParam);
}
