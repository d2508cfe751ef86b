// prefPage: the base of the Preference sheet's pages. It describes its page
// to PropertySheetW with the dialog router of dlgBase (dialog is the page's
// window), tells the sheet when the page has changes (PSM_CHANGED,
// PSM_UNCHANGED) and answers PSN_APPLY by calling apply.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "ui/dlgBase.h"

class prefPage : public dlgBase {
public:
    prefPage(WORD templateId, const WCHAR* title) : dlgBase(nullptr, nullptr, templateId), title(title) {}

    // PSP_USETITLE | PSP_USEICONID (no icon), this page's template, title
    // and the page router with this object.
    PROPSHEETPAGEW describe(HINSTANCE instance);

protected:
    // WM_INITDIALOG after the page window is bound; the result goes back.
    virtual INT_PTR onInit() = 0;
    virtual INT_PTR onCommand(WORD id, WORD code, HWND control) = 0;
    // PSN_APPLY: store the page's settings into GlobalSettings.
    virtual void apply() = 0;
    // Messages the page handles besides these; 0 leaves them to the sheet.
    virtual INT_PTR otherMessage(UINT, WPARAM, LPARAM) { return 0; }

    void changed();    // PSM_CHANGED to the sheet
    void unchanged();  // PSM_UNCHANGED to the sheet
    HWND item(int id) const { return GetDlgItem(dialog, id); }
    // The text of a control.
    std::u16string itemText(int id) const;

    // Set while the page fills its own controls, whose EN_CHANGE is no change.
    bool filling = false;

private:
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) final;
    // A page lives in its sheet; it is never a dialog of its own.
    using dlgBase::doModal;

    const WCHAR* title;
};
