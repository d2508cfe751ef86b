// The serial worker: open, configure, transport loop, close.
//
// Reads never block (the timeouts make ReadFile return what has arrived).
// A read that fills the buffer is followed at once by the next, so a fast
// line is drained in large chunks; an idle port is looked at once a
// millisecond, and a queued key wakes the worker at once.
#include "net/serial/SerialWorker.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/SessionInfo.h"
#include "net/TerminalConnection.h"
#include "net/TransportLoop.h"
#include "net/serial/SerialPort.h"

namespace serialPort {

std::u16string deviceName(uint16_t com) {
    std::string digits = std::to_string(unsigned(com));
    return u"\\\\.\\COM" + std::u16string(digits.begin(), digits.end());
}

COMMTIMEOUTS timeouts() {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 10;
    t.WriteTotalTimeoutConstant = 100;
    return t;
}

DCB dcb(const SessionInfo& session) {
    DCB d{};
    d.DCBlength = sizeof(DCB);
    d.BaudRate = session.baudrate;
    d.ByteSize = BYTE(session.databits & 0xFF);
    d.Parity = BYTE(session.parity & 0xFF);
    d.StopBits = BYTE(session.stopbits & 0xFF);
    d.fBinary = 1;
    d.fParity = 1;
    switch (session.flowControl) {
    case kFlowXonXoff:
        // Stop sending on XOFF from the device, and send XOFF when the
        // input queue is three quarters full (XON again below a quarter).
        d.fOutX = 1;
        d.fInX = 1;
        d.XonChar = 0x11;
        d.XoffChar = 0x13;
        d.XonLim = WORD(kQueueBytes / 4);
        d.XoffLim = WORD(kQueueBytes / 4);
        break;
    case kFlowRtsCts:
        d.fOutxCtsFlow = 1;
        d.fRtsControl = RTS_CONTROL_HANDSHAKE;
        break;
    case kFlowDsrDtr:
        d.fOutxDsrFlow = 1;
        d.fDtrControl = DTR_CONTROL_HANDSHAKE;
        break;
    default:
        break;
    }
    return d;
}

namespace {
// The ports this program's sessions hold open. Windows refuses a second
// open of a COM port, but Wine's ports are plain device files that open
// twice; the program's own list refuses the second session either way.
std::mutex heldLock;
std::set<uint16_t> held;
}  // namespace

bool claim(uint16_t com) {
    std::lock_guard<std::mutex> guard(heldLock);
    return held.insert(com).second;
}

void release(uint16_t com) {
    std::lock_guard<std::mutex> guard(heldLock);
    held.erase(com);
}

}  // namespace serialPort

namespace {

struct Port {
    TerminalConnection& connection;
    HANDLE handle;
    const SessionInfo& session;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(serialPort::kReadBytes);
};

// The byte that ends a line as the session sends it.
uint8_t lineEndByte(const SessionInfo& session) { return session.lineEnds == LineEnds::CR ? '\r' : '\n'; }

// ClearCommError fails once the port has gone (an unplugged adapter, a
// closed pseudo-terminal); line errors it reports are cleared and ignored.
bool portAlive(HANDLE handle) {
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle, &errors, &status) != 0;
}

// The send pump's write. A port that takes the bytes slowly or not at all
// still counts them as sent (serial lines have no delivery check); only a
// port that has gone ends the session. With a line delay a write ends
// after a line end and the worker waits there: a slow console's input
// buffer takes one line while it works on the one before. Local echo puts
// what was sent on the screen, for devices that echo nothing.
int32_t portWrite(void* handle, const uint8_t* bytes, int32_t length) {
    auto* port = static_cast<Port*>(handle);
    if (!portAlive(port->handle)) return -1;
    const SessionInfo& session = port->session;
    bool lineEnded = false;
    if (session.pasteLineDelayMs > 0) {
        const uint8_t* end = std::find(bytes, bytes + length, lineEndByte(session));
        if (end != bytes + length) {
            length = int32_t(end - bytes) + 1;
            lineEnded = true;
        }
    }
    DWORD written = 0;
    WriteFile(port->handle, bytes, DWORD(length), &written, nullptr);
    if (session.localEcho) port->connection.onReceive(bytes, length);
    if (lineEnded) Sleep(session.pasteLineDelayMs);
    return length;
}

// runTransportLoop's read step: 1 after a full buffer (more is waiting),
// 0 when the port had less, -1 when the port failed.
int32_t portRead(void* handle) {
    auto* port = static_cast<Port*>(handle);
    if (!portAlive(port->handle)) return -1;
    if (port->connection.takeBreakRequest()) {
        SetCommBreak(port->handle);
        Sleep(serialPort::kBreakMs);
        ClearCommBreak(port->handle);
    }
    DWORD got = 0;
    if (!ReadFile(port->handle, port->buffer.data(), serialPort::kReadBytes, &got, nullptr)) {
        printf("%d\n", int(GetLastError()));
        fflush(stdout);
        return -1;
    }
    if (got > 0) port->connection.onReceive(port->buffer.data(), int32_t(got));
    return got == serialPort::kReadBytes ? 1 : 0;
}

bool configure(HANDLE handle, const SessionInfo& session) {
    SetupComm(handle, serialPort::kQueueBytes, serialPort::kQueueBytes);
    COMMTIMEOUTS t = serialPort::timeouts();
    SetCommTimeouts(handle, &t);
    DCB d = serialPort::dcb(session);
    return SetCommState(handle, &d) && PurgeComm(handle, PURGE_TXCLEAR);
}

}  // namespace

void runSerialWorker(TerminalConnection& connection) {
    connection.reportState(ConnectionState::Connecting);
    // The worker's own copy: the GUI thread may set a new session meanwhile.
    const SessionInfo session = connection.sessionCopy();
    const std::string port = "COM" + std::to_string(unsigned(session.com));
    std::u16string name = serialPort::deviceName(session.com);
    // A port one of our sessions holds fails as a port that cannot be
    // opened does: to the user both are a port someone else has.
    const bool claimed = serialPort::claim(session.com);
    HANDLE handle = claimed ? CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()), GENERIC_READ | GENERIC_WRITE,
                                          0, nullptr, OPEN_EXISTING, 0, nullptr)
                            : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        connection.reportFailure("Cannot open " + port);
    } else {
        if (configure(handle, session)) {
            connection.reportState(ConnectionState::Connected);
            Port open{connection, handle, session};
            TransportLoop loop;
            loop.write = portWrite;
            loop.handle = &open;
            loop.readOnce = portRead;
            loop.waitFd = -1;
            loop.idleWaitMs = kUnpollableWaitMs;
            // A stop by the user is no failure (reportFailure checks running).
            if (runTransportLoop(connection, loop) != LoopEnd::Stopped)
                connection.reportFailure(port + " is no longer available");
        } else {
            connection.reportFailure("Cannot set up " + port);
        }
        CloseHandle(handle);
    }
    if (claimed) serialPort::release(session.com);
    connection.reportState(ConnectionState::Idle);
}
