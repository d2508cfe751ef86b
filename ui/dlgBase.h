// dlgBase: the base of every dialog, modal, modeless or a property-sheet
// page. doModal and createModeless run the dialog template through the one
// dialog router, which binds the dialog handle to the object and hands
// every message to dialogProc.
#pragma once
#include <windows.h>

class dlgBase {
public:
    dlgBase(HINSTANCE instance, HWND owner, WORD templateId)
        : instance(instance), owner(owner), templateId(templateId) {}
    dlgBase(const dlgBase&) = delete;
    dlgBase& operator=(const dlgBase&) = delete;
    virtual ~dlgBase() = default;

    // DialogBoxParamW(instance, template, owner, router, this): the button
    // id that ended the dialog, or -1 when it could not be shown.
    virtual INT_PTR doModal();
    // The base answers WM_INITDIALOG with 1 and ends the dialog with the
    // button id on IDOK and IDCANCEL; everything else gives 0.
    virtual INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // CreateDialogParamW(instance, template, ownerWindow, router, this): the
    // dialog's window, shown by the caller; null when it could not be made.
    HWND createModeless(HWND ownerWindow);

    static INT_PTR CALLBACK dialogRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The same for the pages of a property sheet, whose WM_INITDIALOG
    // carries the PROPSHEETPAGEW: its lParam is the page object.
    static INT_PTR CALLBACK pageRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance;
    HWND owner;
    HWND dialog = nullptr;  // valid only while the dialog runs
    WORD templateId;
};
