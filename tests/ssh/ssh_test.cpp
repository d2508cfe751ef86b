// The SSH2 shell worker against a real OpenSSH server on loopback (the
// ctest fixture of tests/servers/sshd.sh): login with and without prompts,
// the shell's round trip through interpreter and buffer, window changes,
// the end of a session, host keys unknown, remembered and changed, and
// peers that fail at every stage. Skipped when the fixture could not start
// a server (it needs root).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>

#include "config/GlobalSettings.h"
#include "core/LineSink.h"
#include "net/FailureText.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WorkerRegistry.h"
#include "net/ssh/KnownHosts.h"
#include "net/ssh/SshLibrary.h"
#include "net/ssh/SshLink.h"
#include "net/ssh/SshWorker.h"
#include "tests/ext/TempFolder.h"
#include "tests/ssh/SshTestSupport.h"

namespace {

using namespace sshtest;

constexpr int32_t kIdle = int32_t(ConnectionState::Idle);
constexpr int32_t kConnected = int32_t(ConnectionState::Connected);

// Runs fn when the scope ends (server restarts that must not outlive a test).
struct AtExit {
    std::function<void()> fn;
    ~AtExit() { fn(); }
};

// A user name no other test uses, to find (or not) in the server's log.
std::string probeUser(const char* tag) {
    return std::string("probe-") + tag + "-" + std::to_string(getpid()) + "-" +
           std::to_string(nowMs() % 100000);
}

// "type base64" of an OpenSSH public key file.
std::string publicKey(const std::string& pubFile) {
    std::istringstream pub(readFile(pubFile));
    std::string type, base64;
    pub >> type >> base64;
    return type + " " + base64;
}

// The key blob of an OpenSSH public key file.
std::string blobOf(const std::string& pubFile) {
    std::string base64 = publicKey(pubFile).substr(publicKey(pubFile).find(' ') + 1);
    FILE* p = popen(("printf '%s' '" + base64 + "' | base64 -d").c_str(), "r");
    std::string blob;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) blob.append(chunk, n);
    pclose(p);
    return blob;
}

std::string fingerprintOf(const std::string& pubFile) { return sha256Fingerprint(blobOf(pubFile)); }

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct SshTest : ::testing::Test {
    void SetUp() override {
        creds = credentials();
        if (creds.user.empty()) GTEST_SKIP() << "no test sshd (tests/servers/sshd.sh needs root)";
        ASSERT_EQ(knetSshInit(), 0);
        workers.set(ProtocolKind::SSH2, runSshWorker);
        env.threads = &threads;
        env.workers = &workers;
        knownHosts = dir.file("known_hosts");
        // The fixture server's keys are on file unless a test removes them.
        std::ofstream(knownHosts) << readFile(portDir(kPort) + "/known_hosts");
        knetSetKnownHostsFile(knownHosts.c_str());
        setSshTimeouts(SshTimeouts{});
        connection = std::make_unique<TerminalConnection>(settings, window, env);
    }
    void TearDown() override { closeTerminal(connection, window); }

    SessionInfo session(const std::string& user, const std::string& password,
                        uint16_t port = kPort) const {
        SessionInfo s;
        s.protocol = ProtocolKind::SSH2;
        s.sshHost = "127.0.0.1";
        s.sshPort = port;
        s.user = user;
        s.password = password;
        return s;
    }
    // Changes the terminal's session between connects, as the GUI does.
    template <typename F>
    void editSession(F change) {
        SessionInfo s = connection->sessionCopy();
        change(s);
        connection->setSession(s, false);
    }
    void start(const SessionInfo& s, bool fromPlugin = false) {
        connection->setSession(s, fromPlugin);
        ASSERT_EQ(connection->connect(), 1);
    }
    // Waits for the worker's n-th state notice and returns it.
    int32_t stateNumber(size_t n) {
        window.waitFor([&] { return window.states.size() >= n; });
        return window.locked([&] {
            return window.states.size() >= n ? window.states[n - 1] : int32_t(-1);
        });
    }
    std::vector<int32_t> states() { return window.locked([&] { return window.states; }); }
    bool waitIdle() {
        return window.waitFor([&] { return !window.states.empty() && window.states.back() == kIdle; });
    }
    // Once the worker has reported idle: connect again with the session as
    // it is now (the ended worker is released first).
    void reconnect() {
        ASSERT_TRUE(waitIdle());
        const size_t before = states().size();
        ASSERT_EQ(connection->connect(), 1);
        // A connect while the last worker's thread is still on its way out
        // starts on the window's timer 123, ticked here as the window would.
        ASSERT_TRUE(eventually([&] {
            connection->onDisconnectTick();
            return states().size() > before;
        }));
    }
    void type(const std::string& text) {
        ASSERT_TRUE(connection->sendBytes(text.data(), int32_t(text.size())));
    }
    // Types a command whose output differs from its echo and waits for it.
    bool roundTrip(const std::string& tag) {
        type("echo " + tag + "''-ok\r");
        return waitForScreen(connection->buffer(), tag + "-ok");
    }
    void exitShell() {
        type("exit\r");
        ASSERT_TRUE(waitIdle());
    }
    bool destroyed() {
        return window.locked([&] {
            return std::count(window.calls.begin(), window.calls.end(), "destroy") > 0;
        });
    }
    std::string serverLog(uint16_t port = kPort) { return readFile(portDir(port) + "/sshd.log"); }

    Credentials creds;
    TempFolder dir;
    std::string knownHosts;
    GlobalSettings settings;
    ScriptedWindow window;
    StdThreadStarter threads;
    WorkerRegistry workers;
    ConnectionEnv env;
    std::unique_ptr<TerminalConnection> connection;
};

// ---- login ----

TEST_F(SshTest, StoredCredentialsLogInWithoutAPromptAndExitEndsIdle) {
    start(session(creds.user, creds.password));
    EXPECT_EQ(stateNumber(1), int32_t(ConnectionState::Connecting));
    ASSERT_EQ(stateNumber(2), kConnected);
    type("echo hel''lo\r");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "\nhello\n"));
    exitShell();
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_TRUE(window.askedSoFar().empty());
    EXPECT_EQ(connection->failure(), "Connection closed by the server");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "\nConnection closed by the server\n"));
}

