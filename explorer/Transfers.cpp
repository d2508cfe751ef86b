// Download and Upload: whole trees between the local disk (the LocalFiles
// seam) and the server, with the progress dialog's Pause and Cancel.
//
// Nothing is overwritten unasked: local files are created with CREATE_NEW
// semantics and remote ones with CREAT|EXCL; a file that meets an existing
// file is overwritten, skipped, given a free name or resumed as the user
// answers, a selected folder that meets a folder is merged into it, skipped
// or given a free name, and a file that was cancelled or failed half-way is
// removed again (unless it was being resumed). Remote names become local
// names only through localNameFor and every local path is checked to lie
// under the chosen folder. A download copies links inside folders as what
// they lead to, each folder once and never back into itself; an upload
// never follows local links. Tree walks use explicit stacks bounded in depth
// and in names visited. Data moves in chunks of a few MiB: libssh2 keeps
// many SFTP requests in flight within one read or write call, so Pause and
// Cancel are seen after every chunk.
#include <chrono>
#include <set>
#include <thread>

#include "explorer/ExplorerShared.h"
#include "explorer/SftpFolder.h"
#include "explorer/TransferNames.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDialogChecks = 50;  // x 100 ms: the dialog has 5 seconds to come up
constexpr auto kDialogCheck = std::chrono::milliseconds(100);
constexpr auto kPausedSleep = std::chrono::milliseconds(100);
constexpr int64_t kScanUpdateMs = 300;
constexpr int64_t kDownloadUpdateMs = 500;
constexpr int64_t kUploadUpdateMs = 300;
constexpr int64_t kStatusUpdateMs = 250;
constexpr long kFolderMode = 0755;
constexpr long kFileMode = 0644;
constexpr size_t kSkippedNamed = 10;
constexpr size_t kRealPathBytes = 8192;
constexpr uint64_t kUnknownSize = UINT64_MAX;
constexpr unsigned long kCreateNew = LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

