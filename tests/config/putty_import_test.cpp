// PuTTY's saved-session values as sessions: each protocol, the serial
// line's settings, "user@host", escaped key names, key files and what is
// refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ConfigTestUtil.h"
#include "config/PuttyImport.h"

TEST(PuttyImport, SessionNames) {
    EXPECT_EQ(puttySessionName("My%20server"), "My server");
    EXPECT_EQ(puttySessionName("a%2Fb%25"), "a/b%");
    EXPECT_EQ(puttySessionName("bad%2"), "bad%2");
    EXPECT_EQ(puttySessionName("bad%zz"), "bad%zz");
    EXPECT_EQ(puttySessionName("%"), "%");
}

TEST(PuttyImport, ProtocolsAndTheirFields) {
    SessionInfo s;
    std::string why;
    PuttyValues ssh{{{"Protocol", "ssh"}, {"HostName", "h.example"}, {"UserName", "root"}, {"TerminalType", "xterm"}},
                    {{"PortNumber", 2222}}};
    ASSERT_TRUE(puttySession(ssh, s, why));
    EXPECT_EQ(s.protocol, ProtocolKind::SSH2);
    EXPECT_EQ(s.sshHost, "h.example");
    EXPECT_EQ(s.sshPort, 2222);
    EXPECT_EQ(s.user, "root");

    PuttyValues at{{{"HostName", "bob@h2"}}, {{"PortNumber", 70000}}};  // no Protocol: PuTTY's ssh
    ASSERT_TRUE(puttySession(at, s, why));
    EXPECT_EQ(s.sshHost, "h2");
    EXPECT_EQ(s.user, "bob");
    EXPECT_EQ(s.sshPort, 22);  // out of range

    PuttyValues telnet{{{"Protocol", "telnet"}, {"HostName", "t.example"}}, {}};
    ASSERT_TRUE(puttySession(telnet, s, why));
    EXPECT_EQ(s.protocol, ProtocolKind::Telnet);
    EXPECT_EQ(s.telnetHost, "t.example");
    EXPECT_EQ(s.telnetPort, 23);

    PuttyValues serial{{{"Protocol", "serial"}, {"SerialLine", "COM7"}},
                       {{"SerialSpeed", 115200}, {"SerialDataBits", 7}, {"SerialStopHalfbits", 4}, {"SerialParity", 2}}};
    ASSERT_TRUE(puttySession(serial, s, why));
    EXPECT_EQ(s.protocol, ProtocolKind::Serial);
    EXPECT_EQ(s.com, 7);
    EXPECT_EQ(s.baudrate, 115200u);
    EXPECT_EQ(s.databits, 7);
    EXPECT_EQ(s.stopbits, 2);
    EXPECT_EQ(s.parity, 2);

    const struct {
        PuttyValues values;
        std::string why;
    } refused[] = {
        {{{{"Protocol", "raw"}, {"HostName", "h"}}, {}}, "protocol \"raw\""},
        {{{{"Protocol", "ssh"}}, {}}, "no host name"},
        {{{{"Protocol", "telnet"}, {"HostName", "user@"}}, {}}, "no host name"},
        {{{{"Protocol", "serial"}, {"SerialLine", "/dev/ttyS0"}}, {}}, "no COM port"},
        {{{{"Protocol", "serial"}, {"SerialLine", "COM0"}}, {}}, "no COM port"},
        {{{{"Protocol", "serial"}, {"SerialLine", "COM1x"}}, {}}, "no COM port"},
    };
    for (const auto& r : refused) {
        why.clear();
        EXPECT_FALSE(puttySession(r.values, s, why));
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
}

// PuTTY's "xterm" (also its default when the value is absent) and its
// variants become xterm-256color; any other type keeps linux.
TEST(PuttyImport, TerminalType) {
    const struct {
        const char* value;  // nullptr: absent
        const char* type;
    } cases[] = {
        {nullptr, kTerminalXterm256}, {"xterm", kTerminalXterm256}, {"xterm-256color", kTerminalXterm256},
        {"linux", kTerminalLinux},    {"vt100", kTerminalLinux},    {"", kTerminalLinux},
    };
    for (const auto& c : cases) {
        for (const char* protocol : {"ssh", "telnet"}) {
            PuttyValues v{{{"Protocol", protocol}, {"HostName", "h"}}, {}};
            if (c.value) v.text["TerminalType"] = c.value;
            SessionInfo s;
            std::string why;
            ASSERT_TRUE(puttySession(v, s, why)) << why;
            EXPECT_EQ(s.terminalType, c.type) << (c.value ? c.value : "(absent)") << " " << protocol;
        }
    }
}

// PuTTY's key file is kept as PuTTY names it; a key in PuTTY's own format
// is told apart by its first line, or by its name when it cannot be read.
TEST(PuttyImport, KeyFileAndPuttyKeys) {
    SessionInfo s;
    std::string why;
    PuttyValues ssh{{{"HostName", "h"}, {"PublicKeyFile", "C:\\Users\\me\\keys\\id.ppk"}}, {}};
    ASSERT_TRUE(puttySession(ssh, s, why));
    EXPECT_EQ(s.keyFile, "C:\\Users\\me\\keys\\id.ppk");
    PuttyValues telnet{{{"Protocol", "telnet"}, {"HostName", "h"}, {"PublicKeyFile", "C:\\k"}}, {}};
    ASSERT_TRUE(puttySession(telnet, s, why));
    EXPECT_EQ(s.keyFile, "");

    configtest::TempDir dir;
    const struct {
        const char* name;
        const char* text;  // nullptr: no such file
        bool putty;
    } keys[] = {
        {"v3.key", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n", true},
        {"v2.txt", "PuTTY-User-Key-File-2: ssh-rsa\n", true},
        {"openssh.ppk", "-----BEGIN OPENSSH PRIVATE KEY-----\n", false},  // the content decides
        {"short", "PuTTY", false},
        {"missing.PPK", nullptr, true},
        {"missing_rsa", nullptr, false},
    };
    for (const auto& k : keys) {
        if (k.text) configtest::writeFile(dir.file(k.name), k.text);
        EXPECT_EQ(isPuttyKeyFile(dir.file(k.name)), k.putty) << k.name;
    }
    ASSERT_EQ(::mkfifo(dir.file("fifo.ppk").c_str(), 0600), 0);
    EXPECT_TRUE(isPuttyKeyFile(dir.file("fifo.ppk")));  // by its name, without blocking
}