// Every line the cursor leaves, as text (called under the buffer lock).
struct LineText : LineSink {
    std::string text;
    void writeLine(const char16_t* chars, int32_t length) override {
        for (int32_t k = 0; k < length; ++k) text += char(chars[k]);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += "\n";
    }
};

// The pty is asked for the session's terminal type.
TEST_F(SshTest, ThePtyGetsTheSessionsTerminalType) {
    SessionInfo s = session(creds.user, creds.password);
    start(s);
    ASSERT_EQ(stateNumber(2), kConnected);
    type("echo term=$TERM.\r");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "term=linux.")) << screenText(connection->buffer());
    exitShell();
    editSession([](SessionInfo& e) { e.terminalType = kTerminalXterm256; });
    reconnect();
    ASSERT_TRUE(roundTrip("again"));
    type("echo term=$TERM.\r");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "term=xterm-256color.")) << screenText(connection->buffer());
}

TEST_F(SshTest, AFloodReachesTheScreenWholeAndInOrderBeforeTheClosingLine) {
    start(session(creds.user, creds.password));
    ASSERT_EQ(stateNumber(2), kConnected);
    LineText lines;
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        connection->buffer().setLogSink(&lines);
    }
    // The shell ends straight after the flood, so its last packets and the
    // end of the channel arrive together.
    type("seq 1 100000; exit\r");
    ASSERT_TRUE(waitIdle());
    std::string text;
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        connection->buffer().setLogSink(nullptr);
        text = lines.text;
    }
    std::string numbers;
    for (int i = 1; i <= 100000; ++i) numbers += std::to_string(i) + "\n";
    size_t at = text.find("\n" + numbers);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\nConnection closed by the server\n", at + numbers.size()), std::string::npos)
        << text.substr(at + numbers.size());
}

TEST_F(SshTest, EmptyPasswordIsAskedBeforeTheFirstAttempt) {
    start(session(creds.user, ""));  // the prompt cancels
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"password"}));

    window.passwords.push_back(creds.password);
    reconnect();
    ASSERT_EQ(stateNumber(4), kConnected);
    EXPECT_EQ(connection->sessionCopy().password, creds.password);
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"password", "password"}));
}

TEST_F(SshTest, RefusedPasswordIsReportedErasedAndAskedAgain) {
    window.retries = {true, false};
    window.passwords = {std::string("wrong-2")};
    start(session(creds.user, "wrong-1"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"failed", "password again", "failed"}));
    EXPECT_EQ(window.passwordsSeen, (std::vector<std::string>{"wrong-1", "wrong-2"}));

    // OK in dlgAuthFail, then the right password: logged in.
    window.retries = {true};
    window.passwords = {creds.password};
    editSession([&](SessionInfo& s) { s.password = "wrong-3"; });
    reconnect();
    ASSERT_EQ(stateNumber(4), kConnected);
    EXPECT_TRUE(roundTrip("retry"));
}

TEST_F(SshTest, TooManyWrongPasswordsEndWithTheServersReason) {
    window.retries = std::deque<bool>(20, true);
    for (int i = 0; i < 20; ++i) window.passwords.push_back("wrong-" + std::to_string(i));
    start(session(creds.user, "wrong"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(connection->failure(), "Connection closed by the server: Too many authentication failures");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "Too many authentication failures\n"));
}

TEST_F(SshTest, MissingUserNameIsAsked) {
    start(session("", creds.password));  // cancelled: no password question
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"user"}));

    // A confirmed but empty name is tried like any other and refused.
    window.userNames = {std::string()};
    editSession([](SessionInfo& s) { s.user.clear(); });
    reconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 4; }));
    EXPECT_EQ(states().back(), kIdle);
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"user", "user", "failed"}));

    window.userNames = {creds.user};
    editSession([](SessionInfo& s) { s.user.clear(); });
    reconnect();
    ASSERT_EQ(stateNumber(6), kConnected);
    EXPECT_EQ(connection->sessionCopy().user, creds.user);
}

TEST_F(SshTest, PluginSessionLogsInOnceThenForgetsItsPassword) {
    start(session(creds.user, creds.password), true);
    ASSERT_EQ(stateNumber(2), kConnected);
    EXPECT_TRUE(connection->sessionCopy().password.empty());
    EXPECT_FALSE(connection->sessionSet());
    exitShell();
    reconnect();  // the next login asks (and the script cancels)
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 5; }));
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"password"}));
}

// A plug-in's hand-over (2027) and password erase (2031) coming again and
// again while the worker connects and logs in: the worker works on its own
// copy (ThreadSanitizer sees no race), an erase that beat the login makes it
// ask (the script answers), one that came later waits for the next connect.
TEST_F(SshTest, HandOverAndEraseWhileTheWorkerLogsInDoNotRaceIt) {
    const SessionInfo s = session(creds.user, creds.password);
    {
        std::lock_guard<std::mutex> guard(window.scriptLock);
        window.passwords = {creds.password};
    }
    start(s, true);
    const int64_t deadline = nowMs() + 15000;
    for (int i = 0; connection->connState() != ConnectionState::Connected && nowMs() < deadline; ++i) {
        if (i % 2 != 0)
            connection->setSession(s, true);
        else
            connection->erasePassword();
    }
    ASSERT_EQ(stateNumber(2), kConnected);
    EXPECT_TRUE(roundTrip("copy"));
}

TEST_F(SshTest, PasswordOf245BytesLogsIn) {
    ASSERT_EQ(creds.longPassword.size(), 245u);
    start(session(creds.longUser, creds.longPassword));
    ASSERT_EQ(stateNumber(2), kConnected);
    EXPECT_TRUE(roundTrip("long"));
}

// ---- the shell ----

TEST_F(SshTest, ResizeSendsOneWindowChange) {
    start(session(creds.user, creds.password));
    ASSERT_EQ(stateNumber(2), kConnected);
    // The first pass sent the buffer's size, not the 80 x 24 of the pty
    // request; only once it is in effect does the count begin.
    type("stty size\r");
    ASSERT_TRUE(waitForScreen(connection->buffer(), "\n25 80\n"));
    // SIGWINCH goes to the terminal's foreground job: a loop in the
    // foreground counts every window change.
    type("bash -c 'n=0; trap \"n=\\$((n+1)); echo winch-\\$n; stty size\" WINCH; "
         "echo ready-$((1+1)); while :; do sleep 0.05; done'\r");
    ASSERT_TRUE(waitForScreen(connection->buffer(), "\nready-2\n"));
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        connection->buffer().resize(30, 100);
    }
    EXPECT_TRUE(waitForScreen(connection->buffer(), "\nwinch-1\n30 100\n"))
        << screenText(connection->buffer());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(screenText(connection->buffer()).find("winch-2"), std::string::npos);
    type("\x03");
}

