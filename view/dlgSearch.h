// dlgSearch: the modal "Search" dialog (228) over one terminal's scrollback.
// It keeps the pattern and the search position for as long as it is open,
// so pressing "Search" again finds the next hit in the same direction.
#pragma once
#include <cstdint>
#include <string>

#include "ui/dlgBase.h"

class terminal;

class dlgSearch : public dlgBase {
public:
    dlgSearch(HINSTANCE instance, HWND owner, terminal& target);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    INT_PTR onInitDialog();
    void onPatternChanged();
    void onSearch();
    bool isChecked(int id) const;

    terminal& target;
    std::u16string pattern;
    int32_t line = -1;    // ring index of the search position, -1 before the first hit
    int32_t offset = -1;  // character offset within that logical line
};
