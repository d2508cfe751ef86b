// The one plain line a worker writes into its terminal when a connection
// attempt fails or the far end ends it ("Connection refused (127.0.0.1 port
// 1)", "Host not found: no-such-host.invalid", "Connection closed by the
// server"). Names and texts that come from the user or the peer are made
// printable first, so the line can never carry a control sequence.
#pragma once
#include <cstdint>
#include <string>

namespace failureText {

// Longest text taken from a peer (a server's disconnect reason).
constexpr size_t kMaxPeerText = 200;

// "Host not found: " + host.
std::string hostNotFound(const std::string& host);
// The system's text for error (errno value), then " (host port N)":
// "Connection refused (127.0.0.1 port 1)", "Connection timed out (...)".
std::string connectFailed(int error, const std::string& host, uint16_t port);
// "Connection closed by the server", with the server's own reason after a
// colon when it gave one ("...: Too many authentication failures").
std::string closedByServer(const std::string& reason = {});
// "SSH2 handshake failed (host port N)".
std::string handshakeFailed(const std::string& host, uint16_t port);
// Control characters (C0, DEL and the UTF-8 encoded C1 range) become '?',
// and the text is cut after maxBytes bytes.
std::string printable(const std::string& text, size_t maxBytes = std::string::npos);

}  // namespace failureText
