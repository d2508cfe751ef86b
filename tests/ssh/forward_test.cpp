// TCP forwards of an SSH2 session against a real OpenSSH server that
// allows forwarding and opens channels to loopback only (sshd.sh profile
// "forwards"), with an echo server on loopback run by the test: local,
// remote and dynamic (SOCKS 4, 4a, 5) forwards carry bulk data both ways
// byte for byte and many connections at once, the shell keeps working
// beside them, and every failure (a port in use, a destination the server
// refuses, a SOCKS client that sends garbage or nothing) gets its line
// and harms nothing else. Skipped without the server (it needs root).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/GlobalSettings.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WorkerRegistry.h"
#include "net/ssh/SshForwards.h"
#include "net/ssh/SshLibrary.h"
#include "net/ssh/SshWorker.h"
#include "tests/ext/TempFolder.h"
#include "tests/ssh/SshTestSupport.h"

namespace {

using namespace sshtest;

constexpr uint16_t kForwardPort = KESTRUM_SSH_FORWARD_PORT;
constexpr int32_t kConnected = int32_t(ConnectionState::Connected);
constexpr int32_t kIdle = int32_t(ConnectionState::Idle);

sockaddr_in loopbackAt(uint16_t port, uint32_t host = INADDR_LOOPBACK) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(host);
    return a;
}

// An echo server on 127.0.0.1: every connection gets back what it sends
// and is closed after the client's end of file.
class EchoServer {
public:
    EchoServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopbackAt(0);
        socklen_t length = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 128);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoServer() {
        stop_.store(true);
        thread_.join();
        for (std::thread& t : clients_) t.join();
        close(listener_);
    }
    uint16_t port() const { return port_; }
    int accepted() const { return accepted_.load(); }

private:
    void serve() {
        while (!stop_.load()) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            accepted_.fetch_add(1);
            clients_.emplace_back([this, fd] { echo(fd); });
        }
    }
    void echo(int fd) {
        std::vector<char> chunk(65536);
        while (!stop_.load()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                ssize_t m = send(fd, chunk.data() + at, size_t(n - at), MSG_NOSIGNAL);
                if (m <= 0) {
                    close(fd);
                    return;
                }
                at += m;
            }
        }
        close(fd);
    }
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::vector<std::thread> clients_;  // touched by the serving thread only, joined after it
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
};

int connectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopbackAt(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

// Reads until the peer's end of file (or an error, or 60 s of silence).
std::string readToEnd(int fd, size_t limit = size_t(64) << 20) {
    std::string got;
    std::vector<char> chunk(65536);
    while (got.size() < limit) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) break;
        ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        got.append(chunk.data(), size_t(n));
    }
    return got;
}

// Reads exactly n bytes (fewer on end of file, error or 30 s of silence).
std::string readExactly(int fd, size_t n) {
    std::string got;
    std::vector<char> chunk(4096);
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        ssize_t m = recv(fd, chunk.data(), std::min(chunk.size(), n - got.size()), 0);
        if (m <= 0) break;
        got.append(chunk.data(), size_t(m));
    }
    return got;
}

// Bytes that differ from one position to the next and between runs (seed).
std::string pattern(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = char(x >> 23);
    }
    return s;
}

// Sends bytes on one thread while reading the echo on this one, then
// half-closes: what comes back before the end of file.
std::string echoThrough(uint16_t port, const std::string& bytes, const std::string& greeting = "",
                        size_t greetingReply = 0) {
    int fd = connectTo(port);
    if (fd < 0) return "(no connection)";
    if (!greeting.empty()) {
        sendAll(fd, greeting);
        std::string reply = readExactly(fd, greetingReply);
        if (reply.size() != greetingReply) {
            close(fd);
            return "(no SOCKS reply)";
        }
    }
    std::thread writer([&] {
        sendAll(fd, bytes);
        shutdown(fd, SHUT_WR);
    });
    std::string back = readToEnd(fd, bytes.size() + 1);
    writer.join();
    close(fd);
    return back;
}

