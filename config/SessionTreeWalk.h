// SessionTreeWalk: the plain-C++ half of the session manager's tree work.
// The pane's tree control holds the live sessions; these helpers decide what
// it shows (a pre-order list with a depth cap, the part below the cap kept
// aside), rebuild SessionTreeNodes from a pre-order walk, test drop targets
// and check typed names. Everything is iterative: a configuration may nest
// groups 100,000 deep.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "config/SessionTreeNode.h"

// Groups nested deeper than this are not shown as items: a tree control
// walks its items recursively and a very deep chain exhausts its stack and
// its time. What lies below is kept and written back unchanged.
constexpr size_t kMaxShownDepth = 64;

struct ShownNode {
    static constexpr size_t kNoParent = size_t(-1);
    const SessionTreeNode* node;
    size_t parent;          // index into the list, kNoParent for the first
    size_t depth;           // of the item, counted from the tree control's top level (0)
    bool childrenHidden;    // a group at the cap: its children are not listed
};

// The nodes of the tree under `top` in pre-order (a parent before its
// children, children in the node's order), `top` itself first at depth
// `topDepth`. Groups at kMaxShownDepth - 1 that have children are listed
// with childrenHidden and their descendants are left out.
std::vector<ShownNode> shownNodes(const SessionTreeNode& top, size_t topDepth = 0);

// Rebuilds a tree from a pre-order walk given one node at a time with its
// depth relative to the first node (0). A node deeper than one level below
// the previous one, or a second node at depth 0, is refused (false).
class SessionTreeBuilder {
public:
    bool add(size_t depth, const std::u16string& name, const SessionInfo* session);
    // Appends subtrees kept aside (hidden below the cap) to the last added
    // group, in their order.
    bool addHidden(std::vector<SessionTreeNode> nodes);
    // The tree built; empty (no root) when nothing was added.
    bool hasRoot() const { return started; }
    SessionTreeNode take();

private:
    SessionTreeNode root;
    std::vector<SessionTreeNode*> path;  // the last node at each depth
    bool started = false;
};

// Whether `item` is `dragged` or lies inside it, walking up with
// parentOf(item) (which returns a null item at the top). The drop test of
// drag and drop: such an item may not receive `dragged`.
template <typename Item, typename ParentOf>
bool isSelfOrInside(Item item, Item dragged, ParentOf parentOf) {
    for (; item; item = parentOf(item))
        if (item == dragged) return true;
    return false;
}

// A typed item name: spaces and tabs removed at both ends. Empty when the
// name must be refused (nothing but blanks): the file cannot hold an
// empty name.
std::u16string acceptableName(const std::u16string& typed);

// The name of a copy of `name` placed among siblings called `taken`:
// "name (2)", or the first of "name (3)", "name (4)"... that none of them
// has.
std::u16string duplicateName(const std::u16string& name, const std::vector<std::u16string>& taken);

// Total number of nodes under and including node (iterative).
size_t countNodes(const SessionTreeNode& node);
