// The Telnet worker against real peers on 127.0.0.1: busybox's telnetd
// (login, commands, server close, reconnect) and inetutils' telnetd (the
// terminal-type exchange), both from the ctest fixture
// (tests/servers/telnetd.sh, root only), and socat-scripted peers made per
// test for the exact bytes on the wire and for peers that misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/GlobalSettings.h"
#include "config/SessionInfo.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WorkerRegistry.h"
#include "net/telnet/TelnetProtocol.h"
#include "net/telnet/TelnetWorker.h"
#include "tests/ext/TempFolder.h"
#include "tests/net/Fakes.h"
#include "tests/net/ScreenWait.h"
#include "tests/telnet/TelnetPeer.h"

using namespace screenwait;
using telnettest::ScriptedPeer;

namespace {

constexpr int32_t kIdle = int32_t(ConnectionState::Idle);
constexpr int32_t kConnected = int32_t(ConnectionState::Connected);
constexpr uint16_t kBusyboxPort = KESTRUM_TELNET_PORT;
constexpr uint16_t kTtypePort = KESTRUM_TELNET_TTYPE_PORT;
constexpr uint16_t kPeerPort = KESTRUM_TELNET_PEER_PORT;  // + 0..3, one per test
constexpr uint16_t kClosedPort = KESTRUM_TELNET_PEER_PORT + 7;
constexpr uint16_t kSizePeerPort = KESTRUM_TELNET_SIZE_PEER_PORT;

struct Credentials {
    std::string user, password;
};

// The user telnetd.sh made; empty when the servers are not up (no root).
Credentials credentials() {
    Credentials c;
    std::string state = KESTRUM_TELNET_STATE;
    if (access((state + "/ready").c_str(), F_OK) != 0) return c;
    std::istringstream in(readFile(state + "/credentials"));
    std::getline(in, c.user);
    std::getline(in, c.password);
    return c;
}

// Everything the worker handed to the receive path, after the Telnet
// layer, kept by a plug-in style receive filter that lets it through.
struct ReceivedBytes {
    static int32_t filter(void* context, void*, const uint8_t* data, int32_t length, uint8_t**,
                          int32_t*) {
        auto* self = static_cast<ReceivedBytes*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->bytes.append(reinterpret_cast<const char*>(data), size_t(length));
        self->largestChunk = std::max(self->largestChunk, length);
        return 0;
    }
    size_t size() {
        std::lock_guard<std::mutex> guard(lock);
        return bytes.size();
    }
    bool contains(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        return bytes.find(text) != std::string::npos;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock);
        bytes.clear();
    }
    // Polls until text has arrived (bounded as a safety net).
    bool waitFor(const std::string& text) {
        return eventually([&] { return contains(text); });
    }
    std::mutex lock;
    std::string bytes;
    int32_t largestChunk = 0;
};

