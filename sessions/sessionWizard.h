// sessionWizard: the "New session wizard", a six-page Wizard97 property
// sheet that fills a SessionInfo and its name: protocol, then the SSH2
// parameters and the SSH2 port forwards, or the Telnet or serial
// parameters, then the name. The session manager runs it
// for "New session" (a default session, no name) and "Edit" (a copy of the
// item's session and its name). GUI thread only.
#pragma once
#include <string>
#include <vector>

#include <windows.h>

#include "config/SessionInfo.h"

class sessionWizard {
public:
    sessionWizard(HINSTANCE instance, HWND owner, const SessionInfo& session, const std::u16string& name)
        : instance(instance), owner(owner), session(session), name(name) {}

    // Shows the wizard modally: 1 when the user pressed Finish (session and
    // name then hold the result), 2 otherwise.
    int run();

    HINSTANCE instance;
    HWND owner;
    SessionInfo session;
    std::u16string name;
    // The saved SSH2 sessions the forwarding page offers as jump hosts
    // (paths, as SessionInfo::jumpHost holds them).
    std::vector<std::u16string> jumpChoices;
    bool finished = false;
};
