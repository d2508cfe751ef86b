// connectWithin: a non-blocking connect waited for in slices, so that a
// disconnect ends a connect to an address that never answers.
#include "net/tcpConnect.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

constexpr int32_t kConnectSliceMs = 50;  // how often a connect looks at keepGoing

// Monotonic time, so a change of the system clock can neither stretch nor cut short a deadline.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool connectWithin(int fd, uint32_t address, uint16_t port, int32_t timeoutMs,
                   const std::function<bool()>& keepGoing, int* error) {
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    // The original flags are kept for the restore at the end; a failed connect returns without it,
    // leaving fd open and still non-blocking for the caller to close.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        why = errno;
        return false;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS) {
            why = errno;
            return false;
        }
        int64_t deadline = nowMs() + timeoutMs;
        for (;;) {
            // The deadline is absolute, so slices and EINTR retries never extend it: with 120 ms
            // left, full waits run 50, 50, then 20 ms. When time is up, keepGoing is not asked and
            // ETIMEDOUT wins.
            int64_t left = deadline - nowMs();
            if (left <= 0 || !keepGoing()) {
                why = left <= 0 ? ETIMEDOUT : ECANCELED;
                return false;
            }
            pollfd p{fd, POLLOUT, 0};
            int r = poll(&p, 1, int(std::min<int64_t>(left, kConnectSliceMs)));
            if (r > 0) break;
            if (r < 0 && errno != EINTR) {
                why = errno;
                return false;
            }
        }
        // poll also wakes for a refused or unreachable peer, so only SO_ERROR tells success (0)
        // from failure.
        int failure = 0;
        socklen_t length = sizeof failure;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
        if (failure != 0) {
            why = failure;
            return false;
        }
    }
    // Reached on an immediate connect too.
    if (fcntl(fd, F_SETFL, flags) != 0) {
        why = errno;
        return false;
    }
    return true;
}
