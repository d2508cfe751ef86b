// The session manager's tree walks: what is shown (pre-order, capped depth),
// rebuilding from a walk, the drop test and typed names.
#include <gtest/gtest.h>

#include <map>

#include "config/SessionTreeWalk.h"

namespace {

// Only sshHost is filled in, and that is the field expectSame compares, so distinct hosts are what
// tell two sessions apart.
SessionInfo ssh(const char* host) {
    SessionInfo s;
    s.sshHost = host;
    return s;
}

// Sessions
//   A: s1, B: (s2), s3
//   C
SessionTreeNode sample() {
    SessionTreeNode root(u"Sessions");
    // These sessions are locals, yet sshHost is read through the returned tree later, so a node
    // must not keep the address it is given here.
    SessionInfo s1 = ssh("h1"), s2 = ssh("h2"), s3 = ssh("h3");
    root.children.emplace_back(u"A");
    root.children[0].children.emplace_back(u"s1", &s1);
    root.children[0].children.emplace_back(u"B");
    root.children[0].children[1].children.emplace_back(u"s2", &s2);
    root.children[0].children.emplace_back(u"s3", &s3);
    root.children.emplace_back(u"C");
    return root;
}

// A chain of groups `depth` deep under the root, a session at the bottom.
SessionTreeNode chain(size_t depth) {
    // The result has depth + 2 nodes: the root at depth 0, the groups at 1 to depth, and the leaf
    // at depth + 1.
    SessionTreeNode root(u"Sessions");
    SessionTreeNode* n = &root;
    for (size_t i = 0; i < depth; ++i) {
        n->children.emplace_back(u"g" + std::u16string(1, char16_t(u'a' + i % 26)));
        // Moving n down is sound because a group here gets a single child, so no later
        // emplace_back reallocates the vector that n points into.
        n = &n->children.back();
    }
    SessionInfo s = ssh("bottom");
    n->children.emplace_back(u"leaf", &s);
    return root;
}

// What the pane does: rebuild from the shown list, re-attaching what was
// kept aside below the cap.
SessionTreeNode roundTrip(const SessionTreeNode& root) {
    SessionTreeBuilder b;
    for (const ShownNode& n : shownNodes(root)) {
        EXPECT_TRUE(b.add(n.depth, n.node->name, n.node->session.get()));
        if (n.childrenHidden) {
            // Has to follow the add of the same node directly, because the builder hangs hidden
            // children on the last node added.
            EXPECT_TRUE(b.addHidden(n.node->children));
        }
    }
    return b.take();
}

void expectSame(const SessionTreeNode& a, const SessionTreeNode& b) {
    // An explicit stack instead of recursion, since the chains compared here go down 100000
    // levels. A failed ASSERT leaves this function only; the calling test goes on.
    std::vector<std::pair<const SessionTreeNode*, const SessionTreeNode*>> work{{&a, &b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        ASSERT_EQ(x->name, y->name);
        ASSERT_EQ(x->isGroup(), y->isGroup());
        if (x->session) {
            ASSERT_EQ(x->session->sshHost, y->session->sshHost);
        }
        // Equal sizes must be established before the loop indexes y's children with x's count.
        ASSERT_EQ(x->children.size(), y->children.size());
        for (size_t i = 0; i < x->children.size(); ++i) work.emplace_back(&x->children[i], &y->children[i]);
    }
}

}  // namespace

TEST(SessionTreeWalk, ShownInPreOrderWithParents) {
    const SessionTreeNode root = sample();
    const auto shown = shownNodes(root);
    std::vector<std::u16string> names;
    for (const auto& n : shown) names.push_back(n.node->name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Sessions", u"A", u"s1", u"B", u"s2", u"s3", u"C"}));
    // Parents are indexes into the shown list, not into the tree: s2 is entry 4 and its parent 3
    // is B.
    const std::vector<size_t> parents{ShownNode::kNoParent, 0, 1, 1, 3, 1, 0};
    const std::vector<size_t> depths{0, 1, 2, 2, 3, 2, 1};
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].parent, parents[i]) << i;
        EXPECT_EQ(shown[i].depth, depths[i]) << i;
        EXPECT_FALSE(shown[i].childrenHidden);
    }
    // A subtree shown under an item deeper down starts at that depth.
    EXPECT_EQ(shownNodes(root.children[0], 5)[2].depth, 6u);
}