// The screen shows text, wherever the terminal's width broke its line
// (compared without white space: a break may fall on a space).
bool screenShows(ScreenBuffer& buffer, const std::string& text) {
    const auto squeezed = [](const std::string& in) {
        std::string out;
        for (char c : in)
            if (c != ' ' && c != '\n') out += c;
        return out;
    };
    return eventually([&] { return squeezed(screenText(buffer)).find(squeezed(text)) != std::string::npos; });
}

// A port some other program listens on.
struct TakenPort {
    TakenPort() {
        sockaddr_in a = loopbackAt(0);
        socklen_t length = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 1);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~TakenPort() { close(fd); }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
};

// A port nothing listens on right now.
uint16_t freePort() { return Peer::closedPort(); }

struct ForwardTest : ::testing::Test {
    void SetUp() override {
        if (!fileExists(portDir(kForwardPort) + "/ready"))
            GTEST_SKIP() << "no test sshd (tests/servers/sshd.sh needs root)";
        std::istringstream in(readFile(stateDir() + "/credentials"));
        std::getline(in, user);
        std::getline(in, password);
        ASSERT_EQ(knetSshInit(), 0);
        workers.set(ProtocolKind::SSH2, runSshWorker);
        env.threads = &threads;
        env.workers = &workers;
        knownHosts = dir.file("known_hosts");
        std::ofstream(knownHosts) << readFile(portDir(kForwardPort) + "/known_hosts");
        knetSetKnownHostsFile(knownHosts.c_str());
        setSshTimeouts(SshTimeouts{});
        connection = std::make_unique<TerminalConnection>(settings, window, env);
    }
    void TearDown() override { closeTerminal(connection, window); }
    bool destroyed() {
        return window.locked([&] { return std::count(window.calls.begin(), window.calls.end(), "destroy") > 0; });
    }
    // Connects with these forwards; true once the shell runs (the
    // forwards listen by then).
    bool start(const std::vector<PortForward>& forwards) {
        SessionInfo s;
        s.sshHost = "127.0.0.1";
        s.sshPort = kForwardPort;
        s.user = user;
        s.password = password;
        s.forwards = forwards;
        connection->setSession(s, false);
        if (connection->connect() != 1) return false;
        return window.waitFor([&] {
            return !window.states.empty() && (window.states.back() == kConnected || window.states.back() == kIdle);
        }) && window.locked([&] { return window.states.back() == kConnected; });
    }
    bool roundTrip(const std::string& tag) {
        std::string line = "echo " + tag + "''-ok\r";
        connection->sendBytes(line.data(), int32_t(line.size()));
        return waitForScreen(connection->buffer(), tag + "-ok");
    }
    void stop() {
        connection->disconnect();
        ASSERT_TRUE(window.waitFor([&] { return !window.states.empty() && window.states.back() == kIdle; }));
    }

    std::string user, password;
    TempFolder dir;
    std::string knownHosts;
    GlobalSettings settings;
    ScriptedWindow window;
    StdThreadStarter threads;
    WorkerRegistry workers;
    ConnectionEnv env;
    std::unique_ptr<TerminalConnection> connection;
    EchoServer echo;
};

PortForward local(uint16_t listen, const std::string& host, uint16_t port) {
    return {ForwardKind::Local, "127.0.0.1", listen, host, port};
}

