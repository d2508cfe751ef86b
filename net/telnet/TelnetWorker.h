// The Telnet worker: the WorkerEntry of ProtocolKind::Telnet. It connects
// to the session's telnetHost:telnetPort over IPv4 and runs the
// connection's transport loop through a TelnetProtocol.
//
// Registration at start-up (shell):
//   workers.set(ProtocolKind::Telnet, runTelnetWorker);
#pragma once
#include <cstdint>

class TerminalConnection;

// Longest wait for the TCP connect (as for SSH2).
constexpr int32_t kTelnetConnectMs = 10000;

// Worker thread (started by TerminalConnection::connect). Reports state 2
// once the TCP connection stands (Telnet has no connecting state) and 0 when
// it ends: lookup or connect failure, server close, receive or send failure,
// or running cleared by a disconnect, which also ends a connect, a wait or a
// blocked send at once.
void runTelnetWorker(TerminalConnection& connection);
