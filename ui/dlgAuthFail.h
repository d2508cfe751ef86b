// dlgAuthFail: dialog 173, shown when the server refused an SSH2 login
// (message 1028): OK tries again, Cancel gives up.
#pragma once
#include <string>

#include "ui/dlgBase.h"

class dlgAuthFail : public dlgBase {
public:
    dlgAuthFail(HINSTANCE instance, HWND owner, const std::string& user, const std::string& host);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::string user;
    std::string host;
};
