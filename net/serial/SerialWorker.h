// The serial worker: the WorkerEntry of ProtocolKind::Serial. It opens the
// session's COM port with the Win32 communications API, configures it from
// the session, and runs the connection's transport loop on it. Bytes pass
// through unchanged both ways; the line is never paced.
//
// Win32 code (wineg++, library kserial); the worker must run on a
// CreateThread thread, as the program's thread starter makes them.
// Registration at start-up (shell):
//   workers.set(ProtocolKind::Serial, runSerialWorker);
#pragma once

class TerminalConnection;

// Worker thread. Reports 1 while the port is opened, 2 once it is
// configured, and 0 when it ends: a port that does not exist, is in use or
// refuses the settings, a port that vanishes (ClearCommError or ReadFile
// fails), or running cleared by a disconnect.
void runSerialWorker(TerminalConnection& connection);
