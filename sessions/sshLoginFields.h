// The SSH2 login fields that Quick Connect and the wizard's SSH2 page
// share: the key file with its Browse... button, agent forwarding and the
// keep-alive interval in seconds.
#pragma once
#include <windows.h>

#include "config/SessionInfo.h"

// The ids of the fields, for a dialog that shows them with SSH2 only.
extern const int kSshLoginFieldIds[6];

void showSshLoginFields(HWND dialog, const SessionInfo& session);
void readSshLoginFields(HWND dialog, SessionInfo& session);
// A click on Browse...: the chosen file goes into the key file edit. True
// when the command was the button's.
bool onSshLoginCommand(HWND dialog, int id);
