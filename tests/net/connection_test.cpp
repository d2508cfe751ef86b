// The connection half of a terminal: the receive path (filter, one repaint
// notice per chunk, data dump), the disconnect and close state machine
// driven by hand-made timer ticks, and the local loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "config/GlobalSettings.h"
#include "ext/FileWriter.h"
#include "net/FailureText.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WorkerRegistry.h"
#include "tests/ext/TempFolder.h"
#include "tests/net/Fakes.h"

namespace {

// A stand-in transport worker: dials (1), connects (2), idles until running
// is cleared, then holds until the test lets it go.
class Gate {
public:
    // Setting the flag and notifying under one lock means a worker either sees the open gate or is
    // already waiting and gets woken. The gate stays open for later callers until close() shuts
    // it.
    void open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns at once when the gate is open. The predicate also covers an open() that came before
    // the wait and wake-ups without a cause. Passing does not shut the gate behind the caller.
    void pass() {
        std::unique_lock<std::mutex> lk(lock_);
        changed_.wait(lk, [&] { return open_; });
    }
    // Needs no notify, because closing can release nobody. A worker that is already past the gate
    // is not called back, so tests close it before they disconnect.
    void close() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = false;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    // Open by default, so a worker ends without delay in tests that do not care about its timing.
    bool open_ = true;
};
// Global because the worker is a plain function that receives only the connection. All tests of
// the program share it, so the fixture opens it both before and after each test.
Gate gWorkerExit;

void fakeSshWorker(TerminalConnection& c) {
    c.reportState(ConnectionState::Connecting);
    c.reportState(ConnectionState::Connected);
    while (c.running()) c.waitForWork(-1, 600000);  // only a wake ends this wait
    gWorkerExit.pass();
    c.reportState(ConnectionState::Idle);
}

// A worker whose host hangs up at once: it says it is idle, then holds its
// thread until the test lets it go (as a worker still saying goodbye does).
void fakeWorkerTheHostEnds(TerminalConnection& c) {
    c.reportState(ConnectionState::Connecting);
    c.reportState(ConnectionState::Connected);
    c.reportState(ConnectionState::Idle);
    gWorkerExit.pass();
}

// Reads one row counted from the top of the visible screen. The buffer lock is needed because a
// worker may be writing at the same time. Trailing blanks are cut, so an untouched row compares
// equal to u"".
std::u16string rowText(ScreenBuffer& buffer, int32_t row) {
    std::lock_guard<BufferMutex> guard(buffer.mutex());
    const ScreenLine& line = buffer.line(buffer.screenTop() + row);
    std::u16string text(line.chars, size_t(line.length));
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

// Wires a real connection to a recording window, real threads and a real file writer. No timer
// runs here: the window only notes timer calls, and tests play the timer through tick().
struct ConnectionFixture : ::testing::Test {
    ConnectionFixture() {
        workers.set(ProtocolKind::SSH2, fakeSshWorker);
        env.threads = &threads;
        env.workers = &workers;
        env.fileWriter = &writer;
        env.dumpFolder = dir.path;
        // EXPECT rather than ASSERT, since the ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(writer.start());
        connection = std::make_unique<TerminalConnection>(settings, window, env);
        gWorkerExit.open();
    }
    // Brings down whatever the test left running. The gate opens first, because a held worker
    // would never end; then close() is driven by hand-made ticks until the window records
    // "destroy", for at most 1000 rounds. A test that already reset the connection skips all this.
    ~ConnectionFixture() override {
        gWorkerExit.open();
        if (connection) {
            connection->close();
            for (int i = 0; i < 1000 && !destroyed(); ++i) {
                connection->onDisconnectTick();
                std::this_thread::yield();
            }
            connection.reset();
        }
    }

    // The ASSERT leaves only this helper, so a failed connect is reported but the calling test
    // goes on. A kind without a registered worker also answers 1.
    void connectAs(ProtocolKind kind, const std::string& host = "example") {
        SessionInfo session;
        session.protocol = kind;
        session.sshHost = host;
        connection->setSession(session, false);
        ASSERT_EQ(connection->connect(), 1);
    }
    // Feeds bytes on the test's own thread, as a worker would. The chunk is handled before the
    // call returns, so tests can check screen and notices without waiting.
    void receive(const std::string& bytes) {
        connection->onReceive(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    }
    bool destroyed() {
        return window.locked([&] {
            return std::count(window.calls.begin(), window.calls.end(), "destroy") > 0;
        });
    }
    std::vector<std::string> calls() { return window.locked([&] { return window.calls; }); }
    std::vector<int32_t> states() { return window.locked([&] { return window.states; }); }
    // Each call stands for one expiry of the disconnect timer.
    void tick(int n) {
        for (int i = 0; i < n; ++i) connection->onDisconnectTick();
    }

    // Members are destroyed in reverse order, so the folder outlives the writer and its files.
    TempFolder dir;
    GlobalSettings settings;
    FakeWindow window;
    StdThreadStarter threads;
    WorkerRegistry workers;
    FileWriter writer;
    ConnectionEnv env;
    // Declared last and so destroyed first: it was built on the settings, window and env above,
    // which must outlive it.
    std::unique_ptr<TerminalConnection> connection;
};

// ---- receive path ----

struct FilterScript {
    int32_t result = 0;
    std::string replacement;
    void* window = nullptr;
    std::string seen;

    // The filter is a bare function pointer, so its state travels in context. A nonzero result
    // drops the chunk; zero with outputs set replaces it. The output points into replacement,
    // which must stay unchanged until onReceive returns.
    static int32_t run(void* context, void* window, const uint8_t* data, int32_t length,
                       uint8_t** outData, int32_t* outLength) {
        auto* self = static_cast<FilterScript*>(context);
        self->window = window;
        self->seen.assign(reinterpret_cast<const char*>(data), size_t(length));
        if (!self->replacement.empty()) {
            *outData = reinterpret_cast<uint8_t*>(self->replacement.data());
            *outLength = int32_t(self->replacement.size());
        }
        return self->result;
    }
};

// A chunk that adds no line is announced as -1, otherwise the notice carries the larger of used
// lines and rows. The last chunk has rows + 5 line ends, which pushes the used lines past the rows
// and makes their count the announced value.
TEST_F(ConnectionFixture, RepaintNoticeOncePerChunkWithLineCount) {
    receive("abc");                  // same number of used lines
    receive("\r\nline 2\r\nline 3");  // two more lines, fewer than the rows
    std::vector<int32_t> repaints = window.locked([&] { return window.repaints; });
    int32_t rows = connection->buffer().rows();
    ASSERT_EQ(repaints.size(), 2u);
    EXPECT_EQ(repaints[0], -1);
    EXPECT_EQ(repaints[1], rows);  // max(usedLines, rows)
    std::string many;
    for (int i = 0; i < rows + 5; ++i) many += "x\r\n";
    receive(many);
    int32_t used;
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        used = connection->buffer().usedLines();
    }
    EXPECT_EQ(window.locked([&] { return window.repaints.back(); }), used);
    EXPECT_GT(used, rows);
}

TEST_F(ConnectionFixture, HostTitleIsKeptAndToldAfterTheChunkUntilTheNextConnect) {
    receive("\x1b]0;build-42\x07$ ");
    EXPECT_EQ(connection->hostTitle(), "build-42");
    EXPECT_EQ(calls(), std::vector<std::string>{"title"});
    receive("more text");  // no new title: no notice
    EXPECT_EQ(calls(), std::vector<std::string>{"title"});
    connectAs(ProtocolKind::Telnet);  // no worker registered: nothing starts
    EXPECT_EQ(connection->hostTitle(), "");
}

// The dump holds the bytes as they arrived, not as shown: "raw" is in the file while the screen
// says "shown". The dropped chunk "hidden" reaches neither screen nor dump.
TEST_F(ConnectionFixture, FilterDropsOrReplacesAndTheDumpKeepsWhatArrived) {
    settings.DataDump = true;
    connectAs(ProtocolKind::Telnet);  // no worker registered: nothing starts
    FilterScript filter;
    connection->setReceiveFilter(FilterScript::run, &filter);

    filter.result = 1;
    EXPECT_EQ(connection->onReceive(reinterpret_cast<const uint8_t*>("hidden"), 6), 1);
    EXPECT_EQ(filter.seen, "hidden");
    EXPECT_EQ(filter.window, window.windowHandle());
    EXPECT_TRUE(window.locked([&] { return window.repaints.empty(); }));
    EXPECT_EQ(rowText(connection->buffer(), 0), u"");

    filter.result = 0;
    filter.replacement = "shown";
    receive("raw");
    EXPECT_EQ(rowText(connection->buffer(), 0), u"shown");

    filter.replacement.clear();  // zero without outputs: the chunk itself
    receive("!");
    EXPECT_EQ(rowText(connection->buffer(), 0), u"shown!");

    connection->disconnect();  // closes the dump after everything queued
    std::vector<std::string> files = dir.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(dir.read(files[0]), "\r\nRecv:\r\nraw\r\nRecv:\r\n!");
}

// Slash and colon in the host become underscores, so "../evil:host" cannot lead out of the dump
// folder. The prefix "Debug_.._evil_host_" has 19 characters, and with 14 and 4 more the name is
// 37 long.
TEST_F(ConnectionFixture, DataDumpNameCarriesTheSafeTarget) {
    settings.DataDump = true;
    connectAs(ProtocolKind::Telnet);
    SessionInfo ssh;
    ssh.protocol = ProtocolKind::SSH2;
    ssh.sshHost = "../evil:host";
    // Telnet has no worker here, so this disconnect is over at once and the next connect needs no
    // ticks. Each connection gets a dump file of its own.
    connection->disconnect();
    connection->setSession(ssh, false);
    ASSERT_EQ(connection->connect(), 1);
    receive("x");
    connection->disconnect();
    ASSERT_TRUE(window.waitFor([&] { return !window.states.empty() && window.states.back() == 0; }));
    tick(TerminalConnection::kDisconnectTicks + 1);
    std::vector<std::string> files = dir.files();
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);  // "Debug__..." (empty Telnet host) and the SSH2 one
    // Picks the file by its content-bearing name instead of relying on how '.' and '_' sort.
    const std::string& name = files[0].find("evil") != std::string::npos ? files[0] : files[1];
    EXPECT_EQ(name.rfind("Debug_.._evil_host_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("Debug_.._evil_host_").size() + 14 + 4);
    EXPECT_EQ(dir.read(name), "\r\nRecv:\r\nx");
}

// Only finished lines are logged: "prompt$ " has no line end yet and stays out. The file is read
// right after stopSessionLog(), so the stop must have written everything by the time it returns.
TEST_F(ConnectionFixture, SessionLogGetsEveryLineLeftAndIsFlushedOnStop) {
    FileSink* log = writer.openSink(dir.path + "/kestrum.log");
    ASSERT_NE(log, nullptr);
    connection->startSessionLog(log);
    receive("first\r\nsecond\r\nprompt$ ");
    connection->stopSessionLog();
    EXPECT_EQ(connection->sessionLog(), nullptr);
    EXPECT_EQ(dir.read("kestrum.log"), "first\r\nsecond\r\n");
}

// With the cursor still at the top left, the one-based answer is row 1, column 1. No worker runs,
// so the test pumps the queue itself to see the reply.
TEST_F(ConnectionFixture, InterpreterRepliesGoToTheSendQueue) {
    receive("\x1b[6n");  // cursor position report
    RecordingTransport transport;
    ASSERT_TRUE(connection->pump(RecordingTransport::write, &transport));
    ASSERT_EQ(transport.writes.size(), 1u);
    EXPECT_EQ(transport.writes[0], "\x1b[1;1R");
}

// ---- connect, disconnect, close ----

TEST_F(ConnectionFixture, DisconnectPollsTheWorkerAndLeavesTheTabIdle) {
    gWorkerExit.close();
    connectAs(ProtocolKind::SSH2);
    // States are recorded on the worker's thread, so the test has to wait for them before it
    // compares.
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 2; }));
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(connection->connect(), 0);  // already running

