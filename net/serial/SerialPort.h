// The settings the serial worker gives a COM port, apart from the worker so
// that they can be checked without a port: the device name, the timeouts
// and the DCB built from a session.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

struct SessionInfo;

namespace serialPort {

constexpr DWORD kQueueBytes = 1024;  // SetupComm, both directions
constexpr DWORD kReadBytes = 8192;   // one ReadFile

// "\\.\COMn": the plain "COMn" form opens only COM1 to COM9.
std::u16string deviceName(uint16_t com);
// Reads return at once with what has arrived; a write may take 10 ms per
// byte plus 100 ms.
COMMTIMEOUTS timeouts();
// BaudRate, ByteSize, Parity and StopBits from the session (the low byte
// of each 16-bit field), binary mode with parity checking, DTR and RTS
// control off and no special characters unless the session's flow control
// asks for them: XON/XOFF both ways (DC1/DC3), RTS/CTS or DSR/DTR
// handshake.
DCB dcb(const SessionInfo& session);

// A port a session of this program holds: claim is false when one already
// does. Any thread.
bool claim(uint16_t com);
void release(uint16_t com);

// How long Send Break holds the line in the break state.
constexpr DWORD kBreakMs = 250;

}  // namespace serialPort
