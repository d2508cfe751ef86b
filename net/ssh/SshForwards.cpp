// SshForwards: listeners, SOCKS requests, channel opens and the byte
// moving of every forwarded connection, one non-blocking pass at a time.
//
// A connection's two directions each hold at most one read's worth of
// bytes: nothing more is read from a side until what came from it has
// gone out on the other, so a slow peer stalls only its own connection
// (its channel's window closes, the server stops sending on it).
//
// libssh2 keeps the state of a channel open in the session, not in the
// channel, so one open runs at a time, in the order the connections came;
// an open once begun is always carried to its end (the next open would
// otherwise continue the old one's packet).
#include "net/ssh/SshForwards.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/ssh/SocksHandshake.h"
#include "net/ssh/resolveHost.h"

namespace {

constexpr size_t kChunkBytes = 256 * 1024;  // one read of either side
constexpr int kStepsPerPass = 8;           // reads and writes of one connection per pass
constexpr size_t kMaxTunnels = 256;        // beyond this an accepted client is closed at once
constexpr int kAcceptsPerPass = 64;
constexpr int kListenBacklog = 64;
constexpr int kRemoteQueue = 16;
constexpr int32_t kWriteWaitSliceMs = 100;
constexpr int64_t kCloseAllMs = 1000;  // channels still closing after this are left to the session's free

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string errorText(int error) { return std::strerror(error); }

// libssh2's last message ("Channel open failure (administratively prohibited)").
std::string sessionError(LIBSSH2_SESSION* session) {
    char* message = nullptr;
    int length = 0;
    libssh2_session_last_error(session, &message, &length, 0);
    return message != nullptr && length > 0 ? std::string(message, size_t(length)) : "unknown error";
}

bool addressOf(const std::string& host, uint32_t& address) {
    std::vector<uint32_t> addresses;
    if (!resolveHost(host, addresses)) return false;
    address = addresses[0];
    return true;
}

// Sends what it can of bytes[at, length) without waiting; false when the
// socket failed.
bool sendSome(int fd, const char* bytes, size_t length, size_t& at, bool& moved) {
    while (at < length) {
        ssize_t n = ::send(fd, bytes + at, length - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += size_t(n);
            moved = true;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        return false;
    }
    return true;
}

// One direction's bytes not yet passed on: [at, length) of a buffer made
// at the first read and kept, so a read neither allocates nor clears.
struct Held {
    std::unique_ptr<char[]> buffer;
    size_t length = 0;
    size_t at = 0;
    bool empty() const { return at == length; }
    char* space() {
        if (!buffer) buffer.reset(new char[kChunkBytes]);
        length = at = 0;
        return buffer.get();
    }
    void assign(const std::string& bytes) {
        const size_t n = std::min(bytes.size(), kChunkBytes);
        std::memcpy(space(), bytes.data(), n);
        length = n;
    }
    bool sendTo(int fd, bool& moved) {
        if (!sendSome(fd, buffer.get(), length, at, moved)) return false;
        if (empty()) length = at = 0;
        return true;
    }
};

}  // namespace

struct SshForwards::Listener {
    PortForward forward;
    int fd = -1;                         // Local and Dynamic
    LIBSSH2_LISTENER* remote = nullptr;  // Remote
};

struct SshForwards::Tunnel {
    enum class State { Socks, Connecting, Opening, Open, Closing, Done };
    State state = State::Opening;
    const PortForward* forward = nullptr;
    int fd = -1;
    LIBSSH2_CHANNEL* channel = nullptr;
    std::string host;  // the destination
    uint16_t port = 0;
    std::string originHost;  // the client, as the channel open names it
    uint16_t originPort = 0;
    Held toLocal;   // from the channel, not yet sent to the socket
    Held toRemote;  // from the socket, not yet written to the channel
    bool localEof = false;  // the client sent its end of file
    bool eofSent = false;   // ... and the channel has it
    bool remoteEof = false;  // the channel's end of file, passed on to the client
    std::unique_ptr<SocksHandshake> socks;
    int64_t deadline = 0;  // SOCKS: the request must be whole by then
};

SshForwards::SshForwards(LIBSSH2_SESSION* session, int sshSocket, Note note, KeepGoing keepGoing)
    : session_(session), sshSocket_(sshSocket), note_(std::move(note)), keepGoing_(std::move(keepGoing)) {}

SshForwards::~SshForwards() { closeAll(); }

size_t SshForwards::listenerCount() const { return listeners_.size(); }
size_t SshForwards::connectionCount() const { return tunnels_.size(); }

bool SshForwards::outboundPending() const {
    return (libssh2_session_block_directions(session_) & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0;
}

// Waits, however long the server takes to read, until the SSH socket takes
// data again; false when it failed or the worker is asked to stop.
bool SshForwards::waitWritable() {
    while (keepGoing_()) {
        pollfd p{sshSocket_, POLLOUT, 0};
        int r = poll(&p, 1, kWriteWaitSliceMs);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0) return (p.revents & POLLOUT) != 0;
    }
    return false;
}

// A non-blocking libssh2 call, repeated while it leaves a packet half sent
// (libssh2 takes no other packet until that one is out). A call that
// failed outright is not repeated: a dead socket would look writable for
// ever.
template <typename Call>
auto SshForwards::settle(Call call) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (!outboundPending() || libssh2_session_last_errno(session_) != LIBSSH2_ERROR_EAGAIN || !waitWritable())
            return result;
    }
}

