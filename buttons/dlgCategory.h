// dlgCategory: dialog 205 "Kestrum - Category", the name of a new or
// renamed category. OK is enabled only while the trimmed name is not empty;
// duplicate names are accepted.
#pragma once
#include <string>

#include "ui/dlgBase.h"

class dlgCategory : public dlgBase {
public:
    dlgCategory(HINSTANCE instance, HWND owner);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Runs the dialog with initialName in the edit: IDOK or IDCANCEL.
    virtual INT_PTR doModalWith(const std::u16string& initialName);

    std::u16string name;  // trimmed; valid after IDOK
};
