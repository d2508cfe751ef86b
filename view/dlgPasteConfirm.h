// dlgPasteConfirm: the question before a long paste (dialog 231). Shows the
// text in the read-only edit 1109; OK pastes, anything else cancels.
#pragma once
#include <string>

#include "ui/dlgBase.h"

class dlgPasteConfirm : public dlgBase {
public:
    // Longest text the edit shows. Wine's edit control needs tens of
    // seconds for a few megabytes, so a longer paste is shown by its start
    // and a last line saying how much more will be sent.
    static constexpr size_t kPreviewChars = 65536;

    // text: what will be sent, with "\r\n" line ends for the edit control.
    dlgPasteConfirm(HINSTANCE instance, HWND owner, std::u16string text);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::u16string text;
};
