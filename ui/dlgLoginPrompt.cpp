// The common behaviour of the SSH2 login prompts.
#include "ui/dlgLoginPrompt.h"

#include "res/resource.h"
#include "ui/dialogText.h"

// Runs a prompt that depends on one edit. WM_INITDIALOG calls the derived onInit before it
// disables OK, each EN_CHANGE of the edit sets OK again through hasAnswer, and IDOK calls onOk
// before the base ends the dialog.
dlgLoginPrompt::dlgLoginPrompt(HINSTANCE inst, HWND ownerWindow, WORD id, int edit, bool trim, bool offerSave)
    : dlgBase(inst, ownerWindow, id), answerEdit(edit), trimmed(trim), canSave(offerSave) {}

// Three blanks give false with trimmed set; without it the length 3 gives true, so blanks alone
// can be a password.
bool dlgLoginPrompt::hasAnswer() const {
    return trimmed ? !trimmedItemText(dialog, answerEdit).empty()
                   : GetWindowTextLengthW(GetDlgItem(dialog, answerEdit)) > 0;
}

INT_PTR dlgLoginPrompt::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        onInit();
        showItem(dialog, IDC_SAVE_SESSION, canSave);
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        SetFocus(GetDlgItem(dialog, answerEdit));
        return 0;  // the focus is set
    }
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == answerEdit && HIWORD(wParam) == EN_CHANGE) {
            EnableWindow(GetDlgItem(dialog, IDOK), hasAnswer());
            return 1;
        }
        if (id == IDOK) {
            // Return in the edit arrives here even while OK is disabled.
            if (!hasAnswer()) return 1;
            onOk();
            // Read before the base ends the dialog, while the check box still exists; without
            // canSave the result is false whatever the box holds.
            saveSession = canSave && isItemChecked(dialog, IDC_SAVE_SESSION);
        }
    }
    return dlgBase::dialogProc(message, wParam, lParam);
}
