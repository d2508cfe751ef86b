// The explorer engine against a real OpenSSH server (internal-sftp) on
// loopback, started by the ctest fixture (tests/servers/sshd.sh): login and
// host keys, the start folder and listings, delete, rename and make
// folder with their failure texts, downloads and uploads of trees with
// free names, links, hostile remote names and a 100 MB file, Pause and
// Cancel, and the server killed in the middle of transfers. Skipped without
// root (no server).
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "explorer/ExplorerEngine.h"
#include "net/ThreadStarter.h"
#include "net/ssh/SshLibrary.h"
#include "tests/explorer/ExplorerTestSupport.h"
#include "tests/ext/TempFolder.h"
#include "tests/ssh/SshTestSupport.h"

namespace {

using namespace sshtest;
using namespace explorertest;

// Runs a shell command as root; true on exit status 0.
bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// Within single quotes the shell treats only the quote itself as special. Each one is therefore
// written as a closing quote, an escaped quote and an opening quote: it's becomes 'it'\''s'.
std::string shq(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// An unknown user gives an empty string, which SetUp turns into a fatal failure before any remote
// path is built from it.
std::string homeOf(const std::string& user) {
    passwd* p = getpwnam(user.c_str());
    return p ? p->pw_dir : std::string();
}

// A local path as the explorer writes it: '\' separators (the stand-in
// maps them back).
std::string win(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A missing path gives -1, so it cannot be mistaken for an empty file with size 0. Links are
// followed.
off_t sizeOf(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? s.st_size : -1;
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky. A
// missing path gives 0.
mode_t modeOf(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
}

// cmp exits with 0 only for equal contents, so a missing file counts as different. It also spares
// the test from loading two 100 MB files into memory.
bool sameFiles(const std::string& a, const std::string& b) {
    return sh("cmp -s " + shq(a) + " " + shq(b));
}

// Names in a folder, sorted, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& folder) {
    // Errors of ls are discarded, so a missing folder gives an empty list just like an empty one.
    // A test that expects no names has to know by other means that the folder exists.
    std::vector<std::string> names;
    FILE* p = popen(("ls -A " + shq(folder) + " 2>/dev/null").c_str(), "r");
    char line[4096];
    while (p && fgets(line, sizeof line, p)) {
        std::string name = line;
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    if (p) pclose(p);
    return names;
}

// A test calls login, or openEngine for a special session, then sends one request at a time and
// takes its result through next. The server side is prepared by shell commands that run as root,
// or through asUser as the login user.
struct SftpTest : ::testing::Test {
    void SetUp() override {
        creds = credentials();
        // Skipping leaves SetUp here and the test body does not run, but TearDown still does, with
        // no engine and an empty remote.
        if (creds.user.empty()) GTEST_SKIP() << "no test sshd (tests/servers/sshd.sh needs root)";
        ASSERT_EQ(knetSshInit(), 0);
        setSshTimeouts(SshTimeouts{});
        knownHosts = local.file("known_hosts");
        // Each test gets a private copy, since the host key test deletes and rewrites the file.
        // The temporary stream closes at the end of the statement, so the contents are on disk
        // before the path is handed on.
        std::ofstream(knownHosts) << readFile(portDir(kPort) + "/known_hosts");
        knetSetKnownHostsFile(knownHosts.c_str());
        home = homeOf(creds.user);
        ASSERT_FALSE(home.empty());
        // One remote work folder per test, owned by the test user.
        remote = home + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an aborted run are removed first. The folder is made by root, so without
        // the -o option the login user could not write into it.
        ASSERT_TRUE(sh("rm -rf " + shq(remote) + " && install -d -o " + creds.user + " " +
                       shq(remote)));
        ASSERT_TRUE(sh("mkdir -p " + shq(local.file("in"))));
        // The target lies one level below the temporary folder, so a name that climbs out of it
        // would show up next to known_hosts.
        target = local.file("in");
    }
    void TearDown() override {
        // The engine goes first, so that its worker is not still using the remote folder while
        // that is being deleted.
        closeEngine();
        if (!remote.empty()) sh("rm -rf " + shq(remote));
    }

    // User and password are both filled in, so a login with this session needs no prompt. Tests
    // that want prompts clear or change the fields.
    SessionInfo session(uint16_t port = kPort) const {
        SessionInfo s;
        s.protocol = ProtocolKind::SSH2;
        s.sshHost = "127.0.0.1";
        s.sshPort = port;
        s.user = creds.user;
        s.password = creds.password;
        return s;
    }

    // Opens an explorer; with login, waits for its first listing (the start
    // folder). The prompts' answers are scripted before the worker starts,
    // which may ask at once.
    void openEngine(const SessionInfo& s, bool handedOver = false,
                    const std::function<void(sshtest::ScriptedPrompts&)>& script = {}) {
        auto fake = std::make_unique<FakeExplorerWindow>();
        // The engine takes ownership of the window, so this plain pointer is good only until the
        // engine is destroyed.
        window = fake.get();
        if (script) script(window->prompts);
        engine = std::make_unique<ExplorerEngine>(std::move(fake), makePosixLocalFiles(), threads);
        // This has to come before openSession: until it is attached, the window has no progress
        // flags and drops every finished command.
        window->attach(*engine);
        // Tests act on the first update that follows a chunk. With 1 MiB chunks a 16 MB file has
        // 15 more to go at that point, which leaves time to cancel, pause or kill.
        engine->setChunkBytes(1024 * 1024);
        ASSERT_TRUE(engine->openSession(s, handedOver));
        // The new window starts with an empty list of results, so the count of those taken starts
        // over.
        finished = 0;
    }
    // The start listing is taken here, so the next result belongs to the test's own first request.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void login() {
        openEngine(session());
        std::optional<ExplorerResult> first = next();
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->ok) << first->text;
        ASSERT_EQ(first->listPath, home + "/");
    }
    // The window belongs to the engine, so its back pointer must be cleared before reset destroys
    // both. Without an engine the call does nothing, which lets a test close early and TearDown
    // call it again.
    void closeEngine() {
        if (!engine) return;
        engine->close();
        window->engine.store(nullptr);
        engine.reset();
        window = nullptr;
    }
    // The next finished command.
    std::optional<ExplorerResult> next(int timeoutMs = 60000) {
        // Results are numbered from 1. The count advances even on a timeout, so after a call that
        // found nothing the next call waits for one result more.
        return window->result(++finished, timeoutMs);
    }
    // Without a result the caller gets a default one, so the test goes on to its own checks
    // instead of reading an empty optional.
    ExplorerResult run(const std::function<bool()>& request) {
        EXPECT_TRUE(request());
        std::optional<ExplorerResult> r = next();
        EXPECT_TRUE(r) << "no result";
        return r ? *r : ExplorerResult();
    }
    ExplorerResult list(const std::string& path) {
        return run([&] { return engine->requestList(path); });
    }
    ExplorerResult download(const std::vector<std::string>& items, const std::string& to) {
        return run([&] { return engine->requestDownload(items, to); });
    }
    ExplorerResult upload(const std::vector<std::string>& items, const std::string& to) {
        return run([&] { return engine->requestUpload(items, to); });
    }
    // Runs a command on the server as the test user (files it makes are theirs).
    void asUser(const std::string& command) {
        // Two shells read this line, the one started by std::system and the one started by su. The
        // command is quoted once more as a whole, so quotes already inside it reach the second
        // shell intact.
        ASSERT_TRUE(sh("su -s /bin/sh " + creds.user + " -c " + shq(command)));
    }
    // A file of random bytes in the shared corpus folder, made once.
    std::string bigFile(int megabytes) {
        // The corpus lies beside the per-test folders, so TearDown leaves it for later tests.
        std::string corpus = home + "/corpus";
        std::string path = corpus + "/random-" + std::to_string(megabytes) + "M";
        // Comparing the size instead of mere existence also replaces a file cut short by an
        // aborted run. The cast comes before the multiplication, which would overflow an int from
        // 2048 MB on.
        if (sizeOf(path) != off_t(megabytes) * 1024 * 1024) {
            // The redirection creates the file as root. It is given to the login user because
            // Linux can refuse a hard link to a file of another owner, and the tests link to it.
            EXPECT_TRUE(sh("install -d -o " + creds.user + " " + shq(corpus) +
                           " && head -c " + std::to_string(megabytes) + "M /dev/urandom > " +
                           shq(path) + " && chown " + creds.user + " " + shq(path)));
        }
        return path;
    }

    Credentials creds;
    TempFolder local;
    std::string knownHosts, home, remote, target;
    // Declared before the engine, which uses it, and therefore destroyed after it.
    StdThreadStarter threads;
    // Null whenever no engine is open.
    FakeExplorerWindow* window = nullptr;
    std::unique_ptr<ExplorerEngine> engine;
    size_t finished = 0;
};

// An update of the bar alone: sent after a chunk of data.
bool dataUpdate(const ProgressUpdate& u) { return !u.action && !u.totalText && !u.file; }

// The pointer leads into the result's own entries, so it is good only while that result lives
// unchanged.
const RemoteEntry* findEntry(const ExplorerResult& r, const std::string& name) {
    for (const RemoteEntry& e : r.entries)
        if (e.name == name) return &e;
    return nullptr;
}

// ---- login, host keys, start folder ----

TEST_F(SftpTest, StartFolderListingHasDotDotButNotDotAndKnowsFolders) {
    asUser("cd " + shq(remote) + " && mkdir sub && printf 12345 > five && ln -s sub link");
    login();
    EXPECT_EQ(window->prompts.askedSoFar(), std::vector<std::string>{});
    EXPECT_EQ(engine->connection(), ConnectionState::Connected);
    ExplorerResult r = list(remote + "/");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.listPath, remote + "/");
    EXPECT_EQ(findEntry(r, "."), nullptr);
    ASSERT_NE(findEntry(r, ".."), nullptr);
    ASSERT_NE(findEntry(r, "sub"), nullptr);
    EXPECT_TRUE(findEntry(r, "sub")->isFolder());
    const RemoteEntry* five = findEntry(r, "five");
    ASSERT_NE(five, nullptr);
    EXPECT_FALSE(five->isFolder());
    EXPECT_EQ(five->size, 5u);
    EXPECT_EQ(five->permissions.substr(0, 1), "-");
    EXPECT_EQ(five->owner, creds.user);
    EXPECT_EQ(five->links, 1);
    EXPECT_GT(five->modifyTime, 1600000000u);
    ASSERT_NE(findEntry(r, "link"), nullptr);
    EXPECT_FALSE(findEntry(r, "link")->isFolder());  // links count as files
    EXPECT_EQ(r.entries.size(), 4u);
}

TEST_F(SftpTest, ListingAMissingFolderSaysNoSuchFileAndBusyMailboxDrops) {
    login();
    ExplorerResult r = list(remote + "/missing/");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Failed to list the folder " + remote + "/missing/: No such file");
    EXPECT_TRUE(r.entries.empty());

    // A second request while the first is pending is dropped.
    window->pause(true);  // holds the download's dialog open
    asUser("head -c 3M /dev/zero > " + shq(remote + "/z"));
    ASSERT_TRUE(engine->requestDownload({remote + "/z"}, target));
    EXPECT_FALSE(engine->requestList(remote + "/"));
    EXPECT_FALSE(engine->requestMakeFolder(remote + "/x", 0755));
    EXPECT_EQ(engine->mailbox(), MailboxState::Pending);
    window->pause(false);
    std::optional<ExplorerResult> d = next();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->command, ExplorerCommand::Download);
    EXPECT_EQ(engine->mailbox(), MailboxState::Idle);
    EXPECT_FALSE(sh("test -e " + shq(remote + "/x")));
}