    connection->disconnect();
    EXPECT_FALSE(connection->running());
    // One timer, id 123 with a period of 100 ms, is started for the whole disconnect.
    EXPECT_EQ(calls(), (std::vector<std::string>{"set 123 100"}));
    tick(30);  // the worker is held: no end of the disconnect however long
    EXPECT_TRUE(connection->disconnecting());
    EXPECT_EQ(calls().size(), 1u);

    gWorkerExit.open();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 3; }));
    EXPECT_EQ(states().back(), 0);
    // The worker reports 0 shortly before its thread returns, so a few more ticks may be needed.
    // The bound turns a hang into a failed check below.
    for (int i = 0; i < 1000 && connection->disconnecting(); ++i) {
        tick(1);  // ticks until the thread itself has returned
        std::this_thread::yield();
    }
    EXPECT_FALSE(connection->disconnecting());
    EXPECT_EQ(calls(), (std::vector<std::string>{"set 123 100", "kill 123"}));

    ASSERT_EQ(connection->connect(), 1);  // reconnect with the same session
    // Five states in all: 1, 2, 0 from the first run and 1, 2 from the second.
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 5; }));
}

TEST_F(ConnectionFixture, AReconnectWhileTheIdleWorkersThreadStillRunsStartsOnceItHasGone) {
    workers.set(ProtocolKind::Telnet, fakeWorkerTheHostEnds);
    // Timer ticks until the terminal has shown n states (20 s as a safety net).
    auto tickUntilStates = [&](size_t n) {
        for (int i = 0; i < 20000 && states().size() < n; ++i) {
            tick(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return states().size() >= n;
    };
    gWorkerExit.close();
    connectAs(ProtocolKind::Telnet);
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 3; }));
    EXPECT_EQ(connection->connect(), 1);  // kept, not refused
    EXPECT_EQ(connection->connect(), 1);  // a second press changes nothing
    tick(30);
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 2, 0}));  // nothing starts beside the old thread
    EXPECT_EQ(calls(), (std::vector<std::string>{"set 123 100"}));
    gWorkerExit.open();
    ASSERT_TRUE(tickUntilStates(6));
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"set 123 100", "kill 123"}));

    // A disconnect while a reconnect waits drops the reconnect.
    gWorkerExit.close();
    EXPECT_EQ(connection->connect(), 1);  // at once, or once the last thread has gone
    ASSERT_TRUE(tickUntilStates(9));
    EXPECT_EQ(connection->connect(), 1);
    connection->disconnect();
    gWorkerExit.open();
    for (int i = 0; i < 20000 && connection->disconnecting(); ++i) {
        tick(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(connection->disconnecting());
    tick(30);
    EXPECT_EQ(states().size(), 9u);
}

TEST_F(ConnectionFixture, NoReleaseBefore21TicksEvenWhenTheWorkerIsGone) {
    gWorkerExit.close();
    connectAs(ProtocolKind::SSH2);
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 2; }));
    connection->disconnect();  // the worker is held: the timer must poll it
    gWorkerExit.open();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 3; }));
    // The worker has already reported its end, yet this many ticks must not finish the disconnect;
    // the earliest possible end is one tick later.
    tick(TerminalConnection::kDisconnectTicks);
    EXPECT_TRUE(connection->disconnecting());
    // Starts at the ticks already given, so the final value is the total since disconnect().
    int ticks = TerminalConnection::kDisconnectTicks;
    for (; ticks < 100000 && connection->disconnecting(); ++ticks) {
        tick(1);
        std::this_thread::yield();
    }
    EXPECT_FALSE(connection->disconnecting());
    EXPECT_GE(ticks, TerminalConnection::kDisconnectTicks + 1);
}

