// forward_bench: the throughput of a local forward (-L) of the SSH2 worker
// beside OpenSSH's `ssh -N -L`, in the same run, against the same
// throw-away sshd of the "forwards" profile (tests/servers/sshd.sh, root
// only) and the same two servers on loopback: one that takes everything
// (upload: the client sends N MiB, timed until the server has it all) and
// one that sends N MiB at once (download: timed until the client's end of
// file). Each figure is the best of the runs. Prints figures; never
// registered in ctest. --quick for a smoke run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchClock.h"
#include "config/GlobalSettings.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WindowSide.h"
#include "net/WorkerRegistry.h"
#include "net/ssh/SshLibrary.h"
#include "net/ssh/SshWorker.h"

namespace {

// Times the same upload and download routines over several local forwards: first those of an
// in-process TerminalConnection running runSshWorker, then those of ssh child processes. Bytes go
// from a plain client socket to the forward's listening port, on through sshd, and end at (or
// start from) a Server thread in this process, so both ends of a transfer read the same clock. The
// sshd must be up before its credentials and known_hosts are read, and it is stopped only after
// the last client. A failed transfer is carried as -1 seconds and ends up printed as a rate of
// 0.0.
constexpr int kPort = KESTRUM_BENCH_FORWARD_PORT;

// A file that cannot be opened yields an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Binding to port 0 makes the kernel pick a port, which getsockname then reads back. The socket is
// closed again so that the forward can bind the number itself.
uint16_t freePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// The caller owns the returned descriptor; on -1 it has already been closed.
int connectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A loopback server: "sink" reads every connection to its end and counts,
// "source" sends `bytes` on every connection and closes it.
class Server {
public:
    // The socket is bound and listening before the thread starts, so port() is valid once the
    // constructor returns and early clients wait in the backlog. SOCK_CLOEXEC keeps the listener
    // out of the ssh children started later.
    Server(bool source, size_t bytes) : source_(source), bytes_(bytes) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t length = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 16);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The join comes before the close, so serve() never polls a closed descriptor. An idle thread
    // notices stop_ within one 50 ms poll; a busy one finishes its connection first.
    ~Server() {
        stop_.store(true);
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    // Sink: the seconds at which the last connection's bytes were all in.
    double doneAt() const { return doneAt_.load(); }
    void reset() { doneAt_.store(0); }

private:
    // Connections are served strictly one after another, so a transfer starts only when the
    // previous connection, including a probe from waitListening, has ended.
    void serve() {
        std::vector<char> chunk(1 << 16, 'x');
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            size_t total = 0;
            if (source_) {
                while (total < bytes_) {
                    // The min trims the last chunk so that exactly bytes_ are sent. MSG_NOSIGNAL
                    // turns a closed peer into an error return, where SIGPIPE would end the whole
                    // benchmark.
                    ssize_t n = send(c, chunk.data(), std::min(chunk.size(), bytes_ - total), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    total += size_t(n);
                }
            } else {
                for (;;) {
                    ssize_t n = recv(c, chunk.data(), chunk.size(), 0);
                    if (n <= 0) break;
                    total += size_t(n);
                    // Stamped on the read that completes the count, not at end of file, so the
                    // close is not timed. A probe connection that carries no data never reaches
                    // bytes_ and leaves the value at 0.
                    if (total >= bytes_) doneAt_.store(nowSeconds());
                }
            }
            close(c);
        }
    }
    bool source_;
    size_t bytes_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<double> doneAt_{0};
};

// Upload through listenPort into the sink; seconds, or -1.
double upload(uint16_t listenPort, Server& sink, size_t bytes) {
    // Zero means "not finished yet"; without the reset the wait below would end at once on the
    // previous run's time.
    sink.reset();
    int fd = connectTo(listenPort);
    if (fd < 0) return -1;
    std::vector<char> chunk(1 << 16, 'u');
    const double t0 = nowSeconds();
    for (size_t sent = 0; sent < bytes;) {
        ssize_t n = send(fd, chunk.data(), std::min(chunk.size(), bytes - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        sent += size_t(n);
    }
    // Ends the stream in the sending direction only; the descriptor stays open until the sink has
    // reported or the wait has run out.
    shutdown(fd, SHUT_WR);
    // Gives up after 60000 sleeps of 1 ms, about a minute. The sleep does not coarsen the result,
    // because the finishing time is taken by the sink's own thread.
    for (int i = 0; i < 60000 && sink.doneAt() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double done = sink.doneAt();
    close(fd);
    return done == 0 ? -1 : done - t0;
}

// Download from the source through listenPort; seconds, or -1.
double download(uint16_t listenPort, size_t bytes) {
    int fd = connectTo(listenPort);
    if (fd < 0) return -1;
    std::vector<char> chunk(1 << 16);
    const double t0 = nowSeconds();
    size_t got = 0;
    for (;;) {
        ssize_t n = recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    const double t = nowSeconds() - t0;
    close(fd);
    // A connection that breaks early leaves got short of bytes, and its time is discarded.
    return got == bytes ? t : -1;
}

// Tries up to 3000 times, 10 ms apart, so roughly 30 seconds. A successful probe is a real
// connection to the forward, closed without sending anything.
bool waitListening(uint16_t port) {
    for (int i = 0; i < 3000; ++i) {
        int fd = connectTo(port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The least a TerminalConnection needs as its window. Timer requests are dropped, which is why
// main has to call onDisconnectTick itself.
class QuietWindow : public WindowSide {
public:
    void notifyReceived(int32_t) override {}
    void notifyState(ConnectionState s) override { state.store(s); }
    void setTimer(uint32_t, uint32_t) override {}
    void killTimer(uint32_t) override {}
    void destroyTerminal() override {}
    void* windowHandle() const override { return nullptr; }
    std::atomic<ConnectionState> state{ConnectionState::Idle};
};

struct Result {
    double up = -1, down = -1;  // best seconds
};

void best(double& into, double seconds) {
    if (seconds > 0 && (into < 0 || seconds < into)) into = seconds;
}

// The two directions take turns and never overlap, so neither competes with the other for the
// link. A failed run does not stop the later ones.
void measure(uint16_t upPort, uint16_t downPort, Server& sink, size_t bytes, int runs, Result& r) {
    for (int i = 0; i < runs; ++i) {
        best(r.up, upload(upPort, sink, bytes));
        best(r.down, download(downPort, bytes));
    }
}

void print(const char* who, const Result& r, size_t bytes) {
    const double mib = double(bytes) / double(1 << 20);
    // For example, 256 MiB in 0.5 s gives 512.0.
    auto rate = [&](double s) { return s > 0 ? mib / s : 0.0; };
    std::printf("%-44s upload %8.1f MiB/s   download %8.1f MiB/s\n", who, rate(r.up), rate(r.down));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const size_t bytes = quick ? (16u << 20) : (256u << 20);
    const int runs = quick ? 1 : 3;
    const std::string state = KESTRUM_BENCH_FORWARD_STATE;
    const std::string script = KESTRUM_SSHD_SCRIPT;
    const std::string start = script + " start " + state + " " + std::to_string(kPort) + " main ed25519,ecdsa,rsa forwards";
    // A zero exit status is not enough; the ready file for this port must exist too. Returning 0
    // makes a machine without the test server a skip, not a failure.
    if (std::system(start.c_str()) != 0 || access((state + "/port-" + std::to_string(kPort) + "/ready").c_str(), F_OK) != 0) {
        std::printf("forward_bench: no test sshd (needs root); nothing measured\n");
        return 0;
    }
    // The first line holds the user name, the second the password.
    std::istringstream credentials(readFile(state + "/credentials"));
    std::string user, password;
    std::getline(credentials, user);
    std::getline(credentials, password);
    const std::string knownHosts = state + "/port-" + std::to_string(kPort) + "/known_hosts";
    // Both servers live until main returns, so every client is measured against the same two
    // ports.
    Server sink(false, bytes), source(true, bytes);
    std::printf("forward_bench: %zu MiB each way, best of %d, through sshd on 127.0.0.1:%d\n", bytes >> 20, runs,
                kPort);

    {
        knetSshInit();
        knetSetKnownHostsFile(knownHosts.c_str());
        GlobalSettings settings;
        QuietWindow window;
        StdThreadStarter threads;
        WorkerRegistry workers;
        workers.set(ProtocolKind::SSH2, runSshWorker);
        ConnectionEnv env;
        env.threads = &threads;
        env.workers = &workers;
        // The settings, window, thread starter and registry are declared before the connection, so
        // they are destroyed after it.
        TerminalConnection connection(settings, window, env);
        const uint16_t upPort = freePort(), downPort = freePort();
        SessionInfo s;
        s.sshHost = "127.0.0.1";
        s.sshPort = uint16_t(kPort);
        s.user = user;
        s.password = password;
        s.forwards = {{ForwardKind::Local, "127.0.0.1", upPort, "127.0.0.1", sink.port()},
                      {ForwardKind::Local, "127.0.0.1", downPort, "127.0.0.1", source.port()}};
        connection.setSession(s, false);
        connection.connect();
        Result r;
        if (waitListening(upPort) && waitListening(downPort)) measure(upPort, downPort, sink, bytes, runs, r);
        print("Kestrum SSH2 worker, local forward", r, bytes);
        connection.disconnect();
        // Stands in for the window's timer: up to 400 ticks 10 ms apart, about 4 seconds, ending
        // as soon as the disconnect is complete.
        for (int i = 0; i < 400 && connection.disconnecting(); ++i) {
            connection.onDisconnectTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    struct Variant {
        const char* name;
        std::vector<std::string> options;
    } variants[] = {
        {"OpenSSH ssh -N -L, its own cipher choice", {}},
        {"OpenSSH ssh -N -L, aes128-ctr + hmac-sha2-256", {"-c", "aes128-ctr", "-m", "hmac-sha2-256"}},
    };
    for (const Variant& v : variants) {
        const uint16_t upPort = freePort(), downPort = freePort();
        // The empty configuration file keeps the user's own ssh settings out of the figures, and
        // BatchMode prevents a prompt from blocking the run. ExitOnForwardFailure makes ssh quit
        // if it cannot set up a requested forward.
        std::vector<std::string> args = {"ssh", "-F", "/dev/null", "-N", "-p", std::to_string(kPort), "-i",
                                         state + "/client_key", "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
                                         "-o", "LogLevel=ERROR", "-o", "ExitOnForwardFailure=yes", "-o",
                                         "UserKnownHostsFile=" + knownHosts, "-o", "StrictHostKeyChecking=yes",
                                         "-L", std::to_string(upPort) + ":127.0.0.1:" + std::to_string(sink.port()),
                                         "-L",
                                         std::to_string(downPort) + ":127.0.0.1:" + std::to_string(source.port())};
        args.insert(args.end(), v.options.begin(), v.options.end());
        args.push_back(user + "@127.0.0.1");
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv2;
            // The pointers refer to the strings in args, which stay alive until execvp replaces
            // the process; the array must end in a null pointer.
            for (const std::string& a : args) argv2.push_back(const_cast<char*>(a.c_str()));
            argv2.push_back(nullptr);
            execvp(argv2[0], argv2.data());
            // Reached only if execvp fails. _exit skips the destructors and the flushing of stdio
            // buffers copied from the parent.
            _exit(127);
        }
        Result r;
        if (pid > 0 && waitListening(upPort) && waitListening(downPort)) measure(upPort, downPort, sink, bytes, runs, r);
        print(v.name, r, bytes);
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Reaps the child, so this ssh is gone before the next variant starts.
            waitpid(pid, nullptr, 0);
        }
    }
    std::system((script + " stop " + state + " " + std::to_string(kPort)).c_str());
    return 0;
}
