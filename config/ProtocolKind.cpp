/*
 * Converts session kinds to text and back by scanning one shared table, so the two directions
 * cannot disagree; a kind outside the table gives "unknown", which does not read back as a kind.
 */
#include "config/ProtocolKind.h"

namespace {
struct ProtocolName {
    ProtocolKind kind;
    const char* text;
};
constexpr ProtocolName kNames[] = {
    {ProtocolKind::SSH2, "SSH2"},
    {ProtocolKind::Telnet, "Telnet"},
    {ProtocolKind::Serial, "Serial"},
    {ProtocolKind::Local, "Local"},
};
}  // namespace

const char* protocolText(ProtocolKind kind) {
    for (const auto& n : kNames)
        if (n.kind == kind) return n.text;
    return "unknown";
}

bool protocolFromText(const std::string& text, ProtocolKind& out) {
    for (const auto& n : kNames) {
        if (text == n.text) {
            out = n.kind;
            return true;
        }
    }
    return false;
}