TEST_F(ConnectionFixture, CloseDestroysOnlyAfterTheWorkerEndedAndSendsNoStateNotice) {
    gWorkerExit.close();
    connectAs(ProtocolKind::SSH2);
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 2; }));
    connection->close();
    tick(50);
    EXPECT_FALSE(destroyed());
    gWorkerExit.open();
    for (int i = 0; i < 100000 && !destroyed(); ++i) {
        tick(1);
        std::this_thread::yield();
    }
    // The timer is stopped before the window is destroyed, and both happen once only.
    EXPECT_EQ(calls(), (std::vector<std::string>{"set 123 100", "kill 123", "destroy"}));
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 2}));  // no 0 while destroyPending
    // Released here so that the fixture's destructor does not close it a second time.
    connection.reset();
}

// Without a worker there is nothing to poll, so no timer is ever set and close() destroys the
// window within the call.
TEST_F(ConnectionFixture, IdleTerminalClosesAndDisconnectsAtOnce) {
    connection->disconnect();
    EXPECT_FALSE(connection->disconnecting());
    connection->disconnect();  // a second disconnect is not swallowed
    EXPECT_TRUE(calls().empty());
    connection->close();
    EXPECT_EQ(calls(), (std::vector<std::string>{"destroy"}));
    connection.reset();
}

