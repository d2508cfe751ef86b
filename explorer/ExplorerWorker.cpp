// The explorer's worker thread: log in over an SshLink (host-key check and
// prompts as for terminals), find the start folder with "pwd", queue its
// listing, open the SFTP session and run mailbox commands until the
// explorer closes.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "explorer/ExplorerShared.h"
#include "explorer/SftpFolder.h"
#include "net/FailureText.h"
#include "net/ssh/SshLibrary.h"

namespace {

constexpr size_t kStartFolderBytes = 1024;
constexpr auto kMailboxPoll = std::chrono::milliseconds(50);
// While no command runs, the socket is looked at every second and the
// server asked something every 15 s: a server that went away shows at the
// tab within seconds, not at the user's next command. A server that closed
// the connection makes the socket readable (its end of the stream); one
// that vanished without a word is caught by the question, whose wait the
// session's time limit bounds.
constexpr auto kIdleLook = std::chrono::seconds(1);
constexpr auto kIdleAsk = std::chrono::seconds(15);

void setConnection(ExplorerShared& s, ConnectionState state) {
    s.connection.store(state);
}

// The first line "pwd" prints, or "/" when it prints none (a refused exec,
// no newline within 1024 bytes). Made to begin and end with '/'.
std::string startFolder(LIBSSH2_SESSION* session) {
    std::string folder = "/";
    LIBSSH2_CHANNEL* channel =
        libssh2_channel_open_ex(session, "session", 7, SshLink::kChannelWindowBytes,
                                SshLink::kChannelPacketBytes, nullptr, 0);
    if (channel == nullptr) return folder;
    libssh2_channel_process_startup(channel, "exec", 4, "pwd\n", 4);
    std::string text;
    char buffer[kStartFolderBytes];
    while (text.size() < kStartFolderBytes) {
        ssize_t n = libssh2_channel_read_ex(channel, 0, buffer, kStartFolderBytes - text.size());
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (text.find('\n') != std::string::npos) break;
    }
    libssh2_channel_free(channel);
    size_t newline = text.find('\n');
    if (newline == std::string::npos || newline == 0 || text[0] != '/') return folder;
    folder = text.substr(0, newline);
    if (folder.back() != '/') folder += '/';
    return folder;
}

// Queues a listing as the GUI thread's requestList does.
void queueList(ExplorerShared& s, const std::string& path) {
    std::lock_guard<std::mutex> guard(s.lock);
    // A command already in the mailbox keeps its place and its arguments. No notify is needed
    // below, because the caller is the worker itself and it is not waiting yet.
    if (s.state != MailboxState::Idle) return;
    s.command = ExplorerCommand::List;
    s.listPath = path;
    s.result = ExplorerResult();
    s.state = MailboxState::Pending;
}

// A result with no command: what ended the connection, for the window to
// show. Dropped when the window has just posted a request of its own.
void report(ExplorerShared& s, const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.state != MailboxState::Idle) return;
        s.command = ExplorerCommand::None;
        s.result = ExplorerResult();
        s.result.text = text;
        s.state = MailboxState::Done;
    }
    s.window->commandFinished();
}

// After a failed command: whether the server still answers. A refusal
// (a status) is an answer; a broken link is not.
bool linkLost(CommandContext& c) {
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    int rc = libssh2_sftp_stat_ex(c.sftp, ".", 1, LIBSSH2_SFTP_STAT, &attrs);
    return rc != 0 && rc != LIBSSH2_ERROR_SFTP_PROTOCOL;
}

void execute(CommandContext& c, ExplorerCommand command, ExplorerResult& result) {
    ExplorerShared& s = c.shared;
    switch (command) {
        case ExplorerCommand::List: runList(c, s.listPath, result); break;
        case ExplorerCommand::Download: runDownload(c, s.items, s.target, result); break;
        case ExplorerCommand::Upload: runUpload(c, s.items, s.target, result); break;
        case ExplorerCommand::Delete: runDelete(c, s.items, result); break;
        case ExplorerCommand::Rename: runRename(c, s.renameFrom, s.renameTo, result); break;
        case ExplorerCommand::MakeFolder: runMakeFolder(c, s.folderPath, s.folderMode, result); break;
        case ExplorerCommand::None: result.ok = true; break;
    }
}

// Marks the connection gone, as after a failed command.
void connectionGone(ExplorerShared& s) {
    setConnection(s, ConnectionState::Idle);
    s.window->acceptDrops(false);
}

// Between commands: false when the server is found gone.
class IdleWatch {
public:
    using Clock = std::chrono::steady_clock;
    void reset() { lastLook_ = lastAsk_ = Clock::now(); }
    bool stillThere(CommandContext& c) {
        const Clock::time_point now = Clock::now();
        if (now - lastLook_ < kIdleLook) return true;
        lastLook_ = now;
        bool ask = now - lastAsk_ >= kIdleAsk;
        if (!ask) {
            // Anything to read while idle (the stream's end, an error, or
            // a message of the server's) is handed to libssh2 by a question.
            pollfd p{c.shared.link.socket(), POLLIN, 0};
            ask = p.fd < 0 || poll(&p, 1, 0) != 0;
        }
        if (!ask) return true;
        lastAsk_ = now;
        return !linkLost(c);
    }

private:
    Clock::time_point lastLook_ = Clock::now(), lastAsk_ = Clock::now();
};

