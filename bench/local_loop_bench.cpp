// local_loop_bench: figures for the connection engine, taken through the
// real TerminalConnection with its real worker threads.
//  1. Local-loop throughput: pastes of generated shell output go through the
//     send queue, the pump's 64-byte pieces, the interpreter and the buffer.
//  2. Latency of an idle local loop from enqueue to the echoed byte in the
//     buffer (the repaint notice is sent right after the buffer unlock).
//  3. A socket pair as the transport: receive throughput and the latency of
//     one arriving byte, for the classic loop (pump with its 10 ms wait, then
//     one zero-timeout read) and for runTransportLoop.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/vtcorpus.h"
#include "config/GlobalSettings.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/TransportLoop.h"
#include "net/WindowSide.h"
#include "net/WorkerRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Counts repaint notices and remembers when the last one came. It wakes a
// waiter only once the count it waits for is reached, so that the waiting
// thread does not cost the worker a wake-up per piece.
class BenchWindow : public WindowSide {
public:
    void notifyReceived(int32_t) override {
        int64_t t = nowNs();
        std::lock_guard<std::mutex> guard(lock);
        ++notices;
        lastNoticeNs = t;
        if (notices >= wakeAt) changed.notify_all();
    }
    void notifyState(ConnectionState s) override {
        std::lock_guard<std::mutex> guard(lock);
        state = s;
        changed.notify_all();
    }
    void setTimer(uint32_t, uint32_t) override {}
    void killTimer(uint32_t) override {}
    void destroyTerminal() override {}
    void* windowHandle() const override { return nullptr; }

    template <class Pred>
    void waitFor(Pred pred) {
        std::unique_lock<std::mutex> lk(lock);
        changed.wait(lk, pred);
    }
    void waitForNotices(uint64_t count) {
        std::unique_lock<std::mutex> lk(lock);
        wakeAt = count;
        changed.wait(lk, [&] { return notices >= count; });
        wakeAt = 0;
    }

    std::mutex lock;
    std::condition_variable changed;
    uint64_t notices = 0;
    uint64_t wakeAt = 0;
    int64_t lastNoticeNs = 0;
    ConnectionState state = ConnectionState::Idle;
};

struct Latency {
    double medianUs, p99Us, maxUs;
};

Latency summarize(std::vector<int64_t> ns) {
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return double(ns[size_t(q * double(ns.size() - 1))]) / 1000.0; };
    return {at(0.5), at(0.99), double(ns.back()) / 1000.0};
}

// ---- the socket-pair transport ----
int gFd = -1;                      // worker end of the socket pair
std::atomic<uint64_t> gReceived{0};  // bytes handed to onReceive

int32_t discard(void*, const uint8_t*, int32_t length) { return length; }

int32_t readOnce(void* handle) {
    static thread_local uint8_t buf[8191];
    ssize_t n = recv(gFd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return -1;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    gReceived.fetch_add(uint64_t(n));
    static_cast<TerminalConnection*>(handle)->onReceive(buf, int32_t(n));
    return 1;
}

// The loop as first designed: the pump waits up to 10 ms on an empty queue,
// then one zero-timeout read.
void classicWorker(TerminalConnection& c) {
    c.reportState(ConnectionState::Connected);
    while (c.running()) {
        if (!c.pump(discard, nullptr, PumpMode::Wait)) break;
        pollfd p{gFd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && readOnce(&c) < 0) break;
    }
    c.reportState(ConnectionState::Idle);
}

void mendedWorker(TerminalConnection& c) {
    c.reportState(ConnectionState::Connected);
    TransportLoop loop;
    loop.write = discard;
    loop.handle = &c;
    loop.readOnce = readOnce;
    loop.waitFd = gFd;
    runTransportLoop(c, loop);
    c.reportState(ConnectionState::Idle);
}

struct Terminal {
    Terminal(ProtocolKind kind, const WorkerRegistry& workers) {
        env.threads = &threads;
        env.workers = &workers;
        connection = std::make_unique<TerminalConnection>(settings, window, env);
        SessionInfo session;
        session.protocol = kind;
        connection->setSession(session, false);
        connection->connect();
        window.waitFor([&] { return window.state == ConnectionState::Connected; });
    }
    ~Terminal() {
        connection->disconnect();
        window.waitFor([&] { return window.state == ConnectionState::Idle; });
        connection.reset();  // the worker has reported its end; the join is short
    }
    uint64_t notices() {
        std::lock_guard<std::mutex> guard(window.lock);
        return window.notices;
    }

    GlobalSettings settings;
    BenchWindow window;
    StdThreadStarter threads;
    ConnectionEnv env;
    std::unique_ptr<TerminalConnection> connection;
};

void localThroughput(const WorkerRegistry& workers, vtcorpus::Kind kind, const char* name,
                     size_t bytes) {
    const std::string corpus = vtcorpus::generate(kind, bytes);
    constexpr size_t kPaste = 4096;
    Terminal t(ProtocolKind::Local, workers);
    uint64_t pieces = 0;
    int64_t start = nowNs();
    for (size_t at = 0; at < corpus.size(); at += kPaste) {
        size_t n = std::min(kPaste, corpus.size() - at);
        pieces += (n + 63) / 64;
        SendItem item = SendItem::copyOf(corpus.data() + at, int32_t(n));
        for (;;) {
            uint64_t seen = t.notices();
            if (t.connection->enqueue(item)) break;
            // Queue full: wait until about one paste has gone through, so the
            // producer does not wake for every piece.
            t.window.waitForNotices(seen + kPaste / 64);
        }
    }
    t.window.waitForNotices(pieces);
    double seconds = double(t.window.lastNoticeNs - start) / 1e9;
    std::printf("| local loop, %-6s | %7.1f MB | %8.1f MB/s | %9.0f |\n", name,
                double(corpus.size()) / 1e6, double(corpus.size()) / 1e6 / seconds,
                double(pieces) / seconds);
}

// Sends one byte into an idle terminal and waits for its repaint notice.
template <class Send>
Latency idleLatency(Terminal& t, int samples, Send send) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> gapUs(500, 2500);
    std::vector<int64_t> ns;
    for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));  // let it go idle
        uint64_t before = t.notices();
        int64_t t0 = nowNs();
        send(i);
        t.window.waitForNotices(before + 1);
        std::lock_guard<std::mutex> guard(t.window.lock);
        ns.push_back(t.window.lastNoticeNs - t0);
    }
    return summarize(ns);
}

