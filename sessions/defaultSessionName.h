// The name a newly saved session gets (Quick Connect and the new-session
// wizard): the host and the protocol, the COM port, or "Local Session".
#pragma once
#include <string>

#include "config/SessionInfo.h"

// 8-bit text: SSH2 sshHost + " (SSH2)", Telnet telnetHost + " (Telnet)",
// Serial "COM" + com, Local "Local Session".
std::string defaultSessionName(const SessionInfo& session);
