// The local loop: the worker of a Local session. Whatever is sent to the
// session comes straight back through the receive path, as if the far end
// had echoed it.
#pragma once

class TerminalConnection;

// Worker thread; the WorkerEntry of ProtocolKind::Local.
void runLocalLoop(TerminalConnection& connection);
