// The Preference pages' router and their exchange with the sheet. No
// exception leaves the router: it reports on stderr and answers 0.
#include "shell/prefPage.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "ui/wideText.h"

// Connects a page object to its dialog window and carries messages from one to the other. The
// object's address goes into the page description, comes back to pageRouter with WM_INITDIALOG and
// is then kept in the window's user data. From there pageProc hands initialisation, commands and
// PSN_APPLY to the derived page's methods. The page object must therefore outlive the sheet.
PROPSHEETPAGEW prefPage::describe(HINSTANCE instance) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.dwFlags = PSP_USETITLE | PSP_USEICONID;
    p.hInstance = instance;
    p.pszTemplate = MAKEINTRESOURCEW(templateId);
    p.pszTitle = title;
    p.pfnDlgProc = pageRouter;
    p.lParam = reinterpret_cast<LPARAM>(this);
    return p;
}

void prefPage::changed() {
    // The sheet is the parent of the page window, so this works only while page is bound.
    if (!filling) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

void prefPage::unchanged() { SendMessageW(GetParent(page), PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0); }

std::u16string prefPage::itemText(int id) const {
    HWND control = item(id);
    // A missing control counts as empty text.
    int length = control ? GetWindowTextLengthW(control) : 0;
    if (length <= 0) return {};
    // One more character for the terminating null, which GetWindowTextW counts in its limit.
    std::vector<WCHAR> buffer(size_t(length) + 1);
    GetWindowTextW(control, buffer.data(), length + 1);
    return u16(buffer.data());
}

INT_PTR prefPage::pageProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Setting a control's text sends EN_CHANGE at once, inside onInit; the flag keeps changed
        // from reporting it as the user's edit.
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
        // apply may write corrected values back into the controls, as pageLine does, so the flag
        // is needed here as well.
        filling = true;
        apply();
        filling = false;
        unchanged();
        // A dialog procedure's return value only says that the notification was handled; the
        // answer itself is read from DWLP_MSGRESULT.
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    default:
        return otherMessage(message, wParam, lParam);
    }
}

INT_PTR CALLBACK prefPage::pageRouter(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the sheet's copy of the page description.
        auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        auto* self = description ? reinterpret_cast<prefPage*>(description->lParam) : nullptr;
        if (self) self->page = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<prefPage*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is bound yet; FALSE
    // leaves them to the dialog's default handling.
    if (!self) return FALSE;
    INT_PTR result = 0;
    try {
        result = self->pageProc(message, wParam, lParam);
    } catch (const std::exception& e) {
        fprintf(stderr, "pageRouter: exception in message %u: %s\n", message, e.what());
    } catch (...) {
        fprintf(stderr, "pageRouter: exception in message %u: unknown\n", message);
    }
    // The binding is undone only after pageProc has seen this last message, so the page can still
    // use its window while handling it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->page = nullptr;
    }
    return result;
}
