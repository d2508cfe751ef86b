// dlgCreateFolder: dialog 209 "Create Folder": the name ("New Folder" to
// start with) and the nine permission boxes, shown in octal. The boxes can
// be changed only while "Set permissions" is ticked; the mode returned is
// always the boxes' bits (0755 when left alone).
#pragma once
#include <cstdint>
#include <string>

#include "ui/dlgBase.h"

class dlgCreateFolder : public dlgBase {
public:
    dlgCreateFolder(HINSTANCE instance, HWND owner);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::u16string name;  // trimmed, after IDOK
    uint32_t mode = 0755;

private:
    void onInit();
    void enableBoxes(bool on);
    void showMode();
};
