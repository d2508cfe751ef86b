// dlgPassword: dialog 172, asked by an SSH2 worker (message 1027) before a
// login without a password and after a refused one; only the second kind
// says a login failed. The password is taken as typed; "Save session" only
// for a session of the session manager.
#pragma once
#include <string>

#include "ui/dlgLoginPrompt.h"

class dlgPassword : public dlgLoginPrompt {
public:
    // user, host: 8-bit in the thread's ANSI code page.
    dlgPassword(HINSTANCE instance, HWND owner, const std::string& user, const std::string& host, bool canSave,
                bool afterRefusal);
    ~dlgPassword() override;

    // Valid after IDOK: the password in the thread's ANSI code page, erased
    // when the dialog object dies.
    std::string password;

private:
    void onInit() override;
    void onOk() override;

    std::string user;
    std::string host;
    bool afterRefusal;
};

// "Enter the password of <user>@<host>:", the prompt before any attempt.
std::u16string passwordPromptText(const std::string& user, const std::string& host);

// "Failed to authorize account <user>@<host> !", the prompt of dlgPassword
// after a refusal and the first line of dlgAuthFail's message.
std::u16string failedLoginText(const std::string& user, const std::string& host);
