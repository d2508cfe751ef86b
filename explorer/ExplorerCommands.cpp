// The explorer's list, delete, rename and make-folder commands on the
// worker's SFTP session. Deletes walk a tree with an explicit stack, bounded
// in depth and in the names they visit, so no server can drive them into a
// stack overflow or an endless walk.
#include <utility>

#include "explorer/ExplorerShared.h"
#include "explorer/SftpFolder.h"

namespace {

std::string listFailure(CommandContext& c, const std::string& path, int rc, unsigned long status) {
    std::string why;
    if (rc == LIBSSH2_ERROR_SFTP_PROTOCOL)
        why = sftpStatusText(status);
    else if (rc == LIBSSH2_ERROR_BUFFER_TOO_SMALL)
        why = "a name is too long";
    else
        why = sftpFailureText(c.session, c.sftp, rc);
    return formatText("Failed to list the folder %s: %s", path.c_str(), why.c_str());
}

// The server's generic failure says little; a name that is already taken
// is the usual reason for a rename or mkdir, and worth saying.
std::string failureNaming(CommandContext& c, int rc, const std::string& taken) {
    if (rc == LIBSSH2_ERROR_SFTP_PROTOCOL && libssh2_sftp_last_error(c.sftp) == LIBSSH2_FX_FAILURE) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        if (libssh2_sftp_stat_ex(c.sftp, taken.data(), unsigned(taken.size()), LIBSSH2_SFTP_LSTAT,
                                 &attrs) == 0)
            return "File exists";
        return sftpStatusText(LIBSSH2_FX_FAILURE);
    }
    return sftpFailureText(c.session, c.sftp, rc);
}

struct DeleteFrame {
    std::string path;                   // ends in '/'
    std::vector<std::string> children;  // folders end in '/'
    size_t next = 0;
};

class TreeDelete {
public:
    explicit TreeDelete(CommandContext& c) : c_(c) {}

    // 0, or the libssh2 error of path's own last call (a folder's rmdir);
    // capText is set when a cap ended it, blocker() names the first item
    // below path that could not be removed, with the reason.
    int run(const std::string& path, std::string& capText) {
        blocker_.clear();
        if (path.empty() || path.back() != '/') {
            int rc = libssh2_sftp_unlink_ex(c_.sftp, path.data(), unsigned(path.size()));
            if (rc != 0) note(path, rc);
            return rc;
        }
        std::vector<DeleteFrame> stack(1);
        stack[0].path = path;
        // A folder that cannot be read is a failure of its own, not a
        // silent success that leaves it in place.
        int rc = collect(stack[0], capText);
        if (rc != 0) return rc;
        while (!stack.empty()) {
            if (!c_.shared.running.load()) return LIBSSH2_ERROR_SOCKET_DISCONNECT;
            DeleteFrame& top = stack.back();
            if (top.next < top.children.size()) {
                std::string child = top.children[top.next++];
                if (child.back() != '/') {
                    // A child that stays makes its folder's rmdir fail.
                    int failed = libssh2_sftp_unlink_ex(c_.sftp, child.data(), unsigned(child.size()));
                    if (failed != 0) {
                        note(child, failed);
                        if (sftpConnectionLost(failed)) return failed;
                    }
                    continue;
                }
                if (stack.size() > c_.limits.maxDepth) {
                    capText = formatText("Failed delete %s: more than %u folder levels",
                                         path.c_str(), c_.limits.maxDepth);
                    return LIBSSH2_ERROR_INVAL;
                }
                DeleteFrame frame;
                frame.path = child;
                if (collect(frame, capText) == 0) stack.push_back(std::move(frame));
                if (!capText.empty()) return LIBSSH2_ERROR_INVAL;
                continue;
            }
            rc = libssh2_sftp_rmdir_ex(c_.sftp, top.path.data(), unsigned(top.path.size()));
            if (rc != 0) {
                note(top.path, rc);
                if (sftpConnectionLost(rc)) return rc;
            }
            stack.pop_back();
        }
        return rc;
    }

