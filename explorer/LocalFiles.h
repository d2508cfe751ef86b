// LocalFiles: the local disk as the transfers see it. Paths are UTF-8
// with '\' separators, as the explorer keeps them (the same encoding as the
// remote names, so a name crosses unchanged; no ANSI code page anywhere).
// The program implements it with CreateFileW and friends
// (Win32LocalFiles, wineg++; glibc's fopen cannot open "C:\..." under
// Winelib); native tests and the benchmark with PosixLocalFiles. Only the
// explorer's worker thread calls it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LocalFile {
public:
    virtual ~LocalFile() = default;
    // Up to length bytes: the count read, 0 at the end of the file, -1 on a
    // read error.
    virtual int64_t read(void* bytes, size_t length) = 0;
    // All length bytes, or false (a full disk, a write error).
    virtual bool write(const void* bytes, size_t length) = 0;
    // Closes the file; false when the last writes could not be completed.
    virtual bool close() = 0;
    // Moves to offset bytes from the start (a resumed copy); false on failure.
    virtual bool seek(uint64_t offset) = 0;
};

struct LocalEntry {
    std::string name;       // UTF-8
    bool folder = false;
    bool regular = false;   // a plain file: not a folder, link or device
    bool link = false;      // a symbolic link (a reparse point on Windows)
    uint64_t size = 0;
    uint32_t modifyTime = 0;  // seconds since 1970-01-01 UTC; 0 unknown
};

class LocalFiles {
public:
    virtual ~LocalFiles() = default;
    // True when anything exists under path.
    virtual bool exists(const std::string& path) = 0;
    // Creates one folder; false when it exists or cannot be made.
    virtual bool makeFolder(const std::string& path) = 0;
    // Creates a new file for writing; nullptr when anything exists under
    // that name already (never opens or truncates an existing file) or it
    // cannot be made.
    virtual std::unique_ptr<LocalFile> createNew(const std::string& path) = 0;
    // Opens a plain file (through links) for reading; nullptr for anything
    // else, which is never waited on (a pipe without a writer).
    virtual std::unique_ptr<LocalFile> openRead(const std::string& path) = 0;
    // Opens an existing plain file for writing: emptied (overwrite), or
    // kept and written at its end (resume). nullptr for anything else.
    virtual std::unique_ptr<LocalFile> openWrite(const std::string& path, bool append) = 0;
    virtual bool removeFile(const std::string& path) = 0;
    // Removes an empty folder; false when it holds anything or is no folder.
    virtual bool removeFolder(const std::string& path) = 0;
    // Sets the file's modification time (seconds since 1970-01-01 UTC).
    virtual bool setModifyTime(const std::string& path, uint32_t seconds) = 0;
    // What is at path itself (a link is not followed). False when nothing.
    virtual bool stat(const std::string& path, LocalEntry& entry) = 0;
    // The entries of folder (which ends in '\'), without "." and "..", at
    // most limit of them; false when the folder cannot be read.
    virtual bool list(const std::string& folder, std::vector<LocalEntry>& entries,
                      size_t limit) = 0;
};

// The native stand-in: '\' becomes '/', the rest is POSIX (open with
// O_CREAT|O_EXCL, mkdir, lstat, readdir).
std::unique_ptr<LocalFiles> makePosixLocalFiles();
