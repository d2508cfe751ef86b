#include "config/SessionTreeNode.h"

#include <utility>

SessionTreeNode::SessionTreeNode(std::u16string nodeName, const SessionInfo* info)
    : name(std::move(nodeName)), session(info ? std::make_unique<SessionInfo>(*info) : nullptr) {}

// Deep copy without recursion: an explicit stack of (source, destination)
// pairs keeps deep trees from exhausting the machine stack.
SessionTreeNode::SessionTreeNode(const SessionTreeNode& other) { *this = other; }

SessionTreeNode& SessionTreeNode::operator=(const SessionTreeNode& other) {
    if (this == &other) return *this;
    SessionTreeNode copy;
    std::vector<std::pair<const SessionTreeNode*, SessionTreeNode*>> work{{&other, &copy}};
    while (!work.empty()) {
        auto [src, dst] = work.back();
        work.pop_back();
        dst->name = src->name;
        dst->session = src->session ? std::make_unique<SessionInfo>(*src->session) : nullptr;
        dst->children.resize(src->children.size());
        for (size_t i = 0; i < src->children.size(); ++i)
            work.emplace_back(&src->children[i], &dst->children[i]);
    }
    *this = std::move(copy);
    return *this;
}

SessionTreeNode::~SessionTreeNode() {
    // Move grandchildren up into a flat list before they are destroyed, so
    // no destructor ever recurses more than one level.
    std::vector<SessionTreeNode> pending = std::move(children);
    while (!pending.empty()) {
        SessionTreeNode node = std::move(pending.back());
        pending.pop_back();
        for (auto& c : node.children) pending.push_back(std::move(c));
        node.children.clear();
    }
}
