// dlgUsername: dialog 171 "Enter SSH2 Username", asked by an SSH2 worker
// (message 1026) when the session has no user name. OK needs a name;
// "Save session" is offered only for a session of the session manager.
#pragma once
#include <string>

#include "ui/dlgLoginPrompt.h"

class dlgUsername : public dlgLoginPrompt {
public:
    // host: 8-bit in the thread's ANSI code page. canSave shows "Save session".
    dlgUsername(HINSTANCE instance, HWND owner, const std::string& host, bool canSave);

    // Valid after IDOK: the name without blanks at both ends, in the
    // thread's ANSI code page.
    std::string user;

private:
    void onInit() override;
    void onOk() override;

    std::string host;
};