void printLatency(const char* what, const Latency& l) {
    std::printf("| %-38s | %8.1f | %8.1f | %8.1f |\n", what, l.medianUs, l.p99Us, l.maxUs);
}

struct SocketRun {
    double mbPerSecond;
    Latency latency;
};

SocketRun socketRun(const WorkerRegistry& workers, ProtocolKind kind, size_t bytes, int samples) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    gFd = fds[0];
    gReceived = 0;
    SocketRun run{};
    {
        Terminal t(kind, workers);
        const std::string corpus = vtcorpus::generate(vtcorpus::Kind::Log, bytes);
        int64_t start = nowNs();
        std::thread remote([&] {
            for (size_t at = 0; at < corpus.size();) {
                ssize_t n = send(fds[1], corpus.data() + at, std::min<size_t>(8191, corpus.size() - at), 0);
                if (n <= 0) break;
                at += size_t(n);
            }
        });
        t.window.waitFor([&] { return gReceived.load() >= corpus.size(); });
        int64_t end = nowNs();
        remote.join();
        run.mbPerSecond = double(corpus.size()) / 1e6 / (double(end - start) / 1e9);
        run.latency = idleLatency(t, samples, [&](int) {
            if (send(fds[1], "x", 1, 0) != 1) std::abort();
        });
    }
    close(fds[0]);
    close(fds[1]);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    size_t mb = quick ? 1 : 16;
    int samples = quick ? 200 : 2000;

    WorkerRegistry workers;
    workers.set(ProtocolKind::SSH2, classicWorker);
    workers.set(ProtocolKind::Telnet, mendedWorker);

    std::printf("Local loop throughput (4096-byte pastes, 64-byte pieces, one lock and one\n"
                "repaint notice per piece)\n\n");
    std::printf("| corpus                | size      | throughput    | pieces/s  |\n");
    std::printf("|-----------------------|-----------|---------------|-----------|\n");
    localThroughput(workers, vtcorpus::Kind::Log, "log", mb << 20);
    localThroughput(workers, vtcorpus::Kind::Colour, "colour", mb << 20);

    std::printf("\nLatency to the screen of an idle worker (%d samples, 0.5-2.5 ms apart), us\n\n",
                samples);
    std::printf("| path                                   | median   | p99      | max      |\n");
    std::printf("|----------------------------------------|----------|----------|----------|\n");
    {
        Terminal t(ProtocolKind::Local, workers);
        printLatency("local loop: enqueue -> echo in buffer",
                     idleLatency(t, samples, [&](int i) {
                         char c = (i % 70 == 69) ? '\n' : 'x';
                         t.connection->sendBytes(&c, 1);
                     }));
    }
    SocketRun classic = socketRun(workers, ProtocolKind::SSH2, quick ? (256 << 10) : (2 << 20),
                                  quick ? 50 : 500);
    SocketRun mended = socketRun(workers, ProtocolKind::Telnet, mb << 20, samples);
    printLatency("socket, classic loop: byte -> buffer", classic.latency);
    printLatency("socket, worker loop: byte -> buffer", mended.latency);

    std::printf("\nReceive throughput over a socket pair (8191-byte reads)\n\n");
    std::printf("| loop                                   | throughput    |\n");
    std::printf("|----------------------------------------|---------------|\n");
    std::printf("| classic (pump waits 10 ms, then reads) | %8.2f MB/s |\n", classic.mbPerSecond);
    std::printf("| worker loop (waits only when idle)     | %8.2f MB/s |\n", mended.mbPerSecond);
    return 0;
}