    // "path: reason" of the first failed call, or empty.
    const std::string& blocker() const { return blocker_; }

private:
    int collect(DeleteFrame& frame, std::string& capText) {
        std::vector<SftpName> names;
        bool capped = false;
        size_t left = c_.limits.maxEntries > visited_ ? c_.limits.maxEntries - visited_ : 0;
        int rc = readSftpFolder(c_.session, c_.sftp, frame.path, names, left, &capped, nullptr);
        visited_ += uint32_t(names.size());
        if (capped) {
            capText = formatText("Failed delete %s: more than %u items", frame.path.c_str(),
                                 c_.limits.maxEntries);
            return LIBSSH2_ERROR_INVAL;
        }
        if (rc != 0) {
            note(frame.path, rc);
            return rc;
        }
        for (const SftpName& n : names) {
            if (n.name == "." || n.name == ".." || n.name.find('/') != std::string::npos) continue;
            bool folder = remoteEntryType(n.longEntry, n.attributes) == 'd';
            frame.children.push_back(frame.path + n.name + (folder ? "/" : ""));
        }
        return 0;
    }

    void note(const std::string& path, int rc) {
        if (blocker_.empty()) blocker_ = path + ": " + sftpFailureText(c_.session, c_.sftp, rc);
    }

    CommandContext& c_;
    uint32_t visited_ = 0;
    std::string blocker_;
};

}  // namespace

void runList(CommandContext& c, const std::string& path, ExplorerResult& result) {
    result.listPath = path;
    std::vector<SftpName> names;
    bool capped = false;
    unsigned long status = 0;
    int rc = readSftpFolder(c.session, c.sftp, path, names, c.limits.maxEntries, &capped, &status);
    if (rc != 0 || capped) {
        result.ok = false;
        result.text = capped ? formatText("Failed to list the folder: more than %u names",
                                          c.limits.maxEntries)
                             : listFailure(c, path, rc, status);
        return;
    }
    result.entries.reserve(names.size());
    for (const SftpName& n : names)
        if (n.name != ".") result.entries.push_back(parseRemoteEntry(n.name, n.longEntry, n.attributes));
    result.ok = true;
}

void runDelete(CommandContext& c, const std::vector<std::string>& items, ExplorerResult& result) {
    TreeDelete tree(c);
    result.ok = true;
    for (const std::string& item : items) {
        std::string capText;
        int rc = tree.run(item, capText);
        if (rc == 0) continue;
        result.ok = false;
        // A folder that stays names what kept it there.
        const std::string& blocker = tree.blocker();
        if (!capText.empty())
            result.text = capText;
        else if (blocker.rfind(item + ":", 0) == 0 || blocker.empty())
            result.text = formatText("Failed delete %s: %s", item.c_str(),
                                     blocker.empty() ? sftpFailureText(c.session, c.sftp, rc).c_str()
                                                     : blocker.c_str() + item.size() + 2);
        else
            result.text = formatText("Failed delete %s: %s", item.c_str(), blocker.c_str());
        return;
    }
}

void runRename(CommandContext& c, const std::string& from, const std::string& to,
               ExplorerResult& result) {
    int rc = libssh2_sftp_rename_ex(c.sftp, from.data(), unsigned(from.size()), to.data(),
                                    unsigned(to.size()),
                                    LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC |
                                        LIBSSH2_SFTP_RENAME_NATIVE);
    result.ok = rc == 0;
    if (rc != 0)
        result.text = formatText("Failed rename %s: %s", from.c_str(), failureNaming(c, rc, to).c_str());
}

void runMakeFolder(CommandContext& c, const std::string& path, uint32_t mode,
                   ExplorerResult& result) {
    int rc = libssh2_sftp_mkdir_ex(c.sftp, path.data(), unsigned(path.size()), long(mode));
    result.ok = rc == 0;
    if (rc != 0)
        result.text = formatText("Failed mkdir %s: %s", path.c_str(), failureNaming(c, rc, path).c_str());
}