TEST_F(SshTest, DisconnectEndsTheSessionWithTheShutdownMessage) {
    // Limits far beyond the wait for idle: a disconnect that sat out one
    // of them never ends in time.
    setSshTimeouts(SshTimeouts{600000, 600000});
    start(session(creds.user, creds.password));
    ASSERT_EQ(stateNumber(2), kConnected);
    connection->disconnect();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(eventually([&] {
        return serverLog().find(":11: Normal Shutdown, Thank you for playing") != std::string::npos;
    }));
}

// A peer that stops reading for longer than the session time limit (a
// paused program, a stalled link) only holds the writes back: the session
// lives on. A disconnect while a write waits ends the session at once.
TEST_F(SshTest, PeerThatStopsReadingPastTheTimeLimitKeepsTheSession) {
    // The limit also bounds each step of the login: short enough for the
    // pause below to outlast it twice, long enough for a login on two busy
    // cores under the sanitizers.
    constexpr int kLimitMs = 6000;
    setSshTimeouts(SshTimeouts{20000, kLimitMs});
    Peer relay(Peer::Kind::Relay);
    window.hostKeyAnswers = {HostKeyAnswer::ConnectOnce};  // [127.0.0.1]:relay port is new
    start(session(creds.user, creds.password, relay.port()));
    ASSERT_EQ(stateNumber(2), kConnected) << connection->failure();
    ASSERT_TRUE(roundTrip("ready"));
    type("stty -echo\r");
    relay.pause(true);
    // More than the sockets between hold (2 MB): the writes wait.
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += std::string(99, 'x') + "\n";
    ASSERT_TRUE(connection->sendBytes(lines.data(), int32_t(lines.size())));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kLimitMs + 1000));
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 2})) << "the session ended while the peer paused";

    // The write never completes while the peer pauses: a disconnect that
    // waited for it would never reach idle.
    connection->disconnect();
    ASSERT_TRUE(waitIdle()) << "a disconnect waited for the blocked write";
}

TEST_F(SshTest, IdleSessionSleepsAndWakesAtOnceForKeysAndEchoes) {
    start(session(creds.user, creds.password));
    ASSERT_EQ(stateNumber(2), kConnected);
    ASSERT_TRUE(roundTrip("ready"));

    double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LT(cpuSeconds() - cpuBefore, 0.1) << "an idle worker must not poll busily";

    // Each key's echo wakes the sleeping worker. (That the idle wait returns
    // on the event rather than on a tick is shown with waits of a minute in
    // send_test; key-to-echo times are the benchmark's.)
    for (int i = 0; i < 21; ++i) {
        size_t seen = window.locked([&] { return window.repaints.size(); });
        type("x");
        ASSERT_TRUE(window.waitFor([&] { return window.repaints.size() > seen; }));
    }
    type("\x15");  // ^U: drop the typed line
}

// ---- host keys ----

TEST_F(SshTest, UnknownHostKeyCancelledSendsNothingOfTheUser) {
    std::remove(knownHosts.c_str());
    std::string probe = probeUser("cancel");
    start(session(probe, "secret"));  // the host-key question is cancelled
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 0}));
    ASSERT_EQ(window.askedSoFar(), (std::vector<std::string>{"hostkey"}));
    const HostKeyQuestion& q = window.questions[0];
    EXPECT_EQ(q.kind, HostKeyQuestion::kUnknown);
    EXPECT_EQ(q.host, "127.0.0.1");
    EXPECT_EQ(q.port, kPort);
    // With nothing on file, libssh2's own order picks ECDSA of the three.
    EXPECT_EQ(q.keyType, "ecdsa-sha2-nistp256");
    EXPECT_EQ(q.fingerprint, fingerprintOf(stateDir() + "/hostkeys-main/ssh_host_ecdsa_key.pub"));
    EXPECT_TRUE(q.canRemember);
    EXPECT_FALSE(fileExists(knownHosts));

    // Connect once: the same user name now reaches the server (and is
    // refused), which shows the log would have named it before.
    window.hostKeyAnswers = {HostKeyAnswer::ConnectOnce};
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(serverLog().find(probe), std::string::npos);
    reconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 4; }));
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"hostkey", "hostkey", "failed"}));
    EXPECT_FALSE(fileExists(knownHosts));
    EXPECT_TRUE(eventually([&] { return serverLog().find(probe) != std::string::npos; }));
}

TEST_F(SshTest, RememberedHostKeyIsNotAskedAgain) {
    std::remove(knownHosts.c_str());
    window.hostKeyAnswers = {HostKeyAnswer::Remember};
    start(session(creds.user, creds.password));
    ASSERT_EQ(stateNumber(2), kConnected);
    exitShell();
    std::string file = readFile(knownHosts);
    const std::string entry = "[127.0.0.1]:" + std::to_string(kPort) + " ecdsa-sha2-nistp256 A";
    EXPECT_EQ(file.compare(0, entry.size(), entry), 0) << file;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);

    reconnect();
    ASSERT_EQ(stateNumber(5), kConnected);
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"hostkey"}));
}

