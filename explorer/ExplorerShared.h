// ExplorerShared: the state an explorer shares with its worker, in one block
// that both co-own (shared_ptr), so a worker that outlives its explorer never
// touches freed memory. Internal to the engine.
#pragma once
#include <libssh2.h>
#include <libssh2_sftp.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/SessionInfo.h"
#include "explorer/ExplorerEngine.h"
#include "net/ssh/SshLink.h"

// Parts of uploads that a lost connection cut off: they could not be
// removed then, so the next connection of the explorer removes each one
// that is still a regular file no longer than its source.
struct BrokenUploads {
    struct Part {
        std::string remote;
        uint64_t sourceSize = 0;
    };
    std::mutex lock;
    std::vector<Part> parts;
};

struct ExplorerShared {
    // Shared with the block of a later connection (a reconnect), while a
    // late worker of this one may still be ending.
    std::shared_ptr<ExplorerWindow> window;  // calls: worker thread
    std::shared_ptr<LocalFiles> files;       // worker thread only
    // Written by the GUI thread in openSession and, through the prompts, while
    // the worker waits for them; the worker erases a handed-over password.
    SessionInfo session;
    bool handedOver = false;
    std::string startPath;  // the first folder listed; empty: the login folder
    SshLink link;  // worker thread; interrupt() from any thread
    std::shared_ptr<ProgressFlags> progress = std::make_shared<ProgressFlags>();
    std::shared_ptr<BrokenUploads> brokenUploads = std::make_shared<BrokenUploads>();

    std::atomic<bool> running{true};      // cleared by close() only
    std::atomic<ConnectionState> connection{ConnectionState::Idle};  // written by the worker

    // The mailbox. lock guards every field below it; it is held only for
    // short checks and stores. The worker reads a Pending command's
    // arguments without it: the GUI thread writes them only while Idle.
    std::mutex lock;
    std::condition_variable wake;  // a request arrived, or running was cleared
    ExplorerCommand command = ExplorerCommand::None;
    MailboxState state = MailboxState::Idle;
    std::string listPath;
    std::vector<std::string> items;  // download, upload and delete items
    std::string target;              // download: local folder; upload: remote folder
    std::string renameFrom, renameTo;
    std::string folderPath;
    uint32_t folderMode = 0;
    ExplorerResult result;
    WalkLimits limits;
    size_t chunkBytes = ExplorerEngine::kChunkBytes;
};

// The worker thread's body (ExplorerWorker.cpp).
void runExplorerWorker(std::shared_ptr<ExplorerShared> shared);

// The commands, run by the worker with the SFTP session
// (ExplorerCommands.cpp, Transfers.cpp). Each fills result.
struct CommandContext {
    ExplorerShared& shared;
    LIBSSH2_SESSION* session;
    LIBSSH2_SFTP* sftp;
    WalkLimits limits;
    size_t chunkBytes;
};
void runList(CommandContext& c, const std::string& path, ExplorerResult& result);
void runDelete(CommandContext& c, const std::vector<std::string>& items, ExplorerResult& result);
void runRename(CommandContext& c, const std::string& from, const std::string& to,
               ExplorerResult& result);
void runMakeFolder(CommandContext& c, const std::string& path, uint32_t mode,
                   ExplorerResult& result);
void runDownload(CommandContext& c, const std::vector<std::string>& items,
                 const std::string& localFolder, ExplorerResult& result);
void runUpload(CommandContext& c, const std::vector<std::string>& items,
               const std::string& remoteFolder, ExplorerResult& result);
