// The host-key question as the user reads it.
#include "net/ssh/LoginPrompts.h"

namespace {

std::string hostText(const HostKeyQuestion& q) {
    if (q.port == 22) return q.host;
    return q.host + " (port " + std::to_string(q.port) + ")";
}

}  // namespace

std::string hostKeyQuestionText(const HostKeyQuestion& q) {
    const char* nl = "\r\n";
    std::string text;
    if (q.kind == HostKeyQuestion::kChanged) {
        text += "WARNING: the host key of " + hostText(q) + " has CHANGED." + nl + nl;
        text += "Key type: " + q.keyType + nl;
        text += "Stored fingerprint: " + q.storedFingerprint + nl;
        text += "Offered fingerprint: " + q.fingerprint + nl + nl;
        text += "Someone may be intercepting this connection, or the server's key was "
                "replaced. The connection has been stopped; nothing of yours has been sent.";
        text += nl;
        text += nl;
        text += "Yes: replace the stored key and connect - only if you know the key was "
                "replaced on purpose.";
        text += nl;
        text += "No: do not connect.";
        return text;
    }
    text += "The host key of " + hostText(q) + " is not known." + nl + nl;
    text += "Key type: " + q.keyType + nl;
    text += "Fingerprint: " + q.fingerprint + nl + nl;
    text += "Connect only if this is the fingerprint of the server you mean to reach.";
    text += nl;
    text += nl;
    if (q.canRemember) {
        text += "Yes: trust this key, remember it and connect.";
        text += nl;
        text += "No: connect this time only.";
    } else {
        text += "Yes or No: connect this time only (the key cannot be remembered).";
    }
    text += nl;
    text += "Cancel: do not connect.";
    return text;
}