TEST_F(SshTest, ChangedHostKeyIsRefusedUnlessReplaced) {
    const std::string state = stateDir();
    const std::string port = std::to_string(kChangingPort);
    AtExit stopServer{[&] { sshd("stop " + state + " " + port); }};
    ASSERT_TRUE(sshd("start " + state + " " + port + " a"));
    const std::string unrelated = "other.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOther\n";
    std::ofstream(knownHosts) << unrelated;

    window.hostKeyAnswers = {HostKeyAnswer::Remember};
    start(session(creds.user, creds.password, kChangingPort));
    ASSERT_EQ(stateNumber(2), kConnected);
    exitShell();
    std::string withA = readFile(knownHosts);
    ASSERT_EQ(withA.compare(0, unrelated.size(), unrelated), 0);

    // The same port now answers with other keys.
    ASSERT_TRUE(sshd("start " + state + " " + port + " b"));
    std::string probe = probeUser("changed");
    window.hostKeyAnswers = {HostKeyAnswer::ConnectOnce};  // does not fit: refused
    editSession([&](SessionInfo& s) { s.user = probe; });
    reconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 5; }));
    EXPECT_EQ(states().back(), kIdle);
    ASSERT_EQ(window.questions.size(), 2u);
    const HostKeyQuestion& q = window.questions[1];
    EXPECT_EQ(q.kind, HostKeyQuestion::kChanged);
    EXPECT_EQ(q.storedFingerprint, fingerprintOf(state + "/hostkeys-a/ssh_host_ecdsa_key.pub"));
    EXPECT_EQ(q.fingerprint, fingerprintOf(state + "/hostkeys-b/ssh_host_ecdsa_key.pub"));
    EXPECT_EQ(readFile(knownHosts), withA);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(serverLog(kChangingPort).find(probe), std::string::npos);

    window.hostKeyAnswers = {HostKeyAnswer::Replace};
    editSession([&](SessionInfo& s) { s.user = creds.user; });
    reconnect();
    ASSERT_EQ(stateNumber(7), kConnected);
    exitShell();
    std::string withB = readFile(knownHosts);
    EXPECT_EQ(withB.compare(0, unrelated.size(), unrelated), 0);
    EXPECT_EQ(std::count(withB.begin(), withB.end(), '\n'), 2);
    EXPECT_EQ(withB.find(publicKey(state + "/hostkeys-a/ssh_host_ecdsa_key.pub")),
              std::string::npos);
    EXPECT_NE(withB.find("[127.0.0.1]:" + port + " " +
                         publicKey(state + "/hostkeys-b/ssh_host_ecdsa_key.pub")),
              std::string::npos);
    reconnect();
    ASSERT_EQ(stateNumber(10), kConnected);  // asked nothing more
    EXPECT_EQ(window.questions.size(), 3u);
}

TEST_F(SshTest, AStoredKeyTypeIsNegotiatedAndNeedsNoQuestion) {
    const std::string keys = stateDir() + "/hostkeys-main/";
    const std::string name = "[127.0.0.1]:" + std::to_string(kPort);
    // Plain or hashed as OpenSSH's HashKnownHosts writes it; without the
    // preference the server's ECDSA key would be offered. libssh2 1.10 signs
    // RSA host keys with SHA-1 only, which OpenSSH no longer offers: a stored
    // RSA key is passed over for the next stored type.
    struct Case {
        std::vector<const char*> types;
        bool hashed;
    } cases[] = {{{"ed25519"}, false}, {{"ed25519"}, true}, {{"rsa", "ed25519"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.types[0]) + (c.hashed ? " hashed" : ""));
        std::ofstream file(knownHosts, std::ios::trunc);
        file << "# mine\n";
        for (const char* type : c.types)
            file << name << " " << publicKey(keys + "ssh_host_" + type + "_key.pub") << "\n";
        file.close();
        if (c.hashed) {
            ASSERT_EQ(std::system(("ssh-keygen -H -f '" + knownHosts + "' >/dev/null 2>&1").c_str()), 0);
        }
        const std::string before = readFile(knownHosts);
        const size_t noticesBefore = states().size();
        if (noticesBefore == 0)
            start(session(creds.user, creds.password));
        else
            reconnect();
        ASSERT_EQ(stateNumber(noticesBefore + 2), kConnected);
        exitShell();
        EXPECT_TRUE(window.questions.empty());
        EXPECT_EQ(readFile(knownHosts), before);
    }
}

TEST_F(SshTest, KeyOfATypeNotOnFileIsAWarningAndSendsNothingUntilAdded) {
    const std::string state = stateDir();
    const std::string port = std::to_string(kOneTypePort);
    const std::string name = "[127.0.0.1]:" + port;
    AtExit stopServer{[&] { sshd("stop " + state + " " + port); }};
    ASSERT_TRUE(sshd("start " + state + " " + port + " main ecdsa"));  // offers ECDSA only
    const std::string before = "# kept\nother.example " +
                               publicKey(state + "/hostkeys-main/ssh_host_rsa_key.pub") + "\n" + name + " " +
                               publicKey(state + "/hostkeys-main/ssh_host_ed25519_key.pub") + "\n";
    std::ofstream(knownHosts, std::ios::trunc) << before;

    // The default answer and one that does not fit both refuse.
    std::string probe = probeUser("othertype");
    window.hostKeyAnswers = {HostKeyAnswer::Cancel, HostKeyAnswer::ConnectOnce};
    start(session(probe, "secret", kOneTypePort));
    ASSERT_TRUE(waitIdle());
    reconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 4; }));
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 0, 1, 0}));
    ASSERT_EQ(window.askedSoFar(), (std::vector<std::string>{"hostkey", "hostkey"}));
    const HostKeyQuestion& q = window.questions[0];
    EXPECT_EQ(q.kind, HostKeyQuestion::kOtherType);
    EXPECT_EQ(q.keyType, "ecdsa-sha2-nistp256");
    EXPECT_EQ(q.fingerprint, fingerprintOf(state + "/hostkeys-main/ssh_host_ecdsa_key.pub"));
    ASSERT_EQ(q.storedKeys.size(), 1u);
    EXPECT_EQ(q.storedKeys[0].keyType, "ssh-ed25519");
    EXPECT_EQ(q.storedKeys[0].fingerprint, fingerprintOf(state + "/hostkeys-main/ssh_host_ed25519_key.pub"));
    EXPECT_EQ(readFile(knownHosts), before);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(serverLog(kOneTypePort).find(probe), std::string::npos);

    // Added on purpose: the key joins the others and is not asked again.
    window.hostKeyAnswers = {HostKeyAnswer::Remember};
    editSession([&](SessionInfo& s) { s.user = creds.user; });
    editSession([&](SessionInfo& s) { s.password = creds.password; });
    reconnect();
    ASSERT_EQ(stateNumber(6), kConnected);
    exitShell();
    EXPECT_EQ(readFile(knownHosts),
              before + name + " " + publicKey(state + "/hostkeys-main/ssh_host_ecdsa_key.pub") + "\n");
    reconnect();
    ASSERT_EQ(stateNumber(9), kConnected);
    exitShell();
    EXPECT_EQ(window.questions.size(), 3u);
}

