// dlgButton: dialog 206 "Button Design - Powered by Lua language". Edits a
// button's label, description and script; Run shows what the script
// produces (or "Run script failed!" and the error) on the "Result" tab
// without sending it anywhere. Resizable: the edits grow with the dialog and
// the buttons keep their distance from the bottom-right corner.
#pragma once
#include <string>

#include "ui/dlgBase.h"

class dlgButton : public dlgBase {
public:
    dlgButton(HINSTANCE instance, HWND owner);
    ~dlgButton() override;
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Runs the dialog with these fields: IDOK or IDCANCEL.
    virtual INT_PTR doModalWith(const std::u16string& label, const std::u16string& script,
                                const std::u16string& description);

    // The edited fields, valid after IDOK.
    std::u16string label;
    std::u16string script;
    std::u16string description;

private:
    enum Tab { ScriptTab = 0, ResultTab = 1 };
    // A control that follows the dialog's size, with its rectangle in the
    // dialog's (or for the script edit, the tab control's) client area at
    // WM_INITDIALOG.
    struct Anchor {
        HWND control;
        RECT start;
        bool grows;  // true: width and height follow; false: position follows
        bool followsWidthOnly;
    };

    void onInit();
    void createScriptEdit();
    void rememberAnchors();
    void onSize(int width, int height);
    void onLabelChanged();
    void onTabChanged();
    void showTab(Tab tab);
    void runScript();
    void finish();
    Tab currentTab() const;

    HWND tabs = nullptr;
    HWND scriptEdit = nullptr;
    HFONT editFont = nullptr;
    std::u16string result;  // the last Run's text, "\r\n" line ends
    SIZE startClient{};
    Anchor anchors[7] = {};
    int anchorCount = 0;
};