TEST_F(SftpTest, PromptsAskMissingCredentialsAndRetryARefusedPassword) {
    SessionInfo s = session();
    s.user.clear();
    s.password = "wrong";
    openEngine(s, false, [&](sshtest::ScriptedPrompts& prompts) {
        prompts.userNames = {creds.user};
        prompts.retries = {true};
        prompts.passwords = {creds.password};
    });
    std::optional<ExplorerResult> first = next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->ok);
    EXPECT_EQ(window->prompts.askedSoFar(), (std::vector<std::string>{"user", "failed", "password again"}));
    EXPECT_EQ(engine->session().user, creds.user);
    EXPECT_EQ(engine->session().password, creds.password);
    closeEngine();

    // A session handed over by the plug-in logs in once and forgets its password.
    openEngine(session(), true);
    ASSERT_TRUE(next());
    EXPECT_EQ(window->prompts.askedSoFar(), std::vector<std::string>{});
    EXPECT_EQ(engine->session().password, "");
    closeEngine();

    // Cancel at the password prompt ends the worker without a listing.
    s = session();
    s.password.clear();
    openEngine(s);
    eventually([&] { return engine->connection() == ConnectionState::Idle; });
    EXPECT_EQ(engine->connection(), ConnectionState::Idle);
    EXPECT_EQ(window->prompts.askedSoFar(), std::vector<std::string>{"password"});
    EXPECT_FALSE(next(200));
}

