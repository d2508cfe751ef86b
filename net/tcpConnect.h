// connectWithin: a TCP connect to an IPv4 address bounded in time and
// abandoned as soon as the caller's keepGoing says so. Shared by the SSH2
// link and the Telnet worker (the engine library only: it uses POSIX sockets).
#pragma once
#include <cstdint>
#include <functional>

// fd: a fresh AF_INET stream socket; address in network byte order. True
// when connected (the socket is blocking again); false on refusal, error,
// timeout, or keepGoing returning false (polled every 50 ms). error, when
// given, receives why it failed as an errno value (ETIMEDOUT for the time
// limit, ECANCELED when keepGoing ended it).
bool connectWithin(int fd, uint32_t address, uint16_t port, int32_t timeoutMs,
                   const std::function<bool()>& keepGoing, int* error = nullptr);
