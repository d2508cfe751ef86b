// The SSH2 shell worker: link, login, shell channel, transport loop.
//
// libssh2 runs in blocking mode (a write waits for the channel window), but
// the loop's read step never blocks: it reads with the session switched to
// non-blocking for that one call. Between passes the worker sleeps on the
// socket and the send queue together (runTransportLoop). A read costs two
// system calls per libssh2 read (the data, then the "would block" that
// ends libssh2's socket read), and a closed or reset connection shows as a
// read error, never as a socket that wakes the loop for ever. So one read
// takes up to a whole packet's worth and hands it on in chunks of at most
// 8191 bytes (what the receive filter and the data dump have always seen).
// While bulk output streams in, the worker lets it gather for a millisecond
// between wakes (keys still wake it at once), so a flood costs few wake-ups.
#include "net/ssh/SshWorker.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/JumpChain.h"
#include "config/TextConvert.h"
#include "net/FailureText.h"
#include "net/TerminalConnection.h"
#include "net/TransportLoop.h"
#include "net/ssh/AgentSocket.h"
#include "net/ssh/JumpTunnel.h"
#include "net/ssh/LoginPrompts.h"
#include "net/ssh/SshForwards.h"
#include "net/ssh/SshLibrary.h"
#include "net/ssh/SshLink.h"