// The second connect() also answers 1, whereas it answers 0 while a worker is running.
TEST_F(ConnectionFixture, KindWithoutWorkerStartsNothing) {
    connectAs(ProtocolKind::Serial);
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(connection->connect(), 1);
}

// ---- local loop ----

TEST_F(ConnectionFixture, LocalLoopEchoesThroughTheInterpreter) {
    connectAs(ProtocolKind::Local);
    ASSERT_TRUE(window.waitFor([&] { return window.states == std::vector<int32_t>{2}; }));

    ASSERT_TRUE(connection->sendBytes("hello", 5));
    ASSERT_TRUE(connection->sendBytes("\r\n", 2));
    std::string paste(130, 'p');
    ASSERT_TRUE(connection->sendBytes(paste.data(), int32_t(paste.size())));
    // What is ready goes out together, so the number of chunks depends on
    // how fast the worker is; the screen shows all of it either way.
    const int32_t cols = connection->buffer().cols();
    const std::u16string firstRow(size_t(std::min<int32_t>(cols, 130)), u'p');
    ASSERT_TRUE(window.waitFor([&] { return rowText(connection->buffer(), 1) == firstRow; }));
    EXPECT_EQ(rowText(connection->buffer(), 0), u"hello");
    EXPECT_FALSE(window.locked([&] { return window.repaints.empty(); }));

    ASSERT_TRUE(connection->sendBytes("\x1b[2J", 4));  // typed, and still interpreted
    auto blank = [&] {
        for (int32_t row = 0; row < connection->buffer().rows(); ++row)
            if (!rowText(connection->buffer(), row).empty()) return false;
        return true;
    };
    EXPECT_TRUE(window.waitFor(blank));

    connection->disconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 2; }));
    EXPECT_EQ(states().back(), 0);
}

