// The serial worker under Wine against socat pseudo-terminal pairs linked
// as COM ports of the test's prefix (tests/win/serial-pairs.sh: com3,
// com12 and com5). The test program holds the far end of each line. Port
// settings that a Linux pty cannot show (parity, data bits) are checked on
// the DCB the worker builds; the baud rate and stop bits are read back
// with stty from the pty the worker configured.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "config/GlobalSettings.h"
#include "config/SessionInfo.h"
#include "net/TerminalConnection.h"
#include "net/WorkerRegistry.h"
#include "net/serial/SerialPort.h"
#include "net/serial/SerialWorker.h"
#include "tests/net/Fakes.h"
#include "ui/Win32ThreadStarter.h"

namespace {

// The fake window's states come back as int32_t values, so the enum values are cast once here to
// compare with them directly.
constexpr int32_t kIdle = int32_t(ConnectionState::Idle);
constexpr int32_t kConnecting = int32_t(ConnectionState::Connecting);
constexpr int32_t kConnected = int32_t(ConnectionState::Connected);

// An unset variable gives an empty string, because a std::string must not be built from a null
// pointer. SetUp skips the connection tests when it sees the empty result.
std::string lineDir() {
    const char* dir = std::getenv("KESTRUM_SERIAL_DIR");
    return dir ? dir : "";
}

// Taken from the steady clock, so a change of the system time can neither cut a deadline short nor
// stretch it.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string allBytes() {
    std::string bytes;
    // Runs through 0x00 to 0xFF in order, so a line that drops NUL, rewrites CR or LF, or swallows
    // 0x11 and 0x13 as flow control shows up as a difference.
    for (int i = 0; i < 256; ++i) bytes += char(i);
    return bytes + "\r\n\r\0\xff\xff\n";
}