// ---- key login ----

// Starts a server of another login profile on port for one test; its host
// keys are put on file. Stopped when the returned guard goes.
struct ProfileServer {
    ProfileServer(uint16_t port, const std::string& args, const std::string& knownHosts)
        : port(std::to_string(port)) {
        started = sshd("start " + stateDir() + " " + this->port + " " + args);
        if (started) std::ofstream(knownHosts, std::ios::app) << readFile(portDir(port) + "/known_hosts");
    }
    ~ProfileServer() { sshd("stop " + stateDir() + " " + port); }
    std::string port;
    bool started = false;
};

// One connect of the session as it is now; true when it reached the
// shell (which is then left), false when it ended before.
bool SshTestConnectOnce(SshTest& t, bool first) {
    size_t before = t.states().size();
    if (first) {
        EXPECT_EQ(t.connection->connect(), 1);
    } else {
        t.reconnect();
    }
    t.window.waitFor([&] { return t.window.states.size() >= before + 2; });  // under its lock
    std::vector<int32_t> now = t.states();
    if (now.size() < before + 2 || now[before + 1] != kConnected) {
        t.waitIdle();
        return false;
    }
    t.exitShell();
    return true;
}

TEST_F(SshTest, KeysOnlyServerTakesEveryKeyTypeAndAnEncryptedKeyWithItsPassphrase) {
    ProfileServer server(kKeysOnlyPort, "main ed25519,ecdsa,rsa keys", knownHosts);
    ASSERT_TRUE(server.started);
    const std::string state = stateDir();
    std::string passphrase = readFile(state + "/key-passphrase");
    passphrase.erase(passphrase.find_last_not_of("\n") + 1);
    using Answers = std::vector<std::optional<std::string>>;
    struct Case {
        const char* file;
        Answers passphrases;
        bool connects;
        std::vector<std::string> asked;
        const char* line;  // the last line written, when it does not connect
    } cases[] = {
        {"user_ed25519", {}, true, {}, nullptr},
        {"user_ecdsa", {}, true, {}, nullptr},
        // OpenSSH 9 takes an RSA key signed with SHA-2 only.
        {"user_rsa", {}, true, {}, nullptr},
        {"user_encrypted", {"wrong-one", passphrase}, true, {"passphrase", "passphrase again"}, nullptr},
        {"user_encrypted", {std::nullopt}, false, {"passphrase"}, "Permission denied (publickey)"},
        {"no-such-key", {}, false, {}, "Permission denied (publickey)"},
        {"key-passphrase", {}, false, {}, "Permission denied (publickey)"},  // not a key
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        {
            std::lock_guard<std::mutex> guard(window.scriptLock);
            window.asked.clear();
            window.passphrases.assign(c.passphrases.begin(), c.passphrases.end());
        }
        SessionInfo s = session(creds.user, "", kKeysOnlyPort);
        s.keyFile = state + "/" + c.file;
        connection->setSession(s, false);
        EXPECT_EQ(SshTestConnectOnce(*this, first), c.connects);
        first = false;
        EXPECT_EQ(window.askedSoFar(), c.asked);
        if (c.line) {
            EXPECT_EQ(connection->failure(), c.line);
        }
    }
    // Lines wrap at 80 and a blank that ends a row is not kept, so compare without any white space:
    // how a long state path falls across the rows depends on where the clone is.
    const auto squeezed = [](std::string text) {
        text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch); }),
                   text.end());
        return text;
    };
    const std::string screen = squeezed(screenText(connection->buffer()));
    EXPECT_NE(screen.find(squeezed("Key file " + state + "/no-such-key cannot be read")), std::string::npos) << screen;
    EXPECT_NE(screen.find(squeezed("Key file " + state + "/key-passphrase is not a private")), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(passphrase), std::string::npos);
    EXPECT_EQ(readFile(knownHosts).find(passphrase), std::string::npos);

    // A key in PuTTY's format is named as such, not just refused.
    SessionInfo s = session(creds.user, "", kKeysOnlyPort);
    s.keyFile = dir.file("user.ppk");
    std::ofstream(s.keyFile) << "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n";
    connection->setSession(s, false);
    EXPECT_FALSE(SshTestConnectOnce(*this, false));
    EXPECT_NE(squeezed(screenText(connection->buffer())).find(squeezed("Key file " + s.keyFile + " is a PuTTY key (PPK)")),
              std::string::npos)
        << screenText(connection->buffer());
}

TEST_F(SshTest, DefaultKeysAreTriedWhenTheSessionNamesNone) {
    ProfileServer server(kDefaultKeysPort, "main ed25519,ecdsa,rsa keys", knownHosts);
    ASSERT_TRUE(server.started);
    AtExit noDefaults{[] { knetSetDefaultKeyFolder(""); }};
    const std::string keys = dir.file("ssh");
    ASSERT_EQ(mkdir(keys.c_str(), 0700), 0);
    // id_ed25519 is not authorised; id_rsa is.
    std::ofstream(keys + "/id_ed25519") << readFile(stateDir() + "/hostkeys-main/ssh_host_ed25519_key");
    std::ofstream(keys + "/id_rsa") << readFile(stateDir() + "/user_rsa");
    chmod((keys + "/id_rsa").c_str(), 0600);
    knetSetDefaultKeyFolder(keys.c_str());
    connection->setSession(session(creds.user, "", kDefaultKeysPort), false);
    EXPECT_TRUE(SshTestConnectOnce(*this, true));
    EXPECT_TRUE(window.askedSoFar().empty());

    // None in the folder and no password method: the line says what was tried.
    knetSetDefaultKeyFolder("");
    EXPECT_FALSE(SshTestConnectOnce(*this, false));
    EXPECT_EQ(connection->failure(),
              "Permission denied: the server offers no login method this program has (publickey)");
}

TEST_F(SshTest, HardenedAndRsaSha2OnlyServersAreReached) {
    {
        // Encrypt-then-MAC MACs and AES-GCM or ChaCha20-Poly1305 only.
        ProfileServer server(kHardenedPort, "main ed25519,ecdsa,rsa hardened", knownHosts);
        ASSERT_TRUE(server.started);
        connection->setSession(session(creds.user, creds.password, kHardenedPort), false);
        EXPECT_TRUE(SshTestConnectOnce(*this, true));
    }
    // Only an RSA host key, signed with SHA-2, and RSA user keys likewise.
    ProfileServer server(kRsaSha2Port, "main rsa rsa-sha2", knownHosts);
    ASSERT_TRUE(server.started);
    SessionInfo s = session(creds.user, "", kRsaSha2Port);
    s.keyFile = stateDir() + "/user_rsa";
    connection->setSession(s, false);
    EXPECT_TRUE(SshTestConnectOnce(*this, false));
    EXPECT_TRUE(window.askedSoFar().empty());
}

