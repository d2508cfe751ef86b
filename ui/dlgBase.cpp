// The modal dialog base and the dialog router. No exception may leave the
// router: it reports on stderr and answers 0.
#include "ui/dlgBase.h"

#include <commctrl.h>

#include <cstdio>
#include <exception>

// Runs a dialog template modally and routes its window messages to a C++ object. The object's
// address travels as the creation parameter to WM_INITDIALOG, where the router stores it in the
// window's user data; later messages find the object there. The object must therefore outlive the
// window.
INT_PTR dlgBase::doModal() {
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, dialogRouter,
                           reinterpret_cast<LPARAM>(this));
}

HWND dlgBase::createModeless(HWND ownerWindow) {
    return CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), ownerWindow, dialogRouter,
                              reinterpret_cast<LPARAM>(this));
}

INT_PTR dlgBase::dialogProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

INT_PTR CALLBACK dlgBase::dialogRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<dlgBase*>(lParam);
        // Set before dialogProc runs, so that its WM_INITDIALOG code can already use the handle.
        if (self) self->dialog = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    }
    auto* self = reinterpret_cast<dlgBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is bound yet.
    if (!self) return FALSE;
    INT_PTR result = 0;
    try {
        result = self->dialogProc(message, wParam, lParam);
    } catch (const std::exception& e) {
        fprintf(stderr, "dialogRouter: exception in message %u: %s\n", message, e.what());
    } catch (...) {
        fprintf(stderr, "dialogRouter: exception in message %u: unknown\n", message);
    }
    // The last message of the window: unbinding comes after dialogProc, which may still need the
    // handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->dialog = nullptr;
    }
    return result;
}

INT_PTR CALLBACK dlgBase::pageRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Unwrapped here, so dialogProc also receives the page object as lParam.
    if (message == WM_INITDIALOG && lParam) lParam = reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam;
    return dialogRouter(hwnd, message, wParam, lParam);
}
