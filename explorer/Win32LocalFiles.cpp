// Win32LocalFiles: files are created with CREATE_NEW (an existing name is
// never opened for writing), read and written with ReadFile/WriteFile, and
// folders listed with FindFirstFileW. Reparse points (links, junctions)
// are neither folders nor plain files, so the upload walk skips them.
#include "explorer/Win32LocalFiles.h"

#include <windows.h>

#include <string>

namespace {


// A path in UTF-8 as UTF-16 for the W calls (std::u16string:
// glibc's wide-string functions assume a 4-byte wchar_t), with the "\\?\"
// prefix that lifts MAX_PATH for an absolute drive path.
class WidePath {
public:
    explicit WidePath(const std::string& text) {
        if (!text.empty()) {
            int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
            text_.resize(size_t(n > 0 ? n : 0));
            if (n > 0)
                MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()),
                                    reinterpret_cast<WCHAR*>(&text_[0]), n);
        }
        if (text_.size() >= 3 && text_[1] == u':' && text_[2] == u'\\') text_.insert(0, u"\\\\?\\");
    }
    const WCHAR* c_str() const { return reinterpret_cast<const WCHAR*>(text_.c_str()); }

private:
    std::u16string text_;
};

WidePath wide(const std::string& text) { return WidePath(text); }

std::string utf8(const WCHAR* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

// FILETIME counts 100 ns steps since 1601; the explorer, seconds since 1970.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

uint32_t unixTime(const FILETIME& t) {
    uint64_t ticks = uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    return ticks <= kUnixEpochTicks ? 0 : uint32_t((ticks - kUnixEpochTicks) / 10000000ull);
}

void fill(LocalEntry& entry, DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
    entry.modifyTime = unixTime(written);
    bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.folder = !reparse && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.regular = !reparse && !entry.folder && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    entry.link = reparse;
    entry.size = entry.regular ? (uint64_t(sizeHigh) << 32 | sizeLow) : 0;
}

class Win32File : public LocalFile {
public:
    explicit Win32File(HANDLE file) : file_(file) {}
    ~Win32File() override { close(); }
    int64_t read(void* bytes, size_t length) override {
        DWORD got = 0;
        DWORD want = length > 0x40000000 ? 0x40000000 : DWORD(length);
        if (!ReadFile(file_, bytes, want, &got, nullptr)) return -1;
        return int64_t(got);
    }
    bool write(const void* bytes, size_t length) override {
        const char* p = static_cast<const char*>(bytes);
        while (length > 0) {
            DWORD put = 0;
            DWORD want = length > 0x40000000 ? 0x40000000 : DWORD(length);
            if (!WriteFile(file_, p, want, &put, nullptr) || put == 0) return false;
            p += put;
            length -= put;
        }
        return true;
    }
    bool seek(uint64_t offset) override {
        LARGE_INTEGER to;
        to.QuadPart = LONGLONG(offset);
        return SetFilePointerEx(file_, to, nullptr, FILE_BEGIN) != FALSE;
    }
    bool close() override {
        if (file_ == INVALID_HANDLE_VALUE) return true;
        BOOL ok = CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }

private:
    HANDLE file_;
};

class Win32LocalFiles : public LocalFiles {
public:
    bool exists(const std::string& path) override {
        return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    bool makeFolder(const std::string& path) override {
        return CreateDirectoryW(wide(path).c_str(), nullptr) != FALSE;
    }
    std::unique_ptr<LocalFile> createNew(const std::string& path) override {
        return open(path, GENERIC_WRITE, CREATE_NEW);
    }
    std::unique_ptr<LocalFile> openRead(const std::string& path) override {
        return open(path, GENERIC_READ, OPEN_EXISTING);
    }
    std::unique_ptr<LocalFile> openWrite(const std::string& path, bool append) override {
        std::unique_ptr<LocalFile> file = open(path, GENERIC_WRITE, append ? OPEN_EXISTING : TRUNCATE_EXISTING);
        if (!file || !append) return file;
        LocalEntry entry;
        if (!stat(path, entry) || !file->seek(entry.size)) return nullptr;
        return file;
    }
    bool removeFile(const std::string& path) override {
        return DeleteFileW(wide(path).c_str()) != FALSE;
    }
    bool removeFolder(const std::string& path) override { return RemoveDirectoryW(wide(path).c_str()) != FALSE; }
    bool setModifyTime(const std::string& path, uint32_t seconds) override {
        HANDLE file = CreateFileW(wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const uint64_t ticks = uint64_t(seconds) * 10000000ull + kUnixEpochTicks;
        FILETIME t;
        t.dwLowDateTime = DWORD(ticks);
        t.dwHighDateTime = DWORD(ticks >> 32);
        const BOOL ok = SetFileTime(file, nullptr, &t, &t);
        CloseHandle(file);
        return ok != FALSE;
    }
    bool stat(const std::string& path, LocalEntry& entry) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return false;
        fill(entry, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
        return true;
    }
    bool list(const std::string& folder, std::vector<LocalEntry>& entries, size_t limit) override {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(wide(folder + "*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return false;
        do {
            std::string name = utf8(found.cFileName);
            if (name.empty() || name == "." || name == "..") continue;
            if (entries.size() >= limit) break;
            LocalEntry entry;
            entry.name = name;
            fill(entry, found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow, found.ftLastWriteTime);
            entries.push_back(entry);
        } while (FindNextFileW(find, &found));
        FindClose(find);
        return true;
    }

private:
    static std::unique_ptr<LocalFile> open(const std::string& path, DWORD access, DWORD how) {
        HANDLE file = CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ, nullptr, how,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        // A pipe or a device is no file to copy.
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            return nullptr;
        }
        return std::make_unique<Win32File>(file);
    }
};

}  // namespace

std::unique_ptr<LocalFiles> makeWin32LocalFiles() { return std::make_unique<Win32LocalFiles>(); }
