// POSIX file primitives for the configuration folder: whole-file reads,
// crash-safe replacement (temporary file, fsync, rename) and exclusive
// creation of private files. Paths are UTF-8 Unix paths; nothing here
// throws and nothing here reports beyond its return value.
#pragma once
#include <string>

std::string joinPath(const std::string& folder, const char* name);

// Reads a regular file completely. False when it is missing, not a regular
// file (a FIFO or device is refused without blocking) or unreadable.
[[nodiscard]] bool readWholeFile(const std::string& path, std::string& out);

// True when `path` is a folder, creating it (one level, mode 0700) when
// nothing exists there.
[[nodiscard]] bool ensureDirectory(const std::string& path);

// Writes `data` to a fresh temporary file beside `path`, flushes it to disk
// and renames it over `path`. On failure the temporary file is removed and
// whatever was at `path` is untouched: `path` is never left half written.
[[nodiscard]] bool writeFileAtomically(const std::string& path, const std::string& data,
                                       unsigned mode);

// Like writeFileAtomically, but never replaces an existing `path`; the file
// appears complete and with `mode` (umask ignored) or not at all. `existed`
// tells a lost race or an old file apart from an I/O failure.
[[nodiscard]] bool createFileExclusively(const std::string& path, const std::string& data,
                                         unsigned mode, bool& existed);

// True when something (a file, a folder, a link, even a dangling one) is
// at `path`, or when that cannot be known because the folder refuses a look.
[[nodiscard]] bool somethingExistsAt(const std::string& path);

// Renames `path` to `path` + "." + `tag`, or, when that name is taken,
// `path` + "." + `tag` + "-2", "-3"... and never over an existing entry.
// Folders move as well as files. Returns the new path, or an empty string
// with errno set when nothing was moved.
[[nodiscard]] std::string moveAside(const std::string& path, const std::string& tag);

// rename(2) plus a flush of the folder so the new name survives a crash.
[[nodiscard]] bool replaceFile(const std::string& from, const std::string& to);