TEST_F(SftpTest, HostKeysAreCheckedBeforeThePassword) {
    // Unknown key, cancelled: nothing of the user's reaches the server.
    std::remove(knownHosts.c_str());
    SessionInfo s = session();
    s.user = "probe-explorer-" + std::to_string(getpid());
    openEngine(s);
    eventually([&] { return engine->connection() == ConnectionState::Idle; });
    EXPECT_EQ(window->prompts.askedSoFar(), std::vector<std::string>{"hostkey"});
    ASSERT_EQ(window->prompts.questions.size(), 1u);
    EXPECT_EQ(window->prompts.questions[0].kind, HostKeyQuestion::kUnknown);
    EXPECT_EQ(readFile(portDir(kPort) + "/sshd.log").find(s.user), std::string::npos);
    closeEngine();

    // Remembered, then a changed key on the same name is refused.
    openEngine(session(), false,
               [](sshtest::ScriptedPrompts& prompts) { prompts.hostKeyAnswers = {HostKeyAnswer::Remember}; });
    ASSERT_TRUE(next());
    closeEngine();
    const std::string state = stateDir(), port = std::to_string(kChangingPort);
    struct AtExit {
        std::function<void()> fn;
        ~AtExit() { fn(); }
    } stop{[&] { sshd("stop " + state + " " + port); }};
    ASSERT_TRUE(sshd("start " + state + " " + port + " a"));
    std::string file = readFile(knownHosts);
    std::string name = "[127.0.0.1]:" + std::to_string(kPort);
    std::ofstream(knownHosts) << file.replace(file.find(name), name.size(),
                                              "[127.0.0.1]:" + port);
    openEngine(session(kChangingPort));
    eventually([&] { return engine->connection() == ConnectionState::Idle; });
    EXPECT_EQ(window->prompts.askedSoFar(), std::vector<std::string>{"hostkey"});
    ASSERT_EQ(window->prompts.questions.size(), 1u);
    EXPECT_EQ(window->prompts.questions[0].kind, HostKeyQuestion::kChanged);
    EXPECT_FALSE(next(200));
}

TEST_F(SftpTest, ClosingWhileBlockedReturnsAtOnceAndAnUnreachableHostIsNamed) {
    // Limits far beyond the waits below: only the close can end the
    // handshake in time.
    setSshTimeouts(SshTimeouts{600000, 600000});
    Peer silent(Peer::Kind::Silent);
    openEngine(session(silent.port()));
    ASSERT_TRUE(window->prompts.askedSoFar().empty());
    ASSERT_TRUE(eventually([&] { return silent.heard(); }));
    closeEngine();
    EXPECT_TRUE(eventually([&] { return silent.hungUp(); })) << "the worker still waits in the handshake";

    // A non-SSH2 session starts nothing.
    SessionInfo telnet = session();
    telnet.protocol = ProtocolKind::Telnet;
    openEngine(telnet);
    EXPECT_EQ(engine->connection(), ConnectionState::Idle);
    EXPECT_FALSE(next(200));

    // A host that cannot be reached says why, in the terminal's words.
    openEngine(session(1));
    std::optional<ExplorerResult> refused = next();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->command, ExplorerCommand::None);
    EXPECT_EQ(refused->text, "Connection refused (127.0.0.1 port 1)");
    EXPECT_EQ(engine->connection(), ConnectionState::Idle);
}

// ---- delete, rename, make folder ----

