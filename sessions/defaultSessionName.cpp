// The default name of a saved session.
#include "sessions/defaultSessionName.h"

// Builds the name from the protocol's own field: sshHost "example" gives "example (SSH2)", com 3
// gives "COM3"; an unlisted protocol falls to "Local Session".
std::string defaultSessionName(const SessionInfo& session) {
    switch (session.protocol) {
    case ProtocolKind::SSH2:
        return session.sshHost + " (SSH2)";
    case ProtocolKind::Telnet:
        return session.telnetHost + " (Telnet)";
    case ProtocolKind::Serial:
        return "COM" + std::to_string(session.com);
    case ProtocolKind::Local:
    default:
        return "Local Session";
    }
}
