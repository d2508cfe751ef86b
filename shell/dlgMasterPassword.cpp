#include "shell/dlgMasterPassword.h"

#include <string>

#include "config/PasswordCrypt.h"
#include "res/resource.h"
#include "ui/dlgBase.h"
#include "ui/wideText.h"

namespace {

// The bytes of the key's passphrase: the typed text in UTF-8, so the same
// master password opens the key whatever the code page.
std::string typedSecret(HWND dialog, int id) { return toNarrow(readWindowText(GetDlgItem(dialog, id)), CP_UTF8); }

void wipe(std::string& s) {
    if (!s.empty()) SecureZeroMemory(&s[0], s.size());
    s.clear();
}

class dlgAsk : public dlgBase {
public:
    dlgAsk(HINSTANCE instance, HWND owner) : dlgBase(instance, owner, IDD_MASTER_PASSWORD) {}
    ~dlgAsk() override { wipe(secret); }
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) secret = typedSecret(dialog, IDC_MASTER_PASSWORD);
        return dlgBase::dialogProc(message, wParam, lParam);
    }
    std::string secret;
};

class dlgSet : public dlgBase {
public:
    dlgSet(HINSTANCE instance, HWND owner) : dlgBase(instance, owner, IDD_SET_MASTER_PASSWORD) {}
    ~dlgSet() override { wipe(secret); }
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            std::string first = typedSecret(dialog, IDC_NEW_MASTER_PASSWORD);
            std::string again = typedSecret(dialog, IDC_CONFIRM_MASTER_PASSWORD);
            const bool same = first == again;
            wipe(again);
            if (!same) {
                wipe(first);
                MessageBoxW(dialog, L"The two entries differ.", L"Kestrum", MB_OK | MB_ICONWARNING);
                return 1;
            }
            secret = std::move(first);
        }
        return dlgBase::dialogProc(message, wParam, lParam);
    }
    std::string secret;
};

HINSTANCE instanceOf(HWND owner) {
    return owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)) : GetModuleHandleW(nullptr);
}

}  // namespace

bool askMasterPassword(HWND owner, PasswordKeyPair& keys) {
    for (;;) {
        dlgAsk ask(instanceOf(owner), owner);
        if (ask.doModal() != IDOK) return false;
        if (keys.unlock(ask.secret)) return true;
        MessageBoxW(owner, L"Wrong master password.", L"Kestrum", MB_OK | MB_ICONWARNING);
    }
}

void changeMasterPassword(HWND owner, PasswordKeyPair& keys) {
    // A run that had no stored password to read has not opened the key yet.
    keys.loadPasswordKeys();
    if (keys.isLocked() && !keys.isProtected()) {
        MessageBoxW(owner, L"The key of the stored passwords is sealed for another Windows user and cannot be opened.",
                    L"Kestrum", MB_OK | MB_ICONWARNING);
        return;
    }
    if (keys.isLocked() && !askMasterPassword(owner, keys)) return;
    if (!keys.createPasswordKeys()) {
        MessageBoxW(owner, L"The key of the stored passwords cannot be read or created.", L"Kestrum",
                    MB_OK | MB_ICONERROR);
        return;
    }
    dlgSet set(instanceOf(owner), owner);
    if (set.doModal() != IDOK) return;
    if (!keys.setMasterPassword(set.secret)) {
        MessageBoxW(owner, L"The key file could not be rewritten; it is as it was.", L"Kestrum",
                    MB_OK | MB_ICONERROR);
        return;
    }
    MessageBoxW(owner, set.secret.empty() ? L"The stored passwords have no master password now."
                                          : L"The stored passwords are sealed with the master password.",
                L"Kestrum", MB_OK | MB_ICONINFORMATION);
}
