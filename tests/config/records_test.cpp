// The settings and session records: defaults, deep copies, protocol text,
// pacing check and the font-height rule.
#include <gtest/gtest.h>

#include "config/GlobalSettings.h"
#include "config/ProtocolKind.h"

// The default constructor alone must yield a usable record. It holds one button category from the
// start, so code such as withScript in the save tests may index buttonCategories[0] without a size
// check.
TEST(GlobalSettingsDefaults, EveryDefault) {
    GlobalSettings s;
    EXPECT_TRUE(s.Menu);
    EXPECT_TRUE(s.Toolbar);
    EXPECT_TRUE(s.Statusbar);
    EXPECT_FALSE(s.SessionManager);
    EXPECT_FALSE(s.ButtonBar);
    EXPECT_EQ(s.SessionManagerWidth, 240);
    EXPECT_EQ(s.PointSize, 110);
    EXPECT_EQ(s.LineSpacing, 0);
    EXPECT_EQ(s.ScrollbackSize, 500);
    EXPECT_EQ(s.TxBaudrate, 0);
    EXPECT_EQ(s.PasteLines, 10);
    EXPECT_FALSE(s.DataDump);
    EXPECT_TRUE(s.CopyOnSelect);
    EXPECT_TRUE(s.PasteOnRbutton);
    EXPECT_TRUE(s.SelectOnDbClick);
    EXPECT_FALSE(s.SelectSplitterCustomize);
    EXPECT_TRUE(s.SelectSplitterExclude.empty());
    EXPECT_EQ(s.sessionTree, nullptr);
    ASSERT_EQ(s.buttonCategories.size(), 1u);
    EXPECT_EQ(s.buttonCategories[0].name, u"Default");
    EXPECT_EQ(s.buttonCategories[0].fix, 1);
    EXPECT_EQ(s.buttonCategories[0].active, 0);
    EXPECT_TRUE(s.buttonCategories[0].buttons.empty());

    // The height follows from the default PointSize of 110 at 96 DPI: 110 / 10 = 11 points, 11 *
    // 96 / 72 = 14.67, rounded to 15. The minus sign asks for a character height instead of a cell
    // height.
    EXPECT_EQ(s.font.lfHeight, -15);
    EXPECT_EQ(s.font.lfWeight, 400);
    EXPECT_EQ(s.font.lfCharSet, 1);
    EXPECT_EQ(s.font.lfFaceName, u"Lucida Console");
}

TEST(GlobalSettingsDefaults, ColorsAndLookupModulo19) {
    GlobalSettings s;
    EXPECT_EQ(s.colors[0], 0xF0F0F0u);
    EXPECT_EQ(s.colors[4], 0x0000AAu);  // red: low byte
    EXPECT_EQ(s.colors[18], 0xFFFFFFu);
    EXPECT_STREQ(kColorNames[8], "Manenta");
    // color() wraps its index into the 19 entries: 19 gives 0 and 23 gives 4. For -1 the plain C++
    // remainder would be -1, before the array, so negative indexes must be shifted up to reach 18.
    EXPECT_EQ(s.color(19), s.colors[0]);
    EXPECT_EQ(s.color(23), s.colors[4]);
    EXPECT_EQ(s.color(-1), s.colors[18]);
}

// The default width is 240 at 96 DPI and grows in proportion: 240 * 144 / 96 = 360 and 240 * 120 /
// 96 = 300.
TEST(GlobalSettingsDefaults, SessionManagerWidthScalesWithDpi) {
    EXPECT_EQ(GlobalSettings(96).SessionManagerWidth, 240);
    EXPECT_EQ(GlobalSettings(144).SessionManagerWidth, 360);
    EXPECT_EQ(GlobalSettings(120).SessionManagerWidth, 300);
}

// Point sizes come in tenths, and the tenths are dropped before scaling. So 105 becomes 10 points
// and 10 * 96 / 72 = 13.33 gives 13, where 10.5 points would give 14. A size of 5 is less than one
// point and ends as height 0.
TEST(FontHeight, WholePointsTruncatedAndScaled) {
    EXPECT_EQ(fontHeightFor(110, 96), -15);   // 11 pt at 96 DPI: 14.67 rounds to 15
    EXPECT_EQ(fontHeightFor(105, 96), -13);   // 10 pt, not 10.5
    EXPECT_EQ(fontHeightFor(100, 144), -20);
    EXPECT_EQ(fontHeightFor(5, 96), 0);
}

