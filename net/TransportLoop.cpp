// runTransportLoop: pump, read, and wait only when both are idle.
#include "net/TransportLoop.h"

#include "net/TerminalConnection.h"

// Running is checked only between passes, so a stop during one can still come back as PumpFailed
// or TransportEnded.
LoopEnd runTransportLoop(TerminalConnection& connection, const TransportLoop& loop) {
    while (connection.running()) {
        if (!connection.pump(loop.write, loop.handle, PumpMode::NoWait)) return LoopEnd::PumpFailed;
        int32_t got = loop.readOnce != nullptr ? loop.readOnce(loop.handle) : 0;
        if (got < 0) return LoopEnd::TransportEnded;
        // A positive read skips the wait, since more data may sit in a library's buffer where
        // waitFd cannot show it.
        if (got == 0) connection.waitForWork(loop.waitFd, loop.idleWaitMs, loop.extraFds);
    }
    return LoopEnd::Stopped;
}
