// JumpChain: path lookup in the session tree and the walk from a session
// to the first hop of its chain. Iterative: trees may nest deeply.
#include "config/JumpChain.h"

#include <algorithm>

#include "config/TextConvert.h"

namespace {

// Hops beyond this are taken as a mistake of the file, not a real chain.
constexpr size_t kMaxHops = 16;

std::string shown(const std::u16string& path) { return utf16ToUtf8(path); }

}  // namespace

std::u16string sessionPath(const SessionTreeNode& root, const SessionTreeNode* node) {
    struct Item {
        const SessionTreeNode* node;
        std::u16string path;
    };
    std::vector<Item> work;
    for (const SessionTreeNode& child : root.children) work.push_back({&child, child.name});
    while (!work.empty()) {
        Item item = std::move(work.back());
        work.pop_back();
        if (item.node == node) return item.path;
        for (const SessionTreeNode& child : item.node->children)
            work.push_back({&child, item.path + kJumpPathSeparator + child.name});
    }
    return {};
}

const SessionInfo* sessionAtPath(const SessionTreeNode& root, const std::u16string& path) {
    // (node whose children are searched, how much of the path is used)
    std::vector<std::pair<const SessionTreeNode*, size_t>> work{{&root, 0}};
    while (!work.empty()) {
        auto [node, used] = work.back();
        work.pop_back();
        const size_t left = path.size() - used;
        for (const SessionTreeNode& child : node->children) {
            const std::u16string& name = child.name;
            if (name.size() > left || path.compare(used, name.size(), name) != 0) continue;
            if (name.size() == left) {
                if (child.session) return child.session.get();
            } else if (path[used + name.size()] == kJumpPathSeparator && child.isGroup()) {
                work.push_back({&child, used + name.size() + 1});
            }
        }
    }
    return nullptr;
}

JumpChain resolveJumpChain(const SessionTreeNode& root, const SessionInfo& target) {
    JumpChain chain;
    std::vector<std::u16string> seen;
    std::u16string next = target.jumpHost;
    while (!next.empty()) {
        if (std::find(seen.begin(), seen.end(), next) != seen.end()) {
            chain.error = "Jump host " + shown(next) + " is reached again through its own chain: a loop";
            break;
        }
        if (seen.size() == kMaxHops) {
            chain.error = "More than " + std::to_string(kMaxHops) + " jump hosts in a chain";
            break;
        }
        const SessionInfo* hop = sessionAtPath(root, next);
        if (hop == nullptr) {
            chain.error = "Jump host " + shown(next) + " is not a saved session";
            break;
        }
        if (hop->protocol != ProtocolKind::SSH2) {
            chain.error = "Jump host " + shown(next) + " is not an SSH2 session";
            break;
        }
        seen.push_back(next);
        chain.hops.push_back({next, *hop});
        chain.hops.back().session.jumpChain.reset();
        chain.hops.back().session.treeItem = nullptr;
        next = hop->jumpHost;
    }
    if (!chain.error.empty()) chain.hops.clear();
    std::reverse(chain.hops.begin(), chain.hops.end());
    return chain;
}

std::vector<std::u16string> sshSessionPaths(const SessionTreeNode& root) {
    std::vector<std::u16string> paths;
    struct Item {
        const SessionTreeNode* node;
        std::u16string path;
    };
    std::vector<Item> work;
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) work.push_back({&*it, it->name});
    while (!work.empty()) {
        Item item = std::move(work.back());
        work.pop_back();
        if (item.node->session) {
            if (item.node->session->protocol == ProtocolKind::SSH2) paths.push_back(item.path);
            continue;
        }
        const auto& children = item.node->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            work.push_back({&*it, item.path + kJumpPathSeparator + it->name});
    }
    return paths;
}
