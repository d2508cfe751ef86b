// Sessions read from an OpenSSH client configuration: pattern entries as
// defaults, Include with wildcards, loops and missing files, and values
// that cannot be used.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "ConfigTestUtil.h"
#include "config/SshConfigImport.h"

using namespace configtest;

namespace {
// The pointer goes into r.sessions, so r must outlive it and stay unchanged; nullptr means no
// session has that name.
const ImportedSession* named(const SshConfigImport& r, const std::string& name) {
    for (const ImportedSession& s : r.sessions)
        if (s.name == name) return &s;
    return nullptr;
}

// True for one or more skipped lines containing the part, so repeated messages pass too. A test
// that needs an exact number counts for itself, as ForwardLinesAddUp does.
bool saidOnce(const SshConfigImport& r, const std::string& part) {
    return std::count_if(r.skipped.begin(), r.skipped.end(),
                         [&](const std::string& s) { return s.find(part) != std::string::npos; }) >= 1;
}
}  // namespace

TEST(SshConfigImport, HostsWithDefaultsIncludesAndBadValues) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("conf.d").c_str(), 0700), 0);
    // "User everyone" stands before the first Host and so applies to every host; being first, it
    // beats the later pattern, matched and late users. The db line names two hosts and ends in CR
    // LF, and its HostName uses "=", so both spellings must parse. The second "Host web" must not
    // create a second session.
    writeFile(dir.file("config"),
              "# a comment\n"
              "User everyone\n"
              "Host web\n"
              "    HostName web.example\n"
              "    Port 2222\n"
              "Host db \"db alias\"\r\n"
              "    HostName=db.example\n"
              "    Port notanumber\n"
              "Include conf.d/*.conf\n"
              "Include missing.conf\n"
              "Host *.example !skip.example\n"
              "    User pattern\n"
              "Match host web\n"
              "    User matched\n"
              "Host *\n"
              "    Port 2200\n"
              "Host web\n"
              "    User late\n");
    // %h in HostName stands for the name given on the Host line, so extra becomes extra.internal.
    // It sets no Port and therefore gets 2200 from "Host *".
    writeFile(dir.file("conf.d/a.conf"), "Host extra\n  HostName %h.internal\n  IdentityFile ~/.ssh/id_extra\n");
    writeFile(dir.file("conf.d/b.conf"), "Host nouser.example\n");
    writeFile(dir.file("conf.d/ignored"), "Host ignored\n");
    const SshConfigImport r = importSshConfig(dir.file("config"), dir.path(), "/home/nobody");

    std::vector<std::string> names;
    for (const auto& s : r.sessions) names.push_back(s.name);
    // Sessions keep the order in which hosts are met, with the included ones at the place of the
    // Include line. Entries made of patterns alone give defaults but no session.
    EXPECT_EQ(names, (std::vector<std::string>{"web", "db", "db alias", "extra", "nouser.example"}));
    // An unusable value still counts as the first one: db ends up with port 22, not with the 2200
    // that "Host *" offers later.
    const struct {
        std::string name, host;
        uint16_t port;
        std::string user;
    } expected[] = {
        {"web", "web.example", 2222, "everyone"},  // the first value wins, a Match never applies
        {"db", "db.example", 22, "everyone"},      // its port is unusable
        {"db alias", "db.example", 22, "everyone"},
        {"extra", "extra.internal", 2200, "everyone"},
        {"nouser.example", "nouser.example", 2200, "everyone"},
    };
    for (const auto& e : expected) {
        const ImportedSession* s = named(r, e.name);
        ASSERT_NE(s, nullptr) << e.name;
        EXPECT_EQ(s->session.protocol, ProtocolKind::SSH2);
        EXPECT_EQ(s->session.sshHost, e.host) << e.name;
        EXPECT_EQ(s->session.sshPort, e.port) << e.name;
        EXPECT_EQ(s->session.user, e.user) << e.name;
    }
    EXPECT_TRUE(saidOnce(r, "Port \"notanumber\" of db")) << ::testing::PrintToString(r.skipped);
    EXPECT_TRUE(saidOnce(r, "missing.conf not found"));
    EXPECT_TRUE(saidOnce(r, "Match block skipped"));
    EXPECT_TRUE(saidOnce(r, "patterns only"));
}

TEST(SshConfigImport, PatternDefaultsWithoutAGlobalUser) {
    TempDir dir;
    // a.example keeps its own port 10022 over the pattern's 1 but takes the pattern's user. b does
    // not match *.example, so its user stays empty.
    writeFile(dir.file("config"), "Host a.example b\n  Port 10022\nHost *.example\n  User pattern\n  Port 1\n");
    const SshConfigImport r = importSshConfig(dir.file("config"), dir.path(), "/home/nobody");
    ASSERT_EQ(r.sessions.size(), 2u);
    EXPECT_EQ(r.sessions[0].session.user, "pattern");
    EXPECT_EQ(r.sessions[0].session.sshPort, 10022);
    EXPECT_EQ(r.sessions[1].session.user, "");
}

