// The GUI-thread half of the explorer engine: the mailbox requests, taking
// a finished result, starting and stopping the worker.
#include "explorer/ExplorerEngine.h"

#include <chrono>
#include <thread>
#include <utility>

#include "explorer/ExplorerShared.h"
#include "net/ThreadStarter.h"

namespace {
// Runs the GUI side of a one-command mailbox shared with a worker thread. A request fills the slot
// under the lock and wakes the worker; once the state is Done, takeResult moves the result out and
// resultApplied frees the slot for the next request. The connection state and the running flag are
// read and written without that lock. openSession starts the worker, and close tells it to stop
// and gives up waiting after a fixed time.
constexpr int kCloseChecks = 200;  // x 10 ms: at most 2 seconds
}  // namespace

ExplorerEngine::ExplorerEngine(std::unique_ptr<ExplorerWindow> window,
                               std::unique_ptr<LocalFiles> files, ThreadStarter& threads)
    : shared_(std::make_shared<ExplorerShared>()), threads_(threads) {
    shared_->window = std::move(window);
    shared_->files = std::move(files);
}

ExplorerEngine::~ExplorerEngine() { close(); }

void ExplorerEngine::renew() {
    // A link that was interrupted stays so, and a late worker may still hold
    // the old block: a new connection gets a block of its own.
    auto fresh = std::make_shared<ExplorerShared>();
    fresh->window = shared_->window;
    fresh->files = shared_->files;
    fresh->progress = shared_->progress;
    fresh->brokenUploads = shared_->brokenUploads;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        fresh->limits = shared_->limits;
        fresh->chunkBytes = shared_->chunkBytes;
    }
    shared_ = std::move(fresh);
}

bool ExplorerEngine::openSession(const SessionInfo& session, bool handedOver,
                                 const std::string& startPath) {
    if (worker_ && connection() != ConnectionState::Idle) return false;
    if (worker_) {
        // The last worker has reported its end; it returns at once.
        const SessionInfo copy = session;  // session may be this block's own
        close();
        renew();
        shared_->session = copy;
    } else {
        shared_->session = session;
    }
    shared_->handedOver = handedOver;
    shared_->startPath = startPath;
    shared_->running.store(true);
    if (session.protocol != ProtocolKind::SSH2) return true;
    // Connecting from here on, so a second openSession is refused at once.
    shared_->connection.store(ConnectionState::Connecting);
    std::shared_ptr<ExplorerShared> shared = shared_;
    worker_ = threads_.start([shared] { runExplorerWorker(shared); });
    if (!worker_) shared_->connection.store(ConnectionState::Idle);
    return true;
}

namespace {

// Stores a command when the mailbox is Idle.
template <typename Store>
bool post(ExplorerShared& s, ExplorerCommand command, Store store) {
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Done refuses a request as well as Pending, so a result that is not yet applied cannot be
        // overwritten. The check and the store share one lock, and a refused request changes
        // nothing.
        if (s.state != MailboxState::Idle) return false;
        s.command = command;
        store(s);
        s.result = ExplorerResult();
        s.state = MailboxState::Pending;
    }
    // Notifies after the guard's scope has ended, so the woken worker does not run straight into a
    // held lock.
    s.wake.notify_all();
    return true;
}

}  // namespace

bool ExplorerEngine::requestList(const std::string& path) {
    // Capturing by reference works here because post runs the store before it returns.
    return post(*shared_, ExplorerCommand::List, [&](ExplorerShared& s) { s.listPath = path; });
}

bool ExplorerEngine::requestDownload(const std::vector<std::string>& items,
                                     const std::string& localFolder) {
    return post(*shared_, ExplorerCommand::Download, [&](ExplorerShared& s) {
        s.items = items;
        s.target = localFolder;
    });
}

bool ExplorerEngine::requestUpload(const std::vector<std::string>& items,
                                   const std::string& remoteFolder) {
    return post(*shared_, ExplorerCommand::Upload, [&](ExplorerShared& s) {
        s.items = items;
        s.target = remoteFolder;
    });
}

bool ExplorerEngine::requestDelete(const std::vector<std::string>& items) {
    return post(*shared_, ExplorerCommand::Delete, [&](ExplorerShared& s) { s.items = items; });
}

bool ExplorerEngine::requestRename(const std::string& from, const std::string& to) {
    return post(*shared_, ExplorerCommand::Rename, [&](ExplorerShared& s) {
        s.renameFrom = from;
        s.renameTo = to;
    });
}

bool ExplorerEngine::requestMakeFolder(const std::string& path, uint32_t mode) {
    return post(*shared_, ExplorerCommand::MakeFolder, [&](ExplorerShared& s) {
        s.folderPath = path;
        s.folderMode = mode;
    });
}

bool ExplorerEngine::takeResult(ExplorerResult& result) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (shared_->state != MailboxState::Done) return false;
    result = std::move(shared_->result);
    // The state stays Done, so new requests are still refused until resultApplied; a second take
    // before that succeeds but yields an empty result.
    shared_->result = ExplorerResult();
    return true;
}

void ExplorerEngine::resultApplied() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    // A call in any other state does nothing, so it cannot free the slot under a command that is
    // still pending.
    if (shared_->state == MailboxState::Done) shared_->state = MailboxState::Idle;
}

ConnectionState ExplorerEngine::connection() const {
    return shared_->connection.load();
}

MailboxState ExplorerEngine::mailbox() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->state;
}

const SessionInfo& ExplorerEngine::session() const { return shared_->session; }

std::shared_ptr<ProgressFlags> ExplorerEngine::progressFlags() const { return shared_->progress; }

void ExplorerEngine::setLimits(const WalkLimits& limits) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->limits = limits;
}

void ExplorerEngine::setChunkBytes(size_t bytes) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    // 0 is raised to 1, so a chunk holds at least one byte.
    shared_->chunkBytes = bytes > 0 ? bytes : 1;
}

void ExplorerEngine::disconnect() {
    if (!worker_) return;
    close();
    const SessionInfo kept = shared_->session;
    renew();
    shared_->session = kept;
}

void ExplorerEngine::close() {
    // Cleared before the wake and the interrupt, so a worker roused by either one finds the flag
    // already false.
    shared_->running.store(false);
    shared_->wake.notify_all();
    shared_->link.interrupt();
    if (!worker_) return;
    for (int i = 0; i < kCloseChecks && !worker_->hasEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asks again because the loop also ends when its checks run out. Joining a worker that has not
    // ended would block the GUI thread without a limit.
    if (worker_->hasEnded())
        worker_->join();
    else
        worker_->detach();  // it ends on its own and frees the shared block
    // With worker_ empty, a further close, such as the destructor's, returns before the wait.
    worker_.reset();
}
