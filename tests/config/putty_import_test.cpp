// PuTTY's saved-session values as sessions: each protocol, the serial
// line's settings, "user@host", escaped key names and what is refused.
#include <gtest/gtest.h>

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
