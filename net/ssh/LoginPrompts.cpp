// The host-key question as the user reads it.
#include "net/ssh/LoginPrompts.h"

namespace {

// Port 22 is left out as the default: host "example.org" on port 2222 reads "example.org (port
// 2222)", on port 22 just "example.org".
std::string hostText(const HostKeyQuestion& q) {
    if (q.port == 22) return q.host;
    return q.host + " (port " + std::to_string(q.port) + ")";
}

// The end of both warnings: what happened, and what Yes and No do.
std::string warningEnd(const char* cause, const char* yes) {
    const std::string nl = "\r\n";
    // cause continues this sentence and gets its full stop here, so callers pass it without one;
    // yes must bring its own. "Nothing of yours has been sent" holds because SshLink::open asks
    // before logIn runs.
    return std::string("Someone may be intercepting this connection, or ") + cause +
           ". The connection has been stopped; nothing of yours has been sent." + nl + nl + "Yes: " + yes +
           nl + "No: do not connect.";
}

}  // namespace

std::string hostKeyQuestionText(const HostKeyQuestion& q) {
    const char* nl = "\r\n";
    std::string text;
    // Both warnings return early; any other kind falls through to the unknown-key text.
    if (q.kind == HostKeyQuestion::kChanged) {
        text += "WARNING: the host key of " + hostText(q) + " has CHANGED." + nl + nl;
        text += "Key type: " + q.keyType + nl;
        text += "Stored fingerprint: " + q.storedFingerprint + nl;
        text += "Offered fingerprint: " + q.fingerprint + nl + nl;
        // No Cancel line: verifyHostKey refuses every answer but Replace here.
        return text + warningEnd("the server's key was replaced",
                                 "replace the stored key and connect - only if you know the key was "
                                 "replaced on purpose.");
    }
    if (q.kind == HostKeyQuestion::kOtherType) {
        text += "WARNING: " + hostText(q) + " offered a host key of a type that is not stored for it." + nl + nl;
        // The std::string is needed, as two char pointers cannot be added.
        text += "Stored keys:" + std::string(nl);
        for (const HostKeyQuestion::StoredKey& k : q.storedKeys) text += "    " + k.keyType + " " + k.fingerprint + nl;
        text += "Offered key:" + std::string(nl);
        text += "    " + q.keyType + " " + q.fingerprint + nl + nl;
        // The trailing space matters: warningEnd's first sentence follows on the same line.
        text += "The server did not offer any of the stored key types. ";
        return text + warningEnd("the server's keys were changed",
                                 "add the offered key to the stored keys and connect - only if you know "
                                 "the server has this key.");
    }
    text += "The host key of " + hostText(q) + " is not known." + nl + nl;
    text += "Key type: " + q.keyType + nl;
    text += "Fingerprint: " + q.fingerprint + nl + nl;
    text += "Connect only if this is the fingerprint of the server you mean to reach.";
    text += nl;
    text += nl;
    // False when no known-hosts file is set or it could not be read; verifyHostKey then skips
    // storing even if the answer is Remember.
    if (q.canRemember) {
        text += "Yes: trust this key, remember it and connect.";
        text += nl;
        text += "No: connect this time only.";
    } else {
        text += "Yes or No: connect this time only (the key cannot be remembered).";
    }
    // Ends the last line of either branch.
    text += nl;
    text += "Cancel: do not connect.";
    return text;
}
