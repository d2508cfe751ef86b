// Test support for the SSH2 worker: the throw-away sshd of the ctest
// fixture (tests/servers/sshd.sh), a window whose login prompts answer from
// a script and record what was asked, and misbehaving TCP peers made in the
// test process (silent, banner then drop, a relay that can be cut).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/SessionInfo.h"
#include "core/ScreenBuffer.h"
#include "net/TerminalConnection.h"
#include "net/ssh/LoginPrompts.h"
#include "tests/net/Fakes.h"
#include "tests/net/ScreenWait.h"

namespace sshtest {

using screenwait::eventually;
using screenwait::nowMs;
using screenwait::readFile;
using screenwait::screenText;
using screenwait::waitForScreen;

constexpr uint16_t kPort = KESTRUM_SSH_PORT;         // the fixture's server
constexpr uint16_t kChangingPort = KESTRUM_SSH_CHANGING_PORT;  // restarted with other host keys by one test
constexpr uint16_t kOneTypePort = KESTRUM_SSH_ONE_TYPE_PORT;   // a server offering one key type, one test
constexpr uint16_t kKeysOnlyPort = KESTRUM_SSH_ONE_TYPE_PORT + 1;  // servers of other profiles, one test each
constexpr uint16_t kHardenedPort = KESTRUM_SSH_ONE_TYPE_PORT + 2;
constexpr uint16_t kRsaSha2Port = KESTRUM_SSH_ONE_TYPE_PORT + 3;
constexpr uint16_t kKeyboardPort = KESTRUM_SSH_ONE_TYPE_PORT + 4;
constexpr uint16_t kDefaultKeysPort = KESTRUM_SSH_ONE_TYPE_PORT + 5;  // keys only, as kKeysOnlyPort
constexpr uint16_t kAgentPort = KESTRUM_SSH_ONE_TYPE_PORT + 6;        // keys only, as kKeysOnlyPort
constexpr uint16_t kOtpPort = KESTRUM_SSH_ONE_TYPE_PORT + 7;          // PAM: password, then a one-time code

inline std::string stateDir() { return KESTRUM_SSH_STATE; }
inline std::string portDir(uint16_t port) { return stateDir() + "/port-" + std::to_string(port); }

inline bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs tests/servers/sshd.sh; true on exit status 0.
inline bool sshd(const std::string& args) {
    std::string command = std::string(KESTRUM_SSHD_SCRIPT) + " " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Credentials {
    std::string user, password, longUser, longPassword;
};

// The users sshd.sh made; empty when the server is not up (no root).
inline Credentials credentials() {
    Credentials c;
    if (!fileExists(portDir(kPort) + "/ready")) return c;
    std::istringstream in(readFile(stateDir() + "/credentials"));
    std::getline(in, c.user);
    std::getline(in, c.password);
    std::getline(in, c.longUser);
    std::getline(in, c.longPassword);
    return c;
}

// Closes the terminal as its window does, with the window's timer ticks,
// and waits until it is destroyed (the worker has ended).
inline void closeTerminal(std::unique_ptr<TerminalConnection>& connection, FakeWindow& window) {
    if (!connection) return;
    const auto destroyed = [&] {
        return window.locked([&] { return std::count(window.calls.begin(), window.calls.end(), "destroy") > 0; });
    };
    connection->close();
    for (int i = 0; i < 6000 && !destroyed(); ++i) {
        connection->onDisconnectTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(destroyed());
    connection.reset();
}

// Login prompts that answer from scripts. An empty script answers Cancel.
// Every question is recorded in order: "user", "password", "failed",
// "hostkey", "passphrase" ("passphrase again" after a wrong one), "keyboard".
class ScriptedPrompts : public LoginPrompts {
public:
    bool askUserName(SessionInfo& session) override {
        std::optional<std::string> answer = next(userNames, "user", session);
        if (answer) session.user = *answer;
        return answer.has_value();
    }
    bool askPassword(SessionInfo& session, bool afterRefusal) override {
        std::optional<std::string> answer = next(passwords, afterRefusal ? "password again" : "password", session);
        if (answer) session.password = *answer;
        return answer.has_value();
    }
    bool reportLoginFailure(const SessionInfo& session) override {
        std::lock_guard<std::mutex> guard(scriptLock);
        asked.push_back("failed");
        passwordsSeen.push_back(session.password);
        bool retry = !retries.empty() && retries.front();
        if (!retries.empty()) retries.pop_front();
        return retry;
    }
    HostKeyAnswer askHostKey(const HostKeyQuestion& question) override {
        std::lock_guard<std::mutex> guard(scriptLock);
        asked.push_back("hostkey");
        questions.push_back(question);
        HostKeyAnswer answer = HostKeyAnswer::Cancel;
        if (!hostKeyAnswers.empty()) {
            answer = hostKeyAnswers.front();
            hostKeyAnswers.pop_front();
        }
        return answer;
    }

    bool askPassphrase(const std::string& keyFile, bool again, std::string& passphrase) override {
        SessionInfo unused;
        std::optional<std::string> answer = next(passphrases, again ? "passphrase again" : "passphrase", unused);
        std::lock_guard<std::mutex> guard(scriptLock);
        keyFilesAsked.push_back(keyFile);
        if (answer) passphrase = *answer;
        return answer.has_value();
    }

    bool askKeyboard(const KeyboardQuestion& question, std::vector<std::string>& answers) override {
        SessionInfo unused;
        std::optional<std::string> answer = next(keyboardAnswers, "keyboard", unused);
        std::lock_guard<std::mutex> guard(scriptLock);
        keyboardQuestions.push_back(question);
        if (answer) answers.assign(question.prompts.size(), *answer);
        return answer.has_value();
    }

    std::vector<std::string> askedSoFar() {
        std::lock_guard<std::mutex> guard(scriptLock);
        return asked;
    }

    std::mutex scriptLock;  // guards everything below
    std::deque<std::optional<std::string>> userNames;
    std::deque<std::optional<std::string>> passwords;
    std::deque<bool> retries;
    std::deque<HostKeyAnswer> hostKeyAnswers;
    std::deque<std::optional<std::string>> passphrases;
    std::vector<std::string> keyFilesAsked;
    std::deque<std::optional<std::string>> keyboardAnswers;  // one answer for every prompt of a round
    std::vector<KeyboardQuestion> keyboardQuestions;
    std::vector<std::string> asked;
    std::vector<std::string> passwordsSeen;  // session.password at each "failed"
    std::vector<HostKeyQuestion> questions;

private:
    std::optional<std::string> next(std::deque<std::optional<std::string>>& script,
                                    const char* what, SessionInfo&) {
        std::lock_guard<std::mutex> guard(scriptLock);
        asked.push_back(what);
        if (script.empty()) return std::nullopt;
        std::optional<std::string> answer = script.front();
        script.pop_front();
        return answer;
    }
};

// A terminal window whose prompts answer from scripts.
class ScriptedWindow : public FakeWindow, public ScriptedPrompts {
public:
    LoginPrompts* loginPrompts() override { return this; }
};

// A listening socket on 127.0.0.1 with an OS-chosen port, serving one
// behaviour on a thread of its own.
class Peer {
public:
    enum class Kind {
        Silent,      // accepts and never sends a byte
        BannerDrop,  // sends an SSH banner and closes
        Relay,       // forwards to the fixture's sshd until cut(); pause() stops reading the client
    };

    explicit Peer(Kind kind) : kind_(kind) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A small receive buffer (inherited by the accepted socket): a
        // paused relay soon stops the client's writes.
        int small = 4096;
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Peer() {
        stop_.store(true);
        thread_.join();
        close(listener_);
    }

    uint16_t port() const { return port_; }
    // Relay: drops both connections; with reset, the client side gets an RST.
    void cut(bool reset) {
        reset_.store(reset);
        cut_.store(true);
    }
    bool accepted() const { return accepted_.load(); }
    // Silent: the client has sent something (its handshake has begun);
    // the client has closed the connection.
    bool heard() const { return heard_.load(); }
    bool hungUp() const { return hungUp_.load(); }
    // Relay: while paused nothing is read from the client (a peer that
    // stops reading); the server side still flows.
    void pause(bool on) { paused_.store(on); }

    // A port on which nothing listens.
    static uint16_t closedPort() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    static bool readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }

    void serve() {
        int client = -1;
        while (!stop_.load() && client < 0)
            if (readable(listener_, 20)) client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        accepted_.store(true);
        if (kind_ == Kind::BannerDrop) {
            const char banner[] = "SSH-2.0-OpenSSH_9.2p1\r\n";
            send(client, banner, sizeof banner - 1, MSG_NOSIGNAL);
            close(client);
            return;
        }
        if (kind_ == Kind::Silent) {
            // Takes what the client sends and answers nothing.
            char chunk[4096];
            while (!stop_.load()) {
                if (!readable(client, 20)) continue;
                if (recv(client, chunk, sizeof chunk, 0) <= 0) {
                    hungUp_.store(true);
                    break;
                }
                heard_.store(true);
            }
            close(client);
            return;
        }
        relay(client);
    }

    void relay(int client) {
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(kPort);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(server);
            close(client);
            return;
        }
        char chunk[16384];
        while (!stop_.load() && !cut_.load()) {
            pollfd fds[2] = {{client, short(paused_.load() ? 0 : POLLIN), 0}, {server, POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0) continue;
            bool open = true;
            for (int i = 0; i < 2 && open; ++i) {
                if (fds[i].revents == 0) continue;
                ssize_t n = recv(fds[i].fd, chunk, sizeof chunk, 0);
                open = n > 0 && send(fds[1 - i].fd, chunk, size_t(n), MSG_NOSIGNAL) == n;
            }
            if (!open) break;
        }
        if (reset_.load()) {
            linger hard{1, 0};  // close sends an RST
            setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        close(client);
        close(server);
    }

    Kind kind_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::atomic<bool> reset_{false};
    std::atomic<bool> accepted_{false};
    std::atomic<bool> heard_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<bool> paused_{false};
};

}  // namespace sshtest
