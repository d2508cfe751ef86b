// Download and Upload: whole trees between the local disk (the LocalFiles
// seam) and the server, with the progress dialog's Pause and Cancel.
//
// Nothing is ever overwritten: local files are created with CREATE_NEW
// semantics and remote ones with CREAT|EXCL, a selected item that meets an
// existing name gets a free one (a bounded search), and a file that was
// cancelled or failed half-way is removed again. Remote names become local
// names only through localNameFor and every local path is checked to lie
// under the chosen folder. Tree walks use explicit stacks bounded in depth
// and in names visited. Data moves in chunks of a few MiB: libssh2 keeps
// many SFTP requests in flight within one read or write call, so Pause and
// Cancel are seen after every chunk.
#include <chrono>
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
constexpr long kFolderMode = 0755;
constexpr long kFileMode = 0644;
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

struct Pending {
    std::string remote, local;
    uint32_t depth;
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
        for (const std::string& item : items) {
            if (stopped()) break;
            download_ ? downloadItem(item, target) : uploadItem(item, target);
        }
        s_.window->closeProgress();
        result.ok = failures_ == 0 && capText_.empty();
        if (!capText_.empty()) {
            result.text = capText_;
        } else if (failures_ > 0) {
            result.text = formatText(download_ ? "Failed download %s" : "Failed upload %s",
                                     firstFailure_.c_str());
            if (failures_ > 1) result.text += formatText(" and %u other items", failures_ - 1);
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
        return !flags_.running.load() || !s_.running.load() || !capText_.empty();
    }

    // Sleeps while paused; false once stopped.
    bool goOn() {
        while (flags_.paused.load() && !stopped()) std::this_thread::sleep_for(kPausedSleep);
        return !stopped();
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
    }

    void showFile(const std::string& path) {
        ProgressUpdate update;
        update.file = path.c_str();
        s_.window->updateProgress(update);
    }

    void fail(const std::string& path, const std::string& reason) {
        if (failures_++ == 0) firstFailure_ = path + " (" + reason + ")";
    }
    void fail(const std::string& path, long code) { fail(path, std::to_string(code)); }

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

    // ---- remote side ----

