// ssh_bench: the SSH2 shell worker against the OpenSSH client and PuTTY's
// plink, all talking to the same throw-away sshd on loopback
// (tests/servers/sshd.sh, root only).
//  1. Receive throughput of a shell channel: `cat` of a generated corpus,
//     through the whole path (worker, interpreter, screen buffer) against
//     `ssh -tt host cat corpus > /dev/null`, whose connection set-up
//     (`ssh -tt host true`) is subtracted; the same for `plink -ssh -t`, with
//     the server's host keys pinned by fingerprint. Client CPU time from
//     getrusage.
//  2. Keystroke round trip: a key to its echo by the remote shell, against
//     the OpenSSH client on pipes.
//  3. Paste: 1 MiB of text lines into `head -c 1048576 > file` on a raw pty,
//     from the paste's enqueue to the shell's next line, against
//     `ssh -tt host '...' < file` less its set-up; both files are compared
//     with the text byte for byte. --paste runs this part alone.
// Prints figures; never registered in ctest. --quick for a smoke run.
#include "bench/BenchClock.h"
#include "bench/BenchStats.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/vtcorpus.h"
#include "config/GlobalSettings.h"
#include "net/TerminalConnection.h"
#include "net/ThreadStarter.h"
#include "net/WindowSide.h"
#include "net/WorkerRegistry.h"
#include "net/ssh/SshLibrary.h"
#include "net/ssh/SshWorker.h"