namespace {

constexpr size_t kChunkBytes = 8191;     // one chunk for the filter and the dump
constexpr size_t kReadBytes = 4 * 8192;  // one libssh2 read: a full packet
constexpr ssize_t kBulkBytes = 2048;  // a read this large is output, not an echo
constexpr int32_t kCoalesceMs = 1;
constexpr int32_t kWriteWaitSliceMs = 100;  // how often a blocked send checks running
constexpr int32_t kStopTeardownMs = 500;    // each goodbye call after a disconnect or close
const char kShellFailed[] = "The server refused the shell";

// The stand-in for a window without prompts: every question is cancelled.
class NoPrompts : public LoginPrompts {
public:
    bool askUserName(SessionInfo&) override { return false; }
    bool askPassword(SessionInfo&, bool) override { return false; }
    bool reportLoginFailure(const SessionInfo&) override { return false; }
    HostKeyAnswer askHostKey(const HostKeyQuestion&) override { return HostKeyAnswer::Cancel; }
};

struct Shell {
    Shell(TerminalConnection& c, SshLink& l, LIBSSH2_CHANNEL* ch)
        : connection(c), link(l), session(l.session()), channel(ch), socket(l.socket()) {}
    TerminalConnection& connection;
    SshLink& link;
    LIBSSH2_SESSION* session;
    LIBSSH2_CHANNEL* channel;
    int socket;
    std::atomic<bool> writing{false};  // inside a blocking channel write
    bool keepAlive = false;  // libssh2's keep-alive is configured
    AgentRelay* agents = nullptr;  // with agent forwarding
    SshForwards* forwards = nullptr;  // the session's TCP forwards, if it has any
    int32_t sentCols = 0;  // last size sent; 0 x 0 makes the first pass send it
    int32_t sentRows = 0;
    uint8_t buffer[kReadBytes];
};

// The pump's transport write. A channel that cannot take bytes now (only in
// non-blocking use) counts as 0 bytes written.
// The write blocks, without a time limit, for as long as the peer does
// not read; disconnect and close cut it short (interruptWrite).
int32_t shellWrite(void* handle, const uint8_t* bytes, int32_t length) {
    auto* shell = static_cast<Shell*>(handle);
    // Set before running() is read, and interruptWrite clears running
    // before it reads this flag: either the write is never started or the
    // interrupt sees it.
    shell->writing.store(true);
    if (!shell->connection.running()) {
        shell->writing.store(false);
        return -1;
    }
    ssize_t n = libssh2_channel_write_ex(shell->channel, 0, reinterpret_cast<const char*>(bytes),
                                         size_t(length));
    shell->writing.store(false);
    if (n == LIBSSH2_ERROR_EAGAIN) return 0;
    return n < 0 ? -1 : int32_t(n);
}

// TerminalConnection's transport interrupt (any thread, running already
// cleared): a write that waits for the peer ends at once; an idle worker
// is not touched, so it still says goodbye to the server.
void interruptWrite(void* context) {
    auto* shell = static_cast<Shell*>(context);
    if (shell->writing.load()) shell->link.interrupt();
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

// One read that never waits. libssh2 has no per-call mode, so the session
// is non-blocking for the duration of the read only (a flag, no system
// call); every other call of the worker stays blocking.
ssize_t readNow(Shell& shell) {
    libssh2_session_set_blocking(shell.session, 0);
    ssize_t n = libssh2_channel_read_ex(shell.channel, 0, reinterpret_cast<char*>(shell.buffer),
                                        kReadBytes);
    libssh2_session_set_blocking(shell.session, 1);
    return n;
}

// True while a packet that libssh2 sent during a non-blocking read (a window
// adjustment, a reply) is only partly out. libssh2 refuses any other packet
// until it is finished, so the worker's next blocking write would fail.
bool sendPending(const Shell& shell) {
    return (libssh2_session_block_directions(shell.session) & LIBSSH2_SESSION_BLOCK_OUTBOUND) != 0;
}

// Waits, however long the peer takes, until the socket takes data again;
// false when it failed or the worker is asked to stop.
bool waitWritable(Shell& shell) {
    // Marked as a write: a stop that comes meanwhile cuts the link, so the
    // teardown does not wait for the stalled peer either.
    shell.writing.store(true);
    bool writable = false;
    while (shell.connection.running()) {
        pollfd p{shell.socket, POLLOUT, 0};
        int r = poll(&p, 1, kWriteWaitSliceMs);
        if (r < 0 && errno != EINTR) break;
        if (r > 0) {
            writable = (p.revents & POLLOUT) != 0;
            break;
        }
    }
    shell.writing.store(false);
    return writable;
}

// The bytes of one read to the terminal, a chunk at a time.
void handOver(Shell& shell, size_t length) {
    for (size_t at = 0; at < length; at += kChunkBytes)
        shell.connection.onReceive(shell.buffer + at, int32_t(std::min(kChunkBytes, length - at)));
}

// runTransportLoop's read step. > 0: a full buffer went to onReceive and
// more may be queued. 0: nothing is pending - also after a short read, which
// means libssh2 handed over all it had and read the socket until it would
// block, so the loop may sleep on the socket. < 0: end of file, or the
// connection failed or was closed.
int32_t readShell(Shell* shell) {
    followScreenSize(*shell);
    // Sends one only when the interval has passed since the last one; an
    // idle line passes here every few milliseconds.
    int secondsToNext = 0;
    if (shell->keepAlive && !sendPending(*shell) && libssh2_keepalive_send(shell->session, &secondsToNext) != 0)
        return -1;
    ssize_t n;
    for (;;) {
        n = readNow(*shell);
        if (n > 0) handOver(*shell, size_t(n));
        if (!sendPending(*shell) || (n < 0 && n != LIBSSH2_ERROR_EAGAIN)) break;
        // Finish that packet here, as a blocking call would have.
        if (!waitWritable(*shell)) return -1;
    }
    if (n == int32_t(kReadBytes)) return int32_t(n);
    if (n > 0) {
        if (libssh2_channel_eof(shell->channel) == 1) return -1;
        if (n < kBulkBytes) return 0;
        // Bulk output: let more of it gather before the next wake, but never
        // keep a key waiting.
        WakeReason r = shell->connection.waitForWork(-1, kCoalesceMs);
        return r == WakeReason::Timeout ? 0 : 1;
    }
    // 0 is the end of file (or a closed channel); any other error but
    // EAGAIN a failed connection, which also covers a socket the peer closed
    // or reset.
    return n == LIBSSH2_ERROR_EAGAIN ? 0 : -1;
}

// The shell first, then the forwarded agent channels (whose requests the
// shell's read brings in; what serving them read of the shell's data is
// handed over in the next pass, before the loop sleeps), then one pass of
// the forwards. The loop sleeps only when none of them moved.
int32_t shellRead(void* handle) {
    auto* shell = static_cast<Shell*>(handle);
    int32_t got = readShell(shell);
    if (got < 0) return got;
    if (shell->agents != nullptr) {
        for (LIBSSH2_CHANNEL* channel : shell->link.takeAgentChannels()) shell->agents->adopt(channel);
        if (shell->agents->serve()) got = std::max(got, int32_t(1));
    }
    if (shell->forwards != nullptr) {
        if (shell->forwards->service() && got == 0) got = 1;
        shell->connection.reportForwards(int32_t(shell->forwards->listenerCount()),
                                         int32_t(shell->forwards->connectionCount()));
    }
    return got;
}

// Asks the server to forward the agent on the shell's channel; a refusal
// leaves the shell as it is, with a line that says so.
bool requestAgentForwarding(TerminalConnection& connection, SshLink& link, LIBSSH2_CHANNEL* channel) {
    if (agentSocket().empty()) {
        connection.reportFailure("Agent forwarding is on, but there is no agent to forward");
        return false;
    }
    link.acceptAgentChannels();
    if (libssh2_channel_request_auth_agent(channel) == 0) return true;
    connection.reportFailure("The server refused agent forwarding");
    return false;
}

void runShell(TerminalConnection& connection, SshLink& link, const SessionInfo& session) {
    LIBSSH2_CHANNEL* channel = libssh2_channel_open_ex(link.session(), "session", 7, SshLink::kChannelWindowBytes,
                                                       SshLink::kChannelPacketBytes, nullptr, 0);
    if (channel == nullptr) {
        fputs("Open shell failed\n", stdout);
        fflush(stdout);
        connection.reportFailure(kShellFailed);
        return;
    }
    // Standard error is never read. Left queued it would mask the end of
    // file and, once it filled the window, stall the channel; with a pty the
    // server sends it merged into the output anyway.
    libssh2_channel_handle_extended_data2(channel, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);
    bool forwarding = session.agentForwarding && requestAgentForwarding(connection, link, channel);
    // Freed after the teardown has bounded the calls that end its channels.
    std::unique_ptr<AgentRelay> agents;
    const std::string& type = session.terminalType;
    if (libssh2_channel_request_pty_ex(channel, type.data(), unsigned(type.size()), nullptr, 0, 80, 24, 0, 0) == 0 &&
        libssh2_channel_process_startup(channel, "shell", 5, nullptr, 0) == 0) {
        Shell shell(connection, link, channel);
        if (forwarding) {
            agents = std::make_unique<AgentRelay>(link.session(), agentSocket(), sshTimeouts().agentMs);
            shell.agents = agents.get();
        }
        // Before the keep-alives: a remote forward's request waits for a
        // reply of the same kind as theirs.
        std::unique_ptr<SshForwards> forwards;
        if (!session.forwards.empty()) {
            forwards = std::make_unique<SshForwards>(
                link.session(), link.socket(), [&connection](const std::string& text) { connection.reportNote(text); },
                [&connection] { return connection.running(); });
            forwards->open(session.forwards);
            shell.forwards = forwards.get();
            connection.reportForwards(int32_t(forwards->listenerCount()), 0);
        }
        // Connected once the forwards listen.
        connection.reportState(ConnectionState::Connected);
        // Keep-alives ask for a reply, so that a NAT in between sees traffic
        // both ways.
        if (session.keepAliveSeconds > 0) {
            libssh2_keepalive_config(link.session(), 1, unsigned(session.keepAliveSeconds));
            shell.keepAlive = true;
        }
        // A live session is never dropped because the peer is slow: the
        // time limit covers the connect, the handshake and the login only.
        libssh2_session_set_timeout(link.session(), 0);
        connection.setTransportInterrupt(interruptWrite, &shell);
        TransportLoop loop;
        loop.write = shellWrite;
        loop.handle = &shell;
        loop.readOnce = shellRead;
        loop.waitFd = link.socket();
        if (forwards) loop.extraFds = &forwards->waitSet();
        LoopEnd end = runTransportLoop(connection, loop);
        connection.setTransportInterrupt(nullptr, nullptr);
        // The shell's exit, the server's goodbye or a cut link; a stop by
        // the user reports nothing (reportFailure checks running).
        if (end != LoopEnd::Stopped) connection.reportFailure(failureText::closedByServer(link.serverReason()));
        // Asked to stop (disconnect, close): the goodbye still goes out, but
        // a peer that takes nothing or never answers gets little time.
        if (!connection.running()) link.shortenTeardown(kStopTeardownMs);
        // Every listener and forwarded connection ends with the session.
        if (forwards) {
            forwards->closeAll();
            connection.reportForwards(-1, 0);
        }
    } else {
        connection.reportFailure(kShellFailed);
    }
    link.beginTeardown();
    agents.reset();
    libssh2_channel_free(channel);
}

std::string openFailure(SshLink::Open result, const SshLink& link, const SessionInfo& session) {
    namespace f = failureText;
    switch (result) {
    case SshLink::Open::NoAddress: return f::hostNotFound(session.sshHost);
    case SshLink::Open::NoConnection: return f::connectFailed(link.connectError(), session.sshHost, session.sshPort);
    case SshLink::Open::HandshakeFailed: return f::handshakeFailed(session.sshHost, session.sshPort);
    case SshLink::Open::HostKeyRefused: return "Host key not accepted";
    default: return {};
    }
}

std::string loginFailure(SshLink::Login login, const SshLink& link) {
    switch (login) {
    case SshLink::Login::Cancelled: return "Login cancelled";
    case SshLink::Login::Denied: return link.deniedText();
    // Too many wrong passwords end here: the server says goodbye.
    default: return failureText::closedByServer(link.serverReason());
    }
}

std::string hostAndPort(const SessionInfo& s) { return s.sshHost + ":" + std::to_string(s.sshPort); }

// Connects and logs in to every hop of the session's jump chain, each
// through the tunnel of the one before. True with `through` the near end
// of the last tunnel (-1 without a jump host); false, with a line that
// names the hop and why, when one of them failed.
bool openJumpHosts(TerminalConnection& connection, const SessionInfo& target, LoginPrompts& prompts,
                   const SshLink::KeepGoing& keepGoing, std::vector<std::unique_ptr<JumpTunnel>>& tunnels,
                   int& through) {
    through = -1;
    if (target.jumpHost.empty()) return true;
    if (!target.jumpChain) {
        connection.reportFailure("Jump host " + utf16ToUtf8(target.jumpHost) + " is not a saved session");
        return false;
    }
    const JumpChain& chain = *target.jumpChain;
    if (!chain.error.empty()) {
        connection.reportFailure(chain.error);
        return false;
    }
    for (size_t i = 0; i < chain.hops.size(); ++i) {
        SessionInfo hop = chain.hops[i].session;
        const std::string name = "Jump host " + utf16ToUtf8(chain.hops[i].path) + " (" + hostAndPort(hop) + ")";
        auto link = std::make_unique<SshLink>();
        SshLink::Open opened = through < 0 ? link->open(hop.sshHost, hop.sshPort, prompts, keepGoing)
                                           : link->openOver(through, hop.sshHost, hop.sshPort, prompts, keepGoing);
        through = -1;  // the link owns it now
        if (opened != SshLink::Open::Ok) {
            connection.reportFailure(name + ": " + openFailure(opened, *link, hop));
            return false;
        }
        SshLink::Login login = link->logIn(hop, prompts, keepGoing);
        for (const std::string& note : link->loginNotes()) connection.reportFailure(name + ": " + note);
        erasePassword(hop.password);
        if (login != SshLink::Login::Ok) {
            connection.reportFailure(name + ": " + loginFailure(login, *link));
            return false;
        }
        const SessionInfo& next = i + 1 < chain.hops.size() ? chain.hops[i + 1].session : target;
        auto tunnel = std::make_unique<JumpTunnel>();
        std::string why;
        through = tunnel->open(std::move(link), next.sshHost, next.sshPort, why);
        tunnels.push_back(std::move(tunnel));
        if (through < 0) {
            connection.reportFailure(name + ": cannot reach " + hostAndPort(next) + " (" + why + ")");
            return false;
        }
    }
    return true;
}

}  // namespace

void runSshWorker(TerminalConnection& connection) {
    connection.reportState(ConnectionState::Connecting);
    NoPrompts noPrompts;
    LoginPrompts* prompts = connection.loginPrompts();
    if (prompts == nullptr) prompts = &noPrompts;
    // The worker's own copy: a plug-in's hand-over (2027) or erase (2031)
    // while it connects changes the terminal's session, not this one; an
    // erase that came during the connect and the host-key question still
    // reaches it before the login.
    SessionInfo session = connection.workerSession();
    auto keepGoing = [&connection] { return connection.running(); };

    // The hops outlive the link that runs through them.
    std::vector<std::unique_ptr<JumpTunnel>> tunnels;
    SshLink link;
    int through = -1;
    if (openJumpHosts(connection, session, *prompts, keepGoing, tunnels, through)) {
        SshLink::Open opened = through < 0 ? link.open(session.sshHost, session.sshPort, *prompts, keepGoing)
                                           : link.openOver(through, session.sshHost, session.sshPort, *prompts, keepGoing);
        if (opened != SshLink::Open::Ok) {
            connection.reportFailure(openFailure(opened, link, session));
        } else {
            connection.applyPasswordErase(session);
            SshLink::Login login = link.logIn(session, *prompts, keepGoing);
            for (const std::string& note : link.loginNotes()) connection.reportFailure(note);
            if (login == SshLink::Login::Ok) {
                connection.keepLoginAnswers(session);
                // A session handed over by the plug-in logs in once with its password.
                if (connection.sessionSet()) {
                    erasePassword(session.password);
                    connection.erasePassword();
                    connection.clearSessionSet();
                }
                runShell(connection, link, session);
            } else {
                connection.reportFailure(loginFailure(login, link));
            }
        }
    }
    // A hop that failed under the session says which one it was.
    for (size_t i = 0; i < tunnels.size(); ++i) {
        const std::string why = tunnels[i]->lost();
        if (!why.empty() && session.jumpChain)
            connection.reportFailure("Jump host " + utf16ToUtf8(session.jumpChain->hops[i].path) + ": " + why);
    }
    link.close();
    while (!tunnels.empty()) tunnels.pop_back();
    link.close();
    connection.reportState(ConnectionState::Idle);
}
