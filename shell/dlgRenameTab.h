// dlgRenameTab: dialog 440 "Rename Tab". Starts with the tab's title; OK is
// enabled only while the trimmed text is not empty, and gives it as the
// new title.
#pragma once
#include <string>

#include "ui/dlgBase.h"

class dlgRenameTab : public dlgBase {
public:
    dlgRenameTab(HINSTANCE instance, HWND owner, const std::u16string& title);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::u16string title;  // the old title on entry, the new one after IDOK
};