TEST_F(SshTest, KeyboardInteractiveTakesTheStoredPasswordOnceThenAsks) {
    ProfileServer server(kKeyboardPort, "main ed25519,ecdsa,rsa kbd", knownHosts);
    ASSERT_TRUE(server.started);
    // The stored password answers PAM's password prompt; nothing is asked.
    connection->setSession(session(creds.user, creds.password, kKeyboardPort), false);
    EXPECT_TRUE(SshTestConnectOnce(*this, true));
    EXPECT_TRUE(window.askedSoFar().empty());

    // A wrong stored password: the prompt is asked as the server sent it;
    // the answer lets the user in.
    editSession([&](SessionInfo& s) { s.password = "not-" + creds.password; });
    window.keyboardAnswers = {creds.password};
    EXPECT_TRUE(SshTestConnectOnce(*this, false));
    ASSERT_EQ(window.askedSoFar(), (std::vector<std::string>{"keyboard"}));
    ASSERT_EQ(window.keyboardQuestions.size(), 1u);
    ASSERT_EQ(window.keyboardQuestions[0].prompts.size(), 1u);
    EXPECT_EQ(window.keyboardQuestions[0].prompts[0].text, "Password: ");
    EXPECT_FALSE(window.keyboardQuestions[0].prompts[0].echo);

    // Cancel: no method is left, the login is cancelled.
    window.keyboardAnswers = {std::nullopt};
    EXPECT_FALSE(SshTestConnectOnce(*this, false));
    EXPECT_EQ(connection->failure(), "Login cancelled");
}

TEST_F(SshTest, OneTimeCodeIsAskedAfterTheStoredPasswordAndAUsedCodeIsRefused) {
    ProfileServer server(kOtpPort, "main ed25519,ecdsa,rsa otp", knownHosts);
    ASSERT_TRUE(server.started);
    std::string secret = readFile(stateDir() + "/otp-secret");
    secret.erase(secret.find_last_not_of("\n") + 1);
    // HOTP codes of libpam-oath's users file, which counts from 0.
    const auto code = [&](int counter) {
        FILE* p = popen(("oathtool -c " + std::to_string(counter) + " " + secret).c_str(), "r");
        char text[32] = {};
        if (p && fgets(text, sizeof text, p) == nullptr) text[0] = '\0';
        if (p) pclose(p);
        std::string c = text;
        c.erase(c.find_last_not_of("\n") + 1);
        return c;
    };
    ASSERT_EQ(code(0).size(), 6u) << "oathtool (Debian's oathtool package) is needed";
    // The stored password answers PAM's first prompt; the code is asked as
    // the second, hidden.
    connection->setSession(session(creds.user, creds.password, kOtpPort), false);
    window.keyboardAnswers = {code(0)};
    EXPECT_TRUE(SshTestConnectOnce(*this, true));
    ASSERT_EQ(window.askedSoFar(), (std::vector<std::string>{"keyboard"}));
    ASSERT_EQ(window.keyboardQuestions.size(), 1u);
    ASSERT_EQ(window.keyboardQuestions[0].prompts.size(), 1u);
    EXPECT_NE(window.keyboardQuestions[0].prompts[0].text.find("One-time password"), std::string::npos)
        << window.keyboardQuestions[0].prompts[0].text;
    EXPECT_FALSE(window.keyboardQuestions[0].prompts[0].echo);

    // The used code again is refused; the next round asks the password too
    // (the stored one was spent) and the next code lets the user in.
    {
        std::lock_guard<std::mutex> guard(window.scriptLock);
        window.asked.clear();
        window.keyboardQuestions.clear();
        window.keyboardAnswers = {code(0), creds.password, code(1)};
    }
    EXPECT_TRUE(SshTestConnectOnce(*this, false));
    EXPECT_EQ(window.askedSoFar(), (std::vector<std::string>{"keyboard", "keyboard", "keyboard"}));
    EXPECT_EQ(screenText(connection->buffer()).find(code(1)), std::string::npos);
    EXPECT_EQ(readFile(knownHosts).find(code(1)), std::string::npos);
}

// ---- agent ----

