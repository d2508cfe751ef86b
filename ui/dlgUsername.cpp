// The user-name prompt of an SSH2 login.
#include "ui/dlgUsername.h"

#include "res/resource.h"
#include "ui/dialogText.h"
#include "ui/wideText.h"

// A name of blanks only would be stored empty and asked for again and
// again, so OK needs more than blanks.
dlgUsername::dlgUsername(HINSTANCE inst, HWND ownerWindow, const std::string& hostName, bool offerSave)
    : dlgLoginPrompt(inst, ownerWindow, IDD_USERNAME, IDC_LOGIN_USER, true, offerSave), host(hostName) {}

void dlgUsername::onInit() {
    std::u16string prompt =
        u"Please enter the username to login the host " + toWide(host, CP_THREAD_ACP) + u" !";
    SetDlgItemTextW(dialog, IDC_PROMPT, wz(prompt));
}

void dlgUsername::onOk() { user = toNarrow(trimmedItemText(dialog, IDC_LOGIN_USER), CP_THREAD_ACP); }