TEST_F(ConnectionFixture, AReconnectStartsOnAFreshLine) {
    connectAs(ProtocolKind::Local);
    ASSERT_TRUE(window.waitFor([&] { return window.states == std::vector<int32_t>{2}; }));
    ASSERT_TRUE(connection->sendBytes("$ ", 2));
    ASSERT_TRUE(window.waitFor([&] { return window.repaints.size() == 1; }));
    connection->disconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 2; }));
    // At once, or on the tick after the old thread has gone.
    ASSERT_EQ(connection->connect(), 1);
    for (int i = 0; i < 6000 && states().size() < 3; ++i) {
        connection->onDisconnectTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 3; }));
    ASSERT_TRUE(connection->sendBytes("again", 5));
    ASSERT_TRUE(window.waitFor([&] { return window.repaints.size() == 2; }));
    EXPECT_EQ(rowText(connection->buffer(), 0), u"$");
    EXPECT_EQ(rowText(connection->buffer(), 1), u"again");
    // At the start of a line already: no empty line is added.
    connection->disconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 4; }));
}

// ---- failure lines ----

// Shows a prompt, leaves an OSC string open (a peer cut mid-sequence), and
// fails; or, with gHoldFailure, waits for the user's stop and then reports.
bool gHoldFailure = false;
void failingWorker(TerminalConnection& c) {
    c.reportState(ConnectionState::Connected);
    static const char kOutput[] = "$ \x1b]0;half a tit";
    c.onReceive(reinterpret_cast<const uint8_t*>(kOutput), int32_t(sizeof kOutput - 1));
    while (gHoldFailure && c.running()) c.waitForWork(-1, 600000);
    c.reportFailure("Connection refused (example port 1)");
    c.reportState(ConnectionState::Idle);
}

