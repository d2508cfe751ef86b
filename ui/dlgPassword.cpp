// The password prompt of an SSH2 login.
#include "ui/dlgPassword.h"

#include "res/resource.h"
#include "ui/dialogText.h"
#include "ui/wideText.h"

namespace {
// Builds the password prompt's texts and runs the prompt on the shared one-edit base. onInit picks
// the text by afterRefusal and shows the user name, and onOk stores the typed password. Both texts
// name the account the same way: user root on host box gives root@box.
std::u16string account(const std::string& user, const std::string& host) {
    return toWide(user, CP_THREAD_ACP) + u"@" + toWide(host, CP_THREAD_ACP);
}
}  // namespace

std::u16string failedLoginText(const std::string& user, const std::string& host) {
    return u"Failed to authorize account " + account(user, host) + u" !";
}

std::u16string passwordPromptText(const std::string& user, const std::string& host) {
    return u"Enter the password of " + account(user, host) + u":";
}

// The false before offerSave turns trimming off in the base, so a password of blanks alone enables
// OK.
dlgPassword::dlgPassword(HINSTANCE inst, HWND ownerWindow, const std::string& userName,
                         const std::string& hostName, bool offerSave, bool refused)
    : dlgLoginPrompt(inst, ownerWindow, IDD_PASSWORD, IDC_LOGIN_PASSWORD, false, offerSave),
      user(userName),
      host(hostName),
      afterRefusal(refused) {}

dlgPassword::~dlgPassword() { eraseText(password); }

void dlgPassword::onInit() {
    SetDlgItemTextW(dialog, IDC_PROMPT,
                    wz(afterRefusal ? failedLoginText(user, host) : passwordPromptText(user, host)));
    SetDlgItemTextW(dialog, IDC_LOGIN_USER, wz(toWide(user, CP_THREAD_ACP)));
}

void dlgPassword::onOk() {
    std::u16string typed = itemText(dialog, IDC_LOGIN_PASSWORD);
    // Erases the old password first, since assigning a new one may release its buffer.
    eraseText(password);
    password = toNarrow(typed, CP_THREAD_ACP);
    eraseText(typed);
}
