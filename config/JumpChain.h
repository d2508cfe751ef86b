// JumpChain: the saved sessions an SSH2 session reaches its host through.
// A session names its jump host by the path of a saved SSH2 session in
// the tree (SessionInfo::jumpHost); that session may name its own. The
// chain is resolved from the tree when a connection starts, so the worker
// gets every hop's parameters without ever seeing the tree.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "config/SessionInfo.h"
#include "config/SessionTreeNode.h"

struct JumpChain {
    struct Hop {
        std::u16string path;  // as the session that names it wrote it
        SessionInfo session;
    };
    std::vector<Hop> hops;  // the first one connected to first; the target's own jump host last
    // Why the chain could not be followed (a missing or non-SSH2 session,
    // a loop); empty when hops is complete.
    std::string error;
};

// Names in a path are joined by this character.
constexpr char16_t kJumpPathSeparator = u'/';

// The path of `node` below `root` (the names of its groups and its own,
// root's name left out); empty when it is not in the tree.
std::u16string sessionPath(const SessionTreeNode& root, const SessionTreeNode* node);
// The saved session at path below root, or nullptr. A name that holds
// the separator is still found: every way to split the path is tried.
const SessionInfo* sessionAtPath(const SessionTreeNode& root, const std::u16string& path);
// The chain of target.jumpHost (empty without one).
JumpChain resolveJumpChain(const SessionTreeNode& root, const SessionInfo& target);
// Every saved SSH2 session's path, in tree order: the choices of a jump host.
std::vector<std::u16string> sshSessionPaths(const SessionTreeNode& root);
