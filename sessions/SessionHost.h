// SessionHost: what the session manager pane needs from the window that
// holds it, and what that window may ask of the pane. The pane never sees
// the main frame or the tab area; the frame implements SessionHost and
// hands it to the pane. GUI thread only.
#pragma once
#include <string>

struct SessionInfo;
struct SessionTreeNode;

class SessionHost {
public:
    virtual ~SessionHost() = default;
    // Opens session (its treeItem set to the pane's item) in a new tab, as
    // a terminal or, with session.explorer, an explorer. False when no pane
    // could be made.
    virtual bool openSession(const SessionInfo& session) = 0;
    // The saved sessions the pane shows when it is created; null for none.
    virtual const SessionTreeNode* savedSessions() = 0;
    // The saved sessions changed (an item added, renamed, edited, moved,
    // deleted, or credentials stored): the host writes them out soon.
    virtual void savedSessionsChanged() {}
};

// The name of the session-manager item a SessionInfo.treeItem refers to,
// for tab titles. Implemented by the pane.
class SessionItemNames {
public:
    virtual ~SessionItemNames() = default;
    // False when treeItem names no live session item (deleted or moved).
    virtual bool itemName(const void* treeItem, std::u16string& name) const = 0;
};
