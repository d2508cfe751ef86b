// dlgRename: dialog 193 "Rename". Starts with the old name; OK is enabled
// only while the trimmed text is a usable name (not empty, no "/", not "."
// or ".."), and gives the trimmed text as the new name.
#pragma once
#include <string>

#include "ui/dlgBase.h"

class dlgRename : public dlgBase {
public:
    dlgRename(HINSTANCE instance, HWND owner, const std::u16string& oldName);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::u16string name;  // the old name on entry, the new one after IDOK
};

// A name typed for one remote item: false when it is empty or would reach
// another folder ("/" inside, "." or "..").
bool usableRemoteName(const std::u16string& trimmed);
