// Host keys without a server: names as OpenSSH writes them, fingerprints
// and key types against ssh-keygen, lookups, files that keep every foreign
// line through an update, and the host lookup's IPv4-only rule.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libssh2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "net/ssh/KnownHosts.h"
#include "net/ssh/LoginPrompts.h"
#include "net/ssh/resolveHost.h"
#include "tests/ext/TempFolder.h"

namespace {

// Returns what the command prints on standard output. The exit status is dropped, so a failed
// command shows up as missing or empty output, which callers check themselves. Bytes are appended
// by count, not as a C string, so binary output with NUL bytes comes through whole; unbase64
// relies on that.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[512];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
        pclose(p);
    }
    return out;
}

// Asks for existence alone, so a folder or an unreadable file counts too.
bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The text goes to the shell in single quotes, which holds because the base64 alphabet contains no
// quote. The result is raw bytes and may contain NULs.
std::string unbase64(const std::string& text) {
    return run("printf '%s' '" + text + "' | base64 -d");
}

// A key made by ssh-keygen: its public line, wire form and fingerprint.
struct GeneratedKey {
    std::string typeName, base64, fingerprint;
    HostKey key;
};

// Leaves the private key under name and the public one under name.pub in dir, so each name may be
// used once per folder. The empty -N passphrase keeps ssh-keygen from prompting. hostKeyType must
// be the libssh2 constant for the same algorithm as type; nothing here compares the two.
GeneratedKey generate(const TempFolder& dir, const std::string& name, const std::string& type,
                      int32_t hostKeyType) {
    std::string path = dir.file(name);
    run("ssh-keygen -q -t " + type + " -N '' -C '' -f '" + path + "'");
    GeneratedKey g;
    std::istringstream pub(dir.read(name + ".pub"));
    // A public key file is one line, "type base64 comment"; the two reads stop before the comment.
    pub >> g.typeName >> g.base64;
    std::istringstream listed(run("ssh-keygen -lf '" + path + ".pub'"));
    std::string bits;
    // The listing starts with the key size, as in "256 SHA256:...", so the first word is read only
    // to get past it.
    listed >> bits >> g.fingerprint;
    g.key.type = hostKeyType;
    g.key.blob = unbase64(g.base64);
    return g;
}

