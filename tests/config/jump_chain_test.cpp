// Jump-host chains from the session tree: paths, chain order, and every
// way a chain cannot be followed.
#include <gtest/gtest.h>

#include "config/JumpChain.h"

namespace {

SessionInfo ssh(const char* host, const std::u16string& jump = u"") {
    SessionInfo s;
    s.sshHost = host;
    s.jumpHost = jump;
    return s;
}

// Sessions
//   edge (jump: none)
//   dc: inner (jump: edge), a/b (jump: dc/inner), serial
//   a: b (a group named "a" and one named "a/b" side by side)
//   loop1 (jump: loop2), loop2 (jump: loop1), self (jump: self)
SessionTreeNode tree() {
    SessionTreeNode root(u"Sessions");
    SessionInfo edge = ssh("edge"), inner = ssh("inner", u"edge"), slashed = ssh("slashed", u"dc/inner");
    SessionInfo serial;
    serial.protocol = ProtocolKind::Serial;
    root.children.emplace_back(u"edge", &edge);
    root.children.emplace_back(u"dc");
    root.children[1].children.emplace_back(u"inner", &inner);
    root.children[1].children.emplace_back(u"a/b", &slashed);
    root.children[1].children.emplace_back(u"serial", &serial);
    SessionInfo loop1 = ssh("l1", u"loop2"), loop2 = ssh("l2", u"loop1"), self = ssh("self", u"self");
    root.children.emplace_back(u"loop1", &loop1);
    root.children.emplace_back(u"loop2", &loop2);
    root.children.emplace_back(u"self", &self);
    return root;
}

TEST(JumpChain, HopsComeFirstHopFirstAndPathsMayHoldTheSeparator) {
    const SessionTreeNode root = tree();
    const JumpChain none = resolveJumpChain(root, ssh("t"));
    EXPECT_TRUE(none.hops.empty());
    EXPECT_EQ(none.error, "");

    const JumpChain two = resolveJumpChain(root, ssh("t", u"dc/a/b"));
    ASSERT_EQ(two.error, "");
    ASSERT_EQ(two.hops.size(), 3u);
    EXPECT_EQ(two.hops[0].session.sshHost, "edge");
    EXPECT_EQ(two.hops[1].session.sshHost, "inner");
    EXPECT_EQ(two.hops[1].path, u"dc/inner");
    EXPECT_EQ(two.hops[2].session.sshHost, "slashed");
    EXPECT_EQ(two.hops[2].path, u"dc/a/b");

    EXPECT_EQ(sessionPath(root, &root.children[1].children[1]), u"dc/a/b");
    EXPECT_EQ(sessionPath(root, &root), u"");
    EXPECT_EQ(sshSessionPaths(root),
              (std::vector<std::u16string>{u"edge", u"dc/inner", u"dc/a/b", u"loop1", u"loop2", u"self"}));
}

TEST(JumpChain, LoopsMissingAndNonSsh2HopsAreRefusedWithTheirName) {
    const SessionTreeNode root = tree();
    struct Case {
        std::u16string jump;
        const char* error;
    } cases[] = {
        {u"loop1", "Jump host loop1 is reached again through its own chain: a loop"},
        {u"self", "Jump host self is reached again through its own chain: a loop"},
        {u"gone", "Jump host gone is not a saved session"},
        {u"dc", "Jump host dc is not a saved session"},  // a group
        {u"dc/", "Jump host dc/ is not a saved session"},
        {u"dc/serial", "Jump host dc/serial is not an SSH2 session"},
    };
    for (const Case& c : cases) {
        const JumpChain chain = resolveJumpChain(root, ssh("t", c.jump));
        EXPECT_EQ(chain.error, c.error);
        EXPECT_TRUE(chain.hops.empty());
    }
    // A chain longer than any real one is cut short, not followed for ever.
    SessionTreeNode deep(u"Sessions");
    for (int i = 0; i < 40; ++i) {
        SessionInfo hop = ssh("h", i == 39 ? u"" : u"h" + std::u16string(1, char16_t(u'A' + i + 1)));
        deep.children.emplace_back(u"h" + std::u16string(1, char16_t(u'A' + i)), &hop);
    }
    EXPECT_NE(resolveJumpChain(deep, ssh("t", u"hA")).error, "");
}

}  // namespace
