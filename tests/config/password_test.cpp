// Stored-password protection: the stored form, the padding limit, foreign
// and damaged texts, key files (fixtures/key_*.pem, test keys only), the
// per-user key created on first use, and passwords through the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "ConfigTestUtil.h"
#include "config/ConfigFile.h"
#include "config/PasswordCrypt.h"

using namespace configtest;

namespace {
// RFC 4648 alphabet, "=" padding only at the end, no line breaks.
bool isSingleLineBase64(const std::string& s) {
    const size_t data = s.find_last_not_of('=') + 1;
    if (s.empty() || s.size() % 4 != 0 || s.size() - data > 2) return false;
    for (size_t i = 0; i < data; ++i) {
        const char c = s[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
    }
    return true;
}

// "pw" encrypted with key_a.pem (a fixed text keeps the foreign-key and
// damaged-text cases deterministic).
const std::string kStoredPw =
    "RpjHi/MTOY2qJoxu9T3vHMZaIySpPyMpOD0NGmdmiAGTvkVAPl7GZWQOVKQOfC8GyrCxoKe3UobtxFdGdO3uQVBzF+phGqT/jmgltPqQDP/kei1ACOSoIWuBfuT90HXGOlHig5MT6nkVjInlJDxmzi8Z3vwTFzP6h25SeoTMXrxITTOqxxS589df8B+ZQhzdRZCHNTxpQEBhfP3upwoi0LwmYnBxgousybR5j/MtBckUTK5ObhJWx5hK/cRPaRezQTYsDEK8vel9BE8yWVzrU2SGe0+iBHR6/JK3E60WJt/He5RCbUS8d8Rn+CEXhoJPw1rCBXp+JBlljjAJVD5h5A==";

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
}  // namespace

TEST(PasswordCrypt, StoredFormAndRoundTrip) {
    PasswordKeyPair keys(fixture("key_a.pem"));
    const auto stored = keys.encryptPassword("s3cret p\xE4ss");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 344u);  // 256 bytes of ciphertext
    EXPECT_TRUE(isSingleLineBase64(*stored)) << *stored;
    EXPECT_EQ(keys.decryptPassword(*stored), std::optional<std::string>("s3cret p\xE4ss"));
    const auto again = keys.encryptPassword("s3cret p\xE4ss");
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *stored);  // random padding
    EXPECT_EQ(keys.decryptPassword(*again), std::optional<std::string>("s3cret p\xE4ss"));
}

