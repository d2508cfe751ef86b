#include "config/FileStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes a rename inside `folder` durable. Some file systems refuse fsync on
// a folder (EINVAL); the rename itself has still happened, so that is not a
// failure of the caller's operation.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// A new private temporary file beside `path`, holding `data`, flushed to
// disk and closed. Returns its name, or an empty string after cleaning up.
std::string writeTemporary(const std::string& path, const std::string& data, unsigned mode) {
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    // mkstemp creates with O_EXCL and mode 0600, so no other user can open
    // the file between its creation and the fchmod below.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    bool ok = ::fchmod(fd, mode_t(mode)) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(name.data());
        return {};
    }
    return std::string(name.data());
}
}  // namespace

std::string joinPath(const std::string& folder, const char* name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool readWholeFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string data;
    data.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    out.swap(data);
    return true;
}

bool ensureDirectory(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // The folder holds the password key and the stored passwords: only its
    // owner needs to enter it.
    return ::mkdir(path.c_str(), 0700) == 0;
}

bool writeFileAtomically(const std::string& path, const std::string& data, unsigned mode) {
    const std::string tmp = writeTemporary(path, data, mode);
    if (tmp.empty()) return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolder(parentOf(path));
    return true;
}

bool createFileExclusively(const std::string& path, const std::string& data, unsigned mode,
                           bool& existed) {
    existed = false;
    const std::string tmp = writeTemporary(path, data, mode);
    if (tmp.empty()) return false;
    // link(2) publishes the complete file under its final name only if that
    // name is still free; rename(2) would silently replace a key that
    // another instance created meanwhile.
    const bool linked = ::link(tmp.c_str(), path.c_str()) == 0;
    existed = !linked && errno == EEXIST;
    ::unlink(tmp.c_str());
    if (linked) syncFolder(parentOf(path));
    return linked;
}

bool somethingExistsAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

namespace {
// rename(2) that fails with EEXIST instead of replacing `to`. File systems
// without RENAME_NOREPLACE get link(2) + unlink(2), which cannot move a
// folder but never replaces anything either.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}
}  // namespace

std::string moveAside(const std::string& path, const std::string& tag) {
    const std::string stem = path + "." + tag;
    for (int n = 1; n <= 1000; ++n) {
        const std::string to = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (renameNoReplace(path, to)) {
            syncFolder(parentOf(to));
            return to;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

bool replaceFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    syncFolder(parentOf(to));
    return true;
}
