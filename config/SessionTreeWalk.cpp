// Iterative walks over the saved-session tree for the session manager.
#include "config/SessionTreeWalk.h"

#include <algorithm>
#include <utility>

std::vector<ShownNode> shownNodes(const SessionTreeNode& top, size_t topDepth) {
    std::vector<ShownNode> out;
    // Children are pushed last to first so they come off first to last.
    struct Work {
        const SessionTreeNode* node;
        size_t parent;
        size_t depth;
    };
    std::vector<Work> work{{&top, ShownNode::kNoParent, topDepth}};
    while (!work.empty()) {
        const Work w = work.back();
        work.pop_back();
        // With the cap at 64, a node at depth 63 that has children is listed with the flag set and
        // they are skipped; a childless one is listed unflagged.
        const bool hide = !w.node->children.empty() && w.depth + 1 >= kMaxShownDepth;
        out.push_back({w.node, w.parent, w.depth, hide});
        if (hide) continue;
        // An index stays right when the list grows and moves its elements.
        const size_t self = out.size() - 1;
        for (auto it = w.node->children.rbegin(); it != w.node->children.rend(); ++it)
            work.push_back({&*it, self, w.depth + 1});
    }
    return out;
}

bool SessionTreeBuilder::add(size_t depth, const std::u16string& name, const SessionInfo* session) {
    if (depth == 0) {
        if (started) return false;
        started = true;
        root = SessionTreeNode(name, session);
        // The path points at the root member itself, so copying or moving a builder during a build
        // would leave the pointers aimed at the old object.
        path.assign(1, &root);
        return true;
    }
    // After a node at depth 2 the path has 3 entries: depth 3 is accepted as its child, depth 4 is
    // refused.
    if (!started || depth > path.size()) return false;
    // Earlier siblings' subtrees are complete in a pre-order walk, so growing
    // the parent's children (which may move them) leaves `path` valid.
    path.resize(depth);
    SessionTreeNode* parent = path.back();
    if (!parent->isGroup()) return false;
    parent->children.emplace_back(name, session);
    path.push_back(&parent->children.back());
    return true;
}

bool SessionTreeBuilder::addHidden(std::vector<SessionTreeNode> nodes) {
    if (!started || !path.back()->isGroup()) return false;
    // The path holds no pointers into the last node's children, so growing them here invalidates
    // nothing.
    for (auto& n : nodes) path.back()->children.push_back(std::move(n));
    return true;
}

SessionTreeNode SessionTreeBuilder::take() {
    // The pointers are dropped before the tree is moved out, and the next walk must start again at
    // depth 0.
    path.clear();
    started = false;
    return std::move(root);
}

std::u16string acceptableName(const std::u16string& typed) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    size_t b = 0, e = typed.size();
    while (b < e && blank(typed[b])) ++b;
    while (e > b && blank(typed[e - 1])) --e;
    // For nothing but blanks b has reached e, and the result is empty.
    return typed.substr(b, e - b);
}

std::u16string duplicateName(const std::u16string& name, const std::vector<std::u16string>& taken) {
    // At most taken.size() candidates can be in use, so this ends.
    for (size_t n = 2;; ++n) {
        std::u16string candidate = name + u" (";
        for (char c : std::to_string(n)) candidate += char16_t(c);
        candidate += u')';
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return candidate;
    }
}

size_t countNodes(const SessionTreeNode& node) {
    size_t n = 0;
    std::vector<const SessionTreeNode*> work{&node};
    while (!work.empty()) {
        const SessionTreeNode* x = work.back();
        work.pop_back();
        // Counted when popped, so the visiting order does not matter.
        ++n;
        for (const auto& c : x->children) work.push_back(&c);
    }
    return n;
}
