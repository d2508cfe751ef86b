// The process-wide services every terminal's connection half uses: the
// CreateThread starter, the registry of transport workers, the log writer
// and the folder of the data dumps.
#pragma once
#include "net/TerminalConnection.h"
#include "net/WorkerRegistry.h"

// The transport workers by ProtocolKind. The SSH2, Telnet and serial
// workers register here at start-up, before the first connect; the local
// loop needs no entry.
WorkerRegistry& workerRegistry();

// Built on first use (GUI thread), after the settings have been loaded.
const ConnectionEnv& connectionEnv();
// GUI thread: where connects find a jump host's chain (the frame hands in
// its session manager's tree); an empty source leaves every chain unset.
void setJumpChainSource(std::function<JumpChain(const SessionInfo&)> source);
