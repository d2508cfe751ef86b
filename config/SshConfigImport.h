// Reading the Host entries of an OpenSSH client configuration ("config"
// in ~/.ssh) as SSH2 sessions: HostName, Port, User and the
// LocalForward, RemoteForward and DynamicForward lines, with the values of
// pattern entries ("Host *", "Host *.example") applied as OpenSSH applies
// them (the first value found for a name wins), and Include followed.
// The first IdentityFile becomes the session's key file, with "~" and the
// tokens ssh_config(5) gives it expanded; it is a native path here, which
// the caller turns into the path a session holds.
// A ProxyJump that names another imported alias becomes the session's
// jumpHost (that alias alone: the caller prefixes the group it places the
// sessions in); any other ProxyJump is left out and said so.
// Entries that name only patterns, Match blocks and values that cannot be
// used are skipped and said so. Plain C++; nothing here writes a file.
#pragma once
#include <string>
#include <vector>

#include "config/SessionInfo.h"

struct ImportedSession {
    std::string name;  // the Host alias, UTF-8
    SessionInfo session;
};

struct SshConfigImport {
    std::vector<ImportedSession> sessions;  // in the order of the file
    std::vector<std::string> skipped;       // one line each: what and why
};

// `path` is the config file; relative Include paths are taken from
// `sshFolder` (normally the folder holding it), "~/" from `home`;
// `localUser` stands for %u (and for %r when no User is given).
SshConfigImport importSshConfig(const std::string& path, const std::string& sshFolder, const std::string& home,
                                const std::string& localUser = std::string());