void commandLoop(ExplorerShared& s, LIBSSH2_SFTP* sftp) {
    IdleWatch idle;
    while (s.running.load()) {
        ExplorerCommand command;
        CommandContext context{s, s.link.session(), sftp, WalkLimits(), 0};
        {
            std::unique_lock<std::mutex> guard(s.lock);
            s.wake.wait_for(guard, kMailboxPoll, [&] {
                return s.state == MailboxState::Pending || !s.running.load();
            });
            if (!s.running.load()) continue;
            if (s.state != MailboxState::Pending) {
                guard.unlock();
                if (idle.stillThere(context) || !s.running.load()) continue;
                // No message box: nothing the user asked for failed. The
                // tab's icon and the status line say it.
                connectionGone(s);
                return;
            }
            command = s.command;
            context.limits = s.limits;
            context.chunkBytes = s.chunkBytes;
        }
        s.window->setBusy();
        ExplorerResult result;
        result.command = command;
        execute(context, command, result);
        const bool lost = !result.ok && s.running.load() && linkLost(context);
        if (lost) {
            // Seen as gone at once, before the window shows the failure.
            if (result.text.find("Connection lost") == std::string::npos)
                result.text += result.text.empty() ? "Connection lost" : "\nConnection lost";
            connectionGone(s);
        }
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.result = std::move(result);
            s.state = MailboxState::Done;
        }
        s.window->commandFinished();
        if (lost) return;
        idle.reset();
    }
}

// Before the first command of a connection: the parts that uploads cut by
// the last lost connection left on the server. A part that has grown past
// its source or become something else is not ours any more and stays.
void removeBrokenUploads(ExplorerShared& s, LIBSSH2_SFTP* sftp) {
    std::vector<BrokenUploads::Part> parts;
    {
        std::lock_guard<std::mutex> guard(s.brokenUploads->lock);
        parts.swap(s.brokenUploads->parts);
    }
    for (const BrokenUploads::Part& part : parts) {
        LIBSSH2_SFTP_ATTRIBUTES there{};
        if (libssh2_sftp_stat_ex(sftp, part.remote.data(), unsigned(part.remote.size()), LIBSSH2_SFTP_LSTAT,
                                 &there) != 0)
            continue;
        if ((there.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) && LIBSSH2_SFTP_S_ISREG(there.permissions) &&
            (there.flags & LIBSSH2_SFTP_ATTR_SIZE) && there.filesize <= part.sourceSize)
            libssh2_sftp_unlink_ex(sftp, part.remote.data(), unsigned(part.remote.size()));
    }
}

void runSftp(ExplorerShared& s) {
    LIBSSH2_SESSION* session = s.link.session();
    queueList(s, s.startPath.empty() ? startFolder(session) : s.startPath);
    LIBSSH2_SFTP* sftp = libssh2_sftp_init(session);
    if (sftp == nullptr) {
        fputs("Unable to init SFTP session\n", stderr);
        return;
    }
    removeBrokenUploads(s, sftp);
    setConnection(s, ConnectionState::Connected);
    s.window->acceptDrops(true);
    commandLoop(s, sftp);
    s.link.beginTeardown();
    libssh2_sftp_shutdown(sftp);
}

}  // namespace

void runExplorerWorker(std::shared_ptr<ExplorerShared> shared) {
    ExplorerShared& s = *shared;
    setConnection(s, ConnectionState::Connecting);
    s.window->acceptDrops(false);
    auto keepGoing = [&s] { return s.running.load(); };
    auto end = [&s] {
        s.link.close();
        setConnection(s, ConnectionState::Idle);
        s.window->acceptDrops(false);
    };
    const SshLink::Open opened = s.link.open(s.session.sshHost, s.session.sshPort, *s.window, keepGoing);
    if (opened == SshLink::Open::Ok && s.link.logIn(s.session, *s.window, keepGoing) == SshLink::Login::Ok) {
        if (s.handedOver) erasePassword(s.session.password);
        runSftp(s);
        return end();
    }
    // The terminal's words for a host that cannot be reached; a refused
    // host key or a cancelled prompt was the user's own answer.
    namespace f = failureText;
    const std::string& host = s.session.sshHost;
    std::string why;
    if (opened == SshLink::Open::NoAddress)
        why = f::hostNotFound(host);
    else if (opened == SshLink::Open::NoConnection)
        why = f::connectFailed(s.link.connectError(), host, s.session.sshPort);
    else if (opened == SshLink::Open::HandshakeFailed)
        why = f::handshakeFailed(host, s.session.sshPort);
    end();
    if (!why.empty() && s.running.load()) report(s, why);
}
