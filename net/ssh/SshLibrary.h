// The SSH library's process-wide set-up, owned by the engine library (kengine): libssh2's global
// initialisation, the known-hosts file that every SSH2 connection checks
// host keys against, where the user's keys are, and the time limits of
// the blocking libssh2 calls.
// The C functions are what the Win32 shell calls at start-up and exit;
// plain C types only, so both compilers include this header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// Start-up, before any SSH2 session: libssh2_init(0). 0 on success, a
// libssh2 error code otherwise.
int knetSshInit(void);
// Exit, after every SSH2 worker has ended: libssh2_exit().
void knetSshExit(void);
// Start-up (any thread): the known-hosts file as a native path in UTF-8,
// e.g. the Unix name of "%APPDATA%\Kestrum\known_hosts". Null or empty: no
// file; every host key is then unknown and cannot be remembered.
void knetSetKnownHostsFile(const char* path);
// Start-up (any thread): the folder of the user's default private keys
// (id_ed25519, id_ecdsa, id_rsa) as a native path in UTF-8, e.g. the Unix
// name of "%USERPROFILE%\.ssh". Null or empty: no default keys.
void knetSetDefaultKeyFolder(const char* path);
// Start-up (any thread): the Unix socket of the user's key agent (what
// SSH_AUTH_SOCK names), whose keys are offered first and which forwarded
// agent channels reach. Null or empty: no agent.
void knetSetAgentSocket(const char* path);
}

// Turns a session's key file name (as the user gave it) into the native
// path libssh2 opens; without one (the engine's tests) names are native.
using KeyPathResolver = std::string (*)(const std::string& name);
void setKeyPathResolver(KeyPathResolver resolver);
// The files to try, in order: the session's own key file, or else the
// default keys that exist.
std::vector<std::string> keyFilesFor(const std::string& sessionKeyFile);

// Time limits of one SSH2 connection. connectMs bounds the TCP connect;
// sessionMs bounds every blocking libssh2 call (handshake, authentication,
// a write the server does not take), so a peer that stops answering ends
// the connection instead of holding its worker for ever.
// agentMs bounds each answer of the key agent, so an agent that hangs
// costs the login that long once and the login moves on.
struct SshTimeouts {
    int32_t connectMs = 10000;
    int32_t sessionMs = 30000;
    int32_t agentMs = 10000;
};

// Any thread; workers read them when they connect.
void setSshTimeouts(const SshTimeouts& timeouts);
SshTimeouts sshTimeouts();
std::string knownHostsFile();
std::string agentSocket();