struct TelnetTest : ::testing::Test {
    void SetUp() override {
        unsetenv("TERM");
        workers.set(ProtocolKind::Telnet, runTelnetWorker);
        env.threads = &threads;
        env.workers = &workers;
        connection = std::make_unique<TerminalConnection>(settings, window, env);
        connection->setReceiveFilter(ReceivedBytes::filter, &received);
    }
    void TearDown() override {
        connection->close();
        for (int i = 0; i < 6000 && !destroyed(); ++i) {
            connection->onDisconnectTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(destroyed());
        connection.reset();
    }

    void start(const std::string& host, uint16_t port, const char* terminalType = kTerminalLinux) {
        SessionInfo s;
        s.protocol = ProtocolKind::Telnet;
        s.telnetHost = host;
        s.telnetPort = port;
        s.terminalType = terminalType;
        connection->setSession(s, false);
        const size_t before = states().size();
        ASSERT_EQ(connection->connect(), 1);
        // A connect while the last worker's thread is still on its way out
        // starts on the window's timer 123, ticked here as the window would.
        ASSERT_TRUE(eventually([&] {
            connection->onDisconnectTick();
            return states().size() > before;
        }));
    }
    std::vector<int32_t> states() { return window.locked([&] { return window.states; }); }
    size_t countState(int32_t state) {
        return window.locked(
            [&] { return size_t(std::count(window.states.begin(), window.states.end(), state)); });
    }
    bool waitState(int32_t state, size_t count = 1) {
        return window.waitFor([&] {
            return size_t(std::count(window.states.begin(), window.states.end(), state)) >= count;
        });
    }
    void type(const std::string& text) {
        ASSERT_TRUE(connection->sendBytes(text.data(), int32_t(text.size())));
    }
    bool destroyed() {
        return window.locked([&] {
            return std::count(window.calls.begin(), window.calls.end(), "destroy") > 0;
        });
    }
    // Waits until the file holds at least n bytes and returns it.
    static std::string waitForFile(const std::string& path, size_t n) {
        std::string text;
        eventually([&] { return (text = readFile(path)).size() >= n; });
        return text;
    }
    // Answers the prompts of the connection just started.
    void logIn(const Credentials& c) {
        ASSERT_TRUE(received.waitFor("login:"));
        type(c.user + "\r");
        ASSERT_TRUE(received.waitFor("assword:"));
        type(c.password + "\r");
        // login discards what is typed before the shell runs.
        ASSERT_TRUE(received.waitFor("$ "));
    }

    TempFolder dir;
    GlobalSettings settings;
    FakeWindow window;
    StdThreadStarter threads;
    WorkerRegistry workers;
    ConnectionEnv env;
    ReceivedBytes received;
    std::unique_ptr<TerminalConnection> connection;
};

const char kIac = '\xff';

// ---- exact bytes on the wire ----

// The window-size subnegotiation: width, then height, a 255 byte doubled.
std::string nawsBytes(int rows, int cols) {
    std::string sb = "\xff\xfa\x1f";
    for (int v : {cols >> 8, cols & 0xFF, rows >> 8, rows & 0xFF}) {
        sb += char(v);
        if (v == 0xFF) sb += char(v);
    }
    return sb + "\xff\xf0";
}

TEST_F(TelnetTest, NegotiationFollowsTheOptionTableAndTypedIacIsDoubled) {
    // The terminal type is the one the terminal emulates, whatever the
    // program's own environment says.
    const char* terms[] = {nullptr, "xterm", "", "vt220"};
    for (const char* term : terms) {
        SCOPED_TRACE(term ? term : "(unset)");
        std::string got = dir.file("got");
        std::remove(got.c_str());
        // DO TTYPE, WILL ECHO, DO NAWS, DO ECHO, WILL 70, DO 70, WILL
        // COMPRESS2, WILL SGA (not in the table), SB TTYPE SEND, then text.
        ScriptedPeer peer(kPeerPort, dir.file("peer.sh"),
                          "printf '\\377\\375\\030\\377\\373\\001\\377\\375\\037\\377\\375\\001"
                          "\\377\\373\\106\\377\\375\\106\\377\\373\\126\\377\\373\\003"
                          "\\377\\372\\030\\001\\377\\360ready\\r\\n'\nexec cat > " +
                              got + "\n");
        ASSERT_TRUE(peer.ready());
        if (term)
            setenv("TERM", term, 1);
        else
            unsetenv("TERM");
        window.locked([&] { window.states.clear(); return 0; });
        received.clear();
        start("127.0.0.1", kPeerPort);
        ASSERT_TRUE(received.waitFor("ready"));
        type(std::string("a") + kIac + "b");
        std::string expected = std::string(
            "\xff\xfb\x18"      // WILL TTYPE
            "\xff\xfd\x01"      // DO ECHO
            "\xff\xfb\x1f",     // WILL NAWS
            9) + nawsBytes(connection->buffer().rows(), connection->buffer().cols()) + std::string(
            "\xff\xfc\x01"      // WONT ECHO
            "\xff\xfd\x46"      // DO 70
            "\xff\xfc\x46"      // WONT 70
            "\xff\xfd\x56"      // DO COMPRESS2
            "\xff\xfe\x03"      // DONT SGA
            "\xff\xfa\x18\x00",  // SB TTYPE IS
            19) + "linux\xff\xf0" + "a\xff\xff" "b";
        EXPECT_EQ(waitForFile(got, expected.size()), expected);
        EXPECT_EQ(states(), std::vector<int32_t>{kConnected});
        connection->disconnect();
        ASSERT_TRUE(waitState(kIdle));
        for (int i = 0; i <= TerminalConnection::kDisconnectTicks; ++i) connection->onDisconnectTick();
    }
}

TEST_F(TelnetTest, WindowSizeGoesOutOnceAskedAndAfterEveryResize) {
    std::string got = dir.file("got");
    // The server asks for the size only after some text.
    ScriptedPeer peer(kSizePeerPort, dir.file("peer.sh"),
                      "printf 'hello\\r\\n'\nsleep 0.2\nprintf '\\377\\375\\037ready\\r\\n'\n"
                      "exec cat > " + got + "\n");
    ASSERT_TRUE(peer.ready());
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        connection->buffer().resize(30, 100);
    }
    start("127.0.0.1", kSizePeerPort);
    ASSERT_TRUE(received.waitFor("ready"));
    std::string expected = std::string("\xff\xfb\x1f", 3) + nawsBytes(30, 100);
    EXPECT_EQ(waitForFile(got, expected.size()), expected);
    // 255 columns: the byte is doubled inside the subnegotiation.
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        connection->buffer().resize(40, 255);
    }
    expected += nawsBytes(40, 255);
    EXPECT_EQ(waitForFile(got, expected.size()), expected);
    // A text typed after the size follows it; the same size is not sent twice.
    type("z");
    expected += "z";
    EXPECT_EQ(waitForFile(got, expected.size()), expected);
}

