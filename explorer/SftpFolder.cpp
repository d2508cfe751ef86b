// Whole-folder reads over SFTP with bounded buffers that report overflow.
#include "explorer/SftpFolder.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Both buffers are reused for each entry read. An entry that does not fit makes the read return a
// negative code, so the folder ends in an error and not with a cut name.
constexpr size_t kNameBytes = 4096;
constexpr size_t kLongEntryBytes = 8192;
}  // namespace

// A zero from the session is replaced by an error code, so a caller that tests rc != 0 cannot take
// a null handle for success.
int sftpOpenError(LIBSSH2_SESSION* session) {
    int rc = libssh2_session_last_errno(session);
    return rc == 0 ? LIBSSH2_ERROR_SFTP_PROTOCOL : rc;
}

std::string sftpStatusText(unsigned long status) {
    static const char* const texts[] = {
        "OK",                        // 0
        "End of file",               // 1
        "No such file",              // 2
        "Permission denied",         // 3
        "The server refused",        // 4: its generic failure
        "Bad message",               // 5
        "No connection",             // 6
        "Connection lost",           // 7
        "Not supported by the server",  // 8
        "Invalid handle",            // 9
        "No such path",              // 10
        "File exists",               // 11
        "Write protected",           // 12
        "No media",                  // 13
        "No space left on the server",  // 14
        "Quota exceeded",            // 15
        "Unknown principal",         // 16
        "Lock conflict",             // 17
        "Folder not empty",          // 18
        "Not a folder",              // 19
        "Invalid file name",         // 20
        "Too many levels of links",  // 21
    };
    // The status is the index, so the order of the table must stay as it is; 22 is past its end
    // and gives "Server status 22".
    if (status < sizeof texts / sizeof texts[0]) return texts[status];
    return formatText("Server status %lu", status);
}

bool sftpConnectionLost(int rc) {
    return rc == LIBSSH2_ERROR_SOCKET_SEND || rc == LIBSSH2_ERROR_SOCKET_RECV ||
           rc == LIBSSH2_ERROR_SOCKET_DISCONNECT || rc == LIBSSH2_ERROR_SOCKET_TIMEOUT ||
           rc == LIBSSH2_ERROR_TIMEOUT || rc == LIBSSH2_ERROR_BAD_SOCKET ||
           rc == LIBSSH2_ERROR_SOCKET_NONE;
}

std::string sftpFailureText(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, int rc) {
    // The status belongs to the latest SFTP failure, so call this before another request on the
    // same sftp can replace it.
    if (rc == LIBSSH2_ERROR_SFTP_PROTOCOL && sftp) return sftpStatusText(libssh2_sftp_last_error(sftp));
    if (sftpConnectionLost(rc)) return "Connection lost";
    // With want_buf 0 the session keeps ownership of the message; it is copied into the returned
    // string and must not be freed here.
    char* message = nullptr;
    if (session && libssh2_session_last_error(session, &message, nullptr, 0) != 0 && message && *message)
        return message;
    return formatText("Error %d", rc);
}

int readSftpFolder(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, const std::string& path, std::vector<SftpName>& names,
                   size_t limit, bool* capped, unsigned long* status) {
    if (capped) *capped = false;
    LIBSSH2_SFTP_HANDLE* folder = libssh2_sftp_open_ex(sftp, path.data(), unsigned(path.size()), 0,
                                                       0, LIBSSH2_SFTP_OPENDIR);
    if (folder == nullptr) {
        int rc = sftpOpenError(session);
        if (status) *status = libssh2_sftp_last_error(sftp);
        return rc;
    }
    std::vector<char> name(kNameBytes), longEntry(kLongEntryBytes);
    int rc = 0;
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        int n = libssh2_sftp_readdir_ex(folder, name.data(), name.size(), longEntry.data(),
                                        longEntry.size(), &attrs);
        if (n == 0) break;
        if (n < 0) {
            rc = n;
            // Fetched before the handle is closed below, because closing sends a request of its
            // own.
            if (status) *status = libssh2_sftp_last_error(sftp);
            break;
        }
        // Checked only after another entry has arrived: with limit 3, a folder of exactly three
        // names is not capped, while a fourth is dropped and sets the flag, with rc still 0. Names
        // already in the vector count too.
        if (names.size() >= limit) {
            if (capped) *capped = true;
            break;
        }
        SftpName entry;
        entry.name.assign(name.data(), size_t(n));
        entry.longEntry = longEntry.data();
        // The flags tell which of the values below the server really sent; the others mean
        // nothing.
        entry.attributes.flags = attrs.flags;
        entry.attributes.size = attrs.filesize;
        entry.attributes.permissions = attrs.permissions;
        entry.attributes.accessTime = attrs.atime;
        entry.attributes.modifyTime = attrs.mtime;
        names.push_back(std::move(entry));
    }
    libssh2_sftp_close_handle(folder);
    return rc;
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // "Error %d" with -31 measures 9, and the second pass writes 9 characters plus the zero, which
    // lands on the string's own terminator. A formatting error gives empty text.
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}
