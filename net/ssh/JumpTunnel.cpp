// JumpTunnel: the channel open, the pump thread and the hop's teardown.
//
// The pump drives the jump session non-blocking. Each direction holds at
// most one read: the channel is read only while what it gave last has
// gone into the pair, so a next hop that stops reading closes the
// channel's window instead of filling memory. libssh2 refuses any packet
// while another is half sent, so a call that leaves one waits for the
// socket and is repeated until it is out.
#include "net/ssh/JumpTunnel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "net/ssh/SshLink.h"

namespace {

constexpr size_t kChunkBytes = 256 * 1024;
constexpr int kIdlePollMs = 1000;        // a wake-up bound; every event wakes the pump at once
constexpr int kWriteWaitSliceMs = 100;
constexpr int32_t kTeardownMs = 1000;    // each goodbye call of the hop

std::string lastError(LIBSSH2_SESSION* session) {
    char* message = nullptr;
    int length = 0;
    libssh2_session_last_error(session, &message, &length, 0);
    return message != nullptr && length > 0 ? std::string(message, size_t(length)) : "unknown error";
}

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

}  // namespace

JumpTunnel::~JumpTunnel() {
    if (thread_.joinable()) {
        stop_.store(true);
        char byte = 0;
        if (::write(wake_[1], &byte, 1) < 0) {
            // A full pipe already wakes the pump.
        }
        thread_.join();
    }
    if (link_ && link_->session() != nullptr) {
        libssh2_session_set_blocking(link_->session(), 1);
        link_->shortenTeardown(kTeardownMs);
        link_->beginTeardown();
        if (channel_ != nullptr) libssh2_channel_free(channel_);
        channel_ = nullptr;
    }
    if (link_) link_->close();
    for (int fd : {far_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

int JumpTunnel::open(std::unique_ptr<SshLink> link, const std::string& host, uint16_t port, std::string& why) {
    link_ = std::move(link);
    LIBSSH2_SESSION* session = link_->session();
    channel_ = libssh2_channel_direct_tcpip_ex(session, host.c_str(), port, "127.0.0.1", 22);
    if (channel_ == nullptr) {
        why = lastError(session);
        return -1;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    far_ = pair[1];
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(pair[0]);
        return -1;
    }
    fcntl(far_, F_SETFL, fcntl(far_, F_GETFL) | O_NONBLOCK);
    // A live hop is never dropped because the next one is quiet.
    libssh2_session_set_timeout(session, 0);
    try {
        thread_ = std::thread([this] { pump(); });
    } catch (...) {
        why = "no thread for the tunnel";
        ::close(pair[0]);
        return -1;
    }
    return pair[0];
}

std::string JumpTunnel::lost() const {
    std::lock_guard<std::mutex> guard(lostLock_);
    return lost_;
}

void JumpTunnel::fail(const std::string& why) {
    std::lock_guard<std::mutex> guard(lostLock_);
    if (lost_.empty()) lost_ = why;
}

void JumpTunnel::pump() {
    LIBSSH2_SESSION* session = link_->session();
    const int sshSocket = link_->socket();
    libssh2_session_set_blocking(session, 0);
    const auto outboundPending = [&] {
        return (libssh2_session_block_directions(session) & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0;
    };
    // A call repeated while it leaves a packet half sent.
    const auto settle = [&](auto call) {
        for (;;) {
            auto result = call();
            if (!outboundPending() || libssh2_session_last_errno(session) != LIBSSH2_ERROR_EAGAIN) return result;
            pollfd p{sshSocket, POLLOUT, 0};
            while (!stop_.load() && poll(&p, 1, kWriteWaitSliceMs) == 0) {
            }
            if (stop_.load() || (p.revents & (POLLERR | POLLHUP)) != 0) return result;
        }
    };
    std::vector<char> down(kChunkBytes), up(kChunkBytes);
    size_t downLength = 0, downAt = 0, upLength = 0, upAt = 0;
    bool farEnded = false, nearEnded = false, eofSent = false;
    while (!stop_.load()) {
        bool moved = false;
        // Also read after the far end's end of file: the read is what takes
        // the channel's close and the session's other packets in.
        if (downLength == 0) {
            ssize_t n = settle([&] { return libssh2_channel_read_ex(channel_, 0, down.data(), down.size()); });
            if (n > 0) {
                downLength = size_t(n);
                moved = true;
            } else if (n < 0 && n != LIBSSH2_ERROR_EAGAIN) {
                fail("the connection to it failed (" + lastError(session) + ")");
                break;
            } else if (!farEnded && libssh2_channel_eof(channel_) == 1) {
                ::shutdown(far_, SHUT_WR);
                farEnded = true;
                moved = true;
            }
        }
        while (downAt < downLength) {
            ssize_t n = ::send(far_, down.data() + downAt, downLength - downAt, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                downAt += size_t(n);
                moved = true;
                continue;
            }
            if (n < 0 && wouldBlock()) break;
            nearEnded = true;  // the next hop has gone
            stop_.store(true);
            break;
        }
        if (downAt == downLength) downAt = downLength = 0;
        if (upLength == 0 && !nearEnded) {
            ssize_t n = ::recv(far_, up.data(), up.size(), MSG_DONTWAIT);
            if (n > 0) {
                upLength = size_t(n);
                moved = true;
            } else if (n == 0 || !wouldBlock()) {
                nearEnded = true;
                moved = true;
            }
        }
        while (upAt < upLength) {
            ssize_t n = settle([&] { return libssh2_channel_write_ex(channel_, 0, up.data() + upAt, upLength - upAt); });
            if (n == LIBSSH2_ERROR_EAGAIN || n == 0) break;
            if (n < 0) {
                fail("the connection to it failed (" + lastError(session) + ")");
                stop_.store(true);
                break;
            }
            upAt += size_t(n);
            moved = true;
        }
        if (upAt == upLength) upAt = upLength = 0;
        if (nearEnded && upLength == 0 && !eofSent) {
            int r = settle([&] { return libssh2_channel_send_eof(channel_); });
            if (r == 0 || r != LIBSSH2_ERROR_EAGAIN) eofSent = true;
            moved = true;
        }
        // The next hop has closed its side: nothing it will read is left.
        if (nearEnded && eofSent) break;
        if (moved || stop_.load()) continue;
        pollfd p[3] = {{sshSocket, 0, 0}, {far_, 0, 0}, {wake_[0], POLLIN, 0}};
        if (downLength == 0 || upAt < upLength) p[0].events |= POLLIN;
        if (outboundPending()) p[0].events |= POLLOUT;
        if (upLength == 0 && !nearEnded) p[1].events |= POLLIN;
        if (downAt < downLength) p[1].events |= POLLOUT;
        poll(p, 3, kIdlePollMs);
        if ((p[0].revents & (POLLERR | POLLHUP)) != 0 && (p[0].revents & POLLIN) == 0) {
            fail("the connection to it failed");
            break;
        }
    }
    // The next hop sees the end of its connection at once.
    ::shutdown(far_, SHUT_RDWR);
}
