// The Telnet worker: socket, connect, transport loop.
//
// The socket is non-blocking once connected. Reads take what has arrived,
// up to 8 KiB per pass (one buffer lock and one repaint notice per chunk);
// writes that the peer does not take wait in short slices while the
// session runs, so a stalled server never holds a closing tab.
#include "net/telnet/TelnetWorker.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "net/FailureText.h"
#include "net/TerminalConnection.h"
#include "net/TransportLoop.h"
#include "net/ssh/resolveHost.h"
#include "net/tcpConnect.h"
#include "net/telnet/TelnetProtocol.h"

namespace {

constexpr size_t kReadBytes = 8192;
constexpr int32_t kSendSliceMs = 50;  // how often a blocked send looks at running

class TelnetLink : public TelnetPeer {
public:
    TelnetLink(TerminalConnection& connection, int fd, const std::string& terminalType)
        : connection_(connection), fd_(fd), protocol_(*this, terminalType) {
        text_.reserve(kReadBytes);
        followScreenSize();
    }

    // The screen's size as the window last set it; the protocol sends it
    // when it changed and the server wants it.
    void followScreenSize() {
        ScreenBuffer& screen = connection_.buffer();
        int32_t rows, cols;
        {
            std::lock_guard<BufferMutex> guard(screen.mutex());
            rows = screen.rows();
            cols = screen.cols();
        }
        protocol_.setWindowSize(rows, cols);
    }

    // Text of one read is gathered and shown at once: libtelnet reports the
    // runs between two commands (an escaped 0xFF, a negotiation) apart.
    void received(const uint8_t* bytes, size_t length) override {
        text_.insert(text_.end(), bytes, bytes + length);
    }

    bool write(const uint8_t* bytes, size_t length) override {
        while (length > 0) {
            ssize_t n = ::send(fd_, bytes, length, MSG_NOSIGNAL);
            if (n > 0) {
                bytes += n;
                length -= size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            if (!waitWritable()) return false;
        }
        return true;
    }

    // The send pump's transport write: the user's bytes, IAC-escaped.
    static int32_t pumpWrite(void* handle, const uint8_t* bytes, int32_t length) {
        auto* link = static_cast<TelnetLink*>(handle);
        link->protocol_.send(bytes, size_t(length));
        return link->protocol_.failed() ? -1 : length;
    }

    // runTransportLoop's read step: > 0 a full buffer was handed over and
    // more may wait; 0 nothing more is pending now; < 0 the connection ended.
    static int32_t readOnce(void* handle) {
        auto* link = static_cast<TelnetLink*>(handle);
        // An idle line still comes here every few milliseconds, so a resize
        // reaches the server soon after it happened.
        link->followScreenSize();
        ssize_t n;
        do {
            n = ::recv(link->fd_, link->buffer_, kReadBytes, 0);
        } while (n < 0 && errno == EINTR);
        if (n == 0) return -1;  // the server closed the connection
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            fprintf(stderr, "recv(client) failed: %s\n", strerror(errno));
            return -1;
        }
        link->protocol_.receive(link->buffer_, size_t(n));
        if (!link->text_.empty()) {
            link->connection_.onReceive(link->text_.data(), int32_t(link->text_.size()));
            link->text_.clear();
        }
        if (link->protocol_.failed()) return -1;
        return size_t(n) == kReadBytes ? 1 : 0;
    }

    bool failed() const { return protocol_.failed(); }

private:
    bool waitWritable() {
        while (connection_.running()) {
            pollfd p{fd_, POLLOUT, 0};
            int r = poll(&p, 1, kSendSliceMs);
            if (r > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

    TerminalConnection& connection_;
    int fd_;
    TelnetProtocol protocol_;
    uint8_t buffer_[kReadBytes];
    std::vector<uint8_t> text_;  // never longer than one read
};

// A connected, non-blocking socket to host:port, or -1 with the failure
// line in failure.
int openSocket(TerminalConnection& connection, const std::string& host, uint16_t port, std::string& failure) {
    std::vector<uint32_t> addresses;
    if (!resolveHost(host, addresses)) {
        failure = failureText::hostNotFound(host);
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = failureText::connectFailed(errno, host, port);
        fprintf(stderr, "socket() failed: %s\n", strerror(errno));
        return -1;
    }
    auto keepGoing = [&connection] { return connection.running(); };
    int error = 0;
    if (!connectWithin(fd, addresses[0], port, kTelnetConnectMs, keepGoing, &error)) {
        failure = failureText::connectFailed(error, host, port);
        fprintf(stderr, "connect() failed: %s\n", strerror(error));
        ::close(fd);
        return -1;
    }
    // Keys go out one small packet each; Nagle would hold one back while
    // the previous echo is unacknowledged.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        failure = failureText::connectFailed(errno, host, port);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void runTelnetWorker(TerminalConnection& connection) {
    // The worker's own copy: the GUI thread may set a new session meanwhile.
    const SessionInfo session = connection.sessionCopy();
    std::string failure;
    int fd = openSocket(connection, session.telnetHost, session.telnetPort, failure);
    if (fd >= 0) {
        connection.reportState(ConnectionState::Connected);
        LoopEnd end = LoopEnd::TransportEnded;
        {
            auto link = std::make_unique<TelnetLink>(connection, fd, session.terminalType);
            if (!link->failed()) {
                TransportLoop loop;
                loop.write = TelnetLink::pumpWrite;
                loop.handle = link.get();
                loop.readOnce = TelnetLink::readOnce;
                loop.waitFd = fd;
                end = runTransportLoop(connection, loop);
            }
        }
        ::close(fd);
        // A stop by the user is no failure (reportFailure checks running).
        if (end != LoopEnd::Stopped) failure = failureText::closedByServer();
    }
    connection.reportFailure(failure);
    connection.reportState(ConnectionState::Idle);
}