TEST(SessionTreeWalk, DeepNestingIsCappedAndNothingIsLostOnTheWayBack) {
    // The first three depths straddle the cap. A chain of kMaxShownDepth - 2 groups has exactly
    // kMaxShownDepth levels and fits; one group more puts the leaf below the cap, so one node
    // reports hidden children.
    for (size_t depth : {kMaxShownDepth - 2, kMaxShownDepth - 1, kMaxShownDepth, size_t(100000)}) {
        const SessionTreeNode root = chain(depth);
        const auto shown = shownNodes(root);
        ASSERT_LE(shown.size(), kMaxShownDepth) << depth;
        size_t hidden = 0;
        for (const auto& n : shown) {
            EXPECT_LT(n.depth, kMaxShownDepth);
            hidden += n.childrenHidden;
        }
        EXPECT_EQ(hidden, depth + 2 > kMaxShownDepth ? 1u : 0u) << depth;
        const SessionTreeNode back = roundTrip(root);
        EXPECT_EQ(countNodes(back), depth + 2);
        expectSame(root, back);
    }
    const SessionTreeNode s = sample();
    expectSame(s, roundTrip(s));
}

TEST(SessionTreeWalk, BuilderRefusesWalksThatAreNotPreOrder) {
    SessionInfo s = ssh("h");
    SessionTreeBuilder b;
    // A refused add leaves the builder as it was, so valid and invalid calls can be mixed here.
    // The tree taken at the end holds just x and g under the root.
    EXPECT_FALSE(b.add(1, u"orphan", nullptr));  // nothing above it
    EXPECT_FALSE(b.hasRoot());
    EXPECT_TRUE(b.add(0, u"Sessions", nullptr));
    EXPECT_FALSE(b.add(0, u"second root", nullptr));
    EXPECT_FALSE(b.add(2, u"skips a level", nullptr));
    EXPECT_TRUE(b.add(1, u"x", &s));
    EXPECT_FALSE(b.add(2, u"inside a session", nullptr));
    EXPECT_FALSE(b.addHidden({SessionTreeNode(u"y")}));  // the last node is a session
    EXPECT_TRUE(b.add(1, u"g", nullptr));
    EXPECT_TRUE(b.addHidden({SessionTreeNode(u"y")}));
    const SessionTreeNode t = b.take();
    ASSERT_EQ(t.children.size(), 2u);
    EXPECT_EQ(t.children[1].children[0].name, u"y");
}

TEST(SessionTreeWalk, DropTestRefusesTheItemAndEverythingInsideIt) {
    // 1 is the top; 2 and 5 under 1; 3 under 2; 4 under 3.
    const std::map<int, int> parent{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 1}};
    // Key 0 is not in the map, so at(0) would throw: the walk has to stop once it reaches 0, the
    // parent of the top.
    const auto up = [&](int i) { return parent.at(i); };
    // For target 4 and dragged 2 the walk goes 4, 3, 2 and is refused. For target 2 and dragged 4
    // it goes 2, 1, 0 without meeting 4, so moving an item up into its own ancestor is allowed.
    struct Case {
        int target, dragged;
        bool refused;
    } cases[] = {{2, 2, true}, {3, 2, true}, {4, 2, true}, {1, 2, false}, {5, 2, false}, {2, 4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(isSelfOrInside(c.target, c.dragged, up), c.refused) << c.target << " " << c.dragged;
}

TEST(SessionTreeWalk, TypedNames) {
    const std::u16string longName(5000, u'n');
    // Spaces and tabs go from both ends but stay inside a name, a blank name becomes empty, and
    // 5000 characters pass uncut.
    const struct {
        std::u16string typed, kept;
    } cases[] = {
        {u"", u""},          {u"   ", u""},           {u" \t ", u""},
        {u" web ", u"web"},  {u"\tdb\t", u"db"},     {u"a b", u"a b"},
        {longName, longName}, {u"\u00e9t\u00e9", u"\u00e9t\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(acceptableName(c.typed), c.kept);
}

TEST(SessionTreeWalk, DuplicateNames) {
    // The lowest free number from 2 up is taken, so a gap is filled: with "web (3)" taken the copy
    // is still "web (2)". A suffix already in the name is treated as part of it, and a number is
    // added even if nothing is taken.
    const struct {
        std::u16string name;
        std::vector<std::u16string> taken;
        std::u16string copy;
    } cases[] = {
        {u"web", {u"web"}, u"web (2)"},
        {u"web", {u"web", u"web (2)", u"web (3)"}, u"web (4)"},
        {u"web", {u"web", u"web (3)"}, u"web (2)"},
        {u"web (2)", {u"web", u"web (2)"}, u"web (2) (2)"},
        {u"\u00e9t\u00e9", {}, u"\u00e9t\u00e9 (2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(duplicateName(c.name, c.taken), c.copy);
}
