// dlgLoginPrompt: what the user-name and password prompts share: OK is
// enabled only while one edit holds text, "Save session" is offered only
// for a session of the session manager, and OK reads the answer before the
// dialog ends.
#pragma once
#include "ui/dlgBase.h"

class dlgLoginPrompt : public dlgBase {
public:
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool saveSession = false;  // valid after IDOK

protected:
    // answerEdit: the edit OK depends on; trimmed: blanks alone count as empty.
    dlgLoginPrompt(HINSTANCE instance, HWND owner, WORD templateId, int answerEdit, bool trimmed, bool canSave);
    // WM_INITDIALOG: the prompt texts; the base then sets up OK, the check
    // box and the focus.
    virtual void onInit() = 0;
    // IDOK: read the answer; the base then reads the check box and ends.
    virtual void onOk() = 0;

private:
    bool hasAnswer() const;

    int answerEdit;
    bool trimmed;
    bool canSave;
};