TEST(PasswordCrypt, PaddingLimitAndSpecialPasswords) {
    PasswordKeyPair keys(fixture("key_a.pem"));
    const std::string longest(245, 'x');
    const auto stored = keys.encryptPassword(longest);
    ASSERT_TRUE(stored);
    EXPECT_EQ(keys.decryptPassword(*stored), longest);
    EXPECT_FALSE(keys.encryptPassword(std::string(246, 'x')));
    // An empty password is encrypted, and reads back as nothing (= empty).
    const auto empty = keys.encryptPassword("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 344u);
    EXPECT_FALSE(keys.decryptPassword(*empty));
    // Read back as a C string: up to the first NUL.
    const auto withNul = keys.encryptPassword(std::string("ab\0cd", 5));
    ASSERT_TRUE(withNul);
    EXPECT_EQ(keys.decryptPassword(*withNul), std::optional<std::string>("ab"));
}

TEST(PasswordCrypt, TextsThatDoNotTurnBack) {
    PasswordKeyPair a(fixture("key_a.pem"));
    PasswordKeyPair b(fixture("key_b.pem"));
    const std::string& good = kStoredPw;
    ASSERT_EQ(a.decryptPassword(good), std::optional<std::string>("pw"));
    std::string damaged = good;
    damaged[100] = damaged[100] == 'A' ? 'B' : 'A';
    const auto start = std::chrono::steady_clock::now();
    const std::string cases[] = {
        "",
        "!!!!",
        "not base64 at all",
        good.substr(0, 100),
        damaged,
        good + good,                        // 512 bytes: more than the key
        std::string(4 << 20, 'A'),          // megabytes
        "\xC3\xA9" + good.substr(2),        // non-ASCII
    };
    for (const auto& text : cases) EXPECT_FALSE(a.decryptPassword(text)) << text.substr(0, 40);
    // Linear work takes well under a second here; a decoder that went back
    // over the text per character would take hours on the megabytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(b.decryptPassword(good));  // another key pair
}

// The decoder skips blanks and line breaks and holds back characters across
// its internal 64-character chunks; blanks at these positions make one chunk
// decode more than 64 bytes (a buffer sized for 64 was overrun here).
TEST(PasswordCrypt, BlanksInsideTheStoredText) {
    PasswordKeyPair a(fixture("key_a.pem"));
    for (size_t gap : {1u, 3u, 61u, 63u}) {
        std::string spaced = kStoredPw;
        for (size_t at = gap; at < spaced.size(); at += 64) spaced.insert(at, " ");
        EXPECT_EQ(a.decryptPassword(spaced), std::optional<std::string>("pw")) << gap;
    }
    std::string lines = kStoredPw;
    for (size_t at = 63; at < lines.size(); at += 65) lines.insert(at, "\r\n");
    EXPECT_EQ(a.decryptPassword(lines), std::optional<std::string>("pw"));
}

TEST(PasswordCrypt, KeySizes) {
    PasswordKeyPair big(fixture("key_4096.pem"));  // public block first in this file
    const auto stored = big.encryptPassword(std::string(501, 'y'));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 684u);  // 512 bytes
    EXPECT_EQ(big.decryptPassword(*stored), std::string(501, 'y'));
    // A 4104-bit key has an RSA size of 513 bytes: refused.
    PasswordKeyPair tooBig(fixture("key_4104.pem"));
    EXPECT_FALSE(tooBig.encryptPassword("pw"));
    EXPECT_FALSE(tooBig.hasPublicKey());
    EXPECT_FALSE(tooBig.hasPrivateKey());
}

TEST(PasswordCrypt, PassphraseProtectedKeyIsNotUsableAndDoesNotPrompt) {
    PasswordKeyPair keys(fixture("key_passphrase.pem"));
    keys.loadPasswordKeys();
    EXPECT_TRUE(keys.hasPublicKey());
    EXPECT_FALSE(keys.hasPrivateKey());
    const auto stored = keys.encryptPassword("pw");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(keys.decryptPassword(*stored));
}

