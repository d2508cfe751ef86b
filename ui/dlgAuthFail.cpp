// The failed-login message of an SSH2 login.
#include "ui/dlgAuthFail.h"

#include "res/resource.h"
#include "ui/dlgPassword.h"
#include "ui/wideText.h"

dlgAuthFail::dlgAuthFail(HINSTANCE inst, HWND ownerWindow, const std::string& userName,
                         const std::string& hostName)
    : dlgBase(inst, ownerWindow, IDD_AUTH_FAIL), user(userName), host(hostName) {}

INT_PTR dlgAuthFail::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        SetDlgItemTextW(dialog, IDC_PROMPT,
                        wz(failedLoginText(user, host) + u"\r\nOK tries again; Cancel ends the login."));
    return dlgBase::dialogProc(message, wParam, lParam);
}
