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

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool connectWithin(int fd, uint32_t address, uint16_t port, int32_t timeoutMs,
                   const std::function<bool()>& keepGoing) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS) return false;
        int64_t deadline = nowMs() + timeoutMs;
        for (;;) {
            int64_t left = deadline - nowMs();
            if (left <= 0 || !keepGoing()) return false;
            pollfd p{fd, POLLOUT, 0};
            int r = poll(&p, 1, int(std::min<int64_t>(left, kConnectSliceMs)));
            if (r > 0) break;
            if (r < 0 && errno != EINTR) return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    return fcntl(fd, F_SETFL, flags) == 0;
}