TEST_F(ConnectionFixture, AFailureIsOnePlainLineOfItsOwnAndIsKeptUntilTheNextConnect) {
    workers.set(ProtocolKind::Telnet, failingWorker);
    gHoldFailure = false;
    connectAs(ProtocolKind::Telnet);
    ASSERT_TRUE(window.waitFor([&] { return window.states == std::vector<int32_t>{2, 0}; }));
    EXPECT_EQ(rowText(connection->buffer(), 0), u"$");
    EXPECT_EQ(rowText(connection->buffer(), 1), u"Connection refused (example port 1)");
    {
        std::lock_guard<BufferMutex> guard(connection->buffer().mutex());
        EXPECT_EQ(connection->buffer().column(), 0);
    }
    EXPECT_EQ(window.locked([&] { return window.repaints.size(); }), 2u) << "the line is repainted";
    EXPECT_EQ(connection->failure(), "Connection refused (example port 1)");

    // A stop by the user is no failure: nothing is written or kept.
    gHoldFailure = true;
    ASSERT_EQ(connection->connect(), 1);  // at once, or on a tick once the old thread has gone
    for (int i = 0; i < 6000 && states().size() < 3; ++i) {
        connection->onDisconnectTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(connection->failure(), "") << "connect forgets the last failure";
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 3; }));
    connection->disconnect();
    ASSERT_TRUE(window.waitFor([&] { return window.states.size() == 4; }));
    EXPECT_EQ(connection->failure(), "");
    EXPECT_EQ(rowText(connection->buffer(), 2), u"$");
    EXPECT_EQ(rowText(connection->buffer(), 3), u"");
}

TEST(FailureText, SaysWhatHappenedInOnePrintableLine) {
    namespace f = failureText;
    // Trailing blanks and line ends are cut, and a text with nothing left loses the colon too.
    // Each control character turns into one '?', including the two-byte C1 form \xc2\x9b, while a
    // printable \xc3\xa4 is kept. The literal is split before "1m" because the hex escape would
    // otherwise take in the 1.
    const struct {
        std::string got, want;
    } cases[] = {
        {f::hostNotFound("no-such-host.invalid"), "Host not found: no-such-host.invalid"},
        {f::connectFailed(ECONNREFUSED, "127.0.0.1", 1), "Connection refused (127.0.0.1 port 1)"},
        {f::connectFailed(ETIMEDOUT, "10.1.2.3", 22), "Connection timed out (10.1.2.3 port 22)"},
        {f::handshakeFailed("h", 2222), "SSH2 handshake failed (h port 2222)"},
        {f::closedByServer(), "Connection closed by the server"},
        {f::closedByServer("Too many authentication failures\r\n"),
         "Connection closed by the server: Too many authentication failures"},
        {f::closedByServer(" \r\n"), "Connection closed by the server"},
        // Peer and user text can carry no control sequence, C0 or C1.
        {f::closedByServer("x\x1b[2J\x07y\xc2\x9b" "1m\x7f"), "Connection closed by the server: x?[2J?y?1m?"},
        {f::hostNotFound("a\nb\xc3\xa4"), "Host not found: a?b\xc3\xa4"},
        {f::closedByServer(std::string(5000, 'z')),
         "Connection closed by the server: " + std::string(f::kMaxPeerText, 'z')},
    };
    // EXPECT lets the remaining cases run after a mismatch.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