// The far end of one line: a raw pty opened without becoming its
// controlling terminal.
class FarEnd {
public:
    // For com 12 this opens "<dir>/com12-far". A failed open leaves fd_ negative, so a test checks
    // ok() before it uses the line.
    explicit FarEnd(uint16_t com) {
        fd_ = open((lineDir() + "/com" + std::to_string(com) + "-far").c_str(),
                   O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~FarEnd() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool send(const std::string& bytes) {
        // The descriptor is non-blocking, so write may take only part of the bytes. That counts as
        // failure and the rest is not retried.
        return write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // Reads until n bytes have come (bounded as a safety net).
    std::string receive(size_t n) {
        std::string got;
        // At the deadline the bytes gathered so far are returned, so the caller's comparison fails
        // instead of the test hanging. The result can also be longer than n, since each read takes
        // whatever is waiting, up to 4096 bytes.
        int64_t deadline = nowMs() + 30000;
        while (got.size() < n && nowMs() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // Waiting in slices of 50 ms lets the loop look at the deadline again. A timeout and a
            // poll error are treated alike: try once more.
            if (poll(&p, 1, 50) <= 0) continue;
            char chunk[4096];
            ssize_t r = read(fd_, chunk, sizeof chunk);
            if (r > 0) got.append(chunk, size_t(r));
        }
        return got;
    }

private:
    int fd_ = -1;
};

// Everything the worker handed to the receive path.
struct ReceivedBytes {
    // Static because it is registered as a plain function; SetUp passes the fixture's
    // ReceivedBytes as the context. It leaves the output parameters untouched and returns 0.
    static int32_t filter(void* context, void*, const uint8_t* data, int32_t length, uint8_t**,
                          int32_t*) {
        auto* self = static_cast<ReceivedBytes*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->bytes.append(reinterpret_cast<const char*>(data), size_t(length));
        return 0;
    }
    // n counts from the start of the session object, not from the last call, because the bytes are
    // never cleared. The whole collection is returned as a copy, shorter than n if 30 seconds pass
    // first.
    std::string waitFor(size_t n) {
        int64_t deadline = nowMs() + 30000;
        for (;;) {
            {
                // The guard's scope ends before the Sleep, so the filter can append while this
                // thread waits.
                std::lock_guard<std::mutex> guard(lock);
                if (bytes.size() >= n || nowMs() > deadline) return bytes;
            }
            Sleep(5);
        }
    }
    std::mutex lock;
    std::string bytes;
};

// Runs one TerminalConnection with the real serial worker and Win32 threads against a fake window.
// A test calls start, waits for a state the window recorded, then compares bytes at either end of
// the line.
struct SerialTest : ::testing::Test {
    void SetUp() override {
        // The skip returns from SetUp before a connection exists; TearDown still runs and has to
        // cope with the null pointer.
        if (lineDir().empty()) GTEST_SKIP() << "run through tests/win/serial-pairs.sh";
        workers.set(ProtocolKind::Serial, runSerialWorker);
        env.threads = &threads;
        env.workers = &workers;
        connection = std::make_unique<TerminalConnection>(settings, window, env);
        connection->setReceiveFilter(ReceivedBytes::filter, &received);
    }
    void TearDown() override {
        if (!connection) return;
        connection->close();
        // Closing finishes only through the ticks, which the test must supply itself. The loop
        // runs until the window has recorded "destroy" and gives up after 3000 rounds of at least
        // 5 ms, about 15 seconds.
        for (int i = 0; i < 3000 && !destroyed(); ++i) {
            connection->onDisconnectTick();
            Sleep(5);
        }
        EXPECT_TRUE(destroyed());
        connection.reset();
    }
    // Sets only the fields named here; data bits, parity and flow control keep the defaults of
    // SessionInfo.
    static SessionInfo line(uint16_t com, uint32_t baud, uint16_t stopbits) {
        SessionInfo s;
        s.protocol = ProtocolKind::Serial;
        s.com = com;
        s.baudrate = baud;
        s.stopbits = stopbits;
        return s;
    }
    void start(uint16_t com, uint32_t baud, uint16_t stopbits) { start(line(com, baud, stopbits)); }
    void start(const SessionInfo& s) {
        connection->setSession(s, false);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(connection->connect(), 1);
    }
    // Disconnects and lets the ticks finish it, so that a connect can follow.
    void stop() {
        connection->disconnect();
        ASSERT_TRUE(waitState(kIdle));
        // An idle state alone does not mean the disconnect is over, so the ticks go on until
        // disconnecting() turns false.
        for (int i = 0; i < 3000 && connection->disconnecting(); ++i) {
            connection->onDisconnectTick();
            Sleep(5);
        }
        ASSERT_FALSE(connection->disconnecting());
    }
    // Looks at the latest state only. After a stop the last entry is idle, so waiting for
    // connected cannot be satisfied by the earlier session's entry; a state that has already been
    // followed by another is missed.
    bool waitState(int32_t state) {
        return window.waitFor([&] { return !window.states.empty() && window.states.back() == state; });
    }
    std::vector<int32_t> states() { return window.locked([&] { return window.states; }); }
    bool destroyed() {
        return window.locked([&] {
            return std::count(window.calls.begin(), window.calls.end(), "destroy") > 0;
        });
    }

    GlobalSettings settings;
    FakeWindow window;
    Win32ThreadStarter threads;
    WorkerRegistry workers;
    ConnectionEnv env;
    ReceivedBytes received;
    // Declared last, so it would be destroyed before the window, settings and environment it was
    // built with.
    std::unique_ptr<TerminalConnection> connection;
};

// stty's view of the pty the worker configured.
std::string sttyOfNearEnd(uint16_t com) {
    std::string command = "stty -a -F " + lineDir() + "/com" + std::to_string(com) + "-near";
    std::string text;
    // If the command cannot be started the text stays empty, and the searches for expected
    // settings then fail.
    if (FILE* out = popen(command.c_str(), "r")) {
        char chunk[512];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, out)) > 0) text.append(chunk, n);
        pclose(out);
    }
    return text;
}

