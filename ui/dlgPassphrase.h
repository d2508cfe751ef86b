// dlgPassphrase: the passphrase of a private key file, asked by an SSH2
// worker (message 5140) when the key has one, and again after a wrong one.
// Never saved: there is no "Save session" here.
#pragma once
#include <string>

#include "ui/dlgLoginPrompt.h"

class dlgPassphrase : public dlgLoginPrompt {
public:
    // keyFile: the native path (UTF-8) the worker opens.
    dlgPassphrase(HINSTANCE instance, HWND owner, const std::string& keyFile, bool again);
    ~dlgPassphrase() override;

    // Valid after IDOK: the passphrase in UTF-8 (what OpenSSH's tools hash),
    // erased when the dialog object dies.
    std::string passphrase;

private:
    void onInit() override;
    void onOk() override;

    std::string keyFile;
    bool again;
};
