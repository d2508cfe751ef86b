// The agent's socket and the forwarded-agent relay.
#include "net/ssh/AgentSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace {

// No agent message comes near this; a larger length is a confused peer.
constexpr uint32_t kMaxAgentMessage = 256 * 1024;
constexpr char kAgentFailure = 5;  // SSH_AGENT_FAILURE
constexpr size_t kReadBytes = 16384;

// Waits for fd to become ready for events within limitMs; false on a time-out or error.
bool waitFor(int fd, short events, int32_t limitMs) {
    // Any event counts as ready, an error or hang-up included; the send or recv that follows then
    // reports it. A signal restarts the wait with the full limit.
    for (;;) {
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, limitMs);
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

bool sendAll(int fd, const char* bytes, size_t length, int32_t limitMs) {
    while (length > 0) {
        if (!waitFor(fd, POLLOUT, limitMs)) return false;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE result instead of a SIGPIPE that would
        // end the process.
        ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

bool receiveAll(int fd, char* bytes, size_t length, int32_t limitMs) {
    while (length > 0) {
        if (!waitFor(fd, POLLIN, limitMs)) return false;
        ssize_t n = recv(fd, bytes, length, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer closed before all the bytes came, so a cut-off message counts as a
        // failure.
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

// Needs at least four bytes. The unsigned view matters: a plain char above 0x7f could sign-extend
// and spoil the sum. Bytes 00 00 01 02 give 258.
uint32_t lengthAt(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::string framed(const std::string& message) {
    uint32_t n = uint32_t(message.size());
    std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return out + message;
}

}  // namespace

int connectAgent(const std::string& path, int* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero, which the zeroed address supplies: with
    // Linux's 108-byte sun_path, 107 characters pass and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        *error = ENAMETOOLONG;
        return -1;
    }
    memcpy(address.sun_path, path.data(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    // A Unix connect finishes at once or fails at once (EAGAIN: a full backlog).
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

bool agentTransact(int fd, const std::string& message, std::string& reply, int32_t limitMs) {
    std::string request = framed(message);
    if (!sendAll(fd, request.data(), request.size(), limitMs)) return false;
    std::string header(4, '\0');
    if (!receiveAll(fd, &header[0], 4, limitMs)) return false;
    uint32_t length = lengthAt(header);
    // Checked before the buffer is sized, so a bad length cannot cause a huge allocation.
    if (length == 0 || length > kMaxAgentMessage) return false;
    reply.assign(length, '\0');
    return receiveAll(fd, &reply[0], length, limitMs);
}

// Freeing a channel uses the session it belongs to, so the relay must be destroyed before that
// session is freed.
AgentRelay::~AgentRelay() {
    for (Forwarded& f : channels_) {
        if (f.agent >= 0) close(f.agent);
        libssh2_channel_free(f.channel);
    }
}

void AgentRelay::adopt(LIBSSH2_CHANNEL* channel) {
    Forwarded f;
    f.channel = channel;
    channels_.push_back(f);
}

std::string AgentRelay::answer(Forwarded& f, const std::string& request) {
    int error = 0;
    // Connects at the channel's first request and keeps the socket for later ones; after a failure
    // the next request connects anew.
    if (f.agent < 0) f.agent = connectAgent(agentPath_, &error);
    std::string reply;
    if (f.agent >= 0 && agentTransact(f.agent, request, reply, limitMs_)) return framed(reply);
    // A connection that failed once is not trusted with another request.
    if (f.agent >= 0) close(f.agent);
    f.agent = -1;
    // The failure goes out as 00 00 00 01 05: length one, then the code.
    return framed(std::string(1, kAgentFailure));
}

bool AgentRelay::serveOne(Forwarded& f) {
    bool worked = false;
    if (!f.closing && libssh2_poll_channel_read(f.channel, 0) > 0) {
        char chunk[kReadBytes];
        // Non-blocking for this one read, so it cannot stall the worker; the session is expected
        // to be in blocking mode otherwise.
        libssh2_session_set_blocking(session_, 0);
        ssize_t n = libssh2_channel_read_ex(f.channel, 0, chunk, sizeof chunk);
        libssh2_session_set_blocking(session_, 1);
        worked = true;
        if (n > 0) f.pending.append(chunk, size_t(n));
        if (n < 0 && n != LIBSSH2_ERROR_EAGAIN) f.closing = true;
        // One read may hold several requests or part of one. With length 1, five bytes are needed;
        // fewer stay in pending until a later read completes them.
        while (!f.closing && f.pending.size() >= 4) {
            uint32_t length = lengthAt(f.pending);
            if (length == 0 || length > kMaxAgentMessage) {
                f.closing = true;
                break;
            }
            if (f.pending.size() < 4 + size_t(length)) break;
            std::string reply = answer(f, f.pending.substr(4, length));
            f.pending.erase(0, 4 + size_t(length));
            // Blocking: the channel's window is far larger than any reply.
            if (libssh2_channel_write_ex(f.channel, 0, reply.data(), reply.size()) != ssize_t(reply.size()))
                f.closing = true;
        }
    }
    // libssh2 reports end of file only once the channel's queued data has been read, so requests
    // sent just before it are still served.
    if (!f.closing && libssh2_channel_eof(f.channel) == 1) f.closing = true;
    return worked;
}

bool AgentRelay::serve() {
    bool worked = false;
    for (size_t i = 0; i < channels_.size();) {
        Forwarded& f = channels_[i];
        // serveOne stands first because || would skip it once worked is true, leaving later
        // channels unserved.
        worked = serveOne(f) || worked;
        if (!f.closing) {
            ++i;
            continue;
        }
        // The close waits for the server's own; not here, the next pass finishes it.
        libssh2_session_set_blocking(session_, 0);
        int rc = libssh2_channel_free(f.channel);
        libssh2_session_set_blocking(session_, 1);
        // The entry stays with closing set, so the next pass reads nothing from it and only
        // retries the free.
        if (rc == LIBSSH2_ERROR_EAGAIN) {
            ++i;
            continue;
        }
        if (f.agent >= 0) close(f.agent);
        // The index stays put, as the next channel moves into this slot.
        channels_.erase(channels_.begin() + long(i));
        worked = true;
    }
    return worked;
}