namespace {

constexpr int kPort = KESTRUM_BENCH_SSH_PORT;
const char kEndMarker[] = "KESTRUM-BENCH-END";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Finds a marker in a byte stream that arrives in chunks.
class MarkerScanner {
public:
    explicit MarkerScanner(const char* marker) : marker_(marker) {}
    bool feed(const uint8_t* data, size_t length) {
        const char* text = reinterpret_cast<const char*>(data);
        size_t keep = marker_.size() - 1;
        // Across the seam with the last chunk, then within this one.
        std::string seam = tail_ + std::string(text, std::min(length, keep));
        bool found = seam.find(marker_) != std::string::npos ||
                     memmem(text, length, marker_.data(), marker_.size()) != nullptr;
        tail_ = length >= keep ? std::string(text + length - keep, keep)
                               : (tail_ + std::string(text, length));
        if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
        return found;
    }

private:
    std::string marker_;
    std::string tail_;
};

// The window side of the benchmarked terminal: lets the main thread wait for
// a state, or for a marker in the received bytes (seen by the receive
// filter, timed at the repaint notice that follows its chunk).
class BenchWindow : public WindowSide {
public:
    void notifyReceived(int32_t) override {
        std::lock_guard<std::mutex> guard(lock);
        if (markerSeen && markerAt == 0) {
            markerAt = nowSeconds();
            changed.notify_all();
        }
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

    static int32_t filter(void* context, void*, const uint8_t* data, int32_t length, uint8_t**,
                          int32_t*) {
        auto* self = static_cast<BenchWindow*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->bytes += uint64_t(length);
        if (self->scanner.feed(data, size_t(length))) {
            self->markerSeen = true;
            // A dropped chunk gets no repaint notice: its marker ends the run here.
            if (self->dropChunks) {
                self->markerAt = nowSeconds();
                self->changed.notify_all();
            }
        }
        return self->dropChunks ? 1 : 0;
    }

    void expect(const char* marker) {
        std::lock_guard<std::mutex> guard(lock);
        scanner = MarkerScanner(marker);
        markerSeen = false;
        markerAt = 0;
        bytes = 0;
    }
    bool waitMarker(int seconds) {
        std::unique_lock<std::mutex> lk(lock);
        return changed.wait_for(lk, std::chrono::seconds(seconds), [&] { return markerAt != 0; });
    }
    bool waitState(ConnectionState s) {
        std::unique_lock<std::mutex> lk(lock);
        return changed.wait_for(lk, std::chrono::seconds(30), [&] { return state == s; });
    }

    std::mutex lock;
    std::condition_variable changed;
    ConnectionState state = ConnectionState::Idle;
    bool markerSeen = false;
    double markerAt = 0;
    MarkerScanner scanner{kEndMarker};
    uint64_t bytes = 0;       // received since expect()
    bool dropChunks = false;  // transport only: the filter drops every chunk
};

struct Figures {
    double seconds = 0;
    double cpu = 0;
    double bytes = 0;
};

struct Server {
    std::string state, user, password, corpus;
};

// ---- Kestrum's worker ----

struct KestrumClient {
    explicit KestrumClient(const Server& server) {
        workers.set(ProtocolKind::SSH2, runSshWorker);
        env.threads = &threads;
        env.workers = &workers;
        connection = std::make_unique<TerminalConnection>(settings, window, env);
        connection->setReceiveFilter(BenchWindow::filter, &window);
        SessionInfo s;
        s.sshHost = "127.0.0.1";
        s.sshPort = kPort;
        s.user = server.user;
        s.password = server.password;
        connection->setSession(s, false);
        connection->connect();
    }
    ~KestrumClient() {
        connection->disconnect();
        for (int i = 0; i < 400 && connection->disconnecting(); ++i) {
            connection->onDisconnectTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void type(const std::string& text) { connection->sendBytes(text.data(), int32_t(text.size())); }
    bool command(const std::string& text, const char* marker, int seconds) {
        window.expect(marker);
        type(text);
        return window.waitMarker(seconds);
    }

    GlobalSettings settings;
    BenchWindow window;
    StdThreadStarter threads;
    WorkerRegistry workers;
    ConnectionEnv env;
    std::unique_ptr<TerminalConnection> connection;
};

// One `cat` of the corpus on an open session; with dropChunks the receive
// filter drops every chunk, which leaves the transport alone.
bool kestrumRun(KestrumClient& client, const Server& server, bool dropChunks, Figures& f) {
    {
        std::lock_guard<std::mutex> guard(client.window.lock);
        client.window.dropChunks = dropChunks;
    }
    client.window.expect(kEndMarker);
    double cpu0 = selfCpu(), t0 = nowSeconds();
    client.type("cat " + server.corpus + "; echo KESTRUM-BENCH''-END\r");
    if (!client.window.waitMarker(300)) return false;
    f.seconds = client.window.markerAt - t0;
    f.cpu = selfCpu() - cpu0;
    std::lock_guard<std::mutex> guard(client.window.lock);
    f.bytes = double(client.window.bytes);
    client.window.dropChunks = false;
    return true;
}

bool kestrumRoundTrips(const Server& server, int samples, std::vector<double>& out) {
    KestrumClient client(server);
    if (!client.window.waitState(ConnectionState::Connected)) return false;
    if (!client.command("echo READY''-2\r", "READY-2", 20)) return false;
    for (int i = 0; i < samples; ++i) {
        client.window.expect("x");
        double t0 = nowSeconds();
        client.type("x");
        if (!client.window.waitMarker(10)) return false;
        out.push_back((client.window.markerAt - t0) * 1e6);
        if (i % 10 == 9) client.type("\x15");  // ^U: the line never wraps (no redraws)
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (i * 397) % 2000));
    }
    return true;
}

// ---- the OpenSSH client ----

std::vector<std::string> sshArgs(const Server& s, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"ssh", "-F", "/dev/null", "-tt", "-p", std::to_string(kPort),
                                     "-i", s.state + "/client_key", "-o", "IdentitiesOnly=yes",
                                     "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                                     "-o", "UserKnownHostsFile=" + s.state + "/port-" +
                                               std::to_string(kPort) + "/known_hosts",
                                     "-o", "StrictHostKeyChecking=yes"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

pid_t spawn(const std::vector<std::string>& args, int in, int out) {
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// One ssh run with stdin and stdout on /dev/null: wall time and its CPU.
bool sshRun(const std::vector<std::string>& args, Figures& f) {
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    double t0 = nowSeconds();
    pid_t pid = spawn(args, devNull, devNull);
    close(devNull);
    int status = 0;
    rusage r{};
    if (pid < 0 || wait4(pid, &status, 0, &r) != pid) return false;
    f.seconds = nowSeconds() - t0;
    f.cpu = cpuOf(r);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One `cat` of the corpus by a client whose command line ends with the
// remote command, less its connection set-up (the same line with `true`).
bool catRun(const std::vector<std::string>& client, const Server& s, Figures& f) {
    std::vector<std::string> setup = client, transfer = client;
    setup.push_back("true");
    transfer.push_back("cat " + s.corpus);
    Figures base;
    if (!sshRun(setup, base) || !sshRun(transfer, f)) return false;
    f.seconds -= base.seconds;
    f.cpu -= base.cpu;
    return true;
}

bool opensshRun(const Server& s, const std::vector<std::string>& cipher, Figures& f) {
    std::vector<std::string> extra = cipher;
    extra.push_back(s.user + "@127.0.0.1");
    return catRun(sshArgs(s, extra), s, f);
}

// ---- paste ----

constexpr size_t kPasteBytes = 1u << 20;

// Text lines as a paste holds them (line feeds only), every printable byte.
std::string pasteText() {
    std::string text;
    for (int i = 0; text.size() < kPasteBytes; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        for (int c = 0; c < 60; ++c) line += char(' ' + (i + c) % 95);
        text += line + "\n";
    }
    text.resize(kPasteBytes);
    text.back() = '\n';
    return text;
}

// The remote side of both clients: the pty passes every byte as it is and
// head ends the command after the last one, with no end-of-file needed.
std::string pasteCommand(const std::string& out) {
    return "stty raw -echo; head -c " + std::to_string(kPasteBytes) + " > " + out + "; stty sane";
}

bool sameFile(const std::string& path, const std::string& text) {
    const bool same = readFile(path) == text;
    std::remove(path.c_str());
    return same;
}

// Where the test user may write: the state folder is root's.
std::string pasteOut(const char* client) {
    return "/tmp/kestrum-bench-paste-" + std::to_string(getpid()) + "-" + client + ".txt";
}

// The shell says when the pty is raw; the paste is enqueued then, in one
// item as the terminal's paste does, and the time runs until the shell's
// line after head.
bool kestrumPaste(KestrumClient& client, const std::string& text, Figures& f) {
    const std::string out = pasteOut("kestrum");
    std::remove(out.c_str());
    if (!client.command("stty raw -echo; echo PASTE''-READY; head -c " + std::to_string(kPasteBytes) + " > " + out +
                            "; stty sane; echo PASTE''-DONE\r",
                        "PASTE-READY", 20))
        return false;
    client.window.expect("PASTE-DONE");
    double cpu0 = selfCpu(), t0 = nowSeconds();
    if (!client.connection->sendBytes(text.data(), int32_t(text.size()))) return false;
    if (!client.window.waitMarker(120)) {
        std::printf("ssh_bench: no end of the paste; %zu bytes arrived\n", readFile(out).size());
        return false;
    }
    f.seconds = client.window.markerAt - t0;
    f.cpu = selfCpu() - cpu0;
    f.bytes = double(text.size());
    return sameFile(out, text);
}

// `ssh -tt host '...' < file`, less `ssh -tt host true`.
bool opensshPaste(const Server& s, const std::string& textFile, const std::string& text, Figures& f) {
    const std::string out = pasteOut("openssh");
    std::remove(out.c_str());
    std::vector<std::string> setup = sshArgs(s, {s.user + "@127.0.0.1", "true"});
    std::vector<std::string> paste = sshArgs(s, {s.user + "@127.0.0.1", pasteCommand(out)});
    Figures base;
    if (!sshRun(setup, base)) return false;
    int in = open(textFile.c_str(), O_RDONLY | O_CLOEXEC);
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    double t0 = nowSeconds();
    pid_t pid = spawn(paste, in, devNull);
    close(in);
    close(devNull);
    int status = 0;
    rusage r{};
    if (pid < 0 || wait4(pid, &status, 0, &r) != pid) return false;
    f.seconds = nowSeconds() - t0 - base.seconds;
    f.cpu = cpuOf(r) - base.cpu;
    f.bytes = double(text.size());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && sameFile(out, text);
}

// Turn about, so that the load falls on both alike.
bool pastePart(const Server& s, int runs) {
    const std::string text = pasteText();
    const std::string textFile = s.state + "/paste.txt";
    std::ofstream(textFile, std::ios::binary) << text;
    std::vector<Figures> ours, openssh;
    KestrumClient client(s);
    if (!client.window.waitState(ConnectionState::Connected) ||
        !client.command("echo READY''-3\r", "READY-3", 20))
        return false;
    for (int i = 0; i < runs; ++i) {
        Figures a, b;
        if (!kestrumPaste(client, text, a)) {
            std::printf("ssh_bench: the Kestrum paste did not arrive byte for byte\n");
            return false;
        }
        if (!opensshPaste(s, textFile, text, b)) {
            std::printf("ssh_bench: the OpenSSH paste did not arrive byte for byte\n");
            return false;
        }
        ours.push_back(a);
        openssh.push_back(b);
    }
    std::vector<double> ourRates, theirRates;
    for (const Figures& f : ours) ourRates.push_back(f.bytes / 1e6 / f.seconds);
    for (const Figures& f : openssh) theirRates.push_back(f.bytes / 1e6 / f.seconds);
    std::printf("Paste of 1 MiB of text lines into `head -c 1048576 > file` on a raw pty,\n"
                "median of %d runs, each arrived byte for byte. Kestrum: from the enqueue to\n"
                "the shell's next line; OpenSSH: `ssh -tt host '...' < file` less `ssh -tt host true`.\n\n",
                runs);
    std::printf("| client                  | seconds  | MB/s     |\n");
    std::printf("|-------------------------|----------|----------|\n");
    std::printf("| Kestrum SSH2 worker     | %8.3f | %8.2f |\n", kPasteBytes / 1e6 / median(ourRates),
                median(ourRates));
    std::printf("| OpenSSH 9.2 client      | %8.3f | %8.2f |\n", kPasteBytes / 1e6 / median(theirRates),
                median(theirRates));
    std::printf("\nKestrum / OpenSSH: %.2fx\n\n", median(ourRates) / median(theirRates));
    std::fflush(stdout);
    return true;
}

// ---- PuTTY's plink ----

// Output of a command run through the shell, or "" when it fails.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    return pclose(p) == 0 ? out : std::string();
}

// plink's command line: the client key converted to PuTTY's format, and
// every host key the test server offers pinned by its SHA-256 fingerprint
// (taken from the known_hosts file the server script writes), so that plink
// in batch mode accepts exactly that server and refuses any other.
bool plinkArgs(const Server& s, std::vector<std::string>& args) {
    std::string ppk = s.state + "/client_key.ppk";
    if (std::system(("puttygen '" + s.state + "/client_key' -O private -o '" + ppk + "'").c_str()) != 0) return false;
    std::string knownHosts = s.state + "/port-" + std::to_string(kPort) + "/known_hosts";
    std::istringstream lines(commandOutput("ssh-keygen -l -E sha256 -f '" + knownHosts + "'"));
    args = {"plink", "-ssh", "-batch", "-noagent", "-t", "-P", std::to_string(kPort), "-l", s.user, "-i", ppk};
    size_t pinned = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string bits, fingerprint;
        if (fields >> bits >> fingerprint && fingerprint.rfind("SHA256:", 0) == 0) {
            args.insert(args.end(), {"-hostkey", fingerprint});
            ++pinned;
        }
    }
    args.push_back("127.0.0.1");
    return pinned > 0;
}

bool opensshRoundTrips(const Server& s, int samples, std::vector<double>& out) {
    int toSsh[2], fromSsh[2];
    if (pipe2(toSsh, O_CLOEXEC) != 0 || pipe2(fromSsh, O_CLOEXEC) != 0) return false;
    pid_t pid = spawn(sshArgs(s, {s.user + "@127.0.0.1"}), toSsh[0], fromSsh[1]);
    close(toSsh[0]);
    close(fromSsh[1]);
    MarkerScanner scanner("READY-3");
    auto waitFor = [&](MarkerScanner& sc, int ms) {
        uint8_t chunk[4096];
        double deadline = nowSeconds() + ms / 1000.0;
        while (nowSeconds() < deadline) {
            pollfd p{fromSsh[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t n = read(fromSsh[0], chunk, sizeof chunk);
            if (n <= 0) return false;
            if (sc.feed(chunk, size_t(n))) return true;
        }
        return false;
    };
    auto send = [&](const char* text) { return write(toSsh[1], text, strlen(text)) > 0; };
    // ssh on pipes gives the pty no size; a wide one keeps readline from
    // scrolling the line sideways (and echoing it again).
    bool ok = send("stty cols 200 rows 50; echo READY''-3\n") && waitFor(scanner, 20000);
    for (int i = 0; ok && i < samples; ++i) {
        MarkerScanner x("x");
        double t0 = nowSeconds();
        ok = send("x") && waitFor(x, 10000);
        out.push_back((nowSeconds() - t0) * 1e6);
        if (i % 10 == 9) send("\x15");
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (i * 397) % 2000));
    }
    send("\x15" "exit\n");
    close(toSsh[1]);
    close(fromSsh[0]);
    int status;
    waitpid(pid, &status, 0);
    return ok;
}

void printThroughput(const char* who, const std::vector<Figures>& runs) {
    std::vector<double> mbps, cpuPerMb;
    for (const Figures& f : runs) {
        mbps.push_back(f.bytes / 1e6 / f.seconds);
        cpuPerMb.push_back(f.cpu / (f.bytes / 1e6) * 1e3);
    }
    std::printf("| %-47s | %8.1f MB/s | %6.2f s | %8.2f ms |\n", who, median(mbps),
                median([&] {
                    std::vector<double> v;
                    for (const Figures& f : runs) v.push_back(f.cpu);
                    return v;
                }()),
                median(cpuPerMb));
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool pasteOnly = argc > 1 && std::strcmp(argv[1], "--paste") == 0;
    Server server;
    server.state = KESTRUM_BENCH_SSH_STATE;
    std::string script = KESTRUM_SSHD_SCRIPT;
    std::string start = script + " start " + server.state + " " + std::to_string(kPort);
    if (std::system(start.c_str()) != 0 ||
        access((server.state + "/port-" + std::to_string(kPort) + "/ready").c_str(), F_OK) != 0) {
        std::printf("ssh_bench: no test sshd (needs root); nothing measured\n");
        return 0;
    }
    std::istringstream credentials(readFile(server.state + "/credentials"));
    std::getline(credentials, server.user);
    std::getline(credentials, server.password);

    knetSshInit();
    knetSetKnownHostsFile((server.state + "/port-" + std::to_string(kPort) + "/known_hosts").c_str());

    // Plain log lines are what `cat` of a large file usually shows; the
    // mixed corpus adds SGR-heavy and UTF-8 text, where the interpreter
    // spends most.
    struct Corpus {
        const char* name;
        std::vector<vtcorpus::Kind> kinds;
    };
    const Corpus corpora[] = {
        {"log lines", {vtcorpus::Kind::Log}},
        {"log, colour and UTF-8 thirds",
         {vtcorpus::Kind::Log, vtcorpus::Kind::Colour, vtcorpus::Kind::Utf8}},
    };
    const size_t corpusBytes = quick ? (6u << 20) : (64u << 20);
    const int runs = quick ? 1 : 5;
    const int samples = quick ? 20 : 300;
    const std::vector<std::string> sameCipher = {"-c", "aes128-ctr", "-m", "hmac-sha2-256"};

    bool ok = pastePart(server, quick ? 1 : 5);
    for (const Corpus& c : corpora) {
        if (pasteOnly || !ok) break;
        std::string text;
        for (vtcorpus::Kind kind : c.kinds)
            text += vtcorpus::generate(kind, corpusBytes / c.kinds.size());
        server.corpus = server.state + "/corpus.txt";
        std::ofstream(server.corpus, std::ios::binary) << text;
        chmod(server.corpus.c_str(), 0644);

        std::vector<Figures> ours, oursTransport, openssh, opensshSameCipher, plink;
        std::vector<std::string> plinkLine;
        const bool withPlink = plinkArgs(server, plinkLine);
        {
            // The clients take turns, so that the load of the machine falls
            // on all of them alike.
            KestrumClient client(server);
            ok = client.window.waitState(ConnectionState::Connected) &&
                 client.command("echo READY''-1\r", "READY-1", 20);
            for (int i = 0; ok && i < runs; ++i) {
                Figures a, b, d, e, g;
                ok = kestrumRun(client, server, false, a) && kestrumRun(client, server, true, b) &&
                     opensshRun(server, {}, d) && opensshRun(server, sameCipher, e) &&
                     (!withPlink || catRun(plinkLine, server, g));
                ours.push_back(a);
                oursTransport.push_back(b);
                openssh.push_back(d);
                opensshSameCipher.push_back(e);
                if (withPlink) plink.push_back(g);
            }
        }
        if (!ok) break;
        // ssh reports no byte count: it received what the worker did (the
        // same file through the same pty settings) less the echoed command.
        for (std::vector<Figures>* v : {&openssh, &opensshSameCipher, &plink})
            for (Figures& f : *v) f.bytes = ours[0].bytes;

        std::printf("Shell-channel receive, `cat` of %.1f MB of %s from sshd on loopback\n"
                    "through a pty; median of %d runs. Kestrum: worker, interpreter and screen\n"
                    "buffer. OpenSSH: `ssh -tt ... cat > /dev/null` less `ssh -tt ... true`;\n"
                    "plink: `plink -ssh -batch -t ... cat > /dev/null` less the same with `true`.\n\n",
                    ours[0].bytes / 1e6, c.name, runs);
        std::printf("| client                                          | throughput    | CPU      | CPU per MB  |\n");
        std::printf("|-------------------------------------------------|---------------|----------|-------------|\n");
        printThroughput("Kestrum SSH2 worker (aes128-ctr, hmac-sha2-256)", ours);
        printThroughput("  the same, chunks dropped before interpreting", oursTransport);
        printThroughput("OpenSSH 9.2 client (default cipher)", openssh);
        printThroughput("OpenSSH 9.2 client (aes128-ctr, hmac-sha2-256)", opensshSameCipher);
        if (withPlink)
            printThroughput("PuTTY plink 0.78 (default cipher)", plink);
        else
            std::printf("| plink not measured (putty-tools missing, or no host key to pin)\n");
        std::printf("\n");
        std::fflush(stdout);
    }

    std::vector<double> ourTrips, opensshTrips;
    ok = ok && (pasteOnly || kestrumRoundTrips(server, samples, ourTrips)) &&
         (pasteOnly || opensshRoundTrips(server, samples, opensshTrips));
    std::system((script + " stop " + server.state + " " + std::to_string(kPort)).c_str());
    if (!ok) {
        std::printf("ssh_bench: a run failed\n");
        return 1;
    }
    if (pasteOnly) return 0;
    std::printf("Key to echo round trip, %d samples, microseconds\n\n", samples);
    std::printf("| client                  | median   | p90      | p99      |\n");
    std::printf("|-------------------------|----------|----------|----------|\n");
    std::printf("| Kestrum SSH2 worker     | %8.0f | %8.0f | %8.0f |\n", median(ourTrips),
                percentile(ourTrips, 0.9), percentile(ourTrips, 0.99));
    std::printf("| OpenSSH client (pipes)  | %8.0f | %8.0f | %8.0f |\n", median(opensshTrips),
                percentile(opensshTrips, 0.9), percentile(opensshTrips, 0.99));
    return 0;
}