std::string joinLocal(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

std::string withoutTrailing(std::string path, char separator) {
    while (path.size() > 1 && path.back() == separator) path.pop_back();
    return path;
}

// The folders a download walk is inside, innermost first, by their paths
// on the server with links resolved (ending in '/'), so a link that leads
// back into one of them is seen whichever way the walk came there.
struct Trail {
    std::string real;
    std::shared_ptr<const Trail> up;
};
using TrailPtr = std::shared_ptr<const Trail>;

TrailPtr inside(const TrailPtr& up, std::string real) {
    return std::make_shared<const Trail>(Trail{std::move(real), up});
}

struct Pending {
    std::string remote, local;
    uint32_t depth;
    TrailPtr trail;  // downloads only
};

class Transfer {
public:
    Transfer(CommandContext& c, bool download)
        : c_(c), s_(c.shared), flags_(*c.shared.progress), download_(download),
          buffer_(c.chunkBytes) {}

    void run(const std::vector<std::string>& items, const std::string& target,
             ExplorerResult& result) {
        openDialog();
        for (const std::string& item : items) {
            if (stopped()) break;
            download_ ? scanRemote(item) : scanLocal(item);
        }
        std::string total = totalText();
        ProgressUpdate start;
        start.action = download_ ? "downloading..." : "uploading...";
        start.totalText = total.c_str();
        s_.window->updateProgress(start);
        copyStart_ = nowMs();
        for (const std::string& item : items) {
            if (stopped()) break;
            download_ ? downloadItem(item, target) : uploadItem(item, target);
        }
        if (!stopped()) sendStatus(0);
        if (userCancelled()) removeEmptyFolders();
        s_.window->closeProgress();
        result.ok = failures_ == 0 && capText_.empty();
        if (!capText_.empty()) {
            result.text = capText_;
        } else if (failures_ > 0) {
            result.text = formatText(download_ ? "Failed download %s" : "Failed upload %s",
                                     firstFailure_.c_str());
            if (failures_ > 1) result.text += formatText(" and %u other items", failures_ - 1);
        }
        if (!skipped_.empty()) {
            if (!result.text.empty()) result.text += "\n";
            result.text += skippedText();
        }
        if (!loops_.empty()) {
            if (!result.text.empty()) result.text += "\n";
            result.text += loopText();
        }
    }

private:
    // ---- dialog, pause and cancel ----

    void openDialog() {
        // The previous dialog may still be on its way down.
        for (int i = 0; i < kDialogChecks && flags_.running.load(); ++i)
            std::this_thread::sleep_for(kDialogCheck);
        s_.window->openProgress(download_);
        for (int i = 0; i < kDialogChecks && !flags_.running.load(); ++i)
            std::this_thread::sleep_for(kDialogCheck);
    }

    // Cancel, Enter, Esc or the close box ended the dialog, the explorer is
    // closing, or a cap ended the walk.
    bool stopped() const {
        return !flags_.running.load() || !s_.running.load() || !capText_.empty() || cancelled_;
    }

    // Cancel in the dialog or in a question (not a cap, not a closing
    // explorer: its link may be gone).
    bool userCancelled() const { return (!flags_.running.load() || cancelled_) && s_.running.load(); }

    // A cancelled copy leaves no folder of its own that it left empty;
    // deepest first, so emptied parents go too. Folders that hold anything
    // stay (a remove of a folder with content fails).
    void removeEmptyFolders() {
        for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
            if (download_)
                s_.files->removeFolder(*it);
            else
                libssh2_sftp_rmdir_ex(c_.sftp, it->data(), unsigned(it->size()));
        }
    }

    // Sleeps while paused; false once stopped.
    bool goOn() {
        if (flags_.paused.load()) {
            // Time spent paused does not count against the rate.
            const int64_t since = nowMs();
            while (flags_.paused.load() && !stopped()) std::this_thread::sleep_for(kPausedSleep);
            pausedMs_ += nowMs() - since;
        }
        return !stopped();
    }

    void addFile(uint64_t size) {
        ++filesTotal_;
        addToTotal(size);
    }

    // The status line, at most every everyMs (0: now).
    void sendStatus(int64_t everyMs) {
        if (everyMs > 0 && nowMs() - lastStatus_ <= everyMs) return;
        lastStatus_ = nowMs();
        std::string text = transferStatus(filesDone_, filesTotal_, done_, total_,
                                          lastStatus_ - copyStart_ - pausedMs_);
        ProgressUpdate update;
        update.status = text.c_str();
        s_.window->updateProgress(update);
    }
    void fileDone() {
        ++filesDone_;
        sendStatus(kStatusUpdateMs);
    }

    std::string totalText() const {
        return formatText("total size %llu Bytes", static_cast<unsigned long long>(total_));
    }

    void addToTotal(uint64_t size) {
        total_ += size;
        if (nowMs() - lastScanUpdate_ <= kScanUpdateMs) return;
        lastScanUpdate_ = nowMs();
        std::string text = totalText();
        ProgressUpdate update;
        update.totalText = text.c_str();
        s_.window->updateProgress(update);
    }

    void addDone(uint64_t bytes) {
        done_ += bytes;
        if (total_ == 0) return;
        int64_t every = download_ ? kDownloadUpdateMs : kUploadUpdateMs;
        // The last bytes always show: a transfer quicker than the interval
        // would otherwise end on the 0% of its first update.
        if (done_ < total_ && nowMs() - lastDataUpdate_ <= every) return;
        lastDataUpdate_ = nowMs();
        uint64_t percent = done_ * 100 / total_;
        ProgressUpdate update;
        update.percent = int32_t(percent > 100 ? 100 : percent);
        s_.window->updateProgress(update);
        sendStatus(0);
    }

    void showFile(const std::string& path) {
        ProgressUpdate update;
        update.file = path.c_str();
        s_.window->updateProgress(update);
    }

    void fail(const std::string& path, const std::string& reason) {
        if (failures_++ == 0) firstFailure_ = path + ": " + reason;
    }
    // rc: the libssh2 error of the call that just failed.
    void failRemote(const std::string& path, int rc) {
        fail(path, sftpFailureText(c_.session, c_.sftp, rc));
    }

    // Pipes, sockets and devices are never opened: reading a FIFO would
    // wait for a writer for good, and none of them holds a file's data.
    void skip(const std::string& path) {
        if (skipped_.size() < kSkippedNamed) skipped_.push_back(path);
        ++skippedCount_;
    }
    std::string skippedText() const {
        std::string text = formatText(download_ ? "Skipped %u items that are neither files nor folders:"
                                                : "Skipped %u items that are neither files nor folders "
                                                  "(local links are not followed):",
                                      skippedCount_);
        for (const std::string& path : skipped_) text += " " + path + ",";
        text.pop_back();
        if (skippedCount_ > skipped_.size())
            text += formatText(" and %u more", unsigned(skippedCount_ - skipped_.size()));
        return text;
    }

    // Counts names visited; false (and the walk ends) past the cap.
    bool visit(const std::string& where, size_t names) {
        visited_ += names;
        if (visited_ <= c_.limits.maxEntries) return true;
        capText_ = formatText("Transfer stopped at %s: more than %u items", where.c_str(),
                              c_.limits.maxEntries);
        return false;
    }
    bool deepEnough(const std::string& where, uint32_t depth) {
        if (depth <= c_.limits.maxDepth) return true;
        capText_ = formatText("Transfer stopped at %s: more than %u folder levels", where.c_str(),
                              c_.limits.maxDepth);
        return false;
    }

    size_t namesLeft() const {
        return c_.limits.maxEntries >= visited_ ? c_.limits.maxEntries - visited_ + 1 : 1;
    }

    // ---- a file that exists at the target ----

    // The user's answer, or the one given for all remaining files. Resume
    // where it cannot apply is Rename; Cancel ends the transfer.
    ExistingAnswer decide(const ExistingQuestion& q) {
        ExistingAnswer answer = ask(q, allAnswer_);
        if (answer == ExistingAnswer::Resume && !q.canResume) answer = ExistingAnswer::Rename;
        return answer;
    }

    // A selected folder meets a folder of its name: Merge, Skip, Rename or
    // Cancel, with an answer for all remaining folders of its own.
    ExistingAnswer decideFolder(const std::string& target) {
        ExistingQuestion q;
        q.target = target.c_str();
        q.folder = true;
        ExistingAnswer answer = ask(q, allFolderAnswer_);
        if (answer == ExistingAnswer::Overwrite) answer = ExistingAnswer::Merge;
        if (answer == ExistingAnswer::Resume) answer = ExistingAnswer::Rename;
        return answer;
    }

    ExistingAnswer ask(const ExistingQuestion& q, ExistingAnswer& forAll) {
        ExistingAnswer answer = forAll;
        if (answer == ExistingAnswer(0)) {
            ExistingReply reply = s_.window->askExisting(q);
            answer = reply.answer;
            if (reply.forAll && answer != ExistingAnswer::Cancel) forAll = answer;
        }
        if (answer == ExistingAnswer::Cancel) cancelled_ = true;
        return answer;
    }

    static ExistingQuestion question(const std::string& target, uint64_t sourceSize, uint32_t sourceTime,
                                     uint64_t targetSize, uint32_t targetTime) {
        ExistingQuestion q;
        q.target = target.c_str();
        q.sourceSize = sourceSize;
        q.sourceTime = sourceTime;
        q.targetSize = targetSize;
        q.targetTime = targetTime;
        // A copy that was cut short: less of it there than the source has.
        q.canResume = targetSize < sourceSize;
        return q;
    }

    // ---- remote side ----

    bool remoteExists(const std::string& path) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        return remoteStat(path, attrs);
    }

    // lstat: a dangling link is a name taken too. A folder's trailing '/'
    // is dropped, so a file of the name is seen (with it the server says
    // "not a folder").
    bool remoteStat(const std::string& path, LIBSSH2_SFTP_ATTRIBUTES& attrs) {
        const std::string name = withoutTrailing(path, '/');
        return libssh2_sftp_stat_ex(c_.sftp, name.data(), unsigned(name.size()), LIBSSH2_SFTP_LSTAT, &attrs) == 0;
    }

    // Reads a remote folder for a walk; false when it cannot be read (the
    // failure is recorded) or the name cap is reached.
    // The size scan reads quietly: the copy meets the same folder and
    // records its failure once.
    bool readRemote(const std::string& path, std::vector<SftpName>& names, bool record) {
        bool capped = false;
        int rc = readSftpFolder(c_.session, c_.sftp, path, names, namesLeft(), &capped, nullptr);
        if (!visit(path, names.size())) return false;
        if (rc != 0 && record) failRemote(path, rc);
        return rc == 0;
    }

    // ---- download ----

    // ---- links inside a downloaded folder ----

    // What a link in a downloaded folder leads to. A folder is followed at
    // most once in a transfer, and never when it is one of the folders the
    // walk is inside or above one of them (a link back up, or a cycle of
    // links through other folders): those are Loop. Dangling links and
    // links to pipes or devices are Other.
    enum class LinkTarget { File, Folder, Loop, Other };
    LinkTarget followLink(const std::string& path, const TrailPtr& trail, std::set<std::string>& entered,
                          LIBSSH2_SFTP_ATTRIBUTES& attrs, std::string& real) {
        if (libssh2_sftp_stat_ex(c_.sftp, path.data(), unsigned(path.size()), LIBSSH2_SFTP_STAT, &attrs) != 0)
            return LinkTarget::Other;
        const char kind = remoteKind(attrs);
        if (kind == '-') return LinkTarget::File;
        if (kind != 'd') return LinkTarget::Other;
        real = realPath(path);
        for (const Trail* t = trail.get(); t != nullptr; t = t->up.get())
            if (t->real.compare(0, real.size(), real) == 0) return LinkTarget::Loop;
        if (!entered.insert(real).second) return LinkTarget::Loop;
        return LinkTarget::Folder;
    }

    // The server's own path of a folder, ending in '/'; the path as given
    // when the server cannot say.
    std::string realPath(const std::string& path) {
        std::vector<char> buffer(kRealPathBytes);
        const int n = libssh2_sftp_symlink_ex(c_.sftp, path.data(), unsigned(path.size()), buffer.data(),
                                              unsigned(buffer.size()), LIBSSH2_SFTP_REALPATH);
        std::string real = n > 0 ? std::string(buffer.data(), size_t(n)) : withoutTrailing(path, '/');
        if (real.empty() || real.back() != '/') real += '/';
        return real;
    }

    void notFollowed(const std::string& path) {
        if (loops_.size() < kSkippedNamed) loops_.push_back(path);
        ++loopCount_;
    }
    std::string loopText() const {
        std::string text = formatText(
            "Did not follow %u links that lead back into a folder already copied:", loopCount_);
        for (const std::string& path : loops_) text += " " + path + ",";
        text.pop_back();
        if (loopCount_ > loops_.size())
            text += formatText(" and %u more", unsigned(loopCount_ - loops_.size()));
        return text;
    }

    // ---- download ----

    void scanRemote(const std::string& item) {
        if (item.empty() || item.back() != '/') {
            LIBSSH2_SFTP_ATTRIBUTES attrs{};
            if (libssh2_sftp_stat_ex(c_.sftp, item.data(), unsigned(item.size()),
                                     LIBSSH2_SFTP_STAT, &attrs) != 0)
                return;
            if (remoteKind(attrs) == '-') addFile(sizeOrZero(attrs));
            if (remoteKind(attrs) == 'd') scanRemote(item + "/");
            return;
        }
        std::set<std::string> entered;
        std::vector<Pending> stack{{item, std::string(), 0, inside(nullptr, realPath(item))}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<SftpName> names;
            if (!readRemote(folder.remote, names, false)) continue;
            for (const SftpName& n : names) {
                if (n.name == "." || n.name == ".." || n.name.find('/') != std::string::npos) continue;
                char type = remoteEntryType(n.longEntry, n.attributes);
                uint64_t size = (n.attributes.flags & remoteAttr::kSize) ? n.attributes.size : 0;
                std::string real = folder.trail->real + n.name + "/";
                if (type == 'l') {
                    LIBSSH2_SFTP_ATTRIBUTES attrs{};
                    const LinkTarget to = followLink(folder.remote + n.name, folder.trail, entered, attrs, real);
                    type = to == LinkTarget::File ? '-' : to == LinkTarget::Folder ? 'd' : '?';
                    size = sizeOrZero(attrs);
                }
                if (type == '-') addFile(size);
                if (type == 'd' && deepEnough(folder.remote, folder.depth + 1))
                    stack.push_back({folder.remote + n.name + "/", std::string(), folder.depth + 1,
                                     inside(folder.trail, real)});
            }
        }
        // The download walk counts its names afresh.
        visited_ = 0;
    }

    static char remoteKind(const LIBSSH2_SFTP_ATTRIBUTES& attrs) {
        RemoteAttributes a;
        a.flags = attrs.flags;
        a.permissions = attrs.permissions;
        return remoteEntryType(std::string(), a);
    }

    static uint64_t sizeOf(const LIBSSH2_SFTP_ATTRIBUTES& attrs) {
        return (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE) ? attrs.filesize : kUnknownSize;
    }
    static uint64_t sizeOrZero(const LIBSSH2_SFTP_ATTRIBUTES& attrs) {
        return (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE) ? attrs.filesize : 0;
    }
    static uint32_t timeOf(const LIBSSH2_SFTP_ATTRIBUTES& attrs) {
        return (attrs.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) ? uint32_t(attrs.mtime) : 0;
    }

    void downloadItem(const std::string& source, const std::string& root) {
        const bool folder = !source.empty() && source.back() == '/';
        const std::string name = localNameFor(lastName(source, '/'));
        if (name.empty()) return;
        const std::string local = joinLocal(root, name);
        if (!liesUnder(root, local)) return fail(source, "the name leaves the target folder");
        if (folder) return downloadSelectedFolder(source, local, root);
        // A selected link counts as what it points to.
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        const int rc = libssh2_sftp_stat_ex(c_.sftp, source.data(), unsigned(source.size()),
                                            LIBSSH2_SFTP_STAT, &attrs);
        if (rc != 0) return failRemote(source, rc);
        const char kind = remoteKind(attrs);
        if (kind == 'd') return downloadSelectedFolder(source + "/", local, root);
        if (kind != '-') return skip(source);
        placeLocalFile(source, local, root, sizeOf(attrs), timeOf(attrs));
    }

    // A selected folder that meets a local folder of its name is merged
    // into it, skipped or given a free name, as the user answers.
    void downloadSelectedFolder(const std::string& source, const std::string& local, const std::string& root) {
        const TrailPtr trail = inside(nullptr, realPath(source));
        if (s_.files->makeFolder(local)) {
            madeFolders_.push_back(local);
            return downloadTree(source, local, root, trail);
        }
        LocalEntry there;
        if (!s_.files->stat(local, there)) return fail(local, "cannot create the local folder");
        // Never into a link: it may lead out of the chosen folder.
        if (there.folder && !there.link) {
            const ExistingAnswer answer = decideFolder(local);
            if (answer == ExistingAnswer::Merge) return downloadTree(source, local, root, trail);
            if (answer != ExistingAnswer::Rename) return;
        }
        const std::string fresh = freeLocal(source, local, root, true, nullptr);
        if (!fresh.empty()) downloadTree(source, fresh, root, trail);
    }

    // One remote file to local, asking when a file of its name is there.
    void placeLocalFile(const std::string& source, const std::string& local, const std::string& root,
                        uint64_t size, uint32_t mtime) {
        if (std::unique_ptr<LocalFile> file = s_.files->createNew(local))
            return copyDown(source, local, std::move(file), 0, size, mtime, true);
        LocalEntry there;
        if (!s_.files->stat(local, there)) return fail(local, "cannot create the local file");
        if (there.regular) {
            const ExistingAnswer answer = decide(
                question(local, size == kUnknownSize ? 0 : size, mtime, there.size, there.modifyTime));
            if (answer == ExistingAnswer::Skip || answer == ExistingAnswer::Cancel) return;
            if (answer != ExistingAnswer::Rename) {
                const bool resume = answer == ExistingAnswer::Resume;
                std::unique_ptr<LocalFile> file = s_.files->openWrite(local, resume);
                if (!file) return fail(local, "cannot write the local file");
                return copyDown(source, local, std::move(file), resume ? there.size : 0, size, mtime, !resume);
            }
        }
        std::unique_ptr<LocalFile> file;
        const std::string fresh = freeLocal(source, local, root, false, &file);
        if (!fresh.empty()) copyDown(source, fresh, std::move(file), 0, size, mtime, true);
    }

    // The first free name after taken (a local path without a trailing
    // separator): the folder made there, or the file created (*file).
    // Empty when there is none (the failure is recorded).
    std::string freeLocal(const std::string& source, const std::string& taken, const std::string& root,
                          bool folder, std::unique_ptr<LocalFile>* file) {
        const size_t cut = prefixLength(taken, '\\');
        std::string relative = taken.substr(cut) + (folder ? "\\" : "");
        for (uint32_t attempt = 0;; ++attempt) {
            if (attempt >= c_.limits.maxFreeNames) {
                fail(source, "no free local name");
                return std::string();
            }
            relative = uniqueName(relative, '\\');
            const std::string local = taken.substr(0, cut) + withoutTrailing(relative, '\\');
            if (!liesUnder(root, local)) {
                fail(source, "the name leaves the target folder");
                return std::string();
            }
            if (s_.files->exists(local)) continue;
            bool made = false;
            if (folder) {
                made = s_.files->makeFolder(local);
                if (made) madeFolders_.push_back(local);
            } else {
                *file = s_.files->createNew(local);
                made = *file != nullptr;
            }
            if (made) return local;
            // Taken by someone else since the check: try the next name.
            if (!s_.files->exists(local)) {
                fail(local, folder ? "cannot create the local folder" : "cannot create the local file");
                return std::string();
            }
        }
    }

    // Folders inside one being copied that meet a local folder merge into
    // it, and files meet the question one by one.
    void downloadTree(const std::string& source, const std::string& local, const std::string& root,
                      const TrailPtr& trail) {
        std::vector<Pending> stack{{source, local, 0, trail}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<SftpName> names;
            if (!readRemote(folder.remote, names, true)) continue;
            for (const SftpName& n : names) {
                if (!goOn()) return;
                if (n.name.find('/') != std::string::npos) continue;
                const std::string name = localNameFor(n.name);
                if (name.empty()) continue;
                const std::string remote = folder.remote + n.name;
                char type = remoteEntryType(n.longEntry, n.attributes);
                uint64_t size = (n.attributes.flags & remoteAttr::kSize) ? n.attributes.size : kUnknownSize;
                uint32_t mtime = (n.attributes.flags & remoteAttr::kTimes) ? uint32_t(n.attributes.modifyTime) : 0;
                std::string real = folder.trail->real + n.name + "/";
                if (type == 'l') {
                    // A link is copied as what it leads to.
                    LIBSSH2_SFTP_ATTRIBUTES attrs{};
                    const LinkTarget to = followLink(remote, folder.trail, entered_, attrs, real);
                    if (to == LinkTarget::Loop) {
                        notFollowed(remote);
                        continue;
                    }
                    type = to == LinkTarget::File ? '-' : to == LinkTarget::Folder ? 'd' : '?';
                    size = sizeOf(attrs);
                    mtime = timeOf(attrs);
                }
                // Pipes, sockets, devices and dangling links are named in
                // the summary.
                if (type != 'd' && type != '-') {
                    skip(remote);
                    continue;
                }
                const std::string path = folder.local + "\\" + name;
                if (!liesUnder(root, path)) {
                    fail(remote, "the name leaves the target folder");
                } else if (type == '-') {
                    placeLocalFile(remote, path, root, size, mtime);
                } else {
                    if (!deepEnough(folder.remote, folder.depth + 1)) return;
                    LocalEntry there;
                    if (s_.files->makeFolder(path)) {
                        madeFolders_.push_back(path);
                    } else if (!s_.files->stat(path, there) || !there.folder || there.link) {
                        fail(path, "cannot create the local folder");
                        continue;
                    }
                    stack.push_back({remote + "/", path, folder.depth + 1, inside(folder.trail, real)});
                }
            }
        }
    }

    // From offset on (a resume appends to what is there) up to size, the
    // size the listing gave (kUnknownSize: to the end); mtime, when known,
    // becomes the local file's; removeBroken: a cancelled or failed copy is
    // removed (not when resuming: the part already there stays).
    void copyDown(const std::string& remote, const std::string& local, std::unique_ptr<LocalFile> file,
                  uint64_t offset, uint64_t size, uint32_t mtime, bool removeBroken) {
        showFile(remote);
        LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open_ex(
            c_.sftp, remote.data(), unsigned(remote.size()), LIBSSH2_FXF_READ, 0,
            LIBSSH2_SFTP_OPENFILE);
        if (handle == nullptr) {
            file->close();
            if (removeBroken) s_.files->removeFile(local);
            return failRemote(remote, sftpOpenError(c_.session));
        }
        if (offset > 0) {
            libssh2_sftp_seek64(handle, offset);
            addDone(offset);
        }
        std::string failure;
        bool cancelled = false;
        // Asking for no more than the size keeps libssh2 from sending read
        // requests past the end of a small file, and its last read, which
        // would only see the end, is never sent.
        for (uint64_t at = offset; at < size;) {
            if (!goOn()) {
                cancelled = true;
                break;
            }
            const size_t want = size - at < buffer_.size() ? size_t(size - at) : buffer_.size();
            ssize_t n = libssh2_sftp_read(handle, buffer_.data(), want);
            if (n == 0) break;
            if (n < 0) {
                failure = sftpFailureText(c_.session, c_.sftp, int(n));
                break;
            }
            if (!file->write(buffer_.data(), size_t(n))) {
                failure = "cannot write the local file " + local;
                break;
            }
            at += uint64_t(n);
            addDone(uint64_t(n));
        }
        libssh2_sftp_close_handle(handle);
        if (!file->close() && failure.empty()) failure = "cannot write the local file " + local;
        // A half-copied file would pass for a complete one.
        if ((cancelled || !failure.empty()) && removeBroken) s_.files->removeFile(local);
        if (!failure.empty()) fail(remote, failure);
        if (cancelled || !failure.empty()) return;
        if (mtime != 0) s_.files->setModifyTime(local, mtime);
        fileDone();
    }

    // ---- upload ----

    void scanLocal(const std::string& item) {
        if (item.empty() || item.back() != '\\') {
            LocalEntry entry;
            if (s_.files->stat(item, entry) && entry.regular) addFile(entry.size);
            return;
        }
        std::vector<Pending> stack{{std::string(), item, 0, nullptr}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<LocalEntry> entries;
            if (!readLocal(folder.local, entries, false)) continue;
            for (const LocalEntry& e : entries) {
                if (e.regular) addFile(e.size);
                if (e.folder && deepEnough(folder.local, folder.depth + 1))
                    stack.push_back({std::string(), folder.local + e.name + "\\", folder.depth + 1, nullptr});
            }
        }
        visited_ = 0;
    }

    bool readLocal(const std::string& path, std::vector<LocalEntry>& entries, bool record) {
        bool read = s_.files->list(path, entries, namesLeft());
        if (!visit(path, entries.size())) return false;
        if (!read && record) fail(path, "local");
        return read;
    }

    void uploadItem(const std::string& source, std::string target) {
        if (target.empty() || target.back() != '/') target += '/';
        const bool folder = !source.empty() && source.back() == '\\';
        const std::string name = lastName(source, '\\');
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return;
        if (folder) return uploadSelectedFolder(source, target + name + "/");
        LocalEntry entry;
        // A selected link is read through; a pipe or device never.
        if (s_.files->stat(source, entry) && !entry.regular && !entry.folder && !entry.link)
            return skip(source);
        std::unique_ptr<LocalFile> file = s_.files->openRead(source);
        if (!file) return fail(source, "cannot read the local file");
        placeRemoteFile(source, std::move(file), target + name, entry.size, entry.modifyTime);
    }

    // As downloadSelectedFolder, the other way; remote ends in '/'.
    void uploadSelectedFolder(const std::string& source, const std::string& remote) {
        const int rc = libssh2_sftp_mkdir_ex(c_.sftp, remote.data(), unsigned(remote.size()), kFolderMode);
        if (rc == 0) {
            madeFolders_.push_back(remote);
            return uploadTree(source, remote);
        }
        const std::string why = sftpFailureText(c_.session, c_.sftp, rc);
        LIBSSH2_SFTP_ATTRIBUTES there{};
        if (!remoteStat(remote, there)) return fail(remote, why);
        if (remoteKind(there) == 'd') {
            const ExistingAnswer answer = decideFolder(remote);
            if (answer == ExistingAnswer::Merge) return uploadTree(source, remote);
            if (answer != ExistingAnswer::Rename) return;
        }
        LIBSSH2_SFTP_HANDLE* none = nullptr;
        const std::string fresh = freeRemote(source, remote, true, none);
        if (!fresh.empty()) uploadTree(source, fresh);
    }

    // One local file to the server, asking when a file of its name is there.
    void placeRemoteFile(const std::string& local, std::unique_ptr<LocalFile> file, const std::string& remote,
                         uint64_t size, uint32_t mtime) {
        LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open_ex(c_.sftp, remote.data(), unsigned(remote.size()),
                                                           kCreateNew, kFileMode, LIBSSH2_SFTP_OPENFILE);
        if (handle != nullptr) return copyUp(local, std::move(file), remote, handle, 0, mtime, true);
        const std::string why = sftpFailureText(c_.session, c_.sftp, sftpOpenError(c_.session));
        LIBSSH2_SFTP_ATTRIBUTES there{};
        if (!remoteStat(remote, there)) return fail(remote, why);
        if (remoteKind(there) == '-') {
            const ExistingAnswer answer = decide(question(remote, size, mtime, there.filesize, timeOf(there)));
            if (answer == ExistingAnswer::Skip || answer == ExistingAnswer::Cancel) return;
            if (answer != ExistingAnswer::Rename) {
                const bool resume = answer == ExistingAnswer::Resume;
                const unsigned long how = LIBSSH2_FXF_WRITE | (resume ? 0 : LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC);
                handle = libssh2_sftp_open_ex(c_.sftp, remote.data(), unsigned(remote.size()), how, kFileMode,
                                              LIBSSH2_SFTP_OPENFILE);
                if (handle == nullptr) return failRemote(remote, sftpOpenError(c_.session));
                return copyUp(local, std::move(file), remote, handle, resume ? there.filesize : 0, mtime, !resume);
            }
        }
        const std::string fresh = freeRemote(local, remote, false, handle);
        if (!fresh.empty()) copyUp(local, std::move(file), fresh, handle, 0, mtime, true);
    }

    // As freeLocal on the server: taken (a folder's ends in '/'), and the
    // name made: a folder, or a file opened (handle).
    std::string freeRemote(const std::string& source, const std::string& taken, bool folder,
                           LIBSSH2_SFTP_HANDLE*& handle) {
        const size_t cut = prefixLength(taken, '/');
        std::string relative = taken.substr(cut);
        for (uint32_t attempt = 0;; ++attempt) {
            if (attempt >= c_.limits.maxFreeNames) {
                fail(source, "no free name on the server");
                return std::string();
            }
            relative = uniqueName(relative, '/');
            const std::string remote = taken.substr(0, cut) + relative;
            if (remoteExists(remote)) continue;
            int rc = 0;
            if (folder) {
                rc = libssh2_sftp_mkdir_ex(c_.sftp, remote.data(), unsigned(remote.size()), kFolderMode);
            } else {
                handle = libssh2_sftp_open_ex(c_.sftp, remote.data(), unsigned(remote.size()), kCreateNew,
                                              kFileMode, LIBSSH2_SFTP_OPENFILE);
                if (handle == nullptr) rc = sftpOpenError(c_.session);
            }
            if (rc == 0) {
                if (folder) madeFolders_.push_back(remote);
                return remote;
            }
            const std::string why = sftpFailureText(c_.session, c_.sftp, rc);
            // Taken by someone else since the check: try the next name.
            if (!remoteExists(remote)) {
                fail(remote, why);
                return std::string();
            }
        }
    }

    // Local links inside an uploaded folder are not followed: they may
    // lead anywhere on the disk.
    void uploadTree(const std::string& source, const std::string& remoteRoot) {
        std::vector<Pending> stack{{remoteRoot, source, 0, nullptr}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<LocalEntry> entries;
            if (!readLocal(folder.local, entries, true)) continue;
            for (const LocalEntry& e : entries) {
                if (!goOn()) return;
                // Names the server would split are left out; links,
                // pipes and devices are named in the summary.
                if (e.name.find('/') != std::string::npos) continue;
                std::string local = folder.local + e.name;
                if (!e.folder && !e.regular) {
                    skip(local);
                    continue;
                }
                std::string remote = folder.remote + e.name;
                if (e.folder) {
                    if (!deepEnough(folder.local, folder.depth + 1)) return;
                    const int rc =
                        libssh2_sftp_mkdir_ex(c_.sftp, remote.data(), unsigned(remote.size()), kFolderMode);
                    LIBSSH2_SFTP_ATTRIBUTES there{};
                    if (rc == 0) {
                        madeFolders_.push_back(remote);
                    } else if (!remoteStat(remote, there) || remoteKind(there) != 'd') {
                        // A folder of that name there is merged into.
                        failRemote(remote + "/", rc);
                        continue;
                    }
                    stack.push_back({remote + "/", local + "\\", folder.depth + 1, nullptr});
                    continue;
                }
                std::unique_ptr<LocalFile> file = s_.files->openRead(local);
                if (!file) {
                    fail(local, "cannot read the local file");
                    continue;
                }
                placeRemoteFile(local, std::move(file), remote, e.size, e.modifyTime);
            }
        }
    }

    // As copyDown, the other way.
    void copyUp(const std::string& local, std::unique_ptr<LocalFile> file, const std::string& remote,
                LIBSSH2_SFTP_HANDLE* handle, uint64_t offset, uint32_t mtime, bool removeBroken) {
        showFile(local);
        std::string failure;
        bool cancelled = false;
        if (offset > 0) {
            if (!file->seek(offset)) failure = "cannot read the local file " + local;
            libssh2_sftp_seek64(handle, offset);
            addDone(offset);
        }
        while (failure.empty()) {
            if (!goOn()) {
                cancelled = true;
                break;
            }
            int64_t n = file->read(buffer_.data(), buffer_.size());
            if (n == 0) break;
            if (n < 0) {
                failure = "cannot read the local file " + local;
                break;
            }
            for (size_t off = 0; off < size_t(n);) {
                ssize_t w = libssh2_sftp_write(handle, buffer_.data() + off, size_t(n) - off);
                if (w <= 0) {
                    failure = sftpFailureText(c_.session, c_.sftp, int(w));
                    break;
                }
                off += size_t(w);
                addDone(uint64_t(w));
            }
        }
        file->close();
        if (failure.empty() && !cancelled && mtime != 0) {
            // The local file's time goes with it.
            LIBSSH2_SFTP_ATTRIBUTES times{};
            times.flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
            times.atime = times.mtime = mtime;
            libssh2_sftp_fsetstat(handle, &times);
        }
        if (libssh2_sftp_close_handle(handle) != 0 && failure.empty() && !cancelled)
            failure = sftpFailureText(c_.session, c_.sftp, sftpOpenError(c_.session));
        if ((cancelled || !failure.empty()) && removeBroken &&
            libssh2_sftp_unlink_ex(c_.sftp, remote.data(), unsigned(remote.size())) != 0) {
            // Most often the connection is gone; the next one removes it.
            LocalEntry source;
            if (s_.files->stat(local, source)) {
                std::lock_guard<std::mutex> guard(s_.brokenUploads->lock);
                s_.brokenUploads->parts.push_back({remote, source.size});
            }
        }
        if (!failure.empty()) fail(remote, failure);
        if (!cancelled && failure.empty()) fileDone();
    }

    CommandContext& c_;
    ExplorerShared& s_;
    ProgressFlags& flags_;
    bool download_;
    std::vector<char> buffer_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    int64_t lastScanUpdate_ = 0;
    int64_t lastDataUpdate_ = 0;
    int64_t lastStatus_ = 0;
    int64_t copyStart_ = 0;
    int64_t pausedMs_ = 0;
    uint32_t filesTotal_ = 0;
    uint32_t filesDone_ = 0;
    size_t visited_ = 0;
    uint32_t failures_ = 0;
    std::string firstFailure_;
    std::vector<std::string> skipped_;  // the first kSkippedNamed of them
    uint32_t skippedCount_ = 0;
    std::string capText_;
    ExistingAnswer allAnswer_ = ExistingAnswer(0);  // none given for all yet
    ExistingAnswer allFolderAnswer_ = ExistingAnswer(0);
    std::set<std::string> entered_;        // folders entered through links
    std::vector<std::string> loops_;       // links not followed, the first kSkippedNamed
    uint32_t loopCount_ = 0;
    bool cancelled_ = false;                        // Cancel in the question
    std::vector<std::string> madeFolders_;          // in the order made
};

}  // namespace

void runDownload(CommandContext& c, const std::vector<std::string>& items,
                 const std::string& localFolder, ExplorerResult& result) {
    Transfer(c, true).run(items, withoutTrailing(localFolder, '\\'), result);
}

void runUpload(CommandContext& c, const std::vector<std::string>& items,
               const std::string& remoteFolder, ExplorerResult& result) {
    Transfer(c, false).run(items, remoteFolder, result);
}