struct KnownHostsTest : ::testing::Test {
    // ssh-keygen is slow for RSA: the keys are made once for the suite.
    static void SetUpTestSuite() {
        // Leaves keys null when the tool is missing, which is the sign SetUp uses to skip each
        // test.
        if (run("command -v ssh-keygen").empty()) return;
        keys = new TempFolder;
        ed = generate(*keys, "ed", "ed25519", LIBSSH2_HOSTKEY_TYPE_ED25519);
        ed2 = generate(*keys, "ed2", "ed25519", LIBSSH2_HOSTKEY_TYPE_ED25519);
        rsa = generate(*keys, "rsa", "rsa", LIBSSH2_HOSTKEY_TYPE_RSA);
    }
    static void TearDownTestSuite() {
        // Also runs after a skipped suite, where deleting the null pointer does nothing.
        delete keys;
        keys = nullptr;
    }
    void SetUp() override {
        if (keys == nullptr) GTEST_SKIP() << "ssh-keygen not installed";
        // Sets the path but creates no file, so a test starts with known_hosts absent until it
        // calls write or storeHostKey.
        file = dir.file("known_hosts");
    }
    // Replaces the whole file; a test that wants to append must read the old text and pass it in
    // again. Binary mode keeps CRLF and a missing last line break exactly as given.
    void write(const std::string& text) {
        FILE* f = fopen(file.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // One plain entry in known_hosts form, line break included. name may itself be a
    // comma-separated list of hosts.
    std::string line(const std::string& name, const GeneratedKey& g) {
        return name + " " + g.typeName + " " + g.base64 + "\n";
    }

    // Shared by the whole suite, so tests treat the folder and the keys as read-only.
    static TempFolder* keys;
    static GeneratedKey ed, ed2, rsa;
    // googletest builds a new fixture object for each test, so this folder is not shared, unlike
    // keys.
    TempFolder dir;
    std::string file;
};
TempFolder* KnownHostsTest::keys = nullptr;
GeneratedKey KnownHostsTest::ed, KnownHostsTest::ed2, KnownHostsTest::rsa;

TEST(KnownHostNameTest, NamesAsOpenSshWritesThem) {
    struct Case {
        const char* host;
        uint16_t port;
        const char* name;
    } cases[] = {
        {"127.0.0.1", 22, "127.0.0.1"},
        {"127.0.0.1", 2201, "[127.0.0.1]:2201"},
        {"Build.Example.COM", 22, "build.example.com"},
        {"host", 65535, "[host]:65535"},
        // inet_addr forms are stored as the address actually contacted.
        {"127.1", 2201, "[127.0.0.1]:2201"},
        {"0x7f.0.0.1", 22, "127.0.0.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(knownHostName(c.host, c.port), c.name) << c.host;
}

TEST_F(KnownHostsTest, FingerprintAndTypeMatchSshKeygen) {
    for (const GeneratedKey* g : {&ed, &rsa}) {
        EXPECT_EQ(sha256Fingerprint(g->key.blob), g->fingerprint);
        EXPECT_EQ(hostKeyTypeName(g->key.blob), g->typeName);
    }
    // The first four bytes are a big-endian length of 0x50, or 80, but two bytes follow. The
    // explicit size 6 is needed because the literal starts with NULs and would otherwise become an
    // empty string.
    EXPECT_EQ(hostKeyTypeName(std::string("\0\0\0\x50xx", 6)), "");  // length past the end
    EXPECT_EQ(hostKeyTypeName(""), "");
}

TEST_F(KnownHostsTest, LookUpByNameAndKeyType) {
    const std::string name = "[127.0.0.1]:2201";
    EXPECT_EQ(lookUpHostKey(file, name, ed.key).status, HostKeyStatus::Unknown);  // no file
    // The second entry differs from the first in port and key, so a lookup that ignored the port
    // would see two ed25519 keys for one host.
    write("# comment\n" + line(name, ed) + line("[127.0.0.1]:2202", ed2));
    EXPECT_EQ(lookUpHostKey(file, name, ed.key).status, HostKeyStatus::Known);
    // Another port is another host; a key of another type than the one on
    // file is not a first contact.
    EXPECT_EQ(lookUpHostKey(file, "127.0.0.1", ed.key).status, HostKeyStatus::Unknown);
    // The host has an ed25519 entry and no RSA one, so the answer must carry the stored key for
    // the user to compare.
    HostKeyLookup otherType = lookUpHostKey(file, name, rsa.key);
    EXPECT_EQ(otherType.status, HostKeyStatus::OtherType);
    ASSERT_EQ(otherType.storedKeys.size(), 1u);
    EXPECT_EQ(otherType.storedKeys[0].typeName, "ssh-ed25519");
    EXPECT_EQ(otherType.storedKeys[0].blob, ed.key.blob);
    // Same key type, different blob: this is what separates Changed from OtherType.
    HostKeyLookup changed = lookUpHostKey(file, name, ed2.key);
    EXPECT_EQ(changed.status, HostKeyStatus::Changed);
    EXPECT_EQ(changed.storedBlob, ed.key.blob);
    EXPECT_EQ(lookUpHostKey("", name, ed.key).status, HostKeyStatus::Unknown);
}

TEST_F(KnownHostsTest, EntriesAfterALineLibssh2CannotParseStillCount) {
    const std::string name = "[127.0.0.1]:2201";
    // Three lines of different kinds stand before the good entry, so a reader that stops at the
    // first parse error would answer Unknown.
    write("@cert-authority *.example ssh-ed25519 " + ed2.base64 + "\n" +
          "host sk-ssh-ed25519@openssh.com AAAAGnNrLXNzaC1lZDI1NTE5QG9wZW5zc2guY29t\n" +
          "garbage\n" + line(name, ed));
    EXPECT_EQ(lookUpHostKey(file, name, ed.key).status, HostKeyStatus::Known);
}

TEST_F(KnownHostsTest, HashedEntriesWrittenByOpenSshAreFound) {
    write(line("[127.0.0.1]:2201", ed));
    run("ssh-keygen -H -f '" + file + "' >/dev/null 2>&1");
    // Proves that the hashing took place; if ssh-keygen had failed, the lookups below would pass
    // on the plain entry and show nothing.
    ASSERT_EQ(dir.read("known_hosts").compare(0, 3, "|1|"), 0);
    EXPECT_EQ(lookUpHostKey(file, "[127.0.0.1]:2201", ed.key).status, HostKeyStatus::Known);
    EXPECT_EQ(lookUpHostKey(file, "[127.0.0.1]:2201", ed2.key).status, HostKeyStatus::Changed);
}

TEST_F(KnownHostsTest, StoredKeysOfAHostInFileOrder) {
    const std::string name = "[127.0.0.1]:2201";
    TempFolder hashed;
    const std::string hashedFile = hashed.file("kh");
    run("printf '%s' '" + line(name, rsa) + "' > '" + hashedFile + "'; ssh-keygen -H -f '" +
        hashedFile + "' >/dev/null 2>&1");
    ASSERT_EQ(hashed.read("kh").compare(0, 3, "|1|"), 0);
    // Of these lines two count: the ed entry, whose name sits in the middle of a comma list, and
    // the hashed RSA entry. The commented, revoked, other-port and garbage lines must add nothing.
    // ed2 is used for the lines to be ignored, so a wrong match would show in the blob as well.
    write("# " + line(name, ed2) + "@revoked " + line(name, ed2) + line("[127.0.0.1]:2202", ed2) +
          line("a," + name + ",b", ed) + "garbage\n" + hashed.read("kh"));
    // This local hides the fixture's static keys folder.
    const std::vector<StoredHostKey> keys = storedHostKeys(file, name);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].typeName, "ssh-ed25519");
    EXPECT_EQ(keys[0].blob, ed.key.blob);
    EXPECT_EQ(keys[1].typeName, "ssh-rsa");  // found under its hashed name
    EXPECT_EQ(keys[1].blob, rsa.key.blob);
    EXPECT_TRUE(storedHostKeys(file, "127.0.0.1").empty());
    EXPECT_TRUE(storedHostKeys(dir.file("missing"), name).empty());
}

TEST(HostKeyPreferenceTest, StoredTypesFirstThenTheDefaultOrder) {
    // Must outlive cases, which keep pointers into it through c_str().
    const std::string defaults =
        "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ssh-ed25519,rsa-sha2-512,rsa-sha2-256,ssh-rsa";
    struct Case {
        const char* what;
        std::vector<const char*> stored;
        const char* order;
    } cases[] = {
        {"nothing stored", {}, defaults.c_str()},
        {"ed25519", {"ssh-ed25519"},
         "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,rsa-sha2-512,rsa-sha2-256,ssh-rsa"},
        {"rsa signs with its SHA-2 methods first", {"ssh-rsa"},
         "rsa-sha2-512,rsa-sha2-256,ssh-rsa,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ssh-ed25519"},
        {"file order, each once", {"ecdsa-sha2-nistp384", "ssh-ed25519", "ecdsa-sha2-nistp384"},
         "ecdsa-sha2-nistp384,ssh-ed25519,ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256,ssh-rsa"},
        {"types libssh2 lacks are left out", {"ssh-dss"}, defaults.c_str()},
    };
    for (const Case& c : cases) {
        std::vector<StoredHostKey> stored;
        // The blob is a dummy, since the expected orders follow from the type names alone.
        for (const char* type : c.stored) stored.push_back({type, "blob"});
        EXPECT_EQ(hostKeyMethodPreference(stored, defaults), c.order) << c.what;
    }
}

TEST_F(KnownHostsTest, RememberingKeepsEveryOtherLineAsItWas) {
    // Lines libssh2 does not understand, a comment, CRLF and a last line
    // without its line break must all survive.
    const std::string before = "# kept\r\n@cert-authority *.example ssh-ed25519 " + ed2.base64 +
                               "\nhost sk-ssh-ed25519@openssh.com AAAA\n\n" +
                               "other " + ed2.typeName + " " + ed2.base64;
    // The text ends without a line break, so storing must first finish that line or the new entry
    // would be glued to it.
    write(before);
    // Differs from the 0600 a new file gets, so the mode check below shows that an update keeps
    // the existing mode.
    chmod(file.c_str(), 0644);
    ASSERT_TRUE(storeHostKey(file, "[127.0.0.1]:2201", ed.key, false));
    std::string after = dir.read("known_hosts");
    // The old bytes, the one line break that was missing, then the new entry at the end.
    EXPECT_EQ(after, before + "\n" + line("[127.0.0.1]:2201", ed));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // No temporary file may stay behind next to the real one.
    EXPECT_FALSE(fileExists(file + ".tmp"));
    // OpenSSH reads what was written.
    EXPECT_NE(run("ssh-keygen -F '[127.0.0.1]:2201' -f '" + file + "'").find(ed.base64),
              std::string::npos);
    EXPECT_EQ(lookUpHostKey(file, "[127.0.0.1]:2201", ed.key).status, HostKeyStatus::Known);
}

TEST_F(KnownHostsTest, NewFileAndFolderAreCreatedPrivate) {
    // One folder level is missing here and gets created; two missing levels are refused, as
    // NothingIsWrittenWhereItCannotBeDoneSafely checks.
    std::string nested = dir.file("Kestrum/known_hosts");
    ASSERT_TRUE(storeHostKey(nested, "example.org", rsa.key, false));
    EXPECT_EQ(dir.read("Kestrum/known_hosts"), line("example.org", rsa));
    struct stat st {};
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KnownHostsTest, ReplaceDropsOnlyTheStaleKeyOfThatType) {
    const std::string name = "[127.0.0.1]:2201";
    // The stale key shares its line with another host name, so that line has to be edited, not
    // dropped.
    write(line(name + ",other", ed) + line(name, rsa) + line("third", ed));
    // A hashed stale entry as OpenSSH would have written it.
    TempFolder hashed;
    std::string hashedFile = hashed.file("kh");
    run("printf '%s' '" + line(name, ed) + "' > '" + hashedFile + "'; ssh-keygen -H -f '" +
        hashedFile + "' >/dev/null 2>&1");
    std::string hashedLine = hashed.read("kh");
    // write truncates, so the plain lines are read back and written again with the hashed one
    // after them.
    write(dir.read("known_hosts") + hashedLine);

    ASSERT_EQ(lookUpHostKey(file, name, ed2.key).status, HostKeyStatus::Changed);
    ASSERT_TRUE(storeHostKey(file, name, ed2.key, true));
    // From five names on four lines: the first line loses name and keeps "other", the RSA line and
    // "third" stay as they were, the hashed line is gone, and the new key comes last.
    EXPECT_EQ(dir.read("known_hosts"),
              line("other", ed) + line(name, rsa) + line("third", ed) + line(name, ed2));
    EXPECT_EQ(lookUpHostKey(file, name, ed2.key).status, HostKeyStatus::Known);
    EXPECT_EQ(lookUpHostKey(file, name, rsa.key).status, HostKeyStatus::Known);
    // The other host on the edited line must still be found with its old key.
    EXPECT_EQ(lookUpHostKey(file, "other", ed.key).status, HostKeyStatus::Known);
}

TEST_F(KnownHostsTest, NothingIsWrittenWhereItCannotBeDoneSafely) {
    // A folder in place of the file cannot be read: it is never replaced.
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    // An unreadable file is reported through its own flag, so a caller can tell it from a host
    // that is simply not listed.
    EXPECT_FALSE(lookUpHostKey(file, "host", ed.key).fileReadable);
    EXPECT_FALSE(storeHostKey(file, "host", ed.key, false));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    std::string plain = dir.file("plain");
    // Each name would change the meaning of the line it is written to: a blank, tab or line break
    // splits it, a comma makes two hosts, a leading # makes a comment, and * makes a pattern.
    for (const char* bad : {"", "two words", "a,b", "#x", "*.example", "tab\there", "nl\nx"})
        EXPECT_FALSE(storeHostKey(plain, bad, ed.key, false)) << bad;
    EXPECT_FALSE(storeHostKey(dir.file("missing/deeper/known_hosts"), "host", ed.key, false));
    // The blob is a valid ed25519 key, so the refusal must come from the type field.
    HostKey unknownType{LIBSSH2_HOSTKEY_TYPE_UNKNOWN, ed.key.blob};
    EXPECT_FALSE(storeHostKey(plain, "host", unknownType, false));
    // Covers the refused names and the unknown type together: none of them may leave even an empty
    // file.
    EXPECT_FALSE(fileExists(plain));
}

TEST(HostKeyQuestionTest, TextNamesHostPortAndFingerprints) {
    HostKeyQuestion q;
    q.host = "build.example";
    q.port = 2201;
    q.keyType = "ssh-ed25519";
    q.fingerprint = "SHA256:new";
    // kind has not been set yet, so this text comes from the question's default.
    std::string unknown = hostKeyQuestionText(q);
    EXPECT_NE(unknown.find("build.example (port 2201) is not known"), std::string::npos);
    EXPECT_NE(unknown.find("Fingerprint: SHA256:new\r\n"), std::string::npos);
    EXPECT_NE(unknown.find("Yes: trust this key, remember it and connect."), std::string::npos);
    q.canRemember = false;
    EXPECT_NE(hostKeyQuestionText(q).find("cannot be remembered"), std::string::npos);

    // The same object is reused, so host, fingerprint and canRemember == false carry over from
    // above.
    q.kind = HostKeyQuestion::kChanged;
    // With the standard port the expected text names the host alone, without "(port ...)".
    q.port = 22;
    q.storedFingerprint = "SHA256:old";
    std::string changed = hostKeyQuestionText(q);
    // Position 0 means the warning has to open the text, not merely appear in it.
    EXPECT_EQ(changed.find("WARNING: the host key of build.example has CHANGED."), 0u);
    EXPECT_NE(changed.find("Stored fingerprint: SHA256:old"), std::string::npos);
    EXPECT_NE(changed.find("Offered fingerprint: SHA256:new"), std::string::npos);
    EXPECT_EQ(changed.find("Cancel"), std::string::npos);

    q.kind = HostKeyQuestion::kOtherType;
    q.keyType = "ecdsa-sha2-nistp256";
    q.storedKeys = {{"ssh-ed25519", "SHA256:ed"}, {"ssh-rsa", "SHA256:rsa"}};
    std::string otherType = hostKeyQuestionText(q);
    EXPECT_EQ(otherType.find("WARNING: build.example offered a host key of a type that is not stored"), 0u);
    EXPECT_NE(otherType.find("Stored keys:\r\n    ssh-ed25519 SHA256:ed\r\n    ssh-rsa SHA256:rsa\r\n"),
              std::string::npos);
    EXPECT_NE(otherType.find("Offered key:\r\n    ecdsa-sha2-nistp256 SHA256:new\r\n"), std::string::npos);
    EXPECT_NE(otherType.find("Yes: add the offered key"), std::string::npos);
    EXPECT_EQ(otherType.find("not known"), std::string::npos);
    EXPECT_EQ(otherType.find("Cancel"), std::string::npos);
}

TEST(ResolveHostTest, IPv4Only) {
    struct Case {
        // A std::string and not a char pointer, because one case holds a NUL inside: 9 address
        // characters, the NUL and 4 more make the 14 bytes given.
        std::string name;
        bool found;
        const char* first;  // dotted, when found
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"10.1.2.3", true, "10.1.2.3"},
        {"localhost", true, "127.0.0.1"},
        {"", false, nullptr},
        {"::1", false, nullptr},  // IPv6 only
        {"255.255.255.255", false, nullptr},
        {"no-such-host.invalid", false, nullptr},
        {"bad host name", false, nullptr},
        {std::string("127.0.0.1\0junk", 14), false, nullptr},
        {std::string(300, 'a'), false, nullptr},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that leftovers show: a failed lookup must empty the list, and a
        // successful one must not keep 1 as its first address.
        std::vector<uint32_t> addresses{1, 2};
        EXPECT_EQ(resolveHost(c.name, addresses), c.found) << c.name;
        if (!c.found) {
            EXPECT_TRUE(addresses.empty());
            continue;
        }
        // Fatal on purpose, since the next lines read element 0.
        ASSERT_FALSE(addresses.empty());
        in_addr a{};
        // The addresses are in network byte order, as s_addr expects, so no conversion is needed.
        a.s_addr = addresses[0];
        EXPECT_STREQ(inet_ntoa(a), c.first);
    }
}

}  // namespace