TEST(SshConfigImport, UnreadableLoopingAndOddSources) {
    TempDir dir;
    // A file that includes itself ends at the nesting limit.
    writeFile(dir.file("config"), "Host loop\nInclude config\n");
    SshConfigImport r = importSshConfig(dir.file("config"), dir.path(), "/home/nobody");
    // The nested reads meet "Host loop" again and again, yet the name is imported once.
    ASSERT_EQ(r.sessions.size(), 1u);
    EXPECT_TRUE(saidOnce(r, "nested too deep"));

    // A source that cannot be opened gives an empty result with a line in skipped.
    r = importSshConfig(dir.file("absent"), dir.path(), "/home/nobody");
    EXPECT_TRUE(r.sessions.empty());
    EXPECT_TRUE(saidOnce(r, "cannot be read"));
    // A FIFO is refused without blocking.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // An ordinary blocking open of a FIFO for reading waits for a writer. None exists here, so a
    // regression would hang the test instead of failing it.
    r = importSshConfig(dir.file("fifo"), dir.path(), "/home/nobody");
    EXPECT_TRUE(r.sessions.empty());

    // The length is given because the text contains NUL bytes, at which a plain C string would
    // end. The 37 bytes stop right after "ok", so the last line is also read without its newline.
    writeFile(dir.file("odd"), std::string("Host\nHostName\n\"\"\n\0\0binary\xff\n=\nHost ok\n", 37));
    r = importSshConfig(dir.file("odd"), dir.path(), "/home/nobody");
    ASSERT_EQ(r.sessions.size(), 1u);
    EXPECT_EQ(r.sessions[0].name, "ok");
}

// The first IdentityFile a host meets is its key file, with "~" and the
// tokens expanded as ssh does; what only ssh could resolve leaves no key.
TEST(SshConfigImport, IdentityFileTildeTokensAndRefusals) {
    TempDir dir;
    // The closing "Host *" offers a default key to every host, which shows whether an earlier
    // value counted. "none" and the refused paths leave no key, so they block the default; the
    // empty word does not, so that host gets id_default.
    writeFile(dir.file("config"),
              "Host plain\n  IdentityFile ~/.ssh/id_plain\n  IdentityFile ~/.ssh/second\n"
              "Host tokens\n  HostName t.example\n  User bob\n  Port 2022\n"
              "  IdentityFile \"%d/keys/%u-%r@%h:%p %n %%\"\n"
              "Host relative\n  IdentityFile keys/id_rel\n"
              "Host absolute\n  IdentityFile /etc/keys/id_abs\n"
              "Host nouser\n  IdentityFile %d/%r\n"
              "Host none\n  IdentityFile none\n"
              "Host other\n  IdentityFile ~alice/.ssh/id\n"
              "Host env\n  IdentityFile ${HOME}/id\n"
              "Host odd\n  IdentityFile %C\n"
              "Host lone\n  IdentityFile key%\n"
              "Host empty\n  IdentityFile \"\"\n"
              "Host *\n  IdentityFile ~/.ssh/id_default\n");
    // The last argument is the local user's name, which fills %u and also %r where the entry has
    // no User.
    const SshConfigImport r = importSshConfig(dir.file("config"), dir.path(), "/home/me", "me");
    // For tokens, %d gives /home/me, %u me, %r bob, %h t.example, %p 2022, %n the entry's name and
    // %% a single percent sign. The relative path is taken from the home directory, not from the
    // directory of the configuration.
    const struct {
        const char* name;
        std::string keyFile;
    } expected[] = {
        {"plain", "/home/me/.ssh/id_plain"},  // the first one
        {"tokens", "/home/me/keys/me-bob@t.example:2022 tokens %"},
        {"relative", "/home/me/keys/id_rel"},
        {"absolute", "/etc/keys/id_abs"},
        {"nouser", "/home/me/me"},  // %r is the local user without a User
        {"none", ""},
        {"other", ""},
        {"env", ""},
        {"odd", ""},
        {"lone", ""},
        {"empty", "/home/me/.ssh/id_default"},  // an empty word is no value
    };
    for (const auto& e : expected) {
        const ImportedSession* s = named(r, e.name);
        ASSERT_NE(s, nullptr) << e.name;
        EXPECT_EQ(s->session.keyFile, e.keyFile) << e.name;
    }
    // Refused paths must be reported with their reason.
    for (const char* said : {"\"~alice/.ssh/id\" of other", "\"${HOME}/id\" of env", "token %C", "lone %"})
        EXPECT_TRUE(saidOnce(r, said)) << said << ::testing::PrintToString(r.skipped);

    // Without the local user's name %u cannot be filled in.
    const SshConfigImport anonymous = importSshConfig(dir.file("config"), dir.path(), "/home/me");
    // One token that cannot be filled in drops the whole path, although User bob would still
    // supply %r.
    EXPECT_EQ(named(anonymous, "tokens")->session.keyFile, "");
    EXPECT_EQ(named(anonymous, "nouser")->session.keyFile, "");
    EXPECT_TRUE(saidOnce(anonymous, "local user name"));
}