TEST(PasswordKeyFile, CreatedOnFirstStoredPasswordOnly) {
    TempDir dir;
    const std::string path = passwordKeyPath(dir.path());
    PasswordKeyPair keys(path);
    EXPECT_FALSE(keys.decryptPassword(kStoredPw));
    EXPECT_FALSE(keys.encryptPassword(""));  // nothing worth a key
    EXPECT_FALSE(exists(path));

    const mode_t old = ::umask(0);  // the file mode must not depend on the umask
    const auto stored = keys.encryptPassword("pw");
    ::umask(old);
    ASSERT_TRUE(stored);
    EXPECT_EQ(modeOf(path), 0600u);
    const std::string pem = readFile(path);
    EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_NE(pem.find("-----BEGIN PUBLIC KEY-----"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{kPasswordKeyFileName});  // no temporary left

    PasswordKeyPair later(path);  // the next run reads the same pair
    EXPECT_EQ(later.decryptPassword(*stored), std::optional<std::string>("pw"));
    EXPECT_TRUE(later.encryptPassword(""));
}

TEST(PasswordKeyFile, AnExistingFileIsNeverReplaced) {
    TempDir dir;
    const std::string path = passwordKeyPath(dir.path());
    writeFile(path, "damaged key file");
    PasswordKeyPair keys(path);
    EXPECT_FALSE(keys.encryptPassword("pw"));
    EXPECT_EQ(readFile(path), "damaged key file");
    // A folder that cannot hold the key: nothing stored, nothing thrown.
    PasswordKeyPair nowhere(dir.file("missing/folder/kestrum.pem"));
    EXPECT_FALSE(nowhere.encryptPassword("pw"));
}

TEST(PasswordKeyFile, MissingKeysAreLookedForAgain) {
    TempDir dir;
    const std::string path = passwordKeyPath(dir.path());
    PasswordKeyPair keys(path);
    EXPECT_FALSE(keys.decryptPassword(kStoredPw));
    writeFile(path, readFile(fixture("key_a.pem")));
    EXPECT_EQ(keys.decryptPassword(kStoredPw), std::optional<std::string>("pw"));
}

namespace {
GlobalSettings withSshPasswords(const std::vector<std::string>& passwords) {
    GlobalSettings s;
    SessionTreeNode root(u"Sessions");
    for (size_t i = 0; i < passwords.size(); ++i) {
        SessionInfo info;
        info.sshHost = "host" + std::to_string(i);
        info.user = "user";
        info.password = passwords[i];
        info.explorer = true;
        root.children.emplace_back(u"s" + std::u16string(1, char16_t(u'0' + i)), &info);
    }
    s.sessionTree = std::make_unique<SessionTreeNode>(root);
    return s;
}

ConfigContext contextWith(const std::string& folder, PasswordKeyPair& keys) {
    ConfigContext ctx;
    ctx.folder = folder;
    ctx.keys = &keys;
    return ctx;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}
}  // namespace

TEST(PasswordInConfig, RoundTripAndLimits) {
    TempDir dir;
    PasswordKeyPair a(fixture("key_a.pem"));
    ConfigContext ctx = contextWith(dir.path(), a);
    // Session i is written as "s<i>"; the reader returns them reversed.
    const GlobalSettings s = withSshPasswords({"first", "", std::string(246, 'z')});
    ASSERT_TRUE(saveSettings(s, ctx));
    const std::string text = readFile(dir.file(kConfigFileName));
    EXPECT_EQ(countOf(text, "<password>"), 2u);  // the 246-byte one is left out
    EXPECT_EQ(countOf(text, "<explorer>true</explorer>"), 3u);

    GlobalSettings back;
    loadSettings(back, ctx);
    ASSERT_TRUE(back.sessionTree);
    ASSERT_EQ(back.sessionTree->children.size(), 3u);
    EXPECT_EQ(back.sessionTree->children[2].session->password, "first");
    EXPECT_EQ(back.sessionTree->children[1].session->password, "");
    EXPECT_EQ(back.sessionTree->children[0].session->password, "");
    EXPECT_EQ(back.sessionTree->children[0].session->sshHost, "host2");
}

TEST(PasswordInConfig, FileFromAnotherKeyReadsWithEmptyPasswords) {
    TempDir dir;
    writeFile(dir.file(kConfigFileName), readFile(fixture("passwords_key_a.conf")));
    PasswordKeyPair a(fixture("key_a.pem"));
    PasswordKeyPair b(fixture("key_b.pem"));
    ConfigContext ctx = contextWith(dir.path(), a);
    GlobalSettings own;
    loadSettings(own, ctx);
    ASSERT_TRUE(own.sessionTree);
    ASSERT_EQ(own.sessionTree->children.size(), 3u);
    EXPECT_EQ(own.sessionTree->children[0].session->password, "first");
    EXPECT_EQ(own.sessionTree->children[1].session->password, "");  // an encrypted empty one
    EXPECT_EQ(own.sessionTree->children[2].session->password, "");  // not base64

    ctx.keys = &b;
    GlobalSettings other;
    loadSettings(other, ctx);
    ASSERT_TRUE(other.sessionTree);
    ASSERT_EQ(other.sessionTree->children.size(), 3u);
    for (const auto& c : other.sessionTree->children) {
        EXPECT_EQ(c.session->password, "");
        EXPECT_EQ(c.session->user, "user");
        EXPECT_TRUE(c.session->explorer);
    }
    EXPECT_EQ(other.sessionTree->children[0].session->sshHost, "host1");
}

TEST(PasswordInConfig, FirstSaveCreatesThePerUserKeyLoadNever) {
    TempDir dir;
    const std::string folder = dir.file("Kestrum");  // not there yet
    {
        PasswordKeyPair keys(passwordKeyPath(folder));
        const ConfigContext ctx = contextWith(folder, keys);
        GlobalSettings s;
        loadSettings(s, ctx);
        EXPECT_FALSE(exists(folder));
        ASSERT_TRUE(saveSettings(withSshPasswords({"pw"}), ctx));
        EXPECT_EQ(modeOf(passwordKeyPath(folder)), 0600u);
    }
    PasswordKeyPair keys(passwordKeyPath(folder));
    const ConfigContext ctx = contextWith(folder, keys);
    GlobalSettings back;
    loadSettings(back, ctx);
    ASSERT_TRUE(back.sessionTree);
    EXPECT_EQ(back.sessionTree->children[0].session->password, "pw");
}

namespace {
// What the openssl tool alone makes of a stored password with the key
// file: the password, or nothing when it cannot open the private key.
std::string opensslDecrypt(const std::string& keyFile, const std::string& stored) {
    TempDir dir;
    writeFile(dir.file("stored.b64"), stored + "\n");
    const std::string out = dir.file("plain.txt");
    const std::string command = "base64 -d '" + dir.file("stored.b64") + "' | openssl pkeyutl -decrypt -inkey '" +
                                keyFile + "' -passin pass: -pkeyopt rsa_padding_mode:pkcs1 -out '" + out +
                                "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return readFile(out);
}
}  // namespace

TEST(PasswordKeyFile, MasterPasswordOnChangedWrongAndOff) {
    TempDir dir;
    const std::string path = passwordKeyPath(dir.path());
    std::string stored;
    {
        PasswordKeyPair keys(path);
        stored = keys.encryptPassword("pw").value_or("");
        ASSERT_FALSE(stored.empty());
        EXPECT_FALSE(keys.isProtected());
        EXPECT_EQ(opensslDecrypt(path, stored), "pw");  // the old protection, for comparison
        ASSERT_TRUE(keys.setMasterPassword("master one"));
        EXPECT_TRUE(keys.isProtected());
        EXPECT_FALSE(keys.isLocked());  // this run opened it already
        EXPECT_EQ(keys.decryptPassword(stored), std::optional<std::string>("pw"));
    }
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(readFile(path).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    EXPECT_EQ(opensslDecrypt(path, stored), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{kPasswordKeyFileName});
    {
        PasswordKeyPair next(path);  // the next run
        EXPECT_TRUE(next.isLocked());
        EXPECT_FALSE(next.decryptPassword(stored));
        EXPECT_FALSE(next.setMasterPassword("other"));  // not without the key
        EXPECT_FALSE(next.unlock("master on"));
        EXPECT_FALSE(next.unlock(""));
        EXPECT_TRUE(next.isLocked());
        // Encryption needs only the public key, and never replaces the file.
        const auto fresh = next.encryptPassword("new");
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(next.unlock("master one"));
        EXPECT_EQ(next.decryptPassword(*fresh), std::optional<std::string>("new"));
        ASSERT_TRUE(next.setMasterPassword("master two"));
    }
    {
        PasswordKeyPair changed(path);
        EXPECT_FALSE(changed.unlock("master one"));
        ASSERT_TRUE(changed.unlock("master two"));
        EXPECT_EQ(changed.decryptPassword(stored), std::optional<std::string>("pw"));
        ASSERT_TRUE(changed.setMasterPassword(""));  // off
    }
    EXPECT_FALSE(PasswordKeyPair(path).isProtected());
    PasswordKeyPair off(path);
    EXPECT_EQ(off.decryptPassword(stored), std::optional<std::string>("pw"));
    EXPECT_EQ(opensslDecrypt(path, stored), "pw");
}

// A run that does not get the master password keeps the stored texts as
// they are; the next run that gets it reads them.
namespace {
SessionInfo& sessionNamed(SessionTreeNode& group, const std::u16string& name) {
    for (SessionTreeNode& c : group.children)
        if (c.name == name && c.session) return *c.session;
    static SessionInfo none;
    ADD_FAILURE() << "no session of that name";
    return none;
}
}  // namespace

TEST(PasswordInConfig, ALockedKeyKeepsTheStoredPasswords) {
    TempDir dir;
    const std::string folder = dir.path();
    {
        PasswordKeyPair keys(passwordKeyPath(folder));
        ASSERT_TRUE(saveSettings(withSshPasswords({"pw", "second"}), contextWith(folder, keys)));
        ASSERT_TRUE(keys.setMasterPassword("master"));
    }
    const std::string before = readFile(dir.file(kConfigFileName));
    {
        PasswordKeyPair locked(passwordKeyPath(folder));
        const ConfigContext ctx = contextWith(folder, locked);
        GlobalSettings s;
        loadSettings(s, ctx);
        ASSERT_TRUE(s.sessionTree);
        EXPECT_EQ(sessionNamed(*s.sessionTree, u"s0").password, "");
        sessionNamed(*s.sessionTree, u"s1").password = "typed";  // stored again at a login
        ASSERT_TRUE(saveSettings(s, ctx));
    }
    const std::string after = readFile(dir.file(kConfigFileName));
    // The stored text of "pw" is there as it was; that of "second" gave way.
    size_t kept = 0, texts = 0;
    for (size_t from = before.find("<password>"); from != std::string::npos;
         from = before.find("<password>", from + 1), ++texts)
        kept += after.find(before.substr(from, before.find("</password>", from) - from)) != std::string::npos;
    EXPECT_EQ(texts, 2u);
    EXPECT_EQ(kept, 1u);
    PasswordKeyPair keys(passwordKeyPath(folder));
    ASSERT_TRUE(keys.unlock("master"));
    GlobalSettings back;
    loadSettings(back, contextWith(folder, keys));
    ASSERT_TRUE(back.sessionTree);
    EXPECT_EQ(sessionNamed(*back.sessionTree, u"s0").password, "pw");
    EXPECT_EQ(sessionNamed(*back.sessionTree, u"s1").password, "typed");
}

// A group exported on its own and read back: every session field but the
// password, nested groups, and no password at all in the text.
TEST(GroupDocument, RoundTripWithoutPasswordsAndBadDocuments) {
    TempDir dir;
    PasswordKeyPair keys(passwordKeyPath(dir.path()));
    const ConfigContext ctx = contextWith(dir.path(), keys);
    SessionTreeNode group(u"web \u00e9");
    SessionInfo ssh;
    ssh.sshHost = "h.example";
    ssh.sshPort = 2222;
    ssh.user = "root";
    ssh.password = "pw";
    ssh.explorer = true;
    SessionInfo sealed = ssh;
    sealed.password.clear();
    sealed.sealedPassword = kStoredPw;
    SessionInfo serial;
    serial.protocol = ProtocolKind::Serial;
    serial.com = 3;
    serial.baudrate = 115200;
    serial.parity = 2;
    group.children.emplace_back(u"ssh", &ssh);
    group.children.emplace_back(u"sealed", &sealed);
    SessionTreeNode inner(u"inner");
    inner.children.emplace_back(u"serial", &serial);
    group.children.push_back(inner);

    const std::string text = groupDocument(group, ctx);
    EXPECT_EQ(text.find("<password"), std::string::npos) << text;
    EXPECT_FALSE(exists(passwordKeyPath(dir.path())));  // nothing encrypted, no key made
    const auto back = groupFromDocument(text.data(), text.size(), ctx);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, u"web \u00e9");
    ASSERT_EQ(back->children.size(), 3u);
    const SessionTreeNode* s = nullptr;
    const SessionTreeNode* in = nullptr;
    for (const auto& c : back->children) {
        if (c.name == u"ssh") s = &c;
        if (c.name == u"inner") in = &c;
    }
    ASSERT_TRUE(s && s->session && in && in->children.size() == 1 && in->children[0].session);
    EXPECT_EQ(s->session->sshHost, "h.example");
    EXPECT_EQ(s->session->sshPort, 2222);
    EXPECT_EQ(s->session->user, "root");
    EXPECT_TRUE(s->session->explorer);
    EXPECT_EQ(s->session->password, "");
    EXPECT_EQ(in->children[0].session->com, 3);
    EXPECT_EQ(in->children[0].session->baudrate, 115200u);
    EXPECT_EQ(in->children[0].session->parity, 2);

    // A password in an imported file is never read.
    const std::string withPassword = "<Kestrum><Session><group name=\"g\"><session name=\"s\"><protocol>SSH2</protocol>"
                                     "<host>h</host><port>22</port><password>" + kStoredPw +
                                     "</password></session></group></Session></Kestrum>";
    PasswordKeyPair fixtureKeys(fixture("key_a.pem"));
    const auto imported =
        groupFromDocument(withPassword.data(), withPassword.size(), contextWith(dir.path(), fixtureKeys));
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->children.size(), 1u);
    EXPECT_EQ(imported->children[0].session->password, "");

    const std::string bad[] = {"",
                               "noise",
                               "<Other><Session><group name=\"g\"/></Session></Other>",
                               "<Kestrum><Session/></Kestrum>",
                               "<Kestrum><Session><group name=\"\"/></Session></Kestrum>",
                               text.substr(0, text.size() / 2)};
    for (const std::string& b : bad)
        EXPECT_FALSE(groupFromDocument(b.data(), b.size(), ctx)) << b;
}

