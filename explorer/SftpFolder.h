// SftpFolder: reading one remote folder whole, for listings, deletes and
// downloads. A name or long entry that does not fit its buffer, a read
// error and a folder with more names than allowed are reported, never taken
// for the end of the folder.
#pragma once
#include <libssh2.h>
#include <libssh2_sftp.h>

#include <string>
#include <vector>

#include "explorer/RemoteEntry.h"

struct SftpName {
    std::string name;
    std::string longEntry;
    RemoteAttributes attributes;
};

// 0, or a negative libssh2 error code (LIBSSH2_ERROR_SFTP_PROTOCOL when the
// server refused; then *status holds the SFTP status). With more than limit
// names, the first limit are kept and *capped is set. "." and ".." are
// passed on like any other name.
int readSftpFolder(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, const std::string& path, std::vector<SftpName>& names,
                   size_t limit, bool* capped, unsigned long* status);

// The libssh2 error of a call that returned a null handle.
int sftpOpenError(LIBSSH2_SESSION* session);

// What a failed call means, for the user: rc is the libssh2 error of the
// call (LIBSSH2_ERROR_SFTP_PROTOCOL: the server refused, and its status
// code decides: "No such file", "Permission denied", "File exists", ...);
// a broken link is "Connection lost"; any other error, libssh2's own text.
std::string sftpFailureText(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, int rc);
// The text of one SFTP status code.
std::string sftpStatusText(unsigned long status);
// True when rc says the connection is gone (a send, receive or timeout
// failure of the socket, or the server's disconnect).
bool sftpConnectionLost(int rc);

// printf into a std::string (texts hold paths of any length: never cut).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
