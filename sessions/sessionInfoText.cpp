// The session summary text.
#include "sessions/sessionInfoText.h"

#include <windows.h>

#include "ui/wideText.h"

std::u16string sessionInfoText(const SessionInfo& s) {
    std::string text = std::string("Protocol: ") + protocolText(s.protocol) + "\r\nHost: ";
    std::u16string host;
    unsigned port = 0;
    switch (s.protocol) {
    case ProtocolKind::Serial:
        return toWide(text + "COM" + std::to_string(s.com), CP_ACP);
    case ProtocolKind::Local:
        return toWide(text + "Local", CP_ACP);
    case ProtocolKind::SSH2:
        host = toWide(s.sshHost, CP_ACP);
        port = s.sshPort;
        break;
    case ProtocolKind::Telnet:
        host = toWide(s.telnetHost, CP_ACP);
        port = s.telnetPort;
        break;
    default:
        return toWide(text, CP_ACP);
    }
    std::string tail = "\r\nPort: " + std::to_string(port);
    // The line is added only for the type a session chose: a linux
    // session's summary stays as it always was.
    if (s.xtermType()) tail += "\r\nTerminal: " + s.terminalType;
    // The SSH2 login choices, where they differ from the defaults.
    if (s.protocol == ProtocolKind::SSH2) {
        if (!s.keyFile.empty()) tail += "\r\nKey file: " + s.keyFile;
        if (s.agentForwarding) tail += "\r\nAgent forwarding: on";
        if (s.keepAliveSeconds) tail += "\r\nKeep-alive: " + std::to_string(s.keepAliveSeconds) + " s";
    }
    std::u16string summary = toWide(text, CP_ACP) + host + toWide(tail, CP_ACP);
    if (s.protocol == ProtocolKind::SSH2 && !s.jumpHost.empty()) summary += u"\r\nJump host: " + s.jumpHost;
    return summary;
}
