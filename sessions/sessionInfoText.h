// sessionInfoText: the summary of a session that the tab tooltips show and
// the session manager copies to the clipboard: the protocol, then the host
// (and the port for network sessions), one per line.
#pragma once
#include <string>

#include "config/SessionInfo.h"

// "Protocol: <text>\r\nHost: " then "COM<n>" (Serial), "Local" (Local), or
// the host in the ANSI code page and "\r\nPort: <n>" (SSH2, Telnet), then
// "\r\nTerminal: xterm-256color" for a session of that type, the SSH2
// login choices that differ from the defaults and "\r\nJump host: <path>"
// for an SSH2 session that names one.
std::u16string sessionInfoText(const SessionInfo& session);