TEST(SerialPortTest, DeviceNameWorksFromCom1ToCom50) {
    EXPECT_EQ(serialPort::deviceName(1), u"\\\\.\\COM1");
    EXPECT_EQ(serialPort::deviceName(12), u"\\\\.\\COM12");
    EXPECT_EQ(serialPort::deviceName(50), u"\\\\.\\COM50");
}

TEST(SerialPortTest, DcbCarriesTheSessionsLineSettingsAndNoFlowControl) {
    struct Case {
        uint32_t baud;
        uint16_t databits, parity, stopbits;
    } cases[] = {{9600, 8, NOPARITY, ONESTOPBIT},
                 {115200, 7, EVENPARITY, TWOSTOPBITS},
                 {921600, 5, SPACEPARITY, ONE5STOPBITS},
                 {300, 6, ODDPARITY, ONESTOPBIT}};
    for (const Case& c : cases) {
        SessionInfo s;
        s.baudrate = c.baud;
        s.databits = c.databits;
        s.parity = c.parity;
        s.stopbits = c.stopbits;
        DCB d = serialPort::dcb(s);
        EXPECT_EQ(d.DCBlength, 28u);
        EXPECT_EQ(d.BaudRate, c.baud);
        EXPECT_EQ(d.ByteSize, c.databits);
        EXPECT_EQ(d.Parity, c.parity);
        EXPECT_EQ(d.StopBits, c.stopbits);
        EXPECT_EQ(d.fBinary, 1u);
        // Expected for every case, NOPARITY included: the flag does not follow the session's
        // parity.
        EXPECT_EQ(d.fParity, 1u);
        // The fields are joined with OR, so the result is 0 only if each of them is 0.
        EXPECT_EQ(d.fOutxCtsFlow | d.fOutxDsrFlow | d.fOutX | d.fInX | d.fAbortOnError, 0u);
        EXPECT_EQ(d.fDtrControl, DWORD(DTR_CONTROL_DISABLE));
        EXPECT_EQ(d.fRtsControl, DWORD(RTS_CONTROL_DISABLE));
        EXPECT_EQ(d.XonLim | d.XoffLim | d.XonChar | d.XoffChar | d.EofChar | d.EvtChar, 0);
    }
    COMMTIMEOUTS t = serialPort::timeouts();
    // MAXDWORD here with both total read timeouts at 0 makes ReadFile return at once with whatever
    // is already buffered, even nothing.
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier | t.ReadTotalTimeoutConstant, 0u);
    // Win32 allows a write this many milliseconds per byte plus the constant: 100 bytes get 100 *
    // 10 + 100 = 1100 ms.
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 10u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 100u);
}

TEST(SerialPortTest, DcbCarriesTheSessionsFlowControl) {
    const struct {
        uint16_t flow;
        DWORD outX, inX, cts, dsr, rts, dtr;
    } cases[] = {
        {kFlowXonXoff, 1, 1, 0, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE},
        {kFlowRtsCts, 0, 0, 1, 0, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_DISABLE},
        {kFlowDsrDtr, 0, 0, 0, 1, RTS_CONTROL_DISABLE, DTR_CONTROL_HANDSHAKE},
        {7, 0, 0, 0, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE},  // not a known kind: none
    };
    for (const auto& c : cases) {
        SessionInfo s;
        s.flowControl = c.flow;
        const DCB d = serialPort::dcb(s);
        EXPECT_EQ(d.fOutX, c.outX) << c.flow;
        EXPECT_EQ(d.fInX, c.inX) << c.flow;
        EXPECT_EQ(d.fOutxCtsFlow, c.cts) << c.flow;
        EXPECT_EQ(d.fOutxDsrFlow, c.dsr) << c.flow;
        EXPECT_EQ(d.fRtsControl, c.rts) << c.flow;
        EXPECT_EQ(d.fDtrControl, c.dtr) << c.flow;
        // The characters and limits matter only with XON/XOFF; the test above expects them to be 0
        // for a session without flow control.
        if (c.outX) {
            EXPECT_EQ(d.XonChar, 0x11);
            EXPECT_EQ(d.XoffChar, 0x13);
            EXPECT_GT(d.XonLim, 0);
            EXPECT_GT(d.XoffLim, 0);
        }
    }
}

