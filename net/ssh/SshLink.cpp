// SshLink: socket, handshake, host-key check, login, disconnect.
// libssh2 runs in its default blocking mode; its session time limit bounds
// every blocking call, and the TCP connect has a limit of its own.
#include "net/ssh/SshLink.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/PuttyImport.h"
#include "config/SessionInfo.h"
#include "net/ssh/AgentSocket.h"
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
    return handshake(host, port, prompts, goOn);
}

SshLink::Open SshLink::openOver(int fd, const std::string& host, uint16_t port, LoginPrompts& prompts,
                                const KeepGoing& keepGoing) {
    close();
    connectError_ = 0;
    serverReason_.clear();
    {
        std::lock_guard<std::mutex> guard(socketLock_);
        socket_ = fd;
    }
    auto goOn = [&] { return !interrupted_.load() && keepGoing(); };
    if (!goOn()) return Open::NoConnection;
    return handshake(host, port, prompts, goOn);
}

SshLink::Open SshLink::handshake(const std::string& host, uint16_t port, LoginPrompts& prompts,
                                 const KeepGoing& goOn) {
    SshTimeouts limits = sshTimeouts();
    const int fd = socket_;
    session_ = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (session_ == nullptr) return Open::HandshakeFailed;
    libssh2_session_callback_set2(session_, LIBSSH2_CALLBACK_DISCONNECT,
                                  reinterpret_cast<libssh2_cb_generic*>(&SshLink::onServerDisconnect));
    libssh2_session_callback_set2(session_, LIBSSH2_CALLBACK_SEND,
                                  reinterpret_cast<libssh2_cb_generic*>(&SshLink::sendToSocket));
    libssh2_session_callback_set2(session_, LIBSSH2_CALLBACK_RECV,
                                  reinterpret_cast<libssh2_cb_generic*>(&SshLink::receiveFromSocket));
    libssh2_session_set_timeout(session_, long(limits.sessionMs));
    preferStoredHostKeyTypes(host, port);
    preferHardwareCiphers();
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

// libssh2's own send, but once the link is interrupted every packet counts
// as sent. A packet cut off by the shut-down socket stays half sent in
// libssh2, which then refuses every other packet with "would block" and
// polls the dead socket (ready at once) until a whole second of the time
// limit has passed, once per goodbye call; swallowed, the goodbye calls end
// at once on the socket's end of file and the session is freed.
ssize_t SshLink::sendToSocket(libssh2_socket_t socket, const void* buffer, size_t length, int flags,
                              void** abstract) {
    auto* link = abstract ? static_cast<SshLink*>(*abstract) : nullptr;
    if (link != nullptr && link->interrupted_.load()) return ssize_t(length);
    // libssh2 sends to the agent's socket through here too, without
    // MSG_NOSIGNAL: an agent that went away must not end the program.
    ssize_t sent = ::send(socket, buffer, length, flags | MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    int error = errno;
    return error == EWOULDBLOCK ? -EAGAIN : -error;
}

// libssh2's own receive for the server's socket. libssh2 reads the agent's
// socket through here as well, blocking and for as long as the agent
// takes, and it takes the agent's end of file for an empty read and asks
// again for ever; so on that socket each read waits agentMs at most and an
// end of file is an error.
ssize_t SshLink::receiveFromSocket(libssh2_socket_t socket, void* buffer, size_t length, int flags,
                                   void** abstract) {
    auto* link = abstract ? static_cast<SshLink*>(*abstract) : nullptr;
    bool agent = link != nullptr && socket != link->socket_;
    for (;;) {
        if (agent) {
            pollfd p{socket, POLLIN, 0};
            int ready = poll(&p, 1, link->agentMs_);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                link->agentFailed_ = true;
                return -ETIMEDOUT;
            }
        }
        ssize_t n = ::recv(socket, buffer, length, flags);
        if (n > 0 || (n == 0 && !agent)) return n;
        if (n == 0) {
            link->agentFailed_ = true;
            return -ECONNRESET;
        }
        int error = errno;
        if (error == EINTR && agent) continue;
        if (error == EINTR || error == EWOULDBLOCK || error == EAGAIN) return -EAGAIN;
        if (agent) link->agentFailed_ = true;
        return -error;
    }
}

void SshLink::acceptAgentChannels() {
    libssh2_session_callback_set2(session_, LIBSSH2_CALLBACK_AUTHAGENT,
                                  reinterpret_cast<libssh2_cb_generic*>(&SshLink::onAgentChannel));
}

// libssh2 calls it on the owner's thread, inside the call that read the
// server's channel open, with the channel already confirmed.
void SshLink::onAgentChannel(LIBSSH2_SESSION*, LIBSSH2_CHANNEL* channel, void** abstract) {
    auto* link = abstract ? static_cast<SshLink*>(*abstract) : nullptr;
    if (link == nullptr || channel == nullptr) return;
    link->agentChannels_.push_back(channel);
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

// libssh2 offers ChaCha20-Poly1305 first, in a portable C implementation
// of its own; AES-GCM runs through OpenSSL (AES-NI where the processor
// has it) at several times its rate, which bulk transfers and forwards
// feel. The other ciphers keep libssh2's order behind them.
void SshLink::preferHardwareCiphers() {
    for (int direction : {LIBSSH2_METHOD_CRYPT_CS, LIBSSH2_METHOD_CRYPT_SC}) {
        const char** methods = nullptr;
        int count = libssh2_session_supported_algs(session_, direction, &methods);
        if (count <= 0) continue;
        std::string first, rest;
        for (int i = 0; i < count; ++i) {
            const std::string name = methods[i];
            std::string& list = name.find("-gcm@openssh.com") != std::string::npos ? first : rest;
            list += (list.empty() ? "" : ",") + name;
        }
        libssh2_free(session_, methods);
        if (first.empty()) continue;
        const std::string order = rest.empty() ? first : first + "," + rest;
        // A failure keeps libssh2's own order, which works as well.
        (void)libssh2_session_method_pref(session_, direction, order.c_str());
    }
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

namespace {

constexpr long kMaxKeyFileBytes = 64 * 1024;  // far above any private key
constexpr int kMaxPassphraseTries = 3;

bool offers(const std::string& methods, const char* method) {
    size_t at = 0;
    while (at <= methods.size()) {
        size_t end = methods.find(',', at);
        if (end == std::string::npos) end = methods.size();
        if (methods.compare(at, end - at, method) == 0) return true;
        at = end + 1;
    }
    return false;
}

enum class KeyFile { Unreadable, Plain, Encrypted, Unknown };

// What the file is, from its text: OpenSSH's own format names its cipher
// ("none" when it has no passphrase), the older PEM files say "ENCRYPTED".
KeyFile inspectKeyFile(const std::string& path) {
    FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (f == nullptr) return KeyFile::Unreadable;
    std::string text(size_t(kMaxKeyFileBytes), '\0');
    size_t n = fread(&text[0], 1, text.size(), f);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) return KeyFile::Unreadable;
    text.resize(n);
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    size_t at = text.find(begin);
    if (at == std::string::npos) {
        if (text.find("-----BEGIN ") == std::string::npos || text.find("PRIVATE KEY-----") == std::string::npos)
            return KeyFile::Unknown;
        return text.find("ENCRYPTED") != std::string::npos ? KeyFile::Encrypted : KeyFile::Plain;
    }
    // The first base64 line holds "openssh-key-v1\0", then the cipher's
    // name as a length-prefixed string.
    std::string b64;
    for (size_t k = at + begin.size(); k < text.size() && b64.size() < 64; ++k)
        if (isalnum(static_cast<unsigned char>(text[k])) || text[k] == '+' || text[k] == '/') b64 += text[k];
    unsigned char raw[48];
    if (b64.size() < 64 || EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(b64.data()), 64) < 48)
        return KeyFile::Unknown;
    static const char kMagic[] = "openssh-key-v1";
    if (memcmp(raw, kMagic, sizeof kMagic) != 0) return KeyFile::Unknown;
    const unsigned char* p = raw + sizeof kMagic;
    uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if (length == 4 && memcmp(p + 4, "none", 4) == 0) return KeyFile::Plain;
    return KeyFile::Encrypted;
}

bool refused(int rc) {
    return rc == LIBSSH2_ERROR_AUTHENTICATION_FAILED || rc == LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED;
}

}  // namespace

SshLink::KeyResult SshLink::logInWithKey(SessionInfo& session, const std::string& file, LoginPrompts& prompts,
                                         const KeepGoing& keepGoing) {
    KeyFile kind = inspectKeyFile(file);
    if (kind == KeyFile::Unreadable) {
        loginNotes_.push_back("Key file " + file + " cannot be read");
        return KeyResult::Unusable;
    }
    if (kind == KeyFile::Unknown) {
        loginNotes_.push_back("Key file " + file +
                              (isPuttyKeyFile(file) ? " is a PuTTY key (PPK), which cannot be read here; export it in "
                                                      "OpenSSH's format with PuTTYgen (Conversions)"
                                                    : " is not a private key"));
        return KeyResult::Unusable;
    }
    std::string passphrase;
    KeyResult result = KeyResult::Unusable;
    for (int tries = 0; keepGoing(); ++tries) {
        if (kind == KeyFile::Encrypted) {
            if (tries == kMaxPassphraseTries || !prompts.askPassphrase(file, tries > 0, passphrase)) break;
            if (!keepGoing()) break;
        }
        int rc = libssh2_userauth_publickey_fromfile_ex(session_, session.user.data(), unsigned(session.user.size()),
                                                        nullptr, file.c_str(), passphrase.c_str());
        erasePassword(passphrase);
        if (rc == 0) {
            result = KeyResult::Ok;
            break;
        }
        if (refused(rc)) {
            result = KeyResult::Refused;
            break;
        }
        if (rc != LIBSSH2_ERROR_FILE) {
            result = KeyResult::Failed;
            break;
        }
        // A file libssh2 cannot read with this passphrase: a wrong one, or
        // a key of a kind it does not know.
        if (kind != KeyFile::Encrypted) {
            loginNotes_.push_back("Key file " + file + " is not a private key libssh2 can use");
            break;
        }
    }
    erasePassword(passphrase);
    return result;
}

SshLink::KeyResult SshLink::logInWithAgent(SessionInfo& session, const KeepGoing& keepGoing) {
    const std::string path = agentSocket();
    if (path.empty()) return KeyResult::Unusable;
    agentMs_ = std::max<int32_t>(1, sshTimeouts().agentMs);
    agentFailed_ = false;
    // libssh2 closes the socket of a connect that failed but keeps its
    // number, and closes that number again when the agent is freed (by then
    // perhaps another thread's file): so libssh2 connects only to an agent
    // that has just taken a connection from here.
    int error = 0;
    int probe = connectAgent(path, &error);
    if (probe < 0) {
        loginNotes_.push_back("The agent at " + path + " cannot be reached (" + strerror(error) + ")");
        return KeyResult::Unusable;
    }
    ::close(probe);
    LIBSSH2_AGENT* agent = libssh2_agent_init(session_);
    if (agent == nullptr) return KeyResult::Unusable;
    KeyResult result = KeyResult::Unusable;
    libssh2_agent_set_identity_path(agent, path.c_str());
    if (libssh2_agent_connect(agent) != 0) {
        loginNotes_.push_back("The agent at " + path + " cannot be reached");
        // Its socket is closed already (see above); freeing would close the number again.
        return KeyResult::Unusable;
    }
    const std::string silent = "The agent at " + path + " did not answer in time";
    if (libssh2_agent_list_identities(agent) != 0) {
        loginNotes_.push_back(agentFailed_ ? silent : "The agent at " + path + " could not list its keys");
    } else {
        libssh2_agent_publickey* identity = nullptr;
        libssh2_agent_publickey* previous = nullptr;
        while (keepGoing() && libssh2_agent_get_identity(agent, &identity, previous) == 0) {
            int rc = libssh2_agent_userauth(agent, session.user.c_str(), identity);
            if (rc == 0) {
                result = KeyResult::Ok;
                break;
            }
            if (agentFailed_) {
                loginNotes_.push_back(silent);
                break;
            }
            if (!refused(rc)) {
                result = KeyResult::Failed;
                break;
            }
            result = KeyResult::Refused;
            previous = identity;
        }
    }
    libssh2_agent_disconnect(agent);
    libssh2_agent_free(agent);
    return result;
}

namespace {

constexpr int kMaxKeyboardRounds = 3;

bool asksForPassword(const LIBSSH2_USERAUTH_KBDINT_PROMPT& prompt) {
    std::string text(reinterpret_cast<const char*>(prompt.text), prompt.length);
    for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
    return !prompt.echo && text.find("password") != std::string::npos;
}

// A response libssh2 frees (with free(): the session has no allocator of its own).
void respond(LIBSSH2_USERAUTH_KBDINT_RESPONSE& response, const std::string& text) {
    response.text = static_cast<char*>(malloc(text.size() + 1));
    response.length = 0;
    if (response.text == nullptr) return;
    memcpy(response.text, text.data(), text.size());
    response.text[text.size()] = '\0';
    response.length = unsigned(text.size());
}

}  // namespace

// libssh2 calls it on the owner's thread inside the keyboard-interactive
// call; abstract holds the link given at init.
void SshLink::answerKeyboard(const char* name, int nameLength, const char* instruction, int instructionLength,
                             int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                             LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract) {
    auto* link = abstract ? static_cast<SshLink*>(*abstract) : nullptr;
    KeyboardRound* round = link ? link->keyboard_ : nullptr;
    for (int i = 0; i < count; ++i) responses[i] = {nullptr, 0};
    if (round == nullptr || count <= 0) return;
    SessionInfo& session = *round->session;
    // The stored password answers a lone password prompt, as the password
    // method would; once, since a second ask means it was refused.
    if (count == 1 && asksForPassword(prompts[0]) && !session.password.empty() && !round->passwordUsed) {
        round->passwordUsed = true;
        respond(responses[0], session.password);
        return;
    }
    if (round->cancelled) return;
    KeyboardQuestion question;
    question.host = session.sshHost;
    if (name && nameLength > 0) question.name.assign(name, size_t(nameLength));
    if (instruction && instructionLength > 0) question.instruction.assign(instruction, size_t(instructionLength));
    for (int i = 0; i < count; ++i)
        question.prompts.push_back({std::string(reinterpret_cast<const char*>(prompts[i].text), prompts[i].length),
                                    prompts[i].echo != 0});
    std::vector<std::string> answers;
    if (!round->prompts->askKeyboard(question, answers)) {
        round->cancelled = true;
    } else {
        for (int i = 0; i < count && size_t(i) < answers.size(); ++i) respond(responses[i], answers[size_t(i)]);
    }
    for (std::string& answer : answers) erasePassword(answer);
}

SshLink::KeyboardResult SshLink::logInWithKeyboard(SessionInfo& session, LoginPrompts& prompts,
                                                   const KeepGoing& keepGoing) {
    KeyboardRound round;
    round.session = &session;
    round.prompts = &prompts;
    keyboard_ = &round;
    KeyboardResult result = KeyboardResult::Refused;
    for (int tries = 0; tries < kMaxKeyboardRounds && keepGoing() && !round.cancelled; ++tries) {
        int rc = libssh2_userauth_keyboard_interactive_ex(session_, session.user.data(),
                                                          unsigned(session.user.size()), &SshLink::answerKeyboard);
        if (rc == 0) {
            result = KeyboardResult::Ok;
            break;
        }
        if (rc != LIBSSH2_ERROR_AUTHENTICATION_FAILED) {
            result = KeyboardResult::Failed;
            break;
        }
    }
    keyboard_ = nullptr;
    if (result == KeyboardResult::Refused && round.cancelled) result = KeyboardResult::Cancelled;
    return result;
}

SshLink::Login SshLink::logInWithPassword(SessionInfo& session, LoginPrompts& prompts, const KeepGoing& keepGoing) {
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

SshLink::Login SshLink::logIn(SessionInfo& session, LoginPrompts& prompts,
                              const KeepGoing& keepGoing) {
    deniedText_.clear();
    loginNotes_.clear();
    if (session.user.empty() && !prompts.askUserName(session)) return Login::Cancelled;
    if (!keepGoing()) return Login::Cancelled;
    // "none": the server either lets the user in or lists what it takes.
    const char* list = libssh2_userauth_list(session_, session.user.data(), unsigned(session.user.size()));
    if (list == nullptr) return libssh2_userauth_authenticated(session_) ? Login::Ok : Login::Failed;
    const std::string methods = list;

    std::string tried;
    auto tryMethod = [&tried](const char* name) { tried += (tried.empty() ? "" : ",") + std::string(name); };
    if (offers(methods, "publickey")) {
        KeyResult agent = logInWithAgent(session, keepGoing);
        if (agent == KeyResult::Ok) return Login::Ok;
        if (agent == KeyResult::Failed) return Login::Failed;
        if (!keepGoing()) return Login::Cancelled;
        std::vector<std::string> files = keyFilesFor(session.keyFile);
        if (agent == KeyResult::Refused || !files.empty()) tryMethod("publickey");
        for (const std::string& file : files) {
            KeyResult r = logInWithKey(session, file, prompts, keepGoing);
            if (r == KeyResult::Ok) return Login::Ok;
            if (r == KeyResult::Failed) return Login::Failed;
            if (!keepGoing()) return Login::Cancelled;
        }
    }
    if (offers(methods, "keyboard-interactive")) {
        tryMethod("keyboard-interactive");
        KeyboardResult r = logInWithKeyboard(session, prompts, keepGoing);
        if (r == KeyboardResult::Ok) return Login::Ok;
        if (r == KeyboardResult::Failed) return Login::Failed;
        if (!keepGoing()) return Login::Cancelled;
        // The server may have said goodbye after too many rounds.
        if (r == KeyboardResult::Cancelled && !offers(methods, "password")) return Login::Cancelled;
    }
    if (offers(methods, "password")) return logInWithPassword(session, prompts, keepGoing);
    if (tried.empty()) {
        deniedText_ = "Permission denied: the server offers no login method this program has (" + methods + ")";
    } else {
        deniedText_ = "Permission denied (" + tried + ")";
    }
    return Login::Denied;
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
        // Nothing is read after the goodbye. With the socket open, the free
        // waits for the server's answer to closing the channel, which a
        // peer that stopped reading never sends: the wait ends at the time
        // limit and libssh2 then gives up the free, keeping the session.
        {
            std::lock_guard<std::mutex> guard(socketLock_);
            if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
        }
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
