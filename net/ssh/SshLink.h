// SshLink: one SSH2 transport on a worker thread: the TCP socket and the
// blocking libssh2 session on it, from the host lookup through the
// handshake, the host-key check and the login to the disconnect
// message. The SSH2 shell worker and the SFTP explorer's worker each own
// one; only the owning thread touches it.
#pragma once
#include <libssh2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class LoginPrompts;
struct SessionInfo;

class SshLink {
public:
    // The receive window and the largest packet a session channel on the
    // link asks for (the shell's and the SFTP subsystem's).
    static constexpr unsigned kChannelWindowBytes = 2 * 1024 * 1024;
    static constexpr unsigned kChannelPacketBytes = 32768;

    enum class Open {
        Ok,
        NoAddress,        // the host did not resolve to an IPv4 address
        NoConnection,     // TCP connect failed, timed out, or keepGoing ended it
        HandshakeFailed,  // "ssh handshake faild" was written to standard output
        HostKeyRefused,   // unknown key cancelled, a changed key not replaced, or a
                          // key of a type not on file for the host not added
    };
    enum class Login {
        Ok,
        Cancelled,  // the user cancelled a prompt or gave up after a failure
        Failed,     // the link failed (server gone, time limit): no prompt shown
        Denied,     // every method the server offers and we have was refused
    };
    // Polled while connecting and between prompts; false: the worker was
    // asked to stop.
    using KeepGoing = std::function<bool()>;

    SshLink() = default;
    ~SshLink() { close(); }
    SshLink(const SshLink&) = delete;
    SshLink& operator=(const SshLink&) = delete;

    // open() on a stream socket that is already connected (the near end of
    // a jump host's tunnel), which the link now owns; host and port name
    // the far end for the host-key check.
    Open openOver(int fd, const std::string& host, uint16_t port, LoginPrompts& prompts,
                  const KeepGoing& keepGoing);

    // Resolves host (resolveHost, first address), connects within the
    // connect time limit, runs the handshake, and checks the host key
    // against the known-hosts file (SshLibrary.h), asking prompts when the
    // key is unknown or has changed. Nothing of the user's has been sent
    // when it returns anything but Ok.
    Open open(const std::string& host, uint16_t port, LoginPrompts& prompts,
              const KeepGoing& keepGoing);

    // The login as OpenSSH does it: asks for a missing user name (1026),
    // learns the server's methods with "none", then offers the keys of the
    // agent (agentSocket(); one that is gone or does not answer within
    // agentMs is noted and skipped), tries the private key
    // files (the session's, or the default keys), asking a passphrase where
    // a key has one, keyboard-interactive (the stored password answers a
    // lone password prompt once; other prompts are asked), and then the
    // password, where the server offers each.
    // The password is asked (1027) while it is empty; a refused password is
    // reported (1028) and, on OK, erased so that it is asked again. Prompt
    // answers land in session. After Denied, deniedText() names what was
    // tried; loginNotes() holds a line per key file that could not be used.
    Login logIn(SessionInfo& session, LoginPrompts& prompts, const KeepGoing& keepGoing);
    const std::string& deniedText() const { return deniedText_; }
    const std::vector<std::string>& loginNotes() const { return loginNotes_; }

    // The host-key check of open(), on a session whose handshake is done.
    // True: the key is on file, or the user trusted it.
    bool verifyHostKey(const std::string& host, uint16_t port, LoginPrompts& prompts);

    // Shortens the time limit of the blocking calls that end the link (the
    // channel close, the disconnect message), so a dead peer cannot hold
    // the worker for the whole session time limit.
    void beginTeardown();
    // A shorter limit for those calls (never a longer one).
    void shortenTeardown(int32_t limitMs) { teardownMs_ = std::min(teardownMs_, limitMs); }

    // Sends the disconnect message (reason 11, "Normal Shutdown, Thank you
    // for playing"), frees the session and closes the socket. Idempotent.
    void close();