// ---- sealing for the user, without a master password ----

namespace {
// Seals for one user name as the platform's sealer does for one account:
// bytes sealed for another name, or damaged, do not open. `works` false
// stands for a platform that refuses to seal.
class NamedUserSealer : public UserSealer {
public:
    explicit NamedUserSealer(std::string user, bool works = true) : user_(std::move(user)), works_(works) {}
    bool seal(const std::string& plain, std::string& sealed) const override {
        if (!works_) return false;
        sealed = user_ + ':' + plain;
        for (size_t i = user_.size() + 1; i < sealed.size(); ++i) sealed[i] = char(sealed[i] ^ 0x5a);
        return true;
    }
    bool unseal(const std::string& sealed, std::string& plain) const override {
        if (sealed.compare(0, user_.size() + 1, user_ + ':') != 0) return false;
        plain = sealed.substr(user_.size() + 1);
        for (char& c : plain) c = char(c ^ 0x5a);
        return true;
    }

private:
    std::string user_;
    bool works_;
};

// The stored password texts of a configuration file, sorted.
std::vector<std::string> storedTexts(const std::string& file) {
    std::vector<std::string> texts;
    for (size_t from = file.find("<password>"); from != std::string::npos; from = file.find("<password>", from + 1))
        texts.push_back(file.substr(from, file.find("</password>", from) - from));
    std::sort(texts.begin(), texts.end());
    return texts;
}
}  // namespace