void SshForwards::open(const std::vector<PortForward>& forwards) {
    for (const PortForward& forward : forwards) {
        if (!forwardIsComplete(forward)) continue;
        auto listener = std::make_unique<Listener>();
        listener->forward = forward;
        const std::string name = "Forward " + forwardText(forward);
        if (forward.kind == ForwardKind::Remote) {
            // Blocking, before the shell's keep-alives start: their replies
            // look like this request's.
            int bound = 0;
            listener->remote = libssh2_channel_forward_listen_ex(session_, forward.listenHost.c_str(),
                                                                 forward.listenPort, &bound, kRemoteQueue);
            if (listener->remote == nullptr) {
                note_(name + ": the server refused to listen (" + sessionError(session_) + ")");
                continue;
            }
            // A server that chose another port than asked says which.
            note_(name + ": the server listens" +
                  (bound != 0 && bound != forward.listenPort ? " on port " + std::to_string(bound) : std::string()));
        } else {
            uint32_t address = 0;
            if (!addressOf(forward.listenHost, address)) {
                note_(name + ": the listen address " + forward.listenHost + " is not an IPv4 address here");
                continue;
            }
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            int on = 1;
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(forward.listenPort);
            at.sin_addr.s_addr = address;
            if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
                bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, kListenBacklog) != 0) {
                note_(name + ": cannot listen (" + errorText(errno) + ")");
                if (fd >= 0) ::close(fd);
                continue;
            }
            listener->fd = fd;
            note_(name + ": listening");
        }
        listeners_.push_back(std::move(listener));
    }
    refreshWaitSet();
}

void SshForwards::acceptLocal(Listener& listener) {
    for (int i = 0; i < kAcceptsPerPass; ++i) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (tunnels_.size() >= kMaxTunnels) {
            ::close(fd);
            continue;
        }
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto t = std::make_unique<Tunnel>();
        t->forward = &listener.forward;
        t->fd = fd;
        char text[INET_ADDRSTRLEN] = "127.0.0.1";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        t->originHost = text;
        t->originPort = ntohs(peer.sin_port);
        if (listener.forward.kind == ForwardKind::Dynamic) {
            t->state = Tunnel::State::Socks;
            t->socks = std::make_unique<SocksHandshake>();
            t->deadline = nowMs() + kSocksRequestMs;
        } else {
            t->state = Tunnel::State::Opening;
            t->host = listener.forward.destHost;
            t->port = listener.forward.destPort;
        }
        tunnels_.push_back(std::move(t));
    }
}

void SshForwards::acceptRemote(Listener& listener) {
    for (int i = 0; i < kAcceptsPerPass; ++i) {
        LIBSSH2_CHANNEL* channel = settle([&] { return libssh2_channel_forward_accept(listener.remote); });
        if (channel == nullptr) return;
        auto t = std::make_unique<Tunnel>();
        t->forward = &listener.forward;
        t->channel = channel;
        t->host = listener.forward.destHost;
        t->port = listener.forward.destPort;
        const std::string name = "Forward " + forwardText(listener.forward);
        uint32_t address = 0;
        int fd = -1;
        if (tunnels_.size() >= kMaxTunnels) {
            t->state = Tunnel::State::Closing;
        } else if (!addressOf(t->host, address)) {
            note_(name + ": " + t->host + " not found");
            t->state = Tunnel::State::Closing;
        } else if ((fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) < 0) {
            note_(name + ": " + errorText(errno));
            t->state = Tunnel::State::Closing;
        } else {
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(t->port);
            at.sin_addr.s_addr = address;
            t->fd = fd;
            t->state = Tunnel::State::Connecting;
            if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
                t->state = Tunnel::State::Open;
            } else if (errno != EINPROGRESS) {
                note_(name + ": " + t->host + ":" + std::to_string(t->port) + " " + errorText(errno));
                ::close(fd);
                t->fd = -1;
                t->state = Tunnel::State::Closing;
            }
        }
        tunnels_.push_back(std::move(t));
    }
}

