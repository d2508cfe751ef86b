// SshLink: socket, handshake, host-key check, password login, disconnect.
// libssh2 runs in its default blocking mode; its session time limit bounds
// every blocking call, and the TCP connect has a limit of its own.
#include "net/ssh/SshLink.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "config/SessionInfo.h"
#include "net/ssh/KnownHosts.h"
#include "net/ssh/LoginPrompts.h"
#include "net/ssh/SshLibrary.h"
#include "net/ssh/resolveHost.h"
#include "net/tcpConnect.h"

namespace {

const char kShutdownText[] = "Normal Shutdown, Thank you for playing";

}  // namespace

void erasePassword(std::string& password) {
    if (!password.empty()) OPENSSL_cleanse(&password[0], password.size());
    password.clear();
}

SshLink::Open SshLink::open(const std::string& host, uint16_t port, LoginPrompts& prompts,
                            const KeepGoing& keepGoing) {
    close();
    connectError_ = 0;
    serverReason_.clear();
    std::vector<uint32_t> addresses;
    if (!resolveHost(host, addresses)) return Open::NoAddress;

    SshTimeouts limits = sshTimeouts();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        connectError_ = errno;
        return Open::NoConnection;
    }
    {
        std::lock_guard<std::mutex> guard(socketLock_);
        socket_ = fd;
    }
    // An interrupt() that came before the socket existed is seen here; one
    // that comes later finds the socket.
    auto goOn = [&] { return !interrupted_.load() && keepGoing(); };
    if (!connectWithin(fd, addresses[0], port, limits.connectMs, goOn, &connectError_)) return Open::NoConnection;
    // Keys go out one small packet each; Nagle would hold one back while the
    // previous echo is unacknowledged.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    session_ = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (session_ == nullptr) return Open::HandshakeFailed;
    libssh2_session_callback_set(session_, LIBSSH2_CALLBACK_DISCONNECT,
                                 reinterpret_cast<void*>(&SshLink::onServerDisconnect));
    libssh2_session_set_timeout(session_, long(limits.sessionMs));
    preferStoredHostKeyTypes(host, port);
    if (libssh2_session_handshake(session_, fd) != 0) {
        fputs("ssh handshake faild\n", stdout);
        fflush(stdout);
        return Open::HandshakeFailed;
    }
    if (!goOn() || !verifyHostKey(host, port, prompts)) return Open::HostKeyRefused;
    return Open::Ok;
}

// libssh2 calls it on the owner's thread, inside whatever call read the
// server's disconnect message; abstract holds the link given at init.
void SshLink::onServerDisconnect(LIBSSH2_SESSION*, int, const char* message, int messageLength, const char*, int,
                                 void** abstract) {
    auto* link = abstract ? static_cast<SshLink*>(*abstract) : nullptr;
    if (link == nullptr || message == nullptr || messageLength <= 0) return;
    link->serverReason_.assign(message, size_t(messageLength));
}

void SshLink::preferStoredHostKeyTypes(const std::string& host, uint16_t port) {
    std::vector<StoredHostKey> stored = storedHostKeys(knownHostsFile(), knownHostName(host, port));
    if (stored.empty()) return;
    const char** methods = nullptr;
    int count = libssh2_session_supported_algs(session_, LIBSSH2_METHOD_HOSTKEY, &methods);
    if (count <= 0) return;
    std::string defaults;
    for (int i = 0; i < count; ++i) defaults += (i ? "," : "") + std::string(methods[i]);
    libssh2_free(session_, methods);
    std::string order = hostKeyMethodPreference(stored, defaults);
    // A failure keeps libssh2's own order; the key check after the
    // handshake still stands between the server and the user's password.
    (void)libssh2_session_method_pref(session_, LIBSSH2_METHOD_HOSTKEY, order.c_str());
}

