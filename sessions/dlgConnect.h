// dlgConnect: the Quick Connect dialog (170). The user picks SSH2, Telnet or
// Serial and fills that protocol's fields; on Connect the dialog holds the
// session and where to open it. The main frame decides what happens next.
#pragma once
#include "config/SessionInfo.h"
#include "ui/dlgBase.h"

class dlgConnect : public dlgBase {
public:
    // hasCurrentTab enables "Open in current tab".
    dlgConnect(HINSTANCE instance, HWND owner, bool hasCurrentTab);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Valid after IDOK.
    SessionInfo session;
    bool openInCurrentTab = false;
    bool saveSession = false;

private:
    INT_PTR onInitDialog();
    void onProtocolChanged();
    void onPortChanged();
    void showProtocolControls();
    void updateConnectButton();
    void onOk();
    ProtocolKind selectedProtocol() const;

    // Cleared once the port text differs from the chosen protocol's
    // default, which then stops following the protocol.
    bool portUntouched = true;
    bool hasCurrentTab;
};
