// PosixLocalFiles: the local-file seam on POSIX calls, for the native tests
// and the benchmark (the program uses Win32LocalFiles). '\' separators are
// turned into '/'.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "explorer/LocalFiles.h"

namespace {

// Opens, creates, lists and removes local files through POSIX descriptors and path calls. Each
// path passes through native before it reaches the system. createNew, openRead and openWrite hand
// the caller a PosixFile that owns its descriptor, or nullptr. The latter two open first and then
// check the descriptor itself, so the file checked is the file used. stat and list share fill,
// which turns lstat's answer into a LocalEntry.
std::string native(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

class PosixFile : public LocalFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    // Harmless after an explicit close(), which leaves fd_ at -1. A failure here is lost, so a
    // writer that needs the outcome calls close() itself.
    ~PosixFile() override { close(); }
    int64_t read(void* bytes, size_t length) override {
        ssize_t n;
        do {
            n = ::read(fd_, bytes, length);
        } while (n < 0 && errno == EINTR);
        return n < 0 ? -1 : int64_t(n);
    }
    bool write(const void* bytes, size_t length) override {
        const char* p = static_cast<const char*>(bytes);
        // The system may take fewer bytes than offered: if 60 of 100 are taken, p moves on by 60
        // and 40 remain for the next turn. A zero length succeeds without a call.
        while (length > 0) {
            ssize_t n = ::write(fd_, p, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            length -= size_t(n);
        }
        return true;
    }
    bool seek(uint64_t offset) override { return lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset); }
    bool close() override {
        if (fd_ < 0) return true;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

class PosixLocalFiles : public LocalFiles {
public:
    bool exists(const std::string& path) override {
        // lstat, not stat: a link whose target is missing still occupies the name, and createNew
        // would fail on it.
        struct stat s;
        return lstat(native(path).c_str(), &s) == 0;
    }
    bool makeFolder(const std::string& path) override {
        return mkdir(native(path).c_str(), 0777) == 0;
    }
    std::unique_ptr<LocalFile> createNew(const std::string& path) override {
        int fd = open(native(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      0666);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixFile>(fd);
    }
    std::unique_ptr<LocalFile> openRead(const std::string& path) override {
        // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
        int fd = open(native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return nullptr;
        struct stat s {};
        // A folder can be opened read-only, so the type is checked here. F_SETFL with 0 then drops
        // O_NONBLOCK, which was needed only for the open.
        if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixFile>(fd);
    }
    std::unique_ptr<LocalFile> openWrite(const std::string& path, bool append) override {
        int fd = open(native(path).c_str(),
                      O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : O_TRUNC));
        if (fd < 0) return nullptr;
        struct stat s {};
        // F_SETFL replaces the status flags as a whole, so O_APPEND must be given again or a
        // resumed copy would lose its append mode.
        if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || fcntl(fd, F_SETFL, append ? O_APPEND : 0) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixFile>(fd);
    }
    bool removeFile(const std::string& path) override {
        return unlink(native(path).c_str()) == 0;
    }
    bool removeFolder(const std::string& path) override { return rmdir(native(path).c_str()) == 0; }
    bool setModifyTime(const std::string& path, uint32_t seconds) override {
        // The first element is the access time, the second the modification time; both get the
        // same value.
        struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
        return utimensat(AT_FDCWD, native(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool stat(const std::string& path, LocalEntry& entry) override {
        struct stat s;
        if (lstat(native(path).c_str(), &s) != 0) return false;
        fill(entry, s);
        return true;
    }
    bool list(const std::string& folder, std::vector<LocalEntry>& entries, size_t limit) override {
        std::string base = native(folder);
        DIR* dir = opendir(base.c_str());
        if (dir == nullptr) return false;
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // The limit counts what entries held before the call too. Reaching it ends the listing
            // early but still returns true.
            if (entries.size() >= limit) break;
            LocalEntry entry;
            entry.name = name;
            struct stat s;
            // No separator is added, so folder must end in one. An entry that lstat cannot read,
            // such as one just removed, is still listed, with its name and default fields.
            if (lstat((base + name).c_str(), &s) == 0) fill(entry, s);
            entries.push_back(entry);
        }
        closedir(dir);
        return true;
    }

private:
    static void fill(LocalEntry& entry, const struct stat& s) {
        entry.folder = S_ISDIR(s.st_mode);
        entry.regular = S_ISREG(s.st_mode);
        entry.link = S_ISLNK(s.st_mode);
        // Times before 1970 become 0, which readers take as unknown.
        entry.modifyTime = uint32_t(s.st_mtime > 0 ? s.st_mtime : 0);
        entry.size = entry.regular ? uint64_t(s.st_size) : 0;
    }
};

}  // namespace

std::unique_ptr<LocalFiles> makePosixLocalFiles() { return std::make_unique<PosixLocalFiles>(); }