TEST_F(ForwardTest, LocalForwardCarriesTenMegabytesBothWaysAndFiftyConnectionsAtOnce) {
    const uint16_t port = freePort();
    ASSERT_TRUE(start({local(port, "127.0.0.1", echo.port())}));
    EXPECT_TRUE(screenShows(connection->buffer(), "Forward " + forwardText(local(port, "127.0.0.1", echo.port())) +
                                                      ": listening"));
    // The counts the status bar shows follow the connections as they come and go.
    EXPECT_EQ(connection->forwardListeners(), 1);
    EXPECT_TRUE(window.locked([&] { return std::count(window.calls.begin(), window.calls.end(), "forwards") > 0; }));
    int held = connectTo(port);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(eventually([&] { return connection->forwardConnections() == 1; }));
    close(held);
    EXPECT_TRUE(eventually([&] { return connection->forwardConnections() == 0; }));
    const std::string bulk = pattern(10u << 20, 1);
    EXPECT_TRUE(echoThrough(port, bulk) == bulk) << "the 10 MB echo differs";

    std::vector<std::string> back(50);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < back.size(); ++i)
        clients.emplace_back([&, i] { back[i] = echoThrough(port, pattern(200000 + i * 997, uint32_t(i + 2))); });
    // The shell answers while they run.
    EXPECT_TRUE(roundTrip("beside"));
    for (std::thread& t : clients) t.join();
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_TRUE(back[i] == pattern(200000 + i * 997, uint32_t(i + 2))) << "connection " << i;

    // The session's end closes the listener.
    stop();
    EXPECT_EQ(connectTo(port), -1);
    EXPECT_EQ(connection->forwardListeners(), -1);
    EXPECT_EQ(connection->forwardConnections(), 0);
}

TEST_F(ForwardTest, ATakenPortAndARefusedDestinationEachGetALineAndNothingElseIsHarmed) {
    TakenPort taken;
    const uint16_t takenPort = taken.port;
    const uint16_t refusedPort = freePort(), goodPort = freePort(), closedPort = freePort(),
                   nowherePort = freePort();

    // 127.0.0.2 is not in the server's PermitOpen; nothing listens on
    // closedPort.
    ASSERT_TRUE(start({local(takenPort, "127.0.0.1", echo.port()), local(refusedPort, "127.0.0.2", echo.port()),
                       local(goodPort, "127.0.0.1", echo.port()), local(nowherePort, "127.0.0.1", closedPort)}));
    EXPECT_TRUE(screenShows(connection->buffer(), "Forward L 127.0.0.1:" + std::to_string(takenPort) +
                                                        " -> 127.0.0.1:" + std::to_string(echo.port()) +
                                                        ": cannot listen (Address already in use)"));
    // The refused one accepts, and its client is closed with a line.
    int fd = connectTo(refusedPort);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readToEnd(fd), "");
    close(fd);
    EXPECT_TRUE(screenShows(connection->buffer(), "127.0.0.2:" + std::to_string(echo.port()) + " not opened ("));
    EXPECT_TRUE(screenShows(connection->buffer(), "prohibited"));
    // A destination that refuses the server's connect.
    fd = connectTo(nowherePort);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readToEnd(fd), "");
    close(fd);
    EXPECT_TRUE(screenShows(connection->buffer(), "127.0.0.1:" + std::to_string(closedPort) + " not opened ("));
    const std::string bytes = pattern(100000, 7);
    EXPECT_TRUE(echoThrough(goodPort, bytes) == bytes);
    EXPECT_TRUE(roundTrip("after"));
    EXPECT_EQ(connection->failure(), "");  // notes, not failures
}

// SOCKS requests as a client writes them.
std::string socks4(uint16_t port, const std::string& name = "") {
    std::string r{char(4), char(1), char(port >> 8), char(port & 0xFF)};
    r += name.empty() ? std::string{char(127), char(0), char(0), char(1)} : std::string{char(0), char(0), char(0), char(1)};
    r += std::string("user") + '\0';
    if (!name.empty()) r += name + '\0';
    return r;
}
std::string socks5(uint16_t port, const std::string& name = "") {
    std::string r{char(5), char(1), char(0), char(5), char(1), char(0)};
    if (name.empty()) {
        r += std::string{char(1), char(127), char(0), char(0), char(1)};
    } else {
        r += char(3);
        r += char(name.size());
        r += name;
    }
    r += std::string{char(port >> 8), char(port & 0xFF)};
    return r;
}

