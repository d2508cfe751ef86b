// Jump hosts against two real OpenSSH servers: the "forwards" server (which
// opens channels to loopback only) carries the connection to the login
// server, once and as a chain of two hops; the target keeps its own
// host-key check and login; a hop that refuses the channel, a chain that
// loops and a jump host that is no saved session each end the connect
// with a line that says which hop and why. Skipped without the servers
// (they need root).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/GlobalSettings.h"
#include "config/JumpChain.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WorkerRegistry.h"
#include "net/ssh/SshLibrary.h"
#include "net/ssh/SshWorker.h"
#include "tests/ext/TempFolder.h"
#include "tests/ssh/SshTestSupport.h"

namespace {

using namespace sshtest;

constexpr uint16_t kJumpPort = KESTRUM_SSH_FORWARD_PORT;
constexpr int32_t kConnected = int32_t(ConnectionState::Connected);
constexpr int32_t kIdle = int32_t(ConnectionState::Idle);

struct JumpTest : ::testing::Test {
    void SetUp() override {
        if (!fileExists(portDir(kJumpPort) + "/ready") || !fileExists(portDir(kPort) + "/ready"))
            GTEST_SKIP() << "no test sshd (tests/servers/sshd.sh needs root)";
        user = credentials().user;
        password = credentials().password;
        ASSERT_EQ(knetSshInit(), 0);
        workers.set(ProtocolKind::SSH2, runSshWorker);
        env.threads = &threads;
        env.workers = &workers;
        env.jumpChain = [this](const SessionInfo& s) { return resolveJumpChain(tree, s); };
        knownHosts = dir.file("known_hosts");
        trustTarget(true);
        setSshTimeouts(SshTimeouts{});
    }
    void TearDown() override { release(); }
    // Closes the terminal and waits until it is destroyed.
    void release() {
        closeTerminal(connection, window);
        window.locked([&] {
            window.calls.clear();
            window.states.clear();
        });
    }
    // The jump server's key is always on file; the target's only when asked.
    void trustTarget(bool trusted) {
        std::ofstream(knownHosts) << readFile(portDir(kJumpPort) + "/known_hosts")
                                  << (trusted ? readFile(portDir(kPort) + "/known_hosts") : std::string());
        knetSetKnownHostsFile(knownHosts.c_str());
    }
    SessionInfo server(uint16_t port, const std::u16string& jump = u"") {
        SessionInfo s;
        s.sshHost = "127.0.0.1";
        s.sshPort = port;
        s.user = user;
        s.password = password;
        s.jumpHost = jump;
        return s;
    }
    void save(const std::u16string& name, const SessionInfo& s) { tree.children.emplace_back(name, &s); }
    // Connects; the state it settles in (connected, or idle after a failure).
    // Every connect gets a terminal of its own.
    int32_t start(const SessionInfo& s) {
        release();
        connection = std::make_unique<TerminalConnection>(settings, window, env);
        connection->setSession(s, false);
        if (connection->connect() != 1) return -1;
        window.waitFor([&] {
            return !window.states.empty() && (window.states.back() == kConnected || window.states.back() == kIdle);
        });
        return window.locked([&] { return window.states.empty() ? -1 : window.states.back(); });
    }
    bool roundTrip(const std::string& tag) {
        std::string line = "echo " + tag + "''-ok\r";
        connection->sendBytes(line.data(), int32_t(line.size()));
        return waitForScreen(connection->buffer(), tag + "-ok");
    }

    std::string user, password;
    TempFolder dir;
    std::string knownHosts;
    SessionTreeNode tree{u"Sessions"};
    GlobalSettings settings;
    ScriptedWindow window;
    StdThreadStarter threads;
    WorkerRegistry workers;
    ConnectionEnv env;
    std::unique_ptr<TerminalConnection> connection;
};

TEST_F(JumpTest, ThroughOneJumpHostAndAChainOfTwoTheShellWorksAndBulkOutputArrivesWhole) {
    SessionInfo edge = server(kJumpPort);
    save(u"edge", edge);
    SessionInfo inner = server(kJumpPort, u"edge");  // the same server, reached through itself
    tree.children.emplace_back(u"dc");
    tree.children.back().children.emplace_back(u"inner", &inner);

    for (const std::u16string& jump : {std::u16string(u"edge"), std::u16string(u"dc/inner")}) {
        SCOPED_TRACE(std::string(jump.begin(), jump.end()));
        ASSERT_EQ(start(server(kPort, jump)), kConnected);
        EXPECT_TRUE(roundTrip("jumped"));
        // Output larger than every window and buffer on the way, line by line.
        const char bulk[] = "seq 1 200000 | tail -n 1 | sed s/^/last-/; seq 1 200000 | md5sum\r";
        connection->sendBytes(bulk, int32_t(sizeof bulk - 1));
        EXPECT_TRUE(waitForScreen(connection->buffer(), "last-200000"));
        EXPECT_EQ(connection->failure(), "");
    }
}

TEST_F(JumpTest, TheTargetKeepsItsOwnHostKeyQuestion) {
    trustTarget(false);
    save(u"edge", server(kJumpPort));
    window.hostKeyAnswers = {HostKeyAnswer::Cancel};
    EXPECT_EQ(start(server(kPort, u"edge")), kIdle);
    // Only the target's key was unknown, and its question names the target.
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].host, "127.0.0.1");
    EXPECT_EQ(window.questions[0].port, kPort);
    EXPECT_EQ(connection->failure(), "Host key not accepted");
}

TEST_F(JumpTest, AHopThatFailsALoopAndAMissingJumpHostEachSayWhich) {
    SessionInfo edge = server(kJumpPort);
    save(u"edge", edge);
    SessionInfo closed = server(Peer::closedPort());
    save(u"closed", closed);
    save(u"loop1", server(kJumpPort, u"loop2"));
    save(u"loop2", server(kJumpPort, u"loop1"));
    SessionInfo target = server(kPort, u"edge");
    target.sshHost = "127.0.0.2";  // not in the jump server's PermitOpen

    struct Case {
        const char* what;
        SessionInfo session;
        std::vector<std::string> lines;
    } cases[] = {
        {"the jump host refuses the channel", target,
         {"Jump host edge (127.0.0.1:" + std::to_string(kJumpPort) + "): cannot reach 127.0.0.2:" +
              std::to_string(kPort) + " (",
          "prohibited"}},
        {"the jump host does not answer", server(kPort, u"closed"),
         {"Jump host closed (127.0.0.1:" + std::to_string(closed.sshPort) + "): "}},
        {"a loop", server(kPort, u"loop1"), {"Jump host loop1 is reached again through its own chain: a loop"}},
        {"no such session", server(kPort, u"nowhere"), {"Jump host nowhere is not a saved session"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(start(c.session), kIdle);
        for (const std::string& line : c.lines) EXPECT_TRUE(waitForScreen(connection->buffer(), line)) << line;
    }
    // Nothing is left behind: the next connect through the same host works.
    ASSERT_EQ(start(server(kPort, u"edge")), kConnected);
    EXPECT_TRUE(roundTrip("after"));
}

}  // namespace