// The first connection waiting for its channel gets it opened; true when
// an open ended (either way).
bool SshForwards::openNext() {
    for (auto& owned : tunnels_) {
        Tunnel& t = *owned;
        if (t.state != Tunnel::State::Opening) continue;
        LIBSSH2_CHANNEL* channel = settle([&] {
            return libssh2_channel_direct_tcpip_ex(session_, t.host.c_str(), t.port, t.originHost.c_str(),
                                                   t.originPort);
        });
        if (channel == nullptr && libssh2_session_last_errno(session_) == LIBSSH2_ERROR_EAGAIN) return false;
        if (channel == nullptr) {
            const std::string why = sessionError(session_);
            note_("Forward " + forwardText(*t.forward) + ": " + t.host + ":" + std::to_string(t.port) +
                  " not opened (" + why + ")");
            if (t.socks) {
                std::string reply = t.socks->failureReply(why.find("refused") != std::string::npos ||
                                                          why.find("prohibited") != std::string::npos);
                size_t at = 0;
                bool moved = false;
                sendSome(t.fd, reply.data(), reply.size(), at, moved);
            }
            endTunnel(t);
            return true;
        }
        t.channel = channel;
        t.state = Tunnel::State::Open;
        if (t.socks) {
            t.toLocal.assign(t.socks->successReply());
            t.toRemote.assign(t.socks->leftover());
            t.socks.reset();
        }
        return true;
    }
    return false;
}

bool SshForwards::serviceSocks(Tunnel& t) {
    uint8_t bytes[512];
    ssize_t n = ::recv(t.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (nowMs() < t.deadline) return false;
        // Silence (or a request trickled too slowly) ends this client only.
        endTunnel(t);
        return true;
    }
    if (n <= 0) {
        endTunnel(t);
        return true;
    }
    std::string reply;
    SocksHandshake::Step step = t.socks->take(bytes, size_t(n), reply);
    size_t at = 0;
    bool moved = false;
    if (!reply.empty() && !sendSome(t.fd, reply.data(), reply.size(), at, moved)) step = SocksHandshake::Step::Refuse;
    if (step == SocksHandshake::Step::Refuse) {
        endTunnel(t);
    } else if (step == SocksHandshake::Step::Connect) {
        t.host = t.socks->host();
        t.port = t.socks->port();
        t.state = Tunnel::State::Opening;
    }
    return true;
}