// An ssh-agent of tests/servers/agent.sh holding keys (restarted by each
// load); the program's agent socket points at it until the guard goes.
// Tests run at once: each names its own.
struct TestAgent {
    explicit TestAgent(const char* name) : name(name), socket(stateDir() + "/agent-" + name + "/agent.sock") {}
    ~TestAgent() {
        knetSetAgentSocket("");
        run("stop");
    }
    bool load(const std::vector<std::string>& keys) {
        std::string args = "start";
        for (const std::string& key : keys) args += " " + key;
        knetSetAgentSocket(socket.c_str());
        return run(args);
    }
    bool run(const std::string& what) {
        std::string command = std::string(KESTRUM_AGENT_SCRIPT) + " " + what.substr(0, what.find(' ')) + " " +
                              stateDir() + " " + name +
                              (what.find(' ') == std::string::npos ? "" : what.substr(what.find(' '))) +
                              " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    std::string name;
    std::string socket;
};

// A Unix socket that takes connections and requests and never answers (an
// agent that hangs); given a key blob, it lists that key and hangs on the
// request to sign with it.
struct SilentAgent {
    explicit SilentAgent(const std::string& path, const std::string& keyBlob = "") : path(path) {
        if (!keyBlob.empty()) {
            // SSH2_AGENT_IDENTITIES_ANSWER: one key, its blob and an empty comment.
            std::string body = std::string(1, '\x0c') + bigEndian(1) + bigEndian(keyBlob.size()) + keyBlob +
                               bigEndian(0);
            keyList = bigEndian(body.size()) + body;
        }
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        unlink(path.c_str());
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 8);
        thread = std::thread([this] {
            std::vector<int> clients;
            while (!stop.load()) {
                pollfd p{listener, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) clients.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
                char chunk[512];
                for (int& c : clients) {
                    if (c < 0 || recv(c, chunk, sizeof chunk, MSG_DONTWAIT) <= 0) continue;
                    // The first request of a connection is the key list.
                    if (!keyList.empty() && listed.insert(c).second)
                        (void)send(c, keyList.data(), keyList.size(), MSG_NOSIGNAL);
                }
            }
            for (int c : clients)
                if (c >= 0) close(c);
        });
    }
    ~SilentAgent() {
        stop.store(true);
        thread.join();
        close(listener);
        unlink(path.c_str());
    }
    static std::string bigEndian(size_t n) {
        return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    }
    std::string path;
    std::string keyList;  // the framed answer to the key list; empty: none
    std::set<int> listed;  // the agent thread's own
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST_F(SshTest, AgentKeysAreOfferedFirstAndAFailingAgentIsPassedBy) {
    ProfileServer server(kAgentPort, "main ed25519,ecdsa,rsa keys", knownHosts);
    ASSERT_TRUE(server.started);
    const std::string state = stateDir();
    const std::string unauthorised = state + "/hostkeys-main/ssh_host_ed25519_key";
    TestAgent agent("login");
    SilentAgent silent(dir.file("silent.sock"));
    SilentAgent signless(dir.file("signless.sock"), blobOf(state + "/user_ed25519.pub"));
    // An agent that hangs costs this much, once per login.
    setSshTimeouts(SshTimeouts{10000, 30000, 300});
    const std::string gone = dir.file("gone.sock");
    struct Case {
        const char* what;
        std::vector<std::string> agentKeys;  // empty: the socket below
        std::string socket;
        const char* keyFile;  // "": none named
        bool connects;
        std::string note;  // a line the login wrote first
        const char* line;  // the last line, when it does not connect
    } cases[] = {
        {"agent key, no key file", {state + "/user_ed25519"}, "", "", true, "", nullptr},
        // Signed with rsa-sha2 by the agent: OpenSSH 9 takes no SHA-1.
        {"agent RSA key", {state + "/user_rsa"}, "", "", true, "", nullptr},
        {"refused agent key, then the key file", {unauthorised}, "", "user_ecdsa", true, "", nullptr},
        {"refused agent key only", {unauthorised}, "", "", false, "", "Permission denied (publickey)"},
        {"agent gone", {}, gone, "user_ecdsa", true, "The agent at " + gone + " cannot be reached", nullptr},
        {"agent hangs", {}, silent.path, "user_ecdsa", true, "The agent at " + silent.path + " did not answer",
         nullptr},
        // The server takes the key; the agent never signs with it.
        {"agent hangs on the signature", {}, signless.path, "user_ecdsa", true,
         "The agent at " + signless.path + " did not answer", nullptr},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.socket.empty()) {
            ASSERT_TRUE(agent.load(c.agentKeys));
        } else {
            knetSetAgentSocket(c.socket.c_str());
        }
        SessionInfo s = session(creds.user, "", kAgentPort);
        if (*c.keyFile) s.keyFile = state + "/" + c.keyFile;
        connection->setSession(s, false);
        EXPECT_EQ(SshTestConnectOnce(*this, first), c.connects);
        first = false;
        EXPECT_TRUE(window.askedSoFar().empty());
        if (c.line) {
            EXPECT_EQ(connection->failure(), c.line);
        }
        // Compared without white space: where a long path wraps depends on the clone's folder.
        if (!c.note.empty()) {
            const auto squeezed = [](std::string text) {
                text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch); }),
                           text.end());
                return text;
            };
            EXPECT_NE(squeezed(screenText(connection->buffer())).find(squeezed(c.note)), std::string::npos)
                << screenText(connection->buffer());
        }
    }
}

TEST_F(SshTest, AFailedAgentKeyFallsThroughToThePassword) {
    TestAgent agent("fallthrough");
    ASSERT_TRUE(agent.load({stateDir() + "/hostkeys-main/ssh_host_ed25519_key"}));
    start(session(creds.user, creds.password));
    ASSERT_EQ(stateNumber(2), kConnected);
    EXPECT_TRUE(window.askedSoFar().empty());
    exitShell();
}

TEST_F(SshTest, ForwardedAgentListsAndSignsOnTheServerOnlyWhenAskedFor) {
    TestAgent agent("forward");
    ASSERT_TRUE(agent.load({stateDir() + "/user_ed25519"}));
    SessionInfo s = session(creds.user, creds.password);
    start(s);
    ASSERT_EQ(stateNumber(2), kConnected);
    type("echo ${SSH_AUTH_SOCK:-none}''-agent\r");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "none-agent"));
    exitShell();

    editSession([](SessionInfo& e) { e.agentForwarding = true; });
    reconnect();
    ASSERT_EQ(stateNumber(5), kConnected);
    type("ssh-add -l; echo listed''-done\r");
    ASSERT_TRUE(waitForScreen(connection->buffer(), "listed-done"));
    EXPECT_NE(screenText(connection->buffer()).find(fingerprintOf(stateDir() + "/user_ed25519.pub")),
              std::string::npos)
        << screenText(connection->buffer());
    // The server's own ssh logs in to the server with the forwarded key.
    type("ssh -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -p " +
         std::to_string(kPort) + " 127.0.0.1 echo signed''-ok\r");
    EXPECT_TRUE(waitForScreen(connection->buffer(), "signed-ok")) << screenText(connection->buffer());
    exitShell();
}

