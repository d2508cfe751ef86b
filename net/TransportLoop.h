// runTransportLoop: the loop every connection worker runs once its
// transport is up. Each pass sends at most one piece from the send queue and
// reads at most one chunk, so keys leave between the chunks of a flood. The
// worker waits only when both sides are idle, and then on the queue and the
// transport together, so it wakes within about a millisecond of a queued
// item or of arriving data without spinning.
//
//   TransportLoop loop;
//   loop.write = sshWrite;       // the pump's write function
//   loop.handle = &ctx;          // handed to write and readOnce
//   loop.readOnce = sshRead;     // one non-blocking read -> onReceive
//   loop.waitFd = socketFd;      // POSIX fd readable when data arrives
//   runTransportLoop(connection, loop);
//
// A transport without a pollable fd (the serial port) sets waitFd -1 and
// idleWaitMs kUnpollableWaitMs: it then checks its port once a millisecond
// while idle, and still wakes at once for a queued item.
#pragma once
struct pollfd;  // <poll.h>: these headers also reach the Win32 side

#include <cstdint>
#include <vector>

#include "net/SendPump.h"

class TerminalConnection;

// Longest idle wait: also how often readOnce runs on an idle line (the SSH2
// worker checks the window size there).
constexpr int32_t kIdleWaitMs = 10;
constexpr int32_t kUnpollableWaitMs = 1;

struct TransportLoop {
    TransportWrite write = nullptr;
    void* handle = nullptr;
    // Reads at most one chunk without waiting and hands it to onReceive.
    // > 0: a chunk was handed over (more may be pending); 0: nothing is
    // pending, not even in a library's own buffer above waitFd; < 0: the
    // transport ended (closed by the far end, or failed). nullptr: the
    // transport has nothing to read (the local loop).
    int32_t (*readOnce)(void* handle) = nullptr;
    int waitFd = -1;
    // More descriptors the idle wait wakes for (the SSH2 worker's forwards),
    // kept current by readOnce; nullptr: none.
    std::vector<pollfd>* extraFds = nullptr;
    int32_t idleWaitMs = kIdleWaitMs;
};

enum class LoopEnd { Stopped, PumpFailed, TransportEnded };

// Worker thread. Runs while connection.running(); returns why it ended.
LoopEnd runTransportLoop(TerminalConnection& connection, const TransportLoop& loop);