// The product needs more than 32 bits, and a quotient that does not fit is reported as -1, like a
// zero divisor. INT32_MAX * 4 / 2 is 4294967294, hence -1. As -0.5 also rounds to -1, the result
// alone does not tell an error from a value.
TEST(MulDiv, RoundsAndReportsOverflow) {
    EXPECT_EQ(mulDiv(240, 120, 96), 300);
    EXPECT_EQ(mulDiv(1, 1, 2), 1);    // half rounds away from zero
    EXPECT_EQ(mulDiv(-1, 1, 2), -1);
    EXPECT_EQ(mulDiv(5, 5, 0), -1);
    EXPECT_EQ(mulDiv(INT32_MAX, 4, 2), -1);
}

TEST(Pacing, OnlyTableValuesSurvive) {
    for (int v : {0, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) EXPECT_EQ(checkedTxBaudrate(v), v);
    // A value missing from the table becomes 0, not its nearest neighbour: 1200 does not turn into
    // 2400, nor 230400 into 115200.
    for (int v : {1200, 1, -9600, 230400}) EXPECT_EQ(checkedTxBaudrate(v), 0);
}

TEST(ProtocolKindText, BothWaysExactCase) {
    struct Case { ProtocolKind k; const char* text; } cases[] = {
        {ProtocolKind::SSH2, "SSH2"}, {ProtocolKind::Telnet, "Telnet"},
        {ProtocolKind::Serial, "Serial"}, {ProtocolKind::Local, "Local"}};
    for (auto c : cases) {
        EXPECT_STREQ(protocolText(c.k), c.text);
        // Starts from a value outside the four kinds, so a lookup that returned true without
        // writing its result would fail the next check.
        ProtocolKind back = ProtocolKind(99);
        EXPECT_TRUE(protocolFromText(c.text, back));
        EXPECT_EQ(back, c.k);
    }
    EXPECT_STREQ(protocolText(ProtocolKind(7)), "unknown");
    // A failed lookup must leave the output as it was. The text "unknown", which protocolText
    // gives for a number outside the kinds, is not accepted on the way back.
    ProtocolKind out = ProtocolKind::Local;
    for (const char* bad : {"ssh2", "telnet", "", "SSH2 ", "unknown"}) {
        EXPECT_FALSE(protocolFromText(bad, out)) << bad;
        EXPECT_EQ(out, ProtocolKind::Local);
    }
}

TEST(SessionTreeNodeCopy, SharesNothingWithItsSource) {
    SessionInfo info;
    info.password = "secret";
    SessionTreeNode root(u"Sessions");
    root.children.emplace_back(u"group");
    root.children[0].children.emplace_back(u"host", &info);
    SessionTreeNode copy = root;
    // Both the session record and the child list are changed through the copy. A shared session
    // pointer would show "changed" in the source as well.
    copy.children[0].children[0].session->password = "changed";
    copy.children[0].children.clear();
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].session->password, "secret");
    EXPECT_TRUE(root.isGroup());
    EXPECT_FALSE(root.children[0].children[0].isGroup());
}

// One stack frame per level could exhaust the stack at this depth, so neither the copy nor the
// destructors may recurse into children. Both trees are destroyed when the test ends.
TEST(SessionTreeNodeCopy, DeepChainCopiesAndFreesWithoutRecursion) {
    SessionTreeNode root(u"Sessions");
    SessionTreeNode* cur = &root;
    for (int i = 0; i < 100000; ++i) {
        cur->children.emplace_back(u"g");
        // The pointer stays valid because each later insertion goes into the new node's own list,
        // never into the list that holds the node.
        cur = &cur->children.back();
    }
    SessionTreeNode copy = root;
    int depth = 0;
    for (const SessionTreeNode* n = &copy; !n->children.empty(); n = &n->children[0]) ++depth;
    EXPECT_EQ(depth, 100000);
}

TEST(GlobalSettingsCopy, DeepCopiesTheTree) {
    GlobalSettings a;
    a.sessionTree = std::make_unique<SessionTreeNode>(u"Sessions");
    // The tree hangs on a unique_ptr, which has no copy of its own, so the settings' copy has to
    // clone the tree explicitly.
    GlobalSettings b = a;
    b.sessionTree->name = u"x";
    EXPECT_EQ(a.sessionTree->name, u"Sessions");
}