// ---- peers that misbehave ----

TEST_F(TelnetTest, PeersThatBreakOffOrNeverEndASubnegotiationEndIdle) {
    struct Case {
        const char* name;
        const char* script;
        const char* shown;  // text that must reach the screen
    } cases[] = {
        {"closes inside SB", "printf 'before\\377\\372\\030'\nsleep 0.3\n", "before"},
        {"closes after IAC", "printf 'alone\\377'\nsleep 0.3\n", "alone"},
        {"endless SB",
         "printf 'first\\377\\372\\030'\nhead -c 3000000 /dev/zero | tr '\\000' x\n"
         "printf '\\377\\360after\\r\\n'\nsleep 1\n",
         "after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(kPeerPort + 1, dir.file("peer.sh"), c.script);
        ASSERT_TRUE(peer.ready());
        size_t idleBefore = countState(kIdle);
        received.clear();
        start("127.0.0.1", kPeerPort + 1);
        EXPECT_TRUE(received.waitFor(c.shown));
        ASSERT_TRUE(waitState(kIdle, idleBefore + 1));
    }
}

TEST_F(TelnetTest, FloodArrivesWholeInLargeChunksAndTheServerCloseEndsIdle) {
    // 3 MB of lines, every 1000th byte a data 0xFF sent as IAC IAC.
    std::string corpus, wire;
    for (int i = 0; corpus.size() < 3000000; ++i) {
        std::string line = "line " + std::to_string(i) + " of the flood\r\n";
        if (i % 37 == 0) line.insert(0, 1, kIac);
        corpus += line;
    }
    for (char ch : corpus) {
        wire += ch;
        if (ch == kIac) wire += kIac;
    }
    std::ofstream(dir.file("flood"), std::ios::binary) << wire;
    ScriptedPeer peer(kPeerPort + 2, dir.file("peer.sh"), "cat " + dir.file("flood") + "\nsleep 0.3\n");
    ASSERT_TRUE(peer.ready());
    start("localhost", kPeerPort + 2);  // resolved to IPv4
    ASSERT_TRUE(waitState(kIdle));
    EXPECT_EQ(states(), (std::vector<int32_t>{kConnected, kIdle}));
    ASSERT_EQ(received.size(), corpus.size());
    EXPECT_TRUE(received.bytes == corpus);
    // Reads of several KiB per wake, not hundreds of bytes.
    EXPECT_GE(received.largestChunk, 4096);
    EXPECT_TRUE(waitForScreen(connection->buffer(), "of the flood"));
    EXPECT_EQ(connection->failure(), "Connection closed by the server");
}

TEST_F(TelnetTest, StalledPeerNeverHoldsADisconnect) {
    // The peer accepts and then neither sends nor reads.
    ScriptedPeer peer(kPeerPort + 3, dir.file("peer.sh"), "exec sleep 60\n");
    ASSERT_TRUE(peer.ready());
    start("127.0.0.1", kPeerPort + 3);
    ASSERT_TRUE(waitState(kConnected));
    // Far more than the socket buffers hold: the worker ends up in a send
    // the peer never takes.
    std::string block(60000, 'p');
    for (int i = 0; i < 60; ++i) type(block);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(connection->connState(), ConnectionState::Connected);
    // The peer holds out for a minute, far longer than the wait for idle.
    connection->disconnect();
    ASSERT_TRUE(waitState(kIdle));
}

TEST_F(TelnetTest, HostsThatCannotBeReachedEndIdle) {
    struct Case {
        const char* host;
        uint16_t port;
        std::string line;
    } cases[] = {
        {"127.0.0.1", kClosedPort, "Connection refused (127.0.0.1 port " + std::to_string(kClosedPort) + ")"},
        {"no-such-host.invalid", 23, "Host not found: no-such-host.invalid"},
        {"", 23, "Host not found: "},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        start(c.host, c.port);
        ASSERT_TRUE(waitState(kIdle, ++n));
        EXPECT_EQ(connection->failure(), c.line);
        // The screen's rows end without their trailing blanks.
        std::string shown = c.line.substr(0, c.line.find_last_not_of(' ') + 1);
        EXPECT_TRUE(waitForScreen(connection->buffer(), shown + "\n"));
    }
    // Telnet has no connecting state: a failed attempt reports idle only.
    EXPECT_EQ(countState(kConnected), 0u);
}

// ---- real servers ----

TEST_F(TelnetTest, LogsInRunsACommandAndEnterAfterTheServerClosedReconnects) {
    Credentials c = credentials();
    if (c.user.empty()) GTEST_SKIP() << "no test telnetd (tests/servers/telnetd.sh needs root)";
    start("127.0.0.1", kBusyboxPort);
    logIn(c);
    type("echo $((6*7))-ok\r");
    ASSERT_TRUE(waitForScreen(connection->buffer(), "42-ok"));
    type("exit\r");
    ASSERT_TRUE(waitState(kIdle));
    // The worker ended with the server's close; connect (what Enter does
    // in an idle terminal) logs in again.
    received.clear();
    start("127.0.0.1", kBusyboxPort);
    ASSERT_TRUE(waitState(kConnected, 2));
    logIn(c);
    type("seq 1 20000 | tail -1; echo $((2+3))-done\r");
    ASSERT_TRUE(waitForScreen(connection->buffer(), "5-done")) << screenText(connection->buffer());
    EXPECT_TRUE(waitForScreen(connection->buffer(), "20000"));
}

TEST_F(TelnetTest, TerminalTypeAndWindowSizeReachTheLoginSession) {
    Credentials c = credentials();
    if (c.user.empty()) GTEST_SKIP() << "no test telnetd (tests/servers/telnetd.sh needs root)";
    setenv("TERM", "xterm", 1);
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        connection->buffer().resize(36, 102);
    }
    start("127.0.0.1", kTtypePort);
    logIn(c);
    type("echo term=$TERM.; echo size=$(stty size).\r");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "term=linux.")) << screenText(connection->buffer());
    EXPECT_TRUE(waitForScreen(connection->buffer(), "size=36 102.")) << screenText(connection->buffer());
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        connection->buffer().resize(28, 90);
    }
    // The size follows soon after the resize; ask until the host has it.
    bool followed = false;
    for (int i = 0; i < 100 && !followed; ++i) {
        type("echo now=$(stty size).\r");
        followed = waitForScreen(connection->buffer(), "now=28 90.", 200);
    }
    EXPECT_TRUE(followed) << screenText(connection->buffer());
    unsetenv("TERM");
}

TEST_F(TelnetTest, ASessionOfTheXtermTypeAnnouncesIt) {
    Credentials c = credentials();
    if (c.user.empty()) GTEST_SKIP() << "no test telnetd (tests/servers/telnetd.sh needs root)";
    start("127.0.0.1", kTtypePort, kTerminalXterm256);
    logIn(c);
    type("echo term=$TERM.\r");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "term=xterm-256color.")) << screenText(connection->buffer());
}

}  // namespace
