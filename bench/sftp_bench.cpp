// sftp_bench: the explorer engine's transfers against OpenSSH's `sftp`
// client, both talking to the same throw-away sshd on loopback
// (tests/servers/sshd.sh, root only), in the same run:
//  1. one 256 MB file of random bytes, download and upload;
//  2. a tree of 2,000 small files (1-4 KB in 20 folders), download and upload.
// Wall-clock time of the transfer alone: the engine is logged in before the
// clock starts, and `sftp -b` of an empty batch (its connection set-up) is
// subtracted from the client's times. Median of the runs. The machine's
// cores are shared with other work, so treat the figures as rough; the CPU
// seconds beside them (the engine's process, and sftp's with the ssh it
// starts: the children) move less with the load than the wall clock does.
// Prints figures; never registered in ctest. --quick: 64 MB, 500 files.
// --kill: instead, the reliability tally: twenty times (downloads and
// uploads in turn) the server's session processes are killed by pid in the
// middle of a copy, then again in the middle of a resumed one, with a
// reconnect after each, and a last Resume completes the file.
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "explorer/ExplorerEngine.h"
#include "net/ThreadStarter.h"
#include "net/ssh/SshLibrary.h"

namespace {

constexpr int kPort = KESTRUM_BENCH_SFTP_PORT;

// The steady clock does not jump when the system time is set, so differences between two calls are
// true durations.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A local path as the explorer writes it: '\\' separators (the POSIX
// stand-in maps them back).
std::string win(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// User and system seconds of this process (RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN).
double cpuSeconds(int who) {
    rusage use {};
    getrusage(who, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double loadAverage() {
    double load[1] = {-1};
    getloadavg(load, 1);
    return load[0];
}

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// A file that cannot be opened reads as empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Applies every finished command at once; the progress "dialog" opens at
// once and never pauses.
class BenchWindow : public ExplorerWindow {
public:
    bool askUserName(SessionInfo&) override { return false; }
    bool askPassword(SessionInfo&, bool) override { return false; }
    bool reportLoginFailure(const SessionInfo&) override { return false; }
    HostKeyAnswer askHostKey(const HostKeyQuestion&) override { return HostKeyAnswer::Cancel; }
    ExistingReply askExisting(const ExistingQuestion&) override { return existing; }
    void commandFinished() override {
        ExplorerResult result;
        if (!engine->takeResult(result)) return;
        engine->resultApplied();
        std::lock_guard<std::mutex> guard(lock);
        results.push_back(result);
        changed.notify_all();
    }
    void openProgress(bool) override { engine->progressFlags()->running.store(true); }
    // Worker thread; an update of the bar alone (no texts) means bytes moved.
    void updateProgress(const ProgressUpdate& u) override {
        if (onData && !u.action && !u.totalText && !u.file) onData();
    }
    void closeProgress() override { engine->progressFlags()->running.store(false); }
    void setBusy() override {}
    void acceptDrops(bool) override {}

    bool wait(size_t n) { return result(n).ok; }
    // The nth result; one that is not ok when none came in ten minutes.
    ExplorerResult result(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::minutes(10), [&] { return results.size() >= n; }))
            return ExplorerResult();
        return results[n - 1];
    }

    ExplorerEngine* engine = nullptr;
    ExistingReply existing;
    std::function<void()> onData;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ExplorerResult> results;
};

struct Server {
    std::string state, user, password, home;
};

// An empty configuration, the one named key and batch mode keep the user's own ssh set-up and any
// prompt out of the figures. The client logs in by key and the engine by password, which does not
// matter because login time is left out for both.
std::string sftpCommand(const Server& s, const std::string& batch) {
    return "sftp -q -F /dev/null -P " + std::to_string(kPort) + " -i " + s.state +
           "/client_key -o IdentitiesOnly=yes -o BatchMode=yes -o LogLevel=ERROR"
           " -o StrictHostKeyChecking=yes -o UserKnownHostsFile=" + s.state + "/port-" +
           std::to_string(kPort) + "/known_hosts -b " + batch + " " + s.user +
           "@127.0.0.1 >/dev/null";
}

// Seconds of one sftp batch, less its connection set-up; its CPU seconds
// (less those of the set-up) into cpu.
double timeSftp(const Server& s, const std::string& work, const std::string& commands,
                double setup, double setupCpu, std::vector<double>& cpu) {
    std::string batch = work + "/batch";
    std::ofstream(batch) << commands << "\n";
    double start = now(), startCpu = cpuSeconds(RUSAGE_CHILDREN);
    if (!sh(sftpCommand(s, batch))) return -1;
    cpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - startCpu - setupCpu);
    return now() - start - setup;
}

struct Figures {
    std::vector<double> kestrum, openssh, kestrumCpu, opensshCpu;
};

void print(const char* what, double megabytes, const Figures& f) {
    double k = median(f.kestrum), o = median(f.openssh);
    std::printf("| %s | %.2f s | %.2f s | %.0f MB/s | %.0f MB/s | %.2fx | %.2f s | %.2f s |\n", what, k, o,
                megabytes / k, megabytes / o, o / k, median(f.kestrumCpu), median(f.opensshCpu));
}

off_t sizeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// SIGKILL to every process of the user (the server's side of its sessions),
// each by its pid.
void killSessions(const std::string& user) {
    FILE* p = popen(("pgrep -u " + user).c_str(), "r");
    if (!p) return;
    for (int pid = 0; fscanf(p, "%d", &pid) == 1;) kill(pid_t(pid), SIGKILL);
    pclose(p);
}

struct Tally {
    int kills = 0, reported = 0, noPartial = 0, reconnected = 0, partKept = 0, completed = 0;
};

// One round: a copy killed (reported, nothing left), a reconnect, a resumed
// copy killed (its part kept), a reconnect, Resume to the end.
void killRound(BenchWindow& window, ExplorerEngine& engine, const SessionInfo& session, size_t& done,
               bool down, const std::string& source, const std::string& target, const std::string& landed,
               const std::string& original, const std::string& user, const std::string& folder, Tally& t) {
    const off_t whole = sizeOf(original);
    std::atomic<bool> killed{false};
    window.onData = [&] {
        if (!killed.exchange(true)) killSessions(user);
    };
    auto copy = [&] {
        if (!(down ? engine.requestDownload({source}, target) : engine.requestUpload({source}, target)))
            return ExplorerResult();
        return window.result(++done);
    };
    auto reconnect = [&] {
        if (!engine.openSession(session, false, folder)) return false;
        return window.result(++done).ok && engine.connection() == ConnectionState::Connected;
    };
    ExplorerResult r = copy();
    t.kills += killed.load();
    t.reported += !r.ok && r.text.find("Connection lost") != std::string::npos;
    t.reconnected += reconnect();
    // Once reconnected: an upload's part could only be removed then.
    t.noPartial += sizeOf(landed) < 0;

    sh("rm -f '" + landed + "' && head -c " + std::to_string(whole / 2) + " '" + original + "' > '" + landed +
       "' && chown " + user + " '" + landed + "'");
    window.existing = ExistingReply{ExistingAnswer::Resume, false};
    killed.store(false);
    r = copy();
    t.kills += killed.load();
    t.reported += !r.ok && r.text.find("Connection lost") != std::string::npos;
    t.partKept += sizeOf(landed) >= whole / 2 && sizeOf(landed) < whole;
    t.reconnected += reconnect();

    window.onData = nullptr;
    r = copy();
    t.completed += r.ok && sh("cmp -s '" + original + "' '" + landed + "'");
    window.existing = ExistingReply();
    sh("rm -f '" + landed + "'");
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool kills = argc > 1 && std::strcmp(argv[1], "--kill") == 0;
    quick = quick || kills;
    const int bigMb = quick ? 64 : 256, smallFiles = quick ? 500 : 2000, runs = quick ? 1 : 3;
    Server server;
    server.state = KESTRUM_BENCH_SFTP_STATE;
    std::string script = KESTRUM_SSHD_SCRIPT;
    if (!sh(script + " start " + server.state + " " + std::to_string(kPort) + " >/dev/null") ||
        access((server.state + "/port-" + std::to_string(kPort) + "/ready").c_str(), F_OK) != 0) {
        std::printf("sftp_bench: no test sshd (needs root); nothing measured\n");
        return 0;
    }
    std::istringstream credentials(readFile(server.state + "/credentials"));
    std::getline(credentials, server.user);
    std::getline(credentials, server.password);
    server.home = getpwnam(server.user.c_str())->pw_dir;

    // The corpus on the server, owned by the test user.
    std::string remote = server.home + "/bench";
    std::string make = "rm -rf " + remote + " && mkdir -p " + remote + "/tree && cd " + remote +
                       " && head -c " + std::to_string(bigMb) + "M /dev/urandom > big"
                       " && for d in $(seq 20); do mkdir tree/d$d; done"
                       " && i=0; while [ $i -lt " + std::to_string(smallFiles) + " ]; do"
                       " head -c $((1024 + (i * 37) % 3072)) /dev/urandom > tree/d$((i % 20 + 1))/f$i;"
                       " i=$((i + 1)); done; chown -R " + server.user + " " + remote;
    char pattern[] = "/tmp/sftp-bench-XXXXXX";
    std::string work = mkdtemp(pattern);
    if (!sh(make) || !sh("chmod 755 " + work)) return 1;
    double treeMb = 0;
    {
        FILE* p = popen(("du -sb " + remote + "/tree | cut -f1").c_str(), "r");
        double bytes = 0;
        if (p && fscanf(p, "%lf", &bytes) == 1) treeMb = bytes / 1e6;
        if (p) pclose(p);
    }

    knetSshInit();
    knetSetKnownHostsFile((server.state + "/port-" + std::to_string(kPort) + "/known_hosts").c_str());
    StdThreadStarter threads;
    auto owned = std::make_unique<BenchWindow>();
    BenchWindow* window = owned.get();
    ExplorerEngine engine(std::move(owned), makePosixLocalFiles(), threads);
    window->engine = &engine;
    SessionInfo session;
    session.sshHost = "127.0.0.1";
    session.sshPort = kPort;
    session.user = server.user;
    session.password = server.password;
    if (!engine.openSession(session) || !window->wait(1)) {
        std::printf("sftp_bench: the engine could not log in\n");
        return 1;
    }
    size_t done = 1;
    auto timeEngine = [&](bool (ExplorerEngine::*request)(const std::vector<std::string>&,
                                                          const std::string&),
                          const std::string& item, const std::string& target, std::vector<double>& cpu) {
        double start = now(), startCpu = cpuSeconds(RUSAGE_SELF);
        if (!(engine.*request)({item}, target) || !window->wait(++done)) return -1.0;
        cpu.push_back(cpuSeconds(RUSAGE_SELF) - startCpu);
        return now() - start;
    };

    if (kills) {
        // 16 MB: long enough that the kill lands in the middle.
        const std::string original = work + "/big16", local = work + "/local", up = remote + "/up";
        sh("head -c 16M " + remote + "/big > " + original + " && rm -rf " + local + " && mkdir " + local +
           " && install -d -o " + server.user + " " + up + " && cp " + original + " " + remote +
           "/big16 && chown " + server.user + " " + remote + "/big16");
        Tally down, upward;
        for (int round = 0; round < 20; ++round) {
            if (round % 2 == 0)
                killRound(*window, engine, session, done, true, remote + "/big16", win(local + "/"),
                          local + "/big16", original, server.user, remote + "/", down);
            else
                killRound(*window, engine, session, done, false, win(original), up + "/", up + "/big16",
                          original, server.user, remote + "/", upward);
        }
        engine.close();
        std::printf("The server's session processes killed by pid in the middle of 16 MB copies\n"
                    "(ten rounds each way; per round: a copy killed, a resumed copy killed, a reconnect\n"
                    "after each, then Resume to the end). Load average %.1f after.\n\n", loadAverage());
        std::printf("| | kills | reported (\"Connection lost\") | no partial file once reconnected | part kept (Resume) | reconnected | completed byte for byte |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
        for (const auto& [name, t] : {std::pair<const char*, Tally>{"download", down}, {"upload", upward}})
            std::printf("| %s | %d of 20 | %d of 20 | %d of 10 | %d of 10 | %d of 20 | %d of 10 |\n", name, t.kills,
                        t.reported, t.noPartial, t.partKept, t.reconnected, t.completed);
        sh("rm -rf " + work + " " + remote);
        sh(script + " stop " + server.state + " " + std::to_string(kPort) + " >/dev/null");
        return 0;
    }

    std::string empty = work + "/empty";
    std::ofstream(empty) << "\n";
    std::vector<double> setups, setupCpus;
    for (int i = 0; i < 3; ++i) {
        double start = now(), startCpu = cpuSeconds(RUSAGE_CHILDREN);
        sh(sftpCommand(server, empty));
        setups.push_back(now() - start);
        setupCpus.push_back(cpuSeconds(RUSAGE_CHILDREN) - startCpu);
    }
    double setup = median(setups), setupCpu = median(setupCpus);

    const double loadBefore = loadAverage();
    Figures bigDown, bigUp, treeDown, treeUp;
    std::string local = work + "/local";
    std::string up = remote + "/up";
    for (int run = 0; run < runs; ++run) {
        sh("rm -rf " + local + " && mkdir " + local);
        bigDown.kestrum.push_back(timeEngine(&ExplorerEngine::requestDownload, remote + "/big", local, bigDown.kestrumCpu));
        bigDown.openssh.push_back(timeSftp(server, work, "get " + remote + "/big " + local + "/s.big", setup, setupCpu, bigDown.opensshCpu));
        treeDown.kestrum.push_back(timeEngine(&ExplorerEngine::requestDownload, remote + "/tree/", local, treeDown.kestrumCpu));
        treeDown.openssh.push_back(timeSftp(server, work, "get -r " + remote + "/tree " + local + "/s-tree", setup, setupCpu, treeDown.opensshCpu));

        sh("rm -rf " + up + " && install -d -o " + server.user + " " + up);
        bigUp.kestrum.push_back(timeEngine(&ExplorerEngine::requestUpload, win(local + "/big"), up + "/", bigUp.kestrumCpu));
        bigUp.openssh.push_back(timeSftp(server, work, "put " + local + "/big " + up + "/s.big", setup, setupCpu, bigUp.opensshCpu));
        treeUp.kestrum.push_back(timeEngine(&ExplorerEngine::requestUpload, win(local + "/tree") + "\\", up + "/", treeUp.kestrumCpu));
        treeUp.openssh.push_back(timeSftp(server, work, "put -r " + local + "/tree " + up + "/s-tree", setup, setupCpu, treeUp.opensshCpu));
    }
    bool complete = sh("cmp -s " + remote + "/big " + up + "/big") &&
                    sh("diff -r " + remote + "/tree " + up + "/tree >/dev/null");
    engine.close();

    std::printf("SFTP transfers on loopback, median of %d, seconds of the transfer alone\n"
                "(OpenSSH: `sftp -b` less its %.2f s connection set-up); shared cores.\n"
                "CPU: user + system seconds of the engine's process and of sftp with its ssh\n"
                "(the server's sshd is in neither). Load average %.1f before, %.1f after.\n\n",
                runs, setup, loadBefore, loadAverage());
    std::printf("| transfer | Kestrum | OpenSSH sftp | Kestrum | OpenSSH | ratio (sftp / Kestrum time) | Kestrum CPU | sftp+ssh CPU |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    std::string bigName = std::to_string(bigMb) + " MB file, download";
    print(bigName.c_str(), bigMb * 1.048576, bigDown);
    bigName = std::to_string(bigMb) + " MB file, upload";
    print(bigName.c_str(), bigMb * 1.048576, bigUp);
    std::string treeName = std::to_string(smallFiles) + " small files, download";
    print(treeName.c_str(), treeMb, treeDown);
    treeName = std::to_string(smallFiles) + " small files, upload";
    print(treeName.c_str(), treeMb, treeUp);
    std::printf("\ncopies identical: %s\n", complete ? "yes" : "NO");

    sh("rm -rf " + work + " " + remote);
    sh(script + " stop " + server.state + " " + std::to_string(kPort) + " >/dev/null");
    return complete ? 0 : 1;
}
