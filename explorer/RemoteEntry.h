// RemoteEntry: one name of a remote folder listing as the explorer keeps it,
// and the parse of what the SFTP server sends for it (the name, the long
// entry "drwxr-xr-x 2 owner group ...", the attributes). The parse is plain
// code with no libssh2 call, so it is fuzzed on its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct RemoteEntry {
    std::string name;         // as the server sent it, unchanged
    std::string permissions;  // first token of the long entry ("drwxr-xr-x")
    int32_t links = 0;        // second token, decimal
    std::string owner;        // third token
    std::string group;        // fourth token
    uint64_t size = 0;        // 0 when the server sent no size
    uint32_t accessTime = 0;  // seconds since 1970-01-01 UTC; 0 when not sent
    uint32_t modifyTime = 0;

    // Folders are exactly the entries whose permissions begin with 'd';
    // links and every other type count as files.
    bool isFolder() const { return !permissions.empty() && permissions[0] == 'd'; }
};

// The attribute fields of one directory entry (the SFTP draft's ATTRS), as
// libssh2 returns them; flags are LIBSSH2_SFTP_ATTR_* bits.
struct RemoteAttributes {
    unsigned long flags = 0;
    uint64_t size = 0;
    unsigned long permissions = 0;  // st_mode bits
    unsigned long accessTime = 0;
    unsigned long modifyTime = 0;
};

namespace remoteAttr {
constexpr unsigned long kSize = 0x1;         // LIBSSH2_SFTP_ATTR_SIZE
constexpr unsigned long kPermissions = 0x4;  // LIBSSH2_SFTP_ATTR_PERMISSIONS
constexpr unsigned long kTimes = 0x8;        // LIBSSH2_SFTP_ATTR_ACMODTIME
}  // namespace remoteAttr

// Builds the entry for one listed name. longEntry may be empty (a server
// need not send it); tokens missing from it leave their fields empty or 0,
// a link count that is not a decimal number in range gives 0.
RemoteEntry parseRemoteEntry(const std::string& name, const std::string& longEntry,
                             const RemoteAttributes& attributes);

// What a tree walk does with an entry: 'd' folder, '-' regular file, 'l'
// symbolic link, '?' anything else. The attributes' mode decides when the
// server sent it (OpenSSH sends lstat modes, so a link is a link); otherwise
// the first letter of the long entry; with neither, a file.
char remoteEntryType(const std::string& longEntry, const RemoteAttributes& attributes);
