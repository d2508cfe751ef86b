// SessionTreeNode: one node of the saved-session tree. A node with a session
// is a leaf; one without is a group. Copies are deep.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "config/SessionInfo.h"

struct SessionTreeNode {
    std::u16string name;
    std::unique_ptr<SessionInfo> session;  // absent for a group
    std::vector<SessionTreeNode> children;  // always empty for a session

    SessionTreeNode() = default;
    explicit SessionTreeNode(std::u16string nodeName, const SessionInfo* info = nullptr);
    SessionTreeNode(const SessionTreeNode& other);
    SessionTreeNode& operator=(const SessionTreeNode& other);
    SessionTreeNode(SessionTreeNode&&) noexcept = default;
    SessionTreeNode& operator=(SessionTreeNode&&) noexcept = default;
    // Iterative, so that a tree nested 100,000 deep cannot overflow the stack.
    ~SessionTreeNode();

    bool isGroup() const { return !session; }
};