TEST_F(SerialTest, Com12CarriesEveryByteValueBothWaysAtTheSessionsSettings) {
    FarEnd farEnd(12);
    ASSERT_TRUE(farEnd.ok());
    start(12, 115200, TWOSTOPBITS);
    ASSERT_TRUE(waitState(kConnected));
    EXPECT_EQ(states(), (std::vector<int32_t>{kConnecting, kConnected}));
    std::string stty = sttyOfNearEnd(12);
    EXPECT_NE(stty.find("speed 115200 baud"), std::string::npos) << stty;
    // The leading space matters: stty prints "-cstopb" for one stop bit, and a search without the
    // space would match that too.
    EXPECT_NE(stty.find(" cstopb"), std::string::npos) << stty;

    std::string bytes = allBytes();
    ASSERT_TRUE(farEnd.send(bytes));
    EXPECT_TRUE(received.waitFor(bytes.size()) == bytes);
    // Sent in pieces of 100 bytes, the last one cut to what is left, so the order across several
    // sends is checked as well.
    for (size_t at = 0; at < bytes.size(); at += 100)
        ASSERT_TRUE(connection->sendBytes(bytes.data() + at, int32_t(std::min<size_t>(100, bytes.size() - at))));
    EXPECT_TRUE(farEnd.receive(bytes.size()) == bytes);
}

TEST_F(SerialTest, Com3OpensWithOneStopBit) {
    FarEnd farEnd(3);
    ASSERT_TRUE(farEnd.ok());
    start(3, 9600, ONESTOPBIT);
    ASSERT_TRUE(waitState(kConnected));
    std::string stty = sttyOfNearEnd(3);
    EXPECT_NE(stty.find("speed 9600 baud"), std::string::npos) << stty;
    EXPECT_NE(stty.find(" -cstopb"), std::string::npos) << stty;
    ASSERT_TRUE(connection->sendBytes("ping\r", 5));
    EXPECT_EQ(farEnd.receive(5), "ping\r");
}

TEST_F(SerialTest, FarEndVanishingEndsTheSessionIdle) {
    FarEnd farEnd(5);
    ASSERT_TRUE(farEnd.ok());
    start(5, 115200, ONESTOPBIT);
    ASSERT_TRUE(waitState(kConnected));
    ASSERT_TRUE(farEnd.send("before"));
    EXPECT_EQ(received.waitFor(6), "before");
    std::string pid;
    std::ifstream(lineDir() + "/com5.pid") >> pid;
    ASSERT_FALSE(pid.empty());
    // Killing the process behind the pair takes the device away while the port is open. No other
    // test here uses COM5, so none loses its line.
    kill(std::stoi(pid), SIGKILL);
    ASSERT_TRUE(waitState(kIdle));
    EXPECT_EQ(states(), (std::vector<int32_t>{kConnecting, kConnected, kIdle}));
    EXPECT_EQ(connection->failure(), "COM5 is no longer available");
}

// The pty shows the flow control the worker gave the port.
TEST_F(SerialTest, FlowControlReachesThePort) {
    const struct {
        uint16_t flow;
        // Each word starts with a space so that " ixon" cannot match inside " -ixon".
        const char* shown[3];
    } cases[] = {
        {kFlowXonXoff, {" ixon", " ixoff", " -crtscts"}},
        {kFlowRtsCts, {" -ixon", " -ixoff", " crtscts"}},
        {kFlowNone, {" -ixon", " -ixoff", " -crtscts"}},
    };
    for (const auto& c : cases) {
        SessionInfo s = line(3, 9600, ONESTOPBIT);
        s.flowControl = c.flow;
        start(s);
        ASSERT_TRUE(waitState(kConnected));
        const std::string stty = sttyOfNearEnd(3);
        for (const char* shown : c.shown) EXPECT_NE(stty.find(shown), std::string::npos) << c.flow << ": " << stty;
        // Every pass uses COM3 again, so the port has to be released before the next start.
        stop();
    }
}

