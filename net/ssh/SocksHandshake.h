// SocksHandshake: the server side of one SOCKS client's request on a
// dynamic forward, as bytes arrive: SOCKS 4 and 4a (RFC-less, the NEC
// text) and SOCKS 5 (RFC 1928) without authentication, CONNECT only. A
// domain name is passed on as text, so the SSH server resolves it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class SocksHandshake {
public:
    enum class Step {
        More,     // nothing to do yet but send reply() and wait for bytes
        Connect,  // host() and port() are known: open the channel
        Refuse,   // send reply() and close the client
    };

    // The bytes the client sent since the last call. reply receives what
    // to send the client now (the SOCKS 5 method choice, or a refusal).
    Step take(const uint8_t* bytes, size_t length, std::string& reply);

    const std::string& host() const { return host_; }
    uint16_t port() const { return port_; }
    int version() const { return version_; }
    // What the client sent after its request (data it did not wait to send).
    std::string leftover() const { return in_.substr(used_); }

    // The answer once the channel opened, or could not be opened (refused:
    // the server or the destination said no; otherwise a general failure).
    std::string successReply() const;
    std::string failureReply(bool refused) const;

    // A request never needs more; a client that sends more without one is
    // refused.
    static constexpr size_t kMaxRequestBytes = 1024;

private:
    Step parse4(std::string& reply);
    Step parse5(std::string& reply);

    std::string in_;
    size_t used_ = 0;
    int version_ = 0;
    bool methodChosen_ = false;  // SOCKS 5: the greeting is answered
    std::string host_;
    uint16_t port_ = 0;
};