bool SshForwards::serviceConnecting(Tunnel& t) {
    pollfd p{t.fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(t.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        note_("Forward " + forwardText(*t.forward) + ": " + t.host + ":" + std::to_string(t.port) + " " +
              errorText(error));
        endTunnel(t);
        return true;
    }
    int on = 1;
    setsockopt(t.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    t.state = Tunnel::State::Open;
    return true;
}

bool SshForwards::serviceOpen(Tunnel& t) {
    bool moved = false;
    for (int step = 0; step < kStepsPerPass && t.state == Tunnel::State::Open; ++step) {
        bool movedNow = false;
        // Channel to socket.
        if (t.toLocal.empty() && !t.remoteEof) {
            char* space = t.toLocal.space();
            ssize_t n = settle([&] { return libssh2_channel_read_ex(t.channel, 0, space, kChunkBytes); });
            t.toLocal.length = n > 0 ? size_t(n) : 0;
            if (n > 0) {
                movedNow = true;
            } else if (n != LIBSSH2_ERROR_EAGAIN && n != 0) {
                endTunnel(t);
                return true;
            } else if (!t.remoteEof && libssh2_channel_eof(t.channel) == 1) {
                // The far end's end of file, passed on once all that came
                // before it is out (toLocal is empty here); the other
                // direction may still carry bytes.
                ::shutdown(t.fd, SHUT_WR);
                t.remoteEof = true;
                movedNow = true;
            }
        }
        if (!t.toLocal.empty() && !t.toLocal.sendTo(t.fd, movedNow)) {
            endTunnel(t);
            return true;
        }
        // Socket to channel.
        if (t.toRemote.empty() && !t.localEof) {
            ssize_t n = ::recv(t.fd, t.toRemote.space(), kChunkBytes, MSG_DONTWAIT);
            t.toRemote.length = n > 0 ? size_t(n) : 0;
            if (n > 0) {
                movedNow = true;
            } else if (n == 0) {
                t.localEof = true;
                movedNow = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                endTunnel(t);
                return true;
            }
        }
        while (!t.toRemote.empty()) {
            Held& up = t.toRemote;
            ssize_t n = settle(
                [&] { return libssh2_channel_write_ex(t.channel, 0, up.buffer.get() + up.at, up.length - up.at); });
            if (n == LIBSSH2_ERROR_EAGAIN || n == 0) break;
            if (n < 0) {
                endTunnel(t);
                return true;
            }
            up.at += size_t(n);
            movedNow = true;
        }
        if (t.toRemote.empty()) t.toRemote.length = t.toRemote.at = 0;
        if (t.localEof && t.toRemote.empty() && !t.eofSent) {
            int r = settle([&] { return libssh2_channel_send_eof(t.channel); });
            if (r == 0) {
                t.eofSent = true;
                movedNow = true;
            } else if (r != LIBSSH2_ERROR_EAGAIN) {
                endTunnel(t);
                return true;
            }
        }
        // Both ends have said all they will: the connection is over.
        if (t.remoteEof && t.eofSent) {
            endTunnel(t);
            return true;
        }
        if (!movedNow) break;
        moved = true;
    }
    return moved;
}

void SshForwards::endTunnel(Tunnel& t) {
    if (t.fd >= 0) {
        ::close(t.fd);
        t.fd = -1;
    }
    t.socks.reset();
    t.state = t.channel != nullptr ? Tunnel::State::Closing : Tunnel::State::Done;
}

bool SshForwards::finishClosing(Tunnel& t) {
    int r = settle([&] { return libssh2_channel_free(t.channel); });
    if (r == LIBSSH2_ERROR_EAGAIN) return false;
    t.channel = nullptr;
    t.state = Tunnel::State::Done;
    return true;
}

bool SshForwards::service() {
    if (listeners_.empty() && tunnels_.empty()) return false;
    libssh2_session_set_blocking(session_, 0);
    bool moved = false;
    for (auto& listener : listeners_) {
        const size_t before = tunnels_.size();
        if (listener->fd >= 0) acceptLocal(*listener);
        if (listener->remote != nullptr) acceptRemote(*listener);
        moved = moved || tunnels_.size() != before;
    }
    while (openNext()) moved = true;
    for (auto& owned : tunnels_) {
        Tunnel& t = *owned;
        switch (t.state) {
        case Tunnel::State::Socks: moved = serviceSocks(t) || moved; break;
        case Tunnel::State::Connecting: moved = serviceConnecting(t) || moved; break;
        case Tunnel::State::Open: moved = serviceOpen(t) || moved; break;
        default: break;
        }
        if (t.state == Tunnel::State::Closing) moved = finishClosing(t) || moved;
    }
    // A client that gave up while its channel was being opened: its open
    // has ended by now or waits for the server's answer.
    while (openNext()) moved = true;
    size_t kept = 0;
    for (auto& owned : tunnels_)
        if (owned->state != Tunnel::State::Done) tunnels_[kept++] = std::move(owned);
    tunnels_.resize(kept);
    libssh2_session_set_blocking(session_, 1);
    refreshWaitSet();
    return moved;
}

void SshForwards::refreshWaitSet() {
    waitSet_.clear();
    for (const auto& listener : listeners_)
        if (listener->fd >= 0) waitSet_.push_back({listener->fd, POLLIN, 0});
    for (const auto& owned : tunnels_) {
        const Tunnel& t = *owned;
        short events = 0;
        if (t.state == Tunnel::State::Socks) events = POLLIN;
        if (t.state == Tunnel::State::Connecting) events = POLLOUT;
        if (t.state == Tunnel::State::Open) {
            if (t.toRemote.empty() && !t.localEof) events |= POLLIN;
            if (!t.toLocal.empty()) events |= POLLOUT;
        }
        if (events != 0 && t.fd >= 0) waitSet_.push_back({t.fd, events, 0});
    }
}

void SshForwards::closeAll() {
    libssh2_session_set_blocking(session_, 0);
    for (auto& listener : listeners_) {
        if (listener->fd >= 0) ::close(listener->fd);
        // The cancel asks for no reply; one that cannot go out now is left
        // to the session's free.
        if (listener->remote != nullptr) settle([&] { return libssh2_channel_forward_cancel(listener->remote); });
    }
    listeners_.clear();
    for (auto& owned : tunnels_) endTunnel(*owned);
    // Every channel's close goes out at once; their answers come together.
    const int64_t until = nowMs() + kCloseAllMs;
    for (;;) {
        bool waiting = false;
        for (auto& owned : tunnels_)
            if (owned->state == Tunnel::State::Closing && !finishClosing(*owned)) waiting = true;
        if (!waiting || nowMs() >= until) break;
        pollfd p{sshSocket_, POLLIN, 0};
        poll(&p, 1, 50);
    }
    tunnels_.clear();
    waitSet_.clear();
    libssh2_session_set_blocking(session_, 1);
}