    // Any thread: shuts the socket down (it stays open until close), so the
    // owner's blocking call - a connect, a handshake, a read that waits -
    // fails at once instead of running into its time limit; an open() not
    // yet connected gives up. For an owner that must end its worker in
    // bounded time (a closing explorer); the owner still calls close().
    void interrupt();

    // From now on the server may open "auth-agent@openssh.com" channels on
    // this session (after the shell channel asked for agent forwarding);
    // libssh2 opens them inside whatever call reads the server's request and
    // they wait here until taken. The taker frees them.
    void acceptAgentChannels();
    std::vector<LIBSSH2_CHANNEL*> takeAgentChannels() {
        std::vector<LIBSSH2_CHANNEL*> taken;
        taken.swap(agentChannels_);
        return taken;
    }

    LIBSSH2_SESSION* session() const { return session_; }
    int socket() const { return socket_; }
    // After Open::NoConnection: why the TCP connect failed (an errno value).
    int connectError() const { return connectError_; }
    // The reason the server gave in its disconnect message, as it sent it
    // (unchecked peer text); empty when it sent none.
    const std::string& serverReason() const { return serverReason_; }

    static constexpr int32_t kTeardownMs = 3000;

private:
    Open handshake(const std::string& host, uint16_t port, LoginPrompts& prompts, const KeepGoing& goOn);
    // Before the handshake: the host-key methods of the key types on file
    // for the host go first, so a server that has a stored key type is
    // checked against it rather than offering another, unknown one.
    void preferStoredHostKeyTypes(const std::string& host, uint16_t port);
    // Before the handshake: the ciphers OpenSSL computes in hardware first.
    void preferHardwareCiphers();

    enum class KeyResult { Ok, Refused, Unusable, Failed };
    KeyResult logInWithKey(SessionInfo& session, const std::string& file, LoginPrompts& prompts,
                           const KeepGoing& keepGoing);
    KeyResult logInWithAgent(SessionInfo& session, const KeepGoing& keepGoing);
    Login logInWithPassword(SessionInfo& session, LoginPrompts& prompts, const KeepGoing& keepGoing);
    enum class KeyboardResult { Ok, Refused, Cancelled, Failed };
    KeyboardResult logInWithKeyboard(SessionInfo& session, LoginPrompts& prompts, const KeepGoing& keepGoing);

    // A keyboard-interactive exchange in progress (libssh2 calls back).
    struct KeyboardRound {
        SessionInfo* session = nullptr;
        LoginPrompts* prompts = nullptr;
        bool passwordUsed = false;  // the stored password answered a prompt
        bool cancelled = false;
    };
    KeyboardRound* keyboard_ = nullptr;
    static void answerKeyboard(const char* name, int nameLength, const char* instruction, int instructionLength,
                               int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                               LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract);

    static ssize_t sendToSocket(libssh2_socket_t socket, const void* buffer, size_t length, int flags,
                                void** abstract);
    static ssize_t receiveFromSocket(libssh2_socket_t socket, void* buffer, size_t length, int flags,
                                     void** abstract);
    static void onAgentChannel(LIBSSH2_SESSION*, LIBSSH2_CHANNEL* channel, void** abstract);
    static void onServerDisconnect(LIBSSH2_SESSION*, int reason, const char* message, int messageLength,
                                   const char* language, int languageLength, void** abstract);

    std::mutex socketLock_;  // guards socket_ against interrupt() while it changes
    int socket_ = -1;        // written by the owner under the lock
    std::atomic<bool> interrupted_{false};
    int32_t teardownMs_ = kTeardownMs;
    LIBSSH2_SESSION* session_ = nullptr;
    int connectError_ = 0;
    std::string serverReason_;
    std::string deniedText_;
    std::vector<std::string> loginNotes_;
    // While the agent's keys are offered: how long one of its answers may
    // take, and whether it failed to give one (libssh2 then reports a
    // refused key, which it was not).
    int32_t agentMs_ = 0;
    bool agentFailed_ = false;
    std::vector<LIBSSH2_CHANNEL*> agentChannels_;
};

// Overwrites the password's bytes before emptying it.
void erasePassword(std::string& password);
