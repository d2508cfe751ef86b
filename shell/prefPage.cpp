// The Preference pages' exchange with the sheet.
#include "shell/prefPage.h"

#include <vector>

#include "ui/wideText.h"

// Describes a page to the property sheet and passes the page's messages to the derived class's
// handlers. describe comes first: it stores the module and puts this object, as a dlgBase pointer,
// into lParam for pageRouter. While onInit or apply runs, filling is set and changed() sends
// nothing, so the page's own writes to its controls do not count as edits.
PROPSHEETPAGEW prefPage::describe(HINSTANCE module) {
    instance = module;
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_USETITLE | PSP_USEICONID;
    p.hInstance = instance;
    p.pszTemplate = MAKEINTRESOURCEW(templateId);
    p.pszTitle = title;
    p.pfnDlgProc = pageRouter;
    p.lParam = reinterpret_cast<LPARAM>(static_cast<dlgBase*>(this));
    return p;
}

void prefPage::changed() {
    if (!filling) SendMessageW(GetParent(dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(dialog), 0);
}

void prefPage::unchanged() { SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0); }

std::u16string prefPage::itemText(int id) const {
    HWND control = item(id);
    int length = control ? GetWindowTextLengthW(control) : 0;
    if (length <= 0) return {};
    std::vector<WCHAR> buffer(size_t(length) + 1);
    GetWindowTextW(control, buffer.data(), length + 1);
    return u16(buffer.data());
}

INT_PTR prefPage::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        filling = true;
        INT_PTR result = onInit();
        filling = false;
        return result;
    }
    case WM_COMMAND:
        return onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || header->code != UINT(PSN_APPLY)) return otherMessage(message, wParam, lParam);
        filling = true;
        apply();
        filling = false;
        unchanged();
        // The sheet reads the answer to PSN_APPLY from DWLP_MSGRESULT; the TRUE returned below
        // only says that the message was handled.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    default:
        return otherMessage(message, wParam, lParam);
    }
}