TEST_F(SshTest, KeepAlivesReachTheServerOfAnIdleSession) {
    SessionInfo s = session(creds.user, creds.password);
    s.keepAliveSeconds = 1;
    start(s);
    ASSERT_EQ(stateNumber(2), kConnected);
    // sshd logs every global request; nothing else here sends this one.
    bool seen = false;
    for (int64_t end = nowMs() + 20000; !seen && nowMs() < end;) {
        seen = serverLog().find("rtype keepalive@libssh2.org") != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(seen) << "no keep-alive within 20 s";
    EXPECT_TRUE(roundTrip("alive"));
    exitShell();
}

// ---- failures ----

// The limits set here are far below the defaults (10 s to connect, 30 s for
// the session) and the wait for the notices lies between them: a case that
// ends in it ended on the limits set, not on the defaults.
TEST_F(SshTest, PeersThatFailBeforeTheLoginEndIdleInBoundedTime) {
    setSshTimeouts(SshTimeouts{2000, 1500});
    struct Case {
        const char* what;
        std::optional<Peer::Kind> peer;  // none: a port nobody listens on
        bool handshakeMessage;
        const char* line;  // before " (127.0.0.1 port N)"
    } cases[] = {
        {"never answers the handshake", Peer::Kind::Silent, true, "SSH2 handshake failed"},
        {"drops after the banner", Peer::Kind::BannerDrop, true, "SSH2 handshake failed"},
        {"refuses the connection", std::nullopt, false, "Connection refused"},
    };
    size_t notices = 0;
    for (const Case& c : cases) {
        std::unique_ptr<Peer> peer;
        if (c.peer) peer = std::make_unique<Peer>(*c.peer);
        uint16_t port = peer ? peer->port() : Peer::closedPort();
        testing::internal::CaptureStdout();
        if (notices == 0)
            start(session(creds.user, creds.password, port));
        else {
            editSession([&](SessionInfo& s) { s.sshPort = port; });
            reconnect();
        }
        notices += 2;
        EXPECT_TRUE(window.waitFor([&] { return window.states.size() >= notices; })) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(states().size(), notices) << c.what;  // 1 then 0, never 2
        EXPECT_EQ(states().back(), kIdle) << c.what;
        EXPECT_EQ(out.find("ssh handshake faild\n") != std::string::npos, c.handshakeMessage)
            << c.what << ": " << out;
        const std::string line = c.line + std::string(" (127.0.0.1 port ") + std::to_string(port) + ")";
        EXPECT_EQ(connection->failure(), line) << c.what;
        EXPECT_TRUE(waitForScreen(connection->buffer(), line + "\n")) << c.what;
        if (peer) {
            EXPECT_TRUE(peer->accepted()) << c.what;
        }
    }
    EXPECT_TRUE(window.askedSoFar().empty());
}

TEST_F(SshTest, ConnectionDroppedMidSessionEndsIdle) {
    for (bool reset : {false, true}) {
        Peer relay(Peer::Kind::Relay);
        window.hostKeyAnswers = {HostKeyAnswer::ConnectOnce};  // [127.0.0.1]:relay port is new
        size_t before = states().size();
        if (before == 0)
            start(session(creds.user, creds.password, relay.port()));
        else {
            editSession([&](SessionInfo& s) { s.sshPort = relay.port(); });
            reconnect();
        }
        ASSERT_EQ(stateNumber(before + 2), kConnected);
        ASSERT_TRUE(roundTrip(reset ? "rst" : "fin"));
        // The wait for idle is shorter than the session limit a worker
        // that missed the cut would sit out.
        relay.cut(reset);
        ASSERT_TRUE(waitIdle()) << (reset ? "reset" : "closed");
        EXPECT_EQ(connection->failure(), "Connection closed by the server") << (reset ? "reset" : "closed");
    }
}

// The seam for an owner that must end its worker in bounded time: a
// handshake the peer never answers ends as soon as the link is interrupted.
// OpenSSH offers AES-GCM, which libssh2 computes through OpenSSL in
// hardware; its own first choice, chacha20-poly1305, is portable C at a
// sixth of the speed.
TEST_F(SshTest, AesGcmIsNegotiatedBothWays) {
    const std::string before = serverLog();
    {
        SshLink link;
        ASSERT_EQ(link.open("127.0.0.1", kPort, window, [] { return true; }), SshLink::Open::Ok);
    }
    // The server's DEBUG1 lines of this handshake name what was agreed.
    std::string said;
    EXPECT_TRUE(eventually([&] {
        said = serverLog().substr(before.size());
        return said.find("kex: server->client cipher:") != std::string::npos;
    }));
    for (const std::string way : {"client->server", "server->client"}) {
        const auto agreed = [&](const char* cipher) {
            return said.find("kex: " + way + " cipher: " + cipher + " MAC: <implicit>") != std::string::npos;
        };
        EXPECT_TRUE(agreed("aes128-gcm@openssh.com") || agreed("aes256-gcm@openssh.com")) << said;
    }
}

TEST(SshLinkTest, InterruptEndsABlockedHandshakeAtOnce) {
    setSshTimeouts(SshTimeouts{2000, 60000});
    ScriptedWindow prompts;
    Peer peer(Peer::Kind::Silent);
    SshLink link;
    SshLink::Open result = SshLink::Open::Ok;
    std::atomic<bool> returned{false};
    std::thread owner([&] {
        result = link.open("127.0.0.1", peer.port(), prompts, [] { return true; });
        returned.store(true);
    });
    EXPECT_TRUE(eventually([&] { return peer.heard(); })) << "the handshake did not begin";
    link.interrupt();
    // Well inside the session limit: only the interrupt can have ended it.
    EXPECT_TRUE(eventually([&] { return returned.load(); }));
    owner.join();
    EXPECT_EQ(result, SshLink::Open::HandshakeFailed);
    // Interrupted for good: a later open gives up before connecting.
    EXPECT_EQ(link.open("127.0.0.1", peer.port(), prompts, [] { return true; }),
              SshLink::Open::NoConnection);
    setSshTimeouts(SshTimeouts{});
}

TEST_F(SshTest, HostNamesThatDoNotResolveEndQuietly) {
    const std::string names[] = {
        "", " ", "bad host name", "tab\there", "semi;colon", "h\xc3\xbcst", "ho\xffst",
        std::string(300, 'a'), "::1", "255.255.255.255", std::string("127.0.0.1\0x", 11),
    };
    size_t notices = 0;
    for (const std::string& name : names) {
        SessionInfo s = session(creds.user, creds.password);
        s.sshHost = name;
        if (notices == 0) {
            start(s);
        } else {
            ASSERT_TRUE(waitIdle());
            connection->setSession(s, false);
            reconnect();
        }
        notices += 2;
        ASSERT_TRUE(window.waitFor([&] { return window.states.size() >= notices; })) << name;
        EXPECT_EQ(states().back(), kIdle) << name;
        EXPECT_EQ(connection->failure(), failureText::hostNotFound(name)) << name;
    }
    EXPECT_TRUE(waitForScreen(connection->buffer(), "\nHost not found: semi;colon\n"));
    EXPECT_TRUE(window.askedSoFar().empty());
}

}  // namespace
