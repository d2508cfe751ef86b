// telnet_bench: Telnet receive throughput of the Telnet worker through the
// whole path (worker, Telnet layer, interpreter, screen buffer) against
// PuTTY's command-line client (`plink -telnet`, output to /dev/null), both
// fed by the same loopback peer: a socat listener on 127.0.0.1 that sends a
// generated corpus to each connection and closes. Each run is timed from
// connect to the end of the connection; client CPU from getrusage. Best of
// three runs each, alternating. Prints figures; never registered in ctest.
//   telnet_bench [--quick] [MB]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/vtcorpus.h"
#include "config/GlobalSettings.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WindowSide.h"
#include "net/WorkerRegistry.h"
#include "net/telnet/TelnetWorker.h"

namespace {

constexpr int kPort = KESTRUM_BENCH_TELNET_PORT;

struct Figures {
    double seconds = 1e9;
    double cpu = 0;
    double bytes = 0;
    void keepBest(double s, double c, double b) {
        if (s < seconds) {
            seconds = s;
            cpu = c;
            bytes = b;
        }
    }
};

// Counts what reaches the receive path and wakes the main thread at the end.
class BenchWindow : public WindowSide {
public:
    void notifyReceived(int32_t) override {}
    void notifyState(ConnectionState s) override {
        std::lock_guard<std::mutex> guard(lock);
        state = s;
        ++notices;
        changed.notify_all();
    }
    void setTimer(uint32_t, uint32_t) override {}
    void killTimer(uint32_t) override {}
    void destroyTerminal() override {}
    void* windowHandle() const override { return nullptr; }
    static int32_t count(void* context, void*, const uint8_t*, int32_t length, uint8_t**, int32_t*) {
        static_cast<BenchWindow*>(context)->bytes += uint64_t(length);  // worker thread only
        return 0;
    }
    // Waits for the connection's end (idle after connected).
    bool waitEnded() {
        std::unique_lock<std::mutex> lk(lock);
        return changed.wait_for(lk, std::chrono::seconds(300), [&] { return notices >= 2 && state == ConnectionState::Idle; });
    }
    std::mutex lock;
    std::condition_variable changed;
    ConnectionState state = ConnectionState::Idle;
    int notices = 0;
    uint64_t bytes = 0;
};

bool kestrumRun(Figures& f) {
    GlobalSettings settings;
    BenchWindow window;
    StdThreadStarter threads;
    WorkerRegistry workers;
    workers.set(ProtocolKind::Telnet, runTelnetWorker);
    ConnectionEnv env;
    env.threads = &threads;
    env.workers = &workers;
    TerminalConnection connection(settings, window, env);
    connection.setReceiveFilter(BenchWindow::count, &window);
    SessionInfo s;
    s.protocol = ProtocolKind::Telnet;
    s.telnetHost = "127.0.0.1";
    s.telnetPort = kPort;
    connection.setSession(s, false);
    double cpu0 = selfCpu(), t0 = nowSeconds();
    connection.connect();
    bool ended = window.waitEnded();
    double seconds = nowSeconds() - t0, cpu = selfCpu() - cpu0;
    connection.close();
    for (int i = 0; i <= TerminalConnection::kDisconnectTicks; ++i) connection.onDisconnectTick();
    f.keepBest(seconds, cpu, double(window.bytes));
    return ended;
}

// plink with its input on a pipe held open (an end of input would end the
// session early) and its output on /dev/null; it ends when the peer closes.
bool plinkRun(Figures& f) {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    double t0 = nowSeconds();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        std::string port = std::to_string(kPort);
        execlp("plink", "plink", "-batch", "-telnet", "-P", port.c_str(), "127.0.0.1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(devNull);
    int status = 0;
    rusage r{};
    bool ok = pid > 0 && wait4(pid, &status, 0, &r) == pid;
    close(in[1]);
    f.keepBest(nowSeconds() - t0, cpuOf(r), 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    size_t megabytes = quick ? 5 : 50;
    if (argc > 1 && !quick) megabytes = size_t(std::atoi(argv[1]));
    std::string corpusPath = "/tmp/kestrum-telnet-bench-" + std::to_string(getpid());
    std::string corpus = vtcorpus::generate(vtcorpus::Kind::Colour, megabytes / 2 * 1000000) +
                         vtcorpus::generate(vtcorpus::Kind::Log, megabytes / 2 * 1000000);
    std::ofstream(corpusPath, std::ios::binary) << corpus;

    // The peer: every connection gets the corpus, then the close; what a
    // client sends (plink negotiates first) is read and dropped.
    std::string listen = "TCP-LISTEN:" + std::to_string(kPort) + ",bind=127.0.0.1,reuseaddr,fork";
    std::string source = "OPEN:" + corpusPath + ",rdonly!!OPEN:/dev/null,wronly";
    pid_t peer = fork();
    if (peer == 0) {
        setpgid(0, 0);
        execlp("socat", "socat", listen.c_str(), source.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    Figures kestrum, plink;
    bool ok = true;
    for (int run = 0; run < 3 && ok; ++run) ok = kestrumRun(kestrum) && plinkRun(plink);
    kill(-peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    std::remove(corpusPath.c_str());
    if (!ok) {
        std::fprintf(stderr, "telnet_bench: a run failed (is plink from putty-tools installed?)\n");
        return 1;
    }
    double mb = double(corpus.size()) / 1e6;
    std::printf("Telnet receive, %.1f MB corpus (colour + log) from a socat peer on loopback, best of 3\n", mb);
    std::printf("| client | MB/s | CPU s | CPU/byte vs plink |\n|---|---:|---:|---:|\n");
    std::printf("| Kestrum (worker, interpreter, buffer) | %.1f | %.2f | %.2fx |\n", mb / kestrum.seconds,
                kestrum.cpu, kestrum.cpu / plink.cpu);
    std::printf("| plink -telnet > /dev/null | %.1f | %.2f | 1.00x |\n", mb / plink.seconds, plink.cpu);
    std::printf("throughput ratio Kestrum/plink: %.2fx; bytes shown %.0f of %zu\n",
                plink.seconds / kestrum.seconds, kestrum.bytes, corpus.size());
    return kestrum.bytes == double(corpus.size()) ? 0 : 1;
}
