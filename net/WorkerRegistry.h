// WorkerRegistry: which worker a connection starts for each ProtocolKind.
// The shell registers the SSH2, Telnet and serial workers at start-up; the
// local loop is built into the connection and needs no entry.
#pragma once
#include <cstdint>

#include "config/ProtocolKind.h"

class TerminalConnection;

// A worker's body: runs on the worker thread until the connection ends.
// It reports its states with TerminalConnection::reportState and runs its
// loop with runTransportLoop (net/TransportLoop.h).
using WorkerEntry = void (*)(TerminalConnection& connection);

class WorkerRegistry {
public:
    // Start-up, before any connect. A null entry removes the kind.
    void set(ProtocolKind kind, WorkerEntry entry);
    // nullptr when no worker is registered for kind.
    WorkerEntry find(ProtocolKind kind) const;

private:
    static constexpr int kKinds = 4;
    WorkerEntry entries_[kKinds] = {};
};
