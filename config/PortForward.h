// PortForward: one TCP forward a saved SSH2 session opens once its shell
// runs, in OpenSSH's three kinds: Local (-L) listens here and reaches
// host:port from the server, Remote (-R) has the server listen and reaches
// host:port from here, Dynamic (-D) is a SOCKS 4/4a/5 proxy here whose
// destinations are reached from the server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class ForwardKind : uint8_t { Local, Remote, Dynamic };

struct PortForward {
    ForwardKind kind = ForwardKind::Local;
    // Local and Dynamic: the address listened on here; Remote: the address
    // the server listens on (its GatewayPorts decides what it allows).
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 0;
    // Local and Remote only.
    std::string destHost;
    uint16_t destPort = 0;

    bool operator==(const PortForward& o) const {
        return kind == o.kind && listenHost == o.listenHost && listenPort == o.listenPort &&
               destHost == o.destHost && destPort == o.destPort;
    }
};

// More than this many forwards in one session are not kept.
constexpr size_t kMaxForwards = 64;

// "L", "R", "D"; false for any other text.
const char* forwardKindText(ForwardKind kind);
bool forwardKindFromText(const char* text, ForwardKind& kind);

// Whether a forward can be opened as it stands: a listen port, a listen
// address, and for Local and Remote a destination host and port.
bool forwardIsComplete(const PortForward& forward);

// The OpenSSH spelling, e.g. "L 127.0.0.1:8080 -> db:5432", "D 127.0.0.1:1080".
std::string forwardText(const PortForward& forward);
