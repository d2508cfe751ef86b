// ExplorerEngine: the non-visual half of an explorer. A private copy of the
// session, one worker thread that owns the SSH2 link and the SFTP session,
// and a one-slot mailbox through which the GUI thread hands it one command
// at a time (list, download, upload, delete, rename, make folder). The
// worker reports a finished command through ExplorerWindow::commandFinished,
// during which the GUI thread takes the result out.
//
// Everything the worker touches lives in a block that the worker co-owns
// (ExplorerShared), so destroying the engine while the worker is stuck in a
// network call only interrupts the link; the late worker ends on its own
// and frees the block. Closing waits at most 2 seconds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/SessionInfo.h"
#include "explorer/ExplorerWindow.h"
#include "explorer/LocalFiles.h"
#include "explorer/RemoteEntry.h"
#include "net/ConnectionState.h"

class ThreadStarter;
class StartedThread;
struct ExplorerShared;

enum class ExplorerCommand : int32_t {
    None = 0,
    List = 1,
    Download = 2,
    Upload = 3,
    Delete = 4,
    Rename = 5,
    MakeFolder = 6,
};
enum class MailboxState : int32_t { Idle = 0, Pending = 1, Done = 3 };

// A finished command as the GUI thread applies it.
struct ExplorerResult {
    ExplorerCommand command = ExplorerCommand::None;
    bool ok = false;
    // Empty on success. Otherwise what failed and why, in words ("Failed
    // to list the folder /x/: Permission denied", "Failed delete /x/:
    // /x/f: No such file", ...), UTF-8; the view shows it in a message box.
    // A transfer reports here the items it could not copy, a walk stopped
    // by its caps, and (even when ok) the pipes, sockets and devices it
    // skipped.
    std::string text;
    std::string listPath;              // List: the folder listed
    std::vector<RemoteEntry> entries;  // List: its entries ("." left out)
};

// Limits that keep a hostile or broken server from running a walk for ever.
struct WalkLimits {
    uint32_t maxDepth = 64;          // folder levels below a selected item
    uint32_t maxEntries = 1000000;   // names visited by one command
    uint32_t maxFreeNames = 1000;    // free-name attempts per selected item
};

class ExplorerEngine {
public:
    // window and files belong to the engine (and its worker) from now on.
    ExplorerEngine(std::unique_ptr<ExplorerWindow> window, std::unique_ptr<LocalFiles> files,
                   ThreadStarter& threads);
    // close(), then frees what the worker no longer shares.
    ~ExplorerEngine();
    ExplorerEngine(const ExplorerEngine&) = delete;
    ExplorerEngine& operator=(const ExplorerEngine&) = delete;

    // GUI thread. Copies session; for an SSH2 session starts the worker.
    // handedOver: the session came from the plug-in, whose password serves
    // one login and is then erased from the copy. False when already
    // connected (a worker exists and the connection is not None).
    // startPath (a folder, ending in '/'): the first folder listed, instead
    // of the login folder (a reconnect goes back where it was). A session
    // that ended (Disconnect, a lost link) may be opened again.
    [[nodiscard]] bool openSession(const SessionInfo& session, bool handedOver = false,
                                   const std::string& startPath = std::string());

    // GUI thread, mailbox requests. False: the mailbox is busy and the
    // request is dropped (nothing queued, nothing shown). Remote paths use
    // '/', folders end in "/"; local paths use '\', folders end in "\".
    [[nodiscard]] bool requestList(const std::string& path);
    [[nodiscard]] bool requestDownload(const std::vector<std::string>& items,
                                       const std::string& localFolder);
    [[nodiscard]] bool requestUpload(const std::vector<std::string>& items,
                                     const std::string& remoteFolder);
    [[nodiscard]] bool requestDelete(const std::vector<std::string>& items);
    [[nodiscard]] bool requestRename(const std::string& from, const std::string& to);
    [[nodiscard]] bool requestMakeFolder(const std::string& path, uint32_t mode);

    // GUI thread, on 1124. takeResult moves the finished command's result
    // out (false, and nothing taken, unless the mailbox is Done);
    // resultApplied then makes the mailbox Idle, so the view's refresh
    // (requestList of its current path) is accepted.
    bool takeResult(ExplorerResult& result);
    void resultApplied();

    // Any thread.
    ConnectionState connection() const;
    MailboxState mailbox() const;

    // GUI thread: the session copy, with what the prompts stored in it.
    // Read it only while the worker is not logging in (no prompt is open).
    const SessionInfo& session() const;

    // The progress dialog's flags (the dialog object keeps this pointer).
    std::shared_ptr<ProgressFlags> progressFlags() const;

    // GUI thread: stops the worker: running is cleared and the link
    // interrupted (a blocked connect, handshake, read or write fails at
    // once); waits up to 200 x 10 ms for the worker to end, and otherwise
    // lets it run on alone with the shared block. Idempotent.
    void close();
    // GUI thread: close(), keeping the session copy, and the engine ready
    // for openSession again; the connection reads None from now on.
    void disconnect();

    // Tests and the benchmark: limits for later commands; the chunk size of
    // file reads and writes (at least 1 MiB in the program).
    void setLimits(const WalkLimits& limits);
    void setChunkBytes(size_t bytes);

    static constexpr size_t kChunkBytes = 2 * 1024 * 1024;

private:
    void renew();

    std::shared_ptr<ExplorerShared> shared_;
    ThreadStarter& threads_;
    std::unique_ptr<StartedThread> worker_;
};