TEST_F(ForwardTest, DynamicForwardSpeaksSocks4And4aAnd5AndDropsOnlyABadClient) {
    const uint16_t port = freePort();
    ASSERT_TRUE(start({{ForwardKind::Dynamic, "127.0.0.1", port, "", 0}}));
    // Garbage, and a client that connects and says nothing, both held open
    // while the good ones run.
    int garbage = connectTo(port), silent = connectTo(port), half = connectTo(port);
    ASSERT_GE(garbage, 0);
    ASSERT_GE(silent, 0);
    ASSERT_GE(half, 0);
    sendAll(garbage, "GET / HTTP/1.0\r\n\r\n");
    sendAll(half, std::string{char(5), char(1), char(0)});  // a greeting, and then no request

    struct Case {
        const char* what;
        std::string request;
        size_t replyBytes;
    } cases[] = {
        {"SOCKS 4", socks4(echo.port()), 8},
        {"SOCKS 4a, a name", socks4(echo.port(), "localhost"), 8},
        {"SOCKS 5", socks5(echo.port()), 2 + 10},
        {"SOCKS 5, a name resolved by the server", socks5(echo.port(), "localhost"), 2 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = pattern(3u << 20, uint32_t(c.replyBytes));
        EXPECT_TRUE(echoThrough(port, bytes, c.request, c.replyBytes) == bytes);
    }
    EXPECT_EQ(readToEnd(garbage), "");  // closed without a word
    // A destination the server refuses gets SOCKS 5's "not allowed" reply.
    int refused = connectTo(port);
    sendAll(refused, socks5(echo.port(), "127.0.0.2"));
    std::string reply = readToEnd(refused);
    ASSERT_EQ(reply.size(), 12u);
    EXPECT_EQ(reply[3], 5);  // connection refused (the server said no)
    close(refused);
    // Silence and a missing request end within the SOCKS time limit.
    const int64_t began = nowMs();
    EXPECT_EQ(readToEnd(silent), "");
    EXPECT_EQ(readToEnd(half), std::string({char(5), char(0)}));
    EXPECT_LT(nowMs() - began, SshForwards::kSocksRequestMs + 30000);
    EXPECT_TRUE(roundTrip("socks"));
    close(garbage);
    close(silent);
    close(half);
}

TEST_F(ForwardTest, RemoteForwardCarriesTenMegabytesAndARefusedListenGetsALine) {
    const uint16_t port = freePort();
    TakenPort taken;
    const uint16_t takenPort = taken.port;
    const uint16_t nowherePort = freePort(), closedPort = freePort();
    ASSERT_TRUE(start({{ForwardKind::Remote, "127.0.0.1", takenPort, "127.0.0.1", echo.port()},
                       {ForwardKind::Remote, "127.0.0.1", port, "127.0.0.1", echo.port()},
                       {ForwardKind::Remote, "127.0.0.1", nowherePort, "127.0.0.1", closedPort}}));
    EXPECT_TRUE(screenShows(connection->buffer(), "Forward R 127.0.0.1:" + std::to_string(takenPort)));
    EXPECT_TRUE(screenShows(connection->buffer(), "the server refused to listen"));
    EXPECT_TRUE(screenShows(connection->buffer(), "Forward R 127.0.0.1:" + std::to_string(port) + " -> 127.0.0.1:" +
                                                      std::to_string(echo.port()) + ": the server listens"));
    // A local destination that refuses: the server's client is closed, with a line.
    int fd = connectTo(nowherePort);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readToEnd(fd), "");
    close(fd);
    EXPECT_TRUE(screenShows(connection->buffer(), "127.0.0.1:" + std::to_string(closedPort) + " Connection refused"));
    const std::string bulk = pattern(10u << 20, 99);
    EXPECT_TRUE(echoThrough(port, bulk) == bulk) << "the 10 MB echo differs";
    std::vector<std::string> back(20);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < back.size(); ++i)
        clients.emplace_back([&, i] { back[i] = echoThrough(port, pattern(50000, uint32_t(i + 500))); });
    for (std::thread& t : clients) t.join();
    for (size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(back[i] == pattern(50000, uint32_t(i + 500))) << i;
    EXPECT_TRUE(roundTrip("remote"));
    // The server stops listening with the session.
    stop();
    EXPECT_TRUE(eventually([&] {
        int fd = connectTo(port);
        if (fd >= 0) close(fd);
        return fd < 0;
    }));
}

}  // namespace
