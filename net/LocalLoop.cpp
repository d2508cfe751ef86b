// The local loop: a transport whose write is the receive path.
#include "net/LocalLoop.h"

#include "net/TerminalConnection.h"
#include "net/TransportLoop.h"

namespace {

int32_t echo(void* handle, const uint8_t* bytes, int32_t length) {
    static_cast<TerminalConnection*>(handle)->onReceive(bytes, length);
    return length;
}

}  // namespace

void runLocalLoop(TerminalConnection& connection) {
    connection.reportState(ConnectionState::Connected);
    TransportLoop loop;
    loop.write = echo;
    loop.handle = &connection;
    runTransportLoop(connection, loop);
    connection.reportState(ConnectionState::Idle);
}