    bool remoteExists(const std::string& path) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        // lstat: a dangling link is a name taken too.
        return libssh2_sftp_stat_ex(c_.sftp, path.data(), unsigned(path.size()),
                                    LIBSSH2_SFTP_LSTAT, &attrs) == 0;
    }

    // Reads a remote folder for a walk; false when it cannot be read (the
    // failure is recorded) or the name cap is reached.
    // The size scan reads quietly: the copy meets the same folder and
    // records its failure once.
    bool readRemote(const std::string& path, std::vector<SftpName>& names, bool record) {
        bool capped = false;
        int rc = readSftpFolder(c_.session, c_.sftp, path, names, namesLeft(), &capped, nullptr);
        if (!visit(path, names.size())) return false;
        if (rc != 0 && record) fail(path, rc);
        return rc == 0;
    }

    // ---- download ----

    void scanRemote(const std::string& item) {
        if (item.empty() || item.back() != '/') {
            LIBSSH2_SFTP_ATTRIBUTES attrs{};
            if (libssh2_sftp_stat_ex(c_.sftp, item.data(), unsigned(item.size()),
                                     LIBSSH2_SFTP_STAT, &attrs) == 0 &&
                (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE))
                addToTotal(attrs.filesize);
            return;
        }
        std::vector<Pending> stack{{item, std::string(), 0}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<SftpName> names;
            if (!readRemote(folder.remote, names, false)) continue;
            for (const SftpName& n : names) {
                char type = remoteEntryType(n.longEntry, n.attributes);
                if (type == '-' && (n.attributes.flags & remoteAttr::kSize))
                    addToTotal(n.attributes.size);
                if (type == 'd' && n.name != "." && n.name != ".." &&
                    n.name.find('/') == std::string::npos && deepEnough(folder.remote, folder.depth + 1))
                    stack.push_back({folder.remote + n.name + "/", std::string(), folder.depth + 1});
            }
        }
        // The download walk counts its names afresh.
        visited_ = 0;
    }

    void downloadItem(const std::string& source, const std::string& root) {
        bool folder = !source.empty() && source.back() == '/';
        std::string name = localNameFor(lastName(source, '/'));
        if (name.empty()) return;
        std::string relative = name;
        std::unique_ptr<LocalFile> file;
        std::string local;
        for (uint32_t attempt = 0;; ++attempt) {
            if (attempt >= c_.limits.maxFreeNames) return fail(source, "no free name");
            local = joinLocal(root, relative);
            if (!liesUnder(root, local)) return fail(source, "name");
            bool made = false;
            if (!s_.files->exists(local)) {
                if (folder) {
                    made = s_.files->makeFolder(local);
                } else {
                    file = s_.files->createNew(local);
                    made = file != nullptr;
                }
                // Taken by someone else since the check: try the next name.
                if (!made && !s_.files->exists(local)) return fail(source, "local");
            }
            if (made) break;
            relative = uniqueName(relative, '\\');
        }
        if (folder)
            downloadTree(source, local, root);
        else
            copyDown(source, local, std::move(file));
    }

    void downloadTree(const std::string& source, const std::string& local,
                      const std::string& root) {
        std::vector<Pending> stack{{source, local, 0}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<SftpName> names;
            if (!readRemote(folder.remote, names, true)) continue;
            for (const SftpName& n : names) {
                if (!goOn()) return;
                char type = remoteEntryType(n.longEntry, n.attributes);
                // Links and devices inside a folder are neither counted nor copied.
                if ((type != 'd' && type != '-') || n.name.find('/') != std::string::npos) continue;
                std::string name = localNameFor(n.name);
                if (name.empty()) continue;
                std::string remote = folder.remote + n.name;
                std::string path = folder.local + "\\" + name;
                if (!liesUnder(root, path)) {
                    fail(remote, "name");
                } else if (type == 'd') {
                    if (!deepEnough(folder.remote, folder.depth + 1)) return;
                    if (s_.files->makeFolder(path))
                        stack.push_back({remote + "/", path, folder.depth + 1});
                    else
                        fail(remote + "/", "local");
                } else if (std::unique_ptr<LocalFile> file = s_.files->createNew(path)) {
                    copyDown(remote, path, std::move(file));
                } else {
                    fail(remote, "local");
                }
            }
        }
    }

    void copyDown(const std::string& remote, const std::string& local,
                  std::unique_ptr<LocalFile> file) {
        showFile(remote);
        LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open_ex(
            c_.sftp, remote.data(), unsigned(remote.size()), LIBSSH2_FXF_READ, 0,
            LIBSSH2_SFTP_OPENFILE);
        if (handle == nullptr) {
            file->close();
            s_.files->removeFile(local);
            return fail(remote, sftpOpenError(c_.session));
        }
        std::string failure;
        bool cancelled = false;
        for (;;) {
            if (!goOn()) {
                cancelled = true;
                break;
            }
            ssize_t n = libssh2_sftp_read(handle, buffer_.data(), buffer_.size());
            if (n == 0) break;
            if (n < 0) {
                failure = std::to_string(n);
                break;
            }
            if (!file->write(buffer_.data(), size_t(n))) {
                failure = "local write";
                break;
            }
            addDone(uint64_t(n));
        }
        libssh2_sftp_close_handle(handle);
        if (!file->close() && failure.empty()) failure = "local write";
        // A half-copied file would pass for a complete one.
        if (cancelled || !failure.empty()) s_.files->removeFile(local);
        if (!failure.empty()) fail(remote, failure);
    }

    // ---- upload ----

    void scanLocal(const std::string& item) {
        if (item.empty() || item.back() != '\\') {
            LocalEntry entry;
            if (s_.files->stat(item, entry) && entry.regular) addToTotal(entry.size);
            return;
        }
        std::vector<Pending> stack{{std::string(), item, 0}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<LocalEntry> entries;
            if (!readLocal(folder.local, entries, false)) continue;
            for (const LocalEntry& e : entries) {
                if (e.regular) addToTotal(e.size);
                if (e.folder && deepEnough(folder.local, folder.depth + 1))
                    stack.push_back({std::string(), folder.local + e.name + "\\", folder.depth + 1});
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
        bool folder = !source.empty() && source.back() == '\\';
        std::string name = lastName(source, '\\');
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return;
        std::unique_ptr<LocalFile> file;
        if (!folder && !(file = s_.files->openRead(source))) return fail(source, "local");
        std::string relative = name + (folder ? "/" : "");
        std::string remote;
        LIBSSH2_SFTP_HANDLE* handle = nullptr;
        for (uint32_t attempt = 0;; ++attempt) {
            if (attempt >= c_.limits.maxFreeNames) return fail(source, "no free name");
            remote = target + relative;
            if (!remoteExists(remote)) {
                int rc = 0;
                if (folder) {
                    rc = libssh2_sftp_mkdir_ex(c_.sftp, remote.data(), unsigned(remote.size()),
                                               kFolderMode);
                } else {
                    handle = libssh2_sftp_open_ex(c_.sftp, remote.data(), unsigned(remote.size()),
                                                  kCreateNew, kFileMode, LIBSSH2_SFTP_OPENFILE);
                    if (handle == nullptr) rc = sftpOpenError(c_.session);
                }
                if (rc == 0) break;
                if (!remoteExists(remote)) return fail(remote, rc);
            }
            relative = uniqueName(relative, '/');
        }
        if (folder)
            uploadTree(source, remote);
        else
            copyUp(source, std::move(file), remote, handle);
    }

    void uploadTree(const std::string& source, const std::string& remoteRoot) {
        std::vector<Pending> stack{{remoteRoot, source, 0}};
        while (!stack.empty() && goOn()) {
            Pending folder = stack.back();
            stack.pop_back();
            std::vector<LocalEntry> entries;
            if (!readLocal(folder.local, entries, true)) continue;
            for (const LocalEntry& e : entries) {
                if (!goOn()) return;
                // Links, devices and names the server would split are skipped.
                if ((!e.folder && !e.regular) || e.name.find('/') != std::string::npos) continue;
                std::string local = folder.local + e.name;
                std::string remote = folder.remote + e.name;
                if (e.folder) {
                    if (!deepEnough(folder.local, folder.depth + 1)) return;
                    if (libssh2_sftp_mkdir_ex(c_.sftp, remote.data(), unsigned(remote.size()),
                                              kFolderMode) == 0)
                        stack.push_back({remote + "/", local + "\\", folder.depth + 1});
                    else
                        fail(remote + "/", sftpOpenError(c_.session));
                    continue;
                }
                std::unique_ptr<LocalFile> file = s_.files->openRead(local);
                if (!file) {
                    fail(local, "local");
                    continue;
                }
                LIBSSH2_SFTP_HANDLE* handle =
                    libssh2_sftp_open_ex(c_.sftp, remote.data(), unsigned(remote.size()),
                                         kCreateNew, kFileMode, LIBSSH2_SFTP_OPENFILE);
                if (handle == nullptr) {
                    fail(remote, sftpOpenError(c_.session));
                    continue;
                }
                copyUp(local, std::move(file), remote, handle);
            }
        }
    }

    void copyUp(const std::string& local, std::unique_ptr<LocalFile> file,
                const std::string& remote, LIBSSH2_SFTP_HANDLE* handle) {
        showFile(local);
        std::string failure;
        bool cancelled = false;
        while (failure.empty()) {
            if (!goOn()) {
                cancelled = true;
                break;
            }
            int64_t n = file->read(buffer_.data(), buffer_.size());
            if (n == 0) break;
            if (n < 0) {
                failure = "local read";
                break;
            }
            for (size_t off = 0; off < size_t(n);) {
                ssize_t w = libssh2_sftp_write(handle, buffer_.data() + off, size_t(n) - off);
                if (w <= 0) {
                    failure = std::to_string(w);
                    break;
                }
                off += size_t(w);
                addDone(uint64_t(w));
            }
        }
        file->close();
        if (libssh2_sftp_close_handle(handle) != 0 && failure.empty() && !cancelled)
            failure = std::to_string(sftpOpenError(c_.session));
        if (cancelled || !failure.empty())
            libssh2_sftp_unlink_ex(c_.sftp, remote.data(), unsigned(remote.size()));
        if (!failure.empty()) fail(remote, failure);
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
    size_t visited_ = 0;
    uint32_t failures_ = 0;
    std::string firstFailure_;
    std::string capText_;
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