TEST(PasswordKeyFile, SealedForTheUserWithoutAMasterPassword) {
    TempDir dir;
    const std::string path = passwordKeyPath(dir.path());
    const NamedUserSealer me("me"), other("other");
    std::string stored;
    {
        PasswordKeyPair keys(path, &me);
        stored = keys.encryptPassword("pw").value_or("");
        ASSERT_FALSE(stored.empty());
    }
    const std::string pem = readFile(path);
    EXPECT_EQ(pem.find("PRIVATE KEY-----"), std::string::npos) << pem;
    EXPECT_NE(pem.find("-----BEGIN KESTRUM USER-SEALED KEY-----"), std::string::npos);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(opensslDecrypt(path, stored), "");
    {
        PasswordKeyPair again(path, &me);  // the next run of the same user
        EXPECT_TRUE(again.isSealed());
        EXPECT_FALSE(again.isProtected());
        EXPECT_EQ(again.decryptPassword(stored), std::optional<std::string>("pw"));
        EXPECT_FALSE(again.isLocked());
    }
    for (const UserSealer* cannot : {static_cast<const UserSealer*>(&other), static_cast<const UserSealer*>(nullptr)}) {
        PasswordKeyPair foreign(path, cannot);  // another user, or a run without the platform's sealer
        EXPECT_FALSE(foreign.decryptPassword(stored));
        EXPECT_TRUE(foreign.isLocked());
        EXPECT_FALSE(foreign.isProtected());  // no master password would help
        EXPECT_FALSE(foreign.setMasterPassword("m"));
        EXPECT_TRUE(foreign.encryptPassword("new"));  // the public key still serves, the file stays
    }
    EXPECT_EQ(readFile(path), pem);
    {
        // A master password replaces the seal; removing it seals again.
        PasswordKeyPair keys(path, &me);
        ASSERT_TRUE(keys.setMasterPassword("master"));
        EXPECT_EQ(readFile(path).find("USER-SEALED"), std::string::npos);
        EXPECT_TRUE(keys.isProtected());
        ASSERT_TRUE(keys.setMasterPassword(""));
        EXPECT_TRUE(keys.isSealed());
        EXPECT_EQ(readFile(path).find("PRIVATE KEY-----"), std::string::npos);
    }
    EXPECT_EQ(PasswordKeyPair(path, &me).decryptPassword(stored), std::optional<std::string>("pw"));
    // A platform that cannot seal leaves the file as it was.
    const std::string sealed = readFile(path);
    const NamedUserSealer broken("me", false);
    PasswordKeyPair keys(path, &broken);
    EXPECT_FALSE(keys.setMasterPassword(""));
    EXPECT_EQ(readFile(path), sealed);
}

