// Saved sessions of PuTTY (the values of one key under its registry key of
// sessions) turned into SessionInfo: host, port, protocol, user and the
// serial line's settings, the SSH2 key file. Plain C++; the registry is
// read by the caller.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "config/SessionInfo.h"

struct PuttyValues {
    std::map<std::string, std::string> text;  // REG_SZ values, UTF-8
    std::map<std::string, uint32_t> number;   // REG_DWORD values
};

// The session's name from its key's name, where PuTTY escapes characters
// as %XX ("My%20server" is "My server"); bytes in PuTTY's code page.
std::string puttySessionName(const std::string& keyName);

// False, with the reason in `why`, for a session that cannot be used here
// (a protocol there is no session kind for, no host name, no serial line).
// Host, user and key file (PuTTY's Win32 path) stay UTF-8.
bool puttySession(const PuttyValues& values, SessionInfo& out, std::string& why);

// True when the key file at `nativePath` is in PuTTY's own format (PPK),
// which libssh2 cannot read: by its first line, or by the ".ppk" ending
// when the file cannot be read. Never blocks on a FIFO or device.
bool isPuttyKeyFile(const std::string& nativePath);
