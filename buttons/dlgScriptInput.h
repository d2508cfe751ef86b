// dlgScriptInput: dialog 208, the box a script's `dialog` call opens. Its
// labels and fields are made at WM_INITDIALOG from the DialogRequest, laid
// out in columns by DialogGrid; OK stays disabled while a required field is
// blank. On OK every item's value holds its trimmed text in the script's
// code page (UTF-8). No Lua runs in here: the script host reads the values after the
// modal loop has returned.
#pragma once
#include <vector>

#include "buttons/DialogGrid.h"
#include "buttons/ScriptHost.h"
#include "ui/dlgBase.h"

class dlgScriptInput : public dlgBase {
public:
    dlgScriptInput(HINSTANCE instance, HWND owner, DialogRequest& request);
    ~dlgScriptInput() override;
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static constexpr int kFirstFieldId = 2000;        // field i has id kFirstFieldId + i
    static constexpr UINT kRevalidate = WM_APP + 20;  // posted after a combo box changed

    void onInit();
    void sizeAndCentre(int columns);
    void createFields(int columns);
    void placeButtons();
    void validate();
    void storeValues();
    std::u16string fieldText(size_t index) const;

    DialogRequest& request;
    DialogGrid grid;
    HFONT font = nullptr;
    std::vector<HWND> fields;  // the control of each item, in item order
};