// Local echo shows what went out; a per-line delay still sends every byte
// in order; a break leaves the line working.
TEST_F(SerialTest, LocalEchoLineDelayAndBreak) {
    FarEnd farEnd(12);
    ASSERT_TRUE(farEnd.ok());
    SessionInfo s = line(12, 115200, ONESTOPBIT);
    s.localEcho = true;
    s.lineEnds = LineEnds::CR;
    s.pasteLineDelayMs = 20;
    start(s);
    ASSERT_TRUE(waitState(kConnected));
    // Four line ends, one of them an empty line, so the delay meets both filled and empty lines.
    const std::string lines = "show ver\rshow run\r\rend\r";
    ASSERT_TRUE(connection->sendBytes(lines.data(), int32_t(lines.size())));
    EXPECT_EQ(farEnd.receive(lines.size()), lines);
    EXPECT_EQ(received.waitFor(lines.size()), lines);
    connection->requestBreak();
    ASSERT_TRUE(connection->sendBytes("after", 5));
    // Exactly "after" is expected next, so the break must not put a byte of its own into the data.
    EXPECT_EQ(farEnd.receive(5), "after");
    ASSERT_TRUE(farEnd.send("back"));
    // The 9 is the echoed "after" (5) plus "back" from the far end (4), on top of the lines echoed
    // earlier.
    EXPECT_EQ(received.waitFor(lines.size() + 9), lines + "after" + "back");
}

// A second session on a port one of ours holds is refused as a port that
// cannot be opened; once the first is gone the port opens again.
TEST_F(SerialTest, APortHeldByAnotherSessionIsRefused) {
    FarEnd farEnd(3);
    ASSERT_TRUE(farEnd.ok());
    start(3, 9600, ONESTOPBIT);
    ASSERT_TRUE(waitState(kConnected));
    // Declared outside the block so that it outlives the second connection, which reports to it.
    FakeWindow secondWindow;
    {
        TerminalConnection second(settings, secondWindow, env);
        second.setSession(line(3, 9600, ONESTOPBIT), false);
        ASSERT_EQ(second.connect(), 1);
        ASSERT_TRUE(secondWindow.waitFor(
            [&] { return !secondWindow.states.empty() && secondWindow.states.back() == kIdle; }));
        EXPECT_EQ(second.failure(), "Cannot open COM3");
        // TearDown closes only the fixture's connection, so this one is closed and ticked here
        // until its own window records "destroy".
        second.close();
        for (int i = 0; i < 3000 && secondWindow.locked([&] {
                            return std::count(secondWindow.calls.begin(), secondWindow.calls.end(), "destroy") == 0;
                        });
             ++i) {
            second.onDisconnectTick();
            Sleep(5);
        }
    }
    stop();
    start(3, 9600, ONESTOPBIT);
    ASSERT_TRUE(waitState(kConnected));
    // The successful session leaves no failure text.
    EXPECT_EQ(connection->failure(), "");
}

TEST_F(SerialTest, PortThatDoesNotExistEndsIdle) {
    // No pair is linked as COM44, so the open fails and the states go from connecting to idle
    // without connected between them.
    start(44, 9600, ONESTOPBIT);
    ASSERT_TRUE(waitState(kIdle));
    EXPECT_EQ(states(), (std::vector<int32_t>{kConnecting, kIdle}));
    EXPECT_EQ(connection->failure(), "Cannot open COM44");
}

}  // namespace