// Forward lines add up over every matching entry, in OpenSSH's forms; one
// that is not understood is said and the others kept.
TEST(SshConfigImport, ForwardLinesAddUp) {
    TempDir dir;
    // Three lines are meant to fail: LocalForward 5432 and RemoteForward 9001 have no target, and
    // 70000 is above the highest port, 65535.
    writeFile(dir.file("config"),
              "Host db\n"
              "    LocalForward 5432 127.0.0.1:5432\n"
              "    LocalForward *:8080 [::1]:80\n"
              "    RemoteForward 10.0.0.1:9000 localhost:22\n"
              "    DynamicForward localhost:1080\n"
              "    LocalForward 5432\n"
              "    RemoteForward 9001\n"
              "    DynamicForward 70000\n"
              "Host *\n"
              "    DynamicForward 1081\n"
              "    LocalForward 5432 127.0.0.1:5432\n");
    const SshConfigImport r = importSshConfig(dir.file("config"), dir.path(), "/home/nobody");
    const ImportedSession* db = named(r, "db");
    ASSERT_NE(db, nullptr);
    const std::vector<PortForward> expected = {
        {ForwardKind::Local, "127.0.0.1", 5432, "127.0.0.1", 5432},
        {ForwardKind::Local, "0.0.0.0", 8080, "::1", 80},
        {ForwardKind::Remote, "10.0.0.1", 9000, "localhost", 22},
        {ForwardKind::Dynamic, "127.0.0.1", 1080, "", 0},
        {ForwardKind::Dynamic, "127.0.0.1", 1081, "", 0},  // from "Host *"; its repeated -L is kept once
    };
    EXPECT_EQ(db->session.forwards, expected);
    // Counted exactly, since saidOnce would also pass with a single message.
    EXPECT_EQ(std::count_if(r.skipped.begin(), r.skipped.end(),
                            [](const std::string& s) { return s.find("forward of db not understood") != std::string::npos; }),
              3)
        << ::testing::PrintToString(r.skipped);
}

// A ProxyJump naming another imported host (also one defined further down
// or given by a pattern entry) is taken over; every other form is left out
// with a line.
TEST(SshConfigImport, ProxyJumpOfAnImportedHostOnly) {
    TempDir dir;
    // inner names bastion before bastion is defined, so jumps can be settled only after the hosts
    // have been gathered.
    writeFile(dir.file("config"),
              "Host inner\n  ProxyJump bastion\n"
              "Host bastion\n  HostName b.example\n"
              "Host chained\n  ProxyJump inner\n"
              "Host outside\n  ProxyJump admin@gw.example:2222\n"
              "Host listed\n  ProxyJump bastion,inner\n"
              "Host itself\n  ProxyJump itself\n"
              "Host direct\n  ProxyJump none\n"
              "Host *.lan\n  ProxyJump bastion\n"
              "Host nas.lan\n");
    const SshConfigImport r = importSshConfig(dir.file("config"), dir.path(), "/home/nobody");
    // A session stores its direct jump alone: chained holds inner, and inner in turn holds
    // bastion. nas.lan gets its jump from the *.lan pattern above it.
    const struct {
        const char* name;
        std::u16string jump;
    } cases[] = {{"inner", u"bastion"}, {"bastion", u""}, {"chained", u"inner"}, {"outside", u""},
                 {"listed", u""},       {"itself", u""},  {"direct", u""},       {"nas.lan", u"bastion"}};
    for (const auto& c : cases) {
        const ImportedSession* s = named(r, c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->session.jumpHost, c.jump) << c.name;
    }
    EXPECT_TRUE(saidOnce(r, "ProxyJump \"admin@gw.example:2222\" of outside left out: it names no host imported here"));
    EXPECT_TRUE(saidOnce(r, "ProxyJump \"bastion,inner\" of listed left out: a list of jump hosts is not taken over"));
    EXPECT_TRUE(saidOnce(r, "ProxyJump \"itself\" of itself left out: it names the host itself"));
    // "none" is a valid choice of no jump host, so it must not be reported as left out.
    EXPECT_FALSE(saidOnce(r, "of direct"));
}