TEST_F(SftpTest, DeleteRemovesTreesAndStopsAtTheFirstFailure) {
    asUser("cd " + shq(remote) + " && mkdir -p tree/a/b tree/e && touch tree/a/b/f tree/x one three"
           " && printf keep > kept && ln -s ../kept tree/link && ln -s ../kept tree/a/b/link2");
    // A folder the user cannot empty: its child belongs to root.
    ASSERT_TRUE(sh("install -d -o " + creds.user + " " + shq(remote + "/stuck") + " && install -d " +
                   shq(remote + "/stuck/rootdir") + " && touch " +
                   shq(remote + "/stuck/rootdir/f")));
    login();
    ExplorerResult r = run([&] { return engine->requestDelete({remote + "/tree/"}); });
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_FALSE(sh("test -e " + shq(remote + "/tree")));
    EXPECT_EQ(readFile(remote + "/kept"), "keep");  // links removed, not their targets

    r = run([&] {
        return engine->requestDelete({remote + "/one", remote + "/missing", remote + "/three"});
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Failed delete " + remote + "/missing: No such file");
    EXPECT_FALSE(sh("test -e " + shq(remote + "/one")));
    EXPECT_TRUE(sh("test -e " + shq(remote + "/three")));

    r = run([&] { return engine->requestDelete({remote + "/stuck/"}); });
    EXPECT_FALSE(r.ok);
    // The folder names the child that kept it there.
    EXPECT_EQ(r.text, "Failed delete " + remote + "/stuck/: " + remote + "/stuck/rootdir/f: Permission denied");
    EXPECT_TRUE(sh("test -e " + shq(remote + "/stuck/rootdir/f")));

    // A folder that cannot be read is a failure, not a silent success.
    ASSERT_TRUE(sh("install -d -m 0 " + shq(remote + "/closed")));
    r = run([&] { return engine->requestDelete({remote + "/closed/"}); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Failed delete " + remote + "/closed/: Permission denied");

    // Depth cap.
    asUser("mkdir -p " + shq(remote + "/deep/1/2/3/4"));
    WalkLimits limits;
    limits.maxDepth = 2;
    engine->setLimits(limits);
    r = run([&] { return engine->requestDelete({remote + "/deep/"}); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Failed delete " + remote + "/deep/: more than 2 folder levels");
    EXPECT_TRUE(sh("test -d " + shq(remote + "/deep/1/2/3/4")));
}

TEST_F(SftpTest, RenameAndMakeFolderWithTheirFailureTexts) {
    asUser("cd " + shq(remote) + " && printf a > a && printf b > b");
    login();
    ExplorerResult r =
        run([&] { return engine->requestRename(remote + "/a", remote + "/renamed"); });
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(remote + "/renamed"), "a");
    r = run([&] { return engine->requestRename(remote + "/renamed", remote + "/b"); });
    EXPECT_FALSE(r.ok);  // the server never replaces an existing name
    EXPECT_EQ(r.text, "Failed rename " + remote + "/renamed: File exists");
    EXPECT_EQ(readFile(remote + "/b"), "b");
    r = run([&] { return engine->requestRename(remote + "/nothing", remote + "/c"); });
    EXPECT_EQ(r.text, "Failed rename " + remote + "/nothing: No such file");

    r = run([&] { return engine->requestMakeFolder(remote + "/made", 0700); });
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(modeOf(remote + "/made"), mode_t(0700));
    r = run([&] { return engine->requestMakeFolder(remote + "/made", 0755); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Failed mkdir " + remote + "/made: File exists");
}

// ---- transfers ----

TEST_F(SftpTest, TreesRoundTripWithFreeNamesModesAndLinksReadThrough) {
    std::string big = bigFile(100);
    asUser("cd " + shq(remote) + " && mkdir -p docs/sub/deeper docs/empty && touch docs/zero"
           " && printf one > docs/sub/one.txt && printf two > docs/sub/deeper/two"
           " && printf outside > outside.txt && ln -s " + shq(remote + "/outside.txt") + " docs/outside-link"
           " && ln -s sub docs/dir-link"
           " && printf top > a.txt && ln " + shq(big) + " docs/big.bin");
    // Local names already taken.
    std::ofstream(target + "/a.txt") << "old";
    std::ofstream(target + "/a (1).txt") << "old1";
    login();

    ExplorerResult r = download({remote + "/docs/", remote + "/a.txt"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(target + "/a.txt"), "old");
    EXPECT_EQ(readFile(target + "/a (2).txt"), "top");
    std::string docs = target + "/docs";
    // Links inside arrive as what they lead to.
    // (A file of this test's own outside the tree: /etc/passwd, say, changes
    // while other fixtures add and remove their users.)
    const std::vector<std::string> docsNames{"big.bin", "dir-link", "empty", "outside-link", "sub", "zero"};
    EXPECT_EQ(namesIn(docs), docsNames);
    EXPECT_EQ(readFile(docs + "/outside-link"), "outside");
    EXPECT_EQ(readFile(docs + "/dir-link/deeper/two"), "two");
    EXPECT_EQ(sizeOf(docs + "/zero"), 0);
    EXPECT_EQ(namesIn(docs + "/empty"), std::vector<std::string>{});
    EXPECT_EQ(readFile(docs + "/sub/one.txt"), "one");
    EXPECT_EQ(readFile(docs + "/sub/deeper/two"), "two");
    EXPECT_TRUE(sameFiles(docs + "/big.bin", big));
    std::vector<std::string> calls = window->callsSoFar();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "open download");
    uint64_t total = 100ull * 1024 * 1024 + 3 + 3 + 3 + 3 + 3 + 7;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "total total size " + std::to_string(total) +
                                                        " Bytes"),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "action downloading..."), calls.end());
    EXPECT_EQ(calls.back(), "close");
    // A transfer that ends inside one update interval reports no percentage
    // at all; whatever it reports climbs and stays within 100.
    EXPECT_TRUE(std::is_sorted(window->percents.begin(), window->percents.end()));
    EXPECT_TRUE(window->percents.empty() || window->percents.back() <= 100);

    // Up again into the folder that holds docs already: docs (1), nothing
    // below it renamed; new folders 0755, files 0644.
    r = upload({win(docs) + "\\", win(target + "/a (2).txt")}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    std::string up = remote + "/docs (1)";
    EXPECT_EQ(namesIn(up), docsNames);
    EXPECT_TRUE(sameFiles(up + "/big.bin", big));
    EXPECT_EQ(readFile(up + "/sub/deeper/two"), "two");
    EXPECT_EQ(sizeOf(up + "/zero"), 0);
    EXPECT_EQ(modeOf(up), mode_t(0755));
    EXPECT_EQ(modeOf(up + "/sub/deeper"), mode_t(0755));
    EXPECT_EQ(modeOf(up + "/sub/one.txt"), mode_t(0644));
    EXPECT_EQ(readFile(remote + "/a (2).txt"), "top");
    EXPECT_EQ(readFile(remote + "/a.txt"), "top");

    // A selected link to a file is copied as a file; local links inside an
    // uploaded folder are skipped.
    ASSERT_TRUE(sh("ln -s /etc/hostname " + shq(docs + "/local-link")));
    asUser("ln -s a.txt " + shq(remote + "/a-link"));
    r = download({remote + "/a-link"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(target + "/a-link"), "top");
    r = upload({win(docs) + "\\"}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_FALSE(sh("test -e " + shq(remote + "/docs (2)/local-link")));
    EXPECT_TRUE(sh("test -f " + shq(remote + "/docs (2)/zero")));
}

TEST_F(SftpTest, PipesAndSocketsAreSkippedAndNamedNeverOpened) {
    // Opening a FIFO on the server would hold its only worker for good.
    asUser("cd " + shq(remote) + " && mkdir -p kinds && printf f > kinds/file && mkfifo kinds/fifo"
           " && mkfifo lone-fifo && python3 -c \"import socket; socket.socket(socket.AF_UNIX)"
           ".bind('kinds/sock')\"");
    login();
    ExplorerResult r = download({remote + "/kinds/", remote + "/lone-fifo"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    for (const char* name : {"/kinds/fifo", "/kinds/sock", "/lone-fifo"})
        EXPECT_NE(r.text.find(remote + name), std::string::npos) << r.text;
    EXPECT_EQ(r.text.rfind("Skipped 3 items that are neither files nor folders:", 0), 0u) << r.text;
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"kinds"});
    EXPECT_EQ(namesIn(target + "/kinds"), std::vector<std::string>{"file"});
    EXPECT_EQ(readFile(target + "/kinds/file"), "f");
    // Only the file counts among the files to copy.
    ASSERT_FALSE(window->statuses.empty());
    EXPECT_EQ(window->statuses.back().rfind("1 of 1 files", 0), 0u) << window->statuses.back();
    // The server still answers.
    EXPECT_TRUE(list(remote + "/kinds/").ok);

    // The same on the way up: a local pipe, in a folder and selected.
    ASSERT_TRUE(sh("mkfifo " + shq(target + "/kinds/pipe") + " " + shq(target + "/pipe2")));
    r = upload({win(target + "/kinds") + "\\", win(target + "/pipe2")}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text.rfind("Skipped 2 items", 0), 0u) << r.text;
    EXPECT_NE(r.text.find("pipe2"), std::string::npos) << r.text;
    EXPECT_EQ(namesIn(remote + "/kinds (1)"), std::vector<std::string>{"file"});
    EXPECT_FALSE(sh("test -e " + shq(remote + "/pipe2")));
}

TEST_F(SftpTest, ExistingFilesAreOverwrittenSkippedRenamedOrResumedAsAnswered) {
    // One remote file per answer, each with an old local copy beside it.
    const std::string full = "0123456789abcdef";
    asUser("cd " + shq(remote) + " && for f in over skip ren res; do printf " + full +
           " > $f.bin; done && touch -d @1500000000 over.bin res.bin");
    const std::string old(20, 'o');  // longer: nothing to resume
    for (const char* f : {"over", "skip", "ren"}) std::ofstream(target + "/" + f + ".bin") << old;
    std::ofstream(target + "/res.bin") << full.substr(0, 6);  // cut short
    login();
    using A = ExistingAnswer;
    window->existingReplies = {{A::Overwrite, false}, {A::Skip, false}, {A::Rename, false}, {A::Resume, false}};
    ExplorerResult r = download({remote + "/over.bin", remote + "/skip.bin", remote + "/ren.bin",
                                 remote + "/res.bin"},
                                target);
    EXPECT_TRUE(r.ok) << r.text;
    // Resume is offered only where the copy there is shorter.
    EXPECT_EQ(window->existingAsked,
              (std::vector<std::string>{target + "\\over.bin", target + "\\skip.bin", target + "\\ren.bin",
                                        target + "\\res.bin resumable"}));
    EXPECT_EQ(readFile(target + "/over.bin"), full);
    EXPECT_EQ(readFile(target + "/skip.bin"), old);
    EXPECT_EQ(readFile(target + "/ren.bin"), old);
    EXPECT_EQ(readFile(target + "/ren (1).bin"), full);
    EXPECT_EQ(readFile(target + "/res.bin"), full);
    // The server's modification time comes along.
    struct stat st {};
    ASSERT_EQ(stat((target + "/over.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1500000000);

    // Up again, one answer for all remaining: every file is replaced.
    std::ofstream(target + "/over.bin") << "new over";
    std::ofstream(target + "/skip.bin") << "new skip";
    ASSERT_EQ(stat((target + "/skip.bin").c_str(), &st), 0);
    window->existingReplies = {{A::Overwrite, true}};
    window->existingAsked.clear();
    r = upload({win(target + "/over.bin"), win(target + "/skip.bin")}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(window->existingAsked.size(), 1u);
    EXPECT_EQ(readFile(remote + "/over.bin"), "new over");
    EXPECT_EQ(readFile(remote + "/skip.bin"), "new skip");
    struct stat up {};
    ASSERT_EQ(stat((remote + "/skip.bin").c_str(), &up), 0);
    EXPECT_EQ(up.st_mtime, st.st_mtime);

    // Resume upward: the server's shorter copy is completed.
    asUser("printf 0123 > " + shq(remote + "/part.bin"));
    std::ofstream(target + "/part.bin") << full;
    window->existingReplies = {{A::Resume, false}};
    r = upload({win(target + "/part.bin")}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(remote + "/part.bin"), full);

    // Cancel ends the transfer: nothing after it is copied.
    asUser("printf z > " + shq(remote + "/fresh.bin"));
    window->existingReplies = {{A::Cancel, false}};
    r = download({remote + "/over.bin", remote + "/fresh.bin"}, target);
    EXPECT_EQ(readFile(target + "/over.bin"), "new over");
    EXPECT_FALSE(sh("test -e " + shq(target + "/fresh.bin")));
}

TEST_F(SftpTest, LinksInsideADownloadAreFollowedOnceAndNeverBackIntoTheTree) {
    asUser("cd " + shq(remote) + " && mkdir -p tree/sub tree/x tree/y outside && printf a > tree/a.txt"
           " && printf b > tree/sub/b.txt && printf x > tree/x/x1 && printf y > tree/y/y1"
           " && printf o > outside/o.txt && cd tree && ln -s a.txt file-link && ln -s sub dir-link"
           " && ln -s .. sub/up && ln -s ../outside out && ln -s / root && ln -s ../y x/to-y"
           " && ln -s ../x y/to-x && ln -s c2 c1 && ln -s c1 c2 && ln -s nowhere dangling");
    // Local links inside an uploaded folder are not followed, wherever they lead.
    ASSERT_TRUE(sh("mkdir -p " + shq(local.file("elsewhere")) + " && echo secret > " +
                   shq(local.file("elsewhere/s.txt"))));
    login();

    ExplorerResult r = download({remote + "/tree/"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    const std::string t = target + "/tree";
    EXPECT_EQ(namesIn(t), (std::vector<std::string>{"a.txt", "dir-link", "file-link", "out", "sub", "x", "y"}));
    EXPECT_EQ(readFile(t + "/file-link"), "a");
    EXPECT_EQ(namesIn(t + "/sub"), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(namesIn(t + "/dir-link"), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(readFile(t + "/out/o.txt"), "o");
    // A cycle through two folders is followed one step each way.
    EXPECT_EQ(namesIn(t + "/x"), (std::vector<std::string>{"to-y", "x1"}));
    EXPECT_EQ(namesIn(t + "/x/to-y"), std::vector<std::string>{"y1"});
    EXPECT_EQ(namesIn(t + "/y/to-x"), std::vector<std::string>{"x1"});
    // The links back up and the link cycle are named, never followed.
    EXPECT_NE(r.text.find("Did not follow 5 links"), std::string::npos) << r.text;
    for (const char* loop : {"/tree/sub/up", "/tree/dir-link/up", "/tree/root", "/tree/x/to-y/to-x",
                             "/tree/y/to-x/to-y"})
        EXPECT_NE(r.text.find(remote + loop), std::string::npos) << loop << "\n" << r.text;
    EXPECT_NE(r.text.find("Skipped 3 items"), std::string::npos) << r.text;
    for (const char* other : {"/tree/c1", "/tree/c2", "/tree/dangling"})
        EXPECT_NE(r.text.find(remote + other), std::string::npos) << other << "\n" << r.text;

    ASSERT_TRUE(sh("ln -s " + shq(local.file("elsewhere")) + " " + shq(t + "/away") + " && ln -s " +
                   shq(local.file("elsewhere/s.txt")) + " " + shq(t + "/away.txt")));
    r = upload({win(t) + "\\"}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(namesIn(remote + "/tree (1)"),
              (std::vector<std::string>{"a.txt", "dir-link", "file-link", "out", "sub", "x", "y"}));
    EXPECT_FALSE(sh("grep -rqs secret " + shq(remote + "/tree (1)")));
    EXPECT_NE(r.text.find("Skipped 2 items"), std::string::npos) << r.text;
    for (const char* link : {"\\away", "\\away.txt"})
        EXPECT_NE(r.text.find(win(t) + link), std::string::npos) << link << "\n" << r.text;
}

TEST_F(SftpTest, ASelectedFolderMeetingAFolderIsMergedSkippedOrRenamedAsAnswered) {
    asUser("cd " + shq(remote) + " && mkdir -p m/sub n && printf new > m/new.txt && printf remote > m/same.txt"
           " && printf deep > m/sub/deep.txt && printf n > n/n.txt && printf z > z.txt");
    ASSERT_TRUE(sh("mkdir -p " + shq(target + "/m/sub") + " " + shq(target + "/n")));
    std::ofstream(target + "/m/same.txt") << "local";
    std::ofstream(target + "/m/sub/other.txt") << "other";
    login();
    using A = ExistingAnswer;

    // Merge: the folder is asked about once, its files one by one; a
    // folder inside that exists too is merged without a question.
    window->existingReplies = {{A::Merge, false}, {A::Overwrite, false}};
    ExplorerResult r = download({remote + "/m/"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(window->existingAsked, (std::vector<std::string>{target + "\\m", target + "\\m\\same.txt resumable"}));
    EXPECT_EQ(namesIn(target + "/m"), (std::vector<std::string>{"new.txt", "same.txt", "sub"}));
    EXPECT_EQ(readFile(target + "/m/same.txt"), "remote");
    EXPECT_EQ(namesIn(target + "/m/sub"), (std::vector<std::string>{"deep.txt", "other.txt"}));

    // Skip for all remaining folders: one question for both.
    window->existingAsked.clear();
    window->existingReplies = {{A::Skip, true}};
    r = download({remote + "/m/", remote + "/n/"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(window->existingAsked, std::vector<std::string>{target + "\\m"});
    EXPECT_EQ(namesIn(target + "/n"), std::vector<std::string>{});

    // Rename: a whole copy under a free name.
    window->existingReplies = {{A::Rename, false}};
    r = download({remote + "/n/"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(target + "/n (1)/n.txt"), "n");

    // Cancel ends the transfer.
    window->existingReplies = {{A::Cancel, false}};
    r = download({remote + "/n/", remote + "/z.txt"}, target);
    EXPECT_FALSE(sh("test -e " + shq(target + "/z.txt")));

    // Up: merged into the server's folder; one Skip for all remaining
    // files leaves the three it has, and the one it lacks arrives.
    window->existingAsked.clear();
    window->existingReplies = {{A::Merge, false}, {A::Skip, true}};
    asUser("printf changed > " + shq(remote + "/m/same.txt"));
    r = upload({win(target + "/m") + "\\"}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(window->existingAsked.size(), 2u);
    EXPECT_EQ(window->existingAsked.front(), remote + "/m/");
    EXPECT_EQ(readFile(remote + "/m/same.txt"), "changed");
    EXPECT_EQ(readFile(remote + "/m/sub/other.txt"), "other");
    EXPECT_EQ(namesIn(remote), (std::vector<std::string>{"m", "n", "z.txt"}));

    // A folder that meets a file of its name takes a free name, unasked.
    asUser("printf file > " + shq(remote + "/lone"));
    ASSERT_TRUE(sh("mkdir -p " + shq(target + "/lone") + " && printf x > " + shq(target + "/lone/x.txt")));
    window->existingAsked.clear();
    r = upload({win(target + "/lone") + "\\"}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(remote + "/lone (1)/x.txt"), "x");
    EXPECT_EQ(readFile(remote + "/lone"), "file");
    EXPECT_EQ(window->existingAsked, std::vector<std::string>{});
}

TEST_F(SftpTest, HostileRemoteNamesNeverLeaveTheTargetFolder) {
    // Root makes the names and hands them to the login user at the end. The inner printf produces
    // a real control byte between "c" and "d", which must become "c_d".
    ASSERT_TRUE(sh("cd " + shq(remote) + " && mkdir -p evil && cd evil"
                   " && printf 1 > '..\\..\\x' && printf 2 > 'a:b' && printf 3 > CON.txt"
                   " && printf 4 > 'x.' && printf 5 > \"$(printf 'c\\001d')\" && printf 6 > nul"
                   " && printf 7 > 'trail ' && mkdir '..\\up' && printf 8 > '..\\up/in'"
                   " && chown -R " + creds.user + " ."));
    login();
    ExplorerResult r = download({remote + "/evil/"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    // Had a name climbed one level up, it would appear here beside the target and the host key
    // file.
    EXPECT_EQ(namesIn(local.path), (std::vector<std::string>{"in", "known_hosts"}));
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"evil"});
    EXPECT_EQ(namesIn(target + "/evil"),
              (std::vector<std::string>{".._.._x", ".._up", "_CON.txt", "_nul", "a_b", "c_d",
                                        "trail_", "x_"}));
    EXPECT_EQ(readFile(target + "/evil/.._up/in"), "8");

    // Selected one by one, too.
    r = download({remote + "/evil/..\\..\\x", remote + "/evil/CON.txt"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    // Only '/' separates remote paths, so "..\..\x" is taken whole as the last name and then
    // mapped.
    EXPECT_EQ(readFile(target + "/.._.._x"), "1");
    EXPECT_EQ(readFile(target + "/_CON.txt"), "3");
}

TEST_F(SftpTest, Utf8NamesCrossBothWaysAndOtherBytesKeepTheirOriginal) {
    // Chinese, an emoji, a combining accent, and a name that is not UTF-8.
    const std::string han = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt";
    const std::string emoji = "emoji \xf0\x9f\x98\x80.txt";
    const std::string combining = "cafe\xcc\x81 dir";
    const std::string latin1 = "na\xefve.txt";
    asUser("cd " + shq(remote) + " && mkdir -p names/" + shq(combining) + " && printf 1 > names/" +
           shq(han) + " && printf 2 > names/" + shq(emoji) + " && printf 3 > names/" + shq(combining) +
           "/in && printf 4 > names/" + shq(latin1));
    login();
    ExplorerResult r = list(remote + "/names/");
    ASSERT_TRUE(r.ok) << r.text;
    for (const std::string& name : {han, emoji, combining, latin1})
        EXPECT_TRUE(findEntry(r, name)) << name;

    r = download({remote + "/names/"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(namesIn(target + "/names"),
              (std::vector<std::string>{combining, emoji, "na%EFve.txt", han}));
    EXPECT_EQ(readFile(target + "/names/" + han), "1");
    EXPECT_EQ(readFile(target + "/names/" + combining + "/in"), "3");
    EXPECT_EQ(readFile(target + "/names/na%EFve.txt"), "4");
    // Selected by its own bytes, too.
    r = download({remote + "/names/" + latin1}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(target + "/na%EFve.txt"), "4");

    r = upload({win(target + "/names") + "\\"}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(namesIn(remote + "/names (1)"),
              (std::vector<std::string>{combining, emoji, "na%EFve.txt", han}));
    EXPECT_EQ(readFile(remote + "/names (1)/" + emoji), "2");

    r = run([&] { return engine->requestRename(remote + "/names/" + latin1, remote + "/names/naive.txt"); });
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(readFile(remote + "/names/naive.txt"), "4");
    r = run([&] { return engine->requestMakeFolder(remote + "/new dir \xc3\xbc", 0755); });
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_TRUE(sh("test -d " + shq(remote + "/new dir \xc3\xbc")));
}

TEST_F(SftpTest, CancelLeavesNoPartialFileEitherWay) {
    std::string big = bigFile(100);
    asUser("ln " + shq(big) + " " + shq(remote + "/big") + " && printf s > " +
           shq(remote + "/small"));
    std::ofstream(target + "/up.bin") << readFile(big);
    login();
    window->onUpdate = [&](const ProgressUpdate& u) {
        if (dataUpdate(u)) window->cancel();
    };
    ExplorerResult r = download({remote + "/big", remote + "/small"}, target);
    EXPECT_TRUE(r.ok) << r.text;  // a cancel is no failure
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"up.bin"});
    EXPECT_TRUE(window->percents.empty() || window->percents.back() < 100);

    r = upload({win(target + "/up.bin")}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_FALSE(sh("test -e " + shq(remote + "/up.bin")));

    // Folders the cancelled copy made are not left behind empty.
    ASSERT_TRUE(sh("mkdir -p " + shq(local.file("box/empty")) + " && ln " + shq(target + "/up.bin") + " " +
                   shq(local.file("box/up.bin"))));
    r = upload({win(local.file("box")) + "\\", win(target + "/up.bin")}, remote + "/");
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_FALSE(sh("test -e " + shq(remote + "/box"))) << "an empty folder stayed";
    asUser("mkdir -p " + shq(remote + "/rbox/empty") + " && ln " + shq(big) + " " + shq(remote + "/rbox/big"));
    r = download({remote + "/rbox/", remote + "/small"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"up.bin"});

    // A dialog that never comes: nothing is copied.
    window->onUpdate = nullptr;
    window->dialogComes = false;
    r = download({remote + "/small"}, target);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"up.bin"});
}

TEST_F(SftpTest, PauseHoldsTheDataUntilResume) {
    std::string big = bigFile(32);
    asUser("ln " + shq(big) + " " + shq(remote + "/big"));
    login();
    std::atomic<bool> pausedOnce{false};
    window->onUpdate = [&](const ProgressUpdate& u) {
        if (dataUpdate(u) && !pausedOnce.exchange(true)) window->pause(true);
    };
    ASSERT_TRUE(engine->requestDownload({remote + "/big"}, target));
    std::string copy = target + "/big";
    ASSERT_TRUE(eventually([&] { return pausedOnce.load(); }));
    // The chunk behind the report is on disk before the report is sent, and
    // the pause is seen before the next one: the size holds from here. The
    // wait is a window in which nothing may be written.
    off_t held = sizeOf(copy);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(sizeOf(copy), held);
    EXPECT_GT(held, 0);
    EXPECT_LT(held, off_t(32) * 1024 * 1024);
    window->pause(false);
    std::optional<ExplorerResult> r = next();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ok) << r->text;
    EXPECT_TRUE(sameFiles(copy, big));
}

TEST_F(SftpTest, WalkCapsAreReported) {
    asUser("mkdir -p " + shq(remote + "/deep/1/2/3/4") + " && touch " +
           shq(remote + "/deep/1/2/3/4/f"));
    login();
    WalkLimits limits;
    limits.maxDepth = 2;
    engine->setLimits(limits);
    ExplorerResult r = download({remote + "/deep/"}, target);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find("more than 2 folder levels"), std::string::npos) << r.text;
    // The defaults come back first, so that only the cap on entries is at work below.
    limits = WalkLimits();
    limits.maxEntries = 3;
    engine->setLimits(limits);
    // Three names meet the cap of 3 exactly, so a listing fails only when it has more.
    r = list(remote + "/deep/1/");
    EXPECT_TRUE(r.ok) << r.text;  // ".", ".." and "2"
    r = list(home + "/");
    // A listing over the cap fails as a whole rather than being shown cut off.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Failed to list the folder: more than 3 names");
}

TEST_F(SftpTest, ServerKilledMidTransferIsNoticedAndReconnectReturnsToTheFolder) {
    std::string big = bigFile(16);
    asUser("ln " + shq(big) + " " + shq(remote + "/big"));
    std::ofstream(target + "/../up.bin") << readFile(big);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        bool down = round % 2 == 0;
        login();
        if (HasFatalFailure()) return;
        std::atomic<bool> killed{false};
        window->onUpdate = [&](const ProgressUpdate& u) {
            // The user's side of the server (the session process) dies.
            if (dataUpdate(u) && !killed.exchange(true)) sh("pkill -KILL -u " + creds.user);
        };
        ExplorerResult r = down ? download({remote + "/big"}, target)
                                : upload({win(local.file("up.bin"))}, remote + "/");
        EXPECT_TRUE(killed.load()) << ::testing::PrintToString(window->callsSoFar());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text.rfind(down ? "Failed download " : "Failed upload ", 0), 0u) << r.text;
        EXPECT_EQ(namesIn(target), std::vector<std::string>{});
        // The loss is noticed: said, and the connection is over.
        EXPECT_NE(r.text.find("Connection lost"), std::string::npos) << r.text;
        EXPECT_EQ(engine->connection(), ConnectionState::Idle);
        // A reconnect lists the folder it is given, not the login folder.
        ASSERT_TRUE(engine->openSession(session(), false, remote + "/"));
        std::optional<ExplorerResult> back = next();
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->ok) << back->text;
        EXPECT_EQ(back->listPath, remote + "/");
        EXPECT_EQ(engine->connection(), ConnectionState::Connected);
        // The part an upload left when its connection went is removed by
        // the next one, before the folder is listed.
        EXPECT_EQ(findEntry(*back, "up.bin"), nullptr);
        EXPECT_LT(sizeOf(remote + "/up.bin"), 0);
        closeEngine();
    }
}

// Between commands the explorer sees the server go: killed (its end of the
// connection arrives) or frozen (its answer never comes, and the session's
// time limit ends the wait). No command is asked for and no result comes.
TEST_F(SftpTest, AServerGoneWhileIdleIsNoticedWithoutACommand) {
    SshTimeouts limits;
    limits.sessionMs = 3000;
    for (const char* signal : {"KILL", "STOP"}) {
        SCOPED_TRACE(signal);
        setSshTimeouts(limits);
        login();
        if (HasFatalFailure()) return;
        EXPECT_EQ(engine->connection(), ConnectionState::Connected);
        sh(std::string("pkill -") + signal + " -u " + creds.user);
        // Generous: noticing takes seconds; this bound only ends a hang.
        for (int i = 0; i < 1200 && engine->connection() != ConnectionState::Idle; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(engine->connection(), ConnectionState::Idle);
        sh("pkill -KILL -u " + creds.user);
        {
            std::lock_guard<std::mutex> guard(window->lock);
            EXPECT_EQ(window->results.size(), 1u);
        }
        ASSERT_TRUE(engine->openSession(session(), false, remote + "/"));
        std::optional<ExplorerResult> back = next();
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->ok) << back->text;
        EXPECT_EQ(back->listPath, remote + "/");
        closeEngine();
    }
}

// The program killed in the middle of a download leaves what it wrote;
// downloading again, Resume completes that file byte for byte. The killed
// program is a child process running the engine.
TEST_F(SftpTest, APartialFileLeftByAKilledProgramIsCompletedByResume) {
    const std::string big = bigFile(16);
    asUser("ln " + shq(big) + " " + shq(remote + "/big"));
    const std::string marker = local.file("paused");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never returns into the test: it ends by the kill, or
        // by _exit when something failed before it.
        login();
        if (HasFatalFailure()) _exit(1);
        window->onUpdate = [&](const ProgressUpdate& u) {
            if (!dataUpdate(u)) return;
            window->pause(true);
            std::ofstream(marker) << "1";
        };
        (void)engine->requestDownload({remote + "/big"}, target);
        std::this_thread::sleep_for(std::chrono::seconds(120));
        _exit(2);
    }
    for (int i = 0; i < 1200 && sizeOf(marker) < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(sizeOf(marker), 1) << "the child never got to its first chunk";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const off_t part = sizeOf(target + "/big");
    ASSERT_GT(part, 0);
    ASSERT_LT(part, sizeOf(big));

    login();
    window->existingReplies = {{ExistingAnswer::Resume, false}};
    ExplorerResult r = download({remote + "/big"}, target);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(window->existingAsked, std::vector<std::string>{target + "\\big resumable"});
    EXPECT_TRUE(sameFiles(target + "/big", big));
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"big"});
}

// A resumed copy cut short by the server's death keeps what it has (the
// user chose to keep a part), and the next Resume completes it byte for
// byte, both ways.
TEST_F(SftpTest, AResumedCopyCutByALostServerKeepsItsPartAndResumesLater) {
    const std::string big = bigFile(16);
    const std::string head = readFile(big).substr(0, 1024 * 1024);
    asUser("ln " + shq(big) + " " + shq(remote + "/big") + " && head -c 1M " + shq(big) + " > " +
           shq(remote + "/up.bin"));
    std::ofstream(target + "/big") << head;
    const std::string up = local.file("up.bin");
    std::ofstream(up) << readFile(big);
    for (bool down : {true, false}) {
        SCOPED_TRACE(down ? "download" : "upload");
        const std::string part = down ? target + "/big" : remote + "/up.bin";
        auto copy = [&] {
            window->existingReplies = {{ExistingAnswer::Resume, false}};
            return down ? download({remote + "/big"}, target) : upload({win(up)}, remote + "/");
        };
        login();
        if (HasFatalFailure()) return;
        std::atomic<bool> killed{false};
        // The first update of the bar is the part already there.
        window->onUpdate = [&](const ProgressUpdate& u) {
            if (dataUpdate(u) && !killed.exchange(true)) sh("pkill -KILL -u " + creds.user);
        };
        ExplorerResult r = copy();
        EXPECT_TRUE(killed.load());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.text.find("Connection lost"), std::string::npos) << r.text;
        EXPECT_GE(sizeOf(part), off_t(head.size()));
        EXPECT_EQ(readFile(part).substr(0, head.size()), head);

        window->onUpdate = nullptr;
        ASSERT_TRUE(engine->openSession(session(), false, remote + "/"));
        std::optional<ExplorerResult> back = next();
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->ok) << back->text;
        r = copy();
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_TRUE(sameFiles(part, big));
        closeEngine();
    }
}

}  // namespace
