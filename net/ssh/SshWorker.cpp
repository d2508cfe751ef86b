// The SSH2 shell worker: link, login, shell channel, transport loop.
//
// The loop's read step looks at libssh2's queue without ever blocking: the
// session stays in blocking mode (writes wait for the channel window), so a
// read is made only once a channel-data packet is known to be queued.
// Between passes the worker sleeps on the socket and the send queue
// together (runTransportLoop), and a closed or reset socket ends the loop
// instead of waking it for ever.
#include "net/ssh/SshWorker.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "net/TerminalConnection.h"
#include "net/TransportLoop.h"
#include "net/ssh/LoginPrompts.h"
#include "net/ssh/SshLink.h"

namespace {

constexpr unsigned kWindowBytes = 2 * 1024 * 1024;
constexpr unsigned kPacketBytes = 32768;
constexpr size_t kReadBytes = 8191;

// The stand-in for a window without prompts: every question is cancelled.
class NoPrompts : public LoginPrompts {
public:
    bool askUserName(SessionInfo&) override { return false; }
    bool askPassword(SessionInfo&) override { return false; }
    bool reportLoginFailure(const SessionInfo&) override { return false; }
    HostKeyAnswer askHostKey(const HostKeyQuestion&) override { return HostKeyAnswer::Cancel; }
};

struct Shell {
    Shell(TerminalConnection& c, LIBSSH2_CHANNEL* ch, int fd) : connection(c), channel(ch), socket(fd) {}
    TerminalConnection& connection;
    LIBSSH2_CHANNEL* channel;
    int socket;
    int32_t sentCols = 0;  // last size sent; 0 x 0 makes the first pass send it
    int32_t sentRows = 0;
    uint8_t buffer[kReadBytes + 1];
};

// The pump's transport write. A channel that cannot take bytes now (only in
// non-blocking use) counts as 0 bytes written.
int32_t shellWrite(void* handle, const uint8_t* bytes, int32_t length) {
    auto* shell = static_cast<Shell*>(handle);
    ssize_t n = libssh2_channel_write_ex(shell->channel, 0, reinterpret_cast<const char*>(bytes),
                                         size_t(length));
    if (n == LIBSSH2_ERROR_EAGAIN) return 0;
    return n < 0 ? -1 : int32_t(n);
}

// A window-change request whenever the screen's size differs from the size
// last sent (RFC 4254, 6.7).
void followScreenSize(Shell& shell) {
    ScreenBuffer& screen = shell.connection.buffer();
    int32_t rows, cols;
    {
        std::lock_guard<BufferMutex> guard(screen.mutex());
        rows = screen.rows();
        cols = screen.cols();
    }
    if (rows == shell.sentRows && cols == shell.sentCols) return;
    libssh2_channel_request_pty_size_ex(shell.channel, cols, rows, 0, 0);
    shell.sentRows = rows;
    shell.sentCols = cols;
}

// After libssh2 has read everything the socket held: true when the peer has
// closed or reset the connection (recv would give 0 or a hard error).
bool socketClosed(int fd) {
    char probe;
    ssize_t n = recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// runTransportLoop's read step: > 0 a chunk went to onReceive, 0 nothing is
// queued anywhere, < 0 the channel or the connection has ended.
int32_t shellRead(void* handle) {
    auto* shell = static_cast<Shell*>(handle);
    followScreenSize(*shell);

    LIBSSH2_POLLFD poll{};
    poll.type = LIBSSH2_POLLFD_CHANNEL;
    poll.fd.channel = shell->channel;
    poll.events = LIBSSH2_POLLFD_POLLIN;
    // libssh2_poll drains the socket into libssh2's queue and flags a closed
    // channel or session. Its own readiness answer is not used: it looks at
    // the queue before that socket read, and it reports queued errors as
    // readable, where the blocking read below would then wait. Only a queued
    // channel-data packet makes that read return at once.
    libssh2_poll(&poll, 1, 0);
    if (libssh2_poll_channel_read(shell->channel, 0) == 1) {
        ssize_t n = libssh2_channel_read_ex(shell->channel, 0,
                                            reinterpret_cast<char*>(shell->buffer), kReadBytes);
        if (n > 0) {
            shell->connection.onReceive(shell->buffer, int32_t(n));
            return int32_t(n);
        }
    }
    if (libssh2_channel_eof(shell->channel) == 1) return -1;
    if ((poll.revents & (LIBSSH2_POLLFD_CHANNEL_CLOSED | LIBSSH2_POLLFD_SESSION_CLOSED)) != 0)
        return -1;
    return socketClosed(shell->socket) ? -1 : 0;
}

void runShell(TerminalConnection& connection, SshLink& link) {
    LIBSSH2_CHANNEL* channel = libssh2_channel_open_ex(link.session(), "session", 7, kWindowBytes,
                                                       kPacketBytes, nullptr, 0);
    if (channel == nullptr) {
        fputs("Open shell failed\n", stdout);
        fflush(stdout);
        return;
    }
    // Standard error is never read. Left queued it would mask the end of
    // file and, once it filled the window, stall the channel; with a pty the
    // server sends it merged into the output anyway.
    libssh2_channel_handle_extended_data2(channel, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);
    if (libssh2_channel_request_pty_ex(channel, "linux", 5, nullptr, 0, 80, 24, 0, 0) == 0 &&
        libssh2_channel_process_startup(channel, "shell", 5, nullptr, 0) == 0) {
        connection.reportState(TerminalConnection::kStateConnected);
        Shell shell(connection, channel, link.socket());
        TransportLoop loop;
        loop.write = shellWrite;
        loop.handle = &shell;
        loop.readOnce = shellRead;
        loop.waitFd = link.socket();
        runTransportLoop(connection, loop);
    }
    link.beginTeardown();
    libssh2_channel_free(channel);
}

}  // namespace

void runSshWorker(TerminalConnection& connection) {
    connection.reportState(TerminalConnection::kStateConnecting);
    NoPrompts noPrompts;
    LoginPrompts* prompts = connection.loginPrompts();
    if (prompts == nullptr) prompts = &noPrompts;
    SessionInfo& session = connection.session();
    auto keepGoing = [&connection] { return connection.running(); };

    SshLink link;
    if (link.open(session.sshHost, session.sshPort, *prompts, keepGoing) == SshLink::Open::Ok &&
        link.logIn(session, *prompts, keepGoing) == SshLink::Login::Ok) {
        // A session handed over by the plug-in logs in once with its password.
        if (connection.sessionSet()) {
            erasePassword(session.password);
            connection.clearSessionSet();
        }
        runShell(connection, link);
    }
    link.close();
    connection.reportState(TerminalConnection::kStateIdle);
}