TEST(PasswordKeyFile, ACreationThatCannotSealWritesNothing) {
    TempDir dir;
    const NamedUserSealer broken("me", false);
    PasswordKeyPair keys(passwordKeyPath(dir.path()), &broken);
    EXPECT_FALSE(keys.encryptPassword("pw"));
    EXPECT_TRUE(dir.entries().empty());
}

// A key file written in the clear keeps working and is sealed the next
// time the configuration stores a password; a user who cannot open the
// seal keeps the stored texts, as a run without the master password does.
TEST(PasswordInConfig, AClearKeyIsSealedOnTheNextWriteAndAnotherUserLosesNothing) {
    TempDir dir;
    const std::string folder = dir.path();
    const std::string keyPath = passwordKeyPath(folder);
    std::string stored;
    {
        PasswordKeyPair old(keyPath);  // as written before sealing
        ASSERT_TRUE(saveSettings(withSshPasswords({"pw", "second"}), contextWith(folder, old)));
        stored = old.encryptPassword("check").value_or("");
    }
    ASSERT_NE(readFile(keyPath).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    const NamedUserSealer me("me"), other("other");
    {
        PasswordKeyPair keys(keyPath, &me);
        const ConfigContext ctx = contextWith(folder, keys);
        GlobalSettings s;
        loadSettings(s, ctx);
        ASSERT_TRUE(s.sessionTree);
        EXPECT_EQ(sessionNamed(*s.sessionTree, u"s0").password, "pw");
        EXPECT_NE(readFile(keyPath).find("-----BEGIN PRIVATE KEY-----"), std::string::npos);  // reading writes nothing
        ASSERT_TRUE(saveSettings(s, ctx));
    }
    EXPECT_EQ(readFile(keyPath).find("PRIVATE KEY-----"), std::string::npos);
    EXPECT_EQ(opensslDecrypt(keyPath, stored), "");
    EXPECT_EQ(PasswordKeyPair(keyPath, &me).decryptPassword(stored), std::optional<std::string>("check"));

    const std::string before = readFile(dir.file(kConfigFileName));
    {
        PasswordKeyPair foreign(keyPath, &other);
        const ConfigContext ctx = contextWith(folder, foreign);
        GlobalSettings s;
        loadSettings(s, ctx);
        ASSERT_TRUE(s.sessionTree);
        EXPECT_EQ(sessionNamed(*s.sessionTree, u"s0").password, "");
        ASSERT_TRUE(saveSettings(s, ctx));
    }
    EXPECT_EQ(storedTexts(readFile(dir.file(kConfigFileName))), storedTexts(before));
    PasswordKeyPair keys(keyPath, &me);
    GlobalSettings back;
    loadSettings(back, contextWith(folder, keys));
    ASSERT_TRUE(back.sessionTree);
    EXPECT_EQ(sessionNamed(*back.sessionTree, u"s0").password, "pw");
    EXPECT_EQ(sessionNamed(*back.sessionTree, u"s1").password, "second");
}