bool SshLink::verifyHostKey(const std::string& host, uint16_t port, LoginPrompts& prompts) {
    size_t length = 0;
    int type = LIBSSH2_HOSTKEY_TYPE_UNKNOWN;
    const char* raw = libssh2_session_hostkey(session_, &length, &type);
    if (raw == nullptr || length == 0) return false;
    HostKey key{type, std::string(raw, length)};
    std::string file = knownHostsFile();
    std::string name = knownHostName(host, port);

    HostKeyLookup found = lookUpHostKey(file, name, key);
    if (found.status == HostKeyStatus::Known) return true;

    HostKeyQuestion question;
    question.kind = found.status == HostKeyStatus::Changed     ? HostKeyQuestion::kChanged
                    : found.status == HostKeyStatus::OtherType ? HostKeyQuestion::kOtherType
                                                               : HostKeyQuestion::kUnknown;
    question.host = host;
    question.port = port;
    question.keyType = hostKeyTypeName(key.blob);
    question.fingerprint = sha256Fingerprint(key.blob);
    if (found.status == HostKeyStatus::Changed)
        question.storedFingerprint = sha256Fingerprint(found.storedBlob);
    for (const StoredHostKey& stored : found.storedKeys)
        question.storedKeys.push_back({stored.typeName, sha256Fingerprint(stored.blob)});
    question.canRemember = !file.empty() && found.fileReadable;

    HostKeyAnswer answer = prompts.askHostKey(question);
    bool store;
    if (question.kind == HostKeyQuestion::kChanged) {
        if (answer != HostKeyAnswer::Replace) return false;
        store = true;
    } else if (question.kind == HostKeyQuestion::kOtherType) {
        // No connecting "just once" past a key the stored ones do not vouch for.
        if (answer != HostKeyAnswer::Remember && answer != HostKeyAnswer::Replace) return false;
        store = true;
    } else if (answer == HostKeyAnswer::Remember || answer == HostKeyAnswer::Replace) {
        store = true;
    } else if (answer == HostKeyAnswer::ConnectOnce) {
        store = false;
    } else {
        return false;
    }
    // The user trusted the key: a file that cannot take it only means the
    // question comes again next time.
    if (store && question.canRemember &&
        !storeHostKey(file, name, key, question.kind == HostKeyQuestion::kChanged)) {
        fputs("Unable to write the known hosts file\n", stderr);
    }
    return true;
}

SshLink::Login SshLink::logIn(SessionInfo& session, LoginPrompts& prompts,
                              const KeepGoing& keepGoing) {
    if (session.user.empty() && !prompts.askUserName(session)) return Login::Cancelled;
    bool refused = false;
    while (keepGoing() && (!session.password.empty() || prompts.askPassword(session, refused))) {
        if (!keepGoing()) break;
        int rc = libssh2_userauth_password_ex(session_, session.user.data(),
                                              unsigned(session.user.size()),
                                              session.password.data(),
                                              unsigned(session.password.size()), nullptr);
        if (rc == 0) return Login::Ok;
        // Only a refusal is the user's to retry; a broken link ends quietly.
        if (rc != LIBSSH2_ERROR_AUTHENTICATION_FAILED && rc != LIBSSH2_ERROR_PASSWORD_EXPIRED)
            return Login::Failed;
        if (!prompts.reportLoginFailure(session)) return Login::Cancelled;
        refused = true;
        erasePassword(session.password);
    }
    return Login::Cancelled;
}

void SshLink::beginTeardown() {
    if (session_ == nullptr) return;
    long limit = std::min<long>(sshTimeouts().sessionMs, teardownMs_);
    libssh2_session_set_timeout(session_, limit);
}

void SshLink::close() {
    if (session_ != nullptr) {
        beginTeardown();
        libssh2_session_disconnect_ex(session_, SSH_DISCONNECT_BY_APPLICATION, kShutdownText, "");
        libssh2_session_free(session_);
        session_ = nullptr;
    }
    std::lock_guard<std::mutex> guard(socketLock_);
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

void SshLink::interrupt() {
    interrupted_.store(true);
    std::lock_guard<std::mutex> guard(socketLock_);
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}
