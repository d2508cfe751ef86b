// The SSH2 shell worker: the WorkerEntry of ProtocolKind::SSH2. It logs in
// over an SshLink, opens one shell channel with a "linux" pseudo-terminal
// and runs the connection's transport loop on it, keeping the remote
// terminal size equal to the screen buffer's.
//
// Registration at start-up (shell):
//   workers.set(ProtocolKind::SSH2, runSshWorker);
#pragma once

class TerminalConnection;

// Worker thread (started by TerminalConnection::connect). Reports states
// 1, 2 and 0; asks its questions through the window's LoginPrompts (none:
// every question is cancelled); returns when the connection has ended.
void runSshWorker(TerminalConnection& connection);
