// sessionFrame: the session manager pane ("MySessionFrame", title "Session
// Manager") at the left of the main window: a caption strip with a close
// button, a tool bar and a tree view of groups and saved sessions. While
// the program runs the tree view is the live copy of the saved sessions:
// filled from the host's tree at creation, collected back by the host at
// exit. A filter box above the tree narrows it to the sessions whose name,
// host or user holds the typed text; the rest wait in their groups' records
// and are still collected. The pane opens, creates, edits, renames, deletes and moves sessions
// and groups, and writes credentials learned at login back into a session.
// GUI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "config/SessionTreeNode.h"
#include "sessions/SessionHost.h"
#include "ui/IconList.h"
#include "ui/toolBar.h"
#include "ui/window.h"

class sessionFrame : public window, public SessionItemNames {
public:
    explicit sessionFrame(SessionHost& host) : host(host) {}
    ~sessionFrame() override;
    // Registers the class when needed and creates the pane hidden, width
    // `width`, as a child of parentWindow.
    void createPane(HINSTANCE instance, HWND parentWindow, int width);
    void moveTo(const RECT& r) override;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ATOM registerClass() override;
    const WCHAR* className() override;

    // ---- operations for the frame and the login prompts ----
    // The tree rebuilt from the items (and what is kept below the depth
    // cap), root first; null before the pane exists.
    std::unique_ptr<SessionTreeNode> collectTree() const;
    // Assigns user and/or password (null: unchanged) to the saved session
    // behind treeItem. 0 without touching anything when treeItem names no
    // live session item of this pane (deleted or moved since), else 1.
    int updateCredentials(const void* treeItem, const std::string* user, const std::string* password);
    // Quick Connect's "Save session": inserts session named `name` under the
    // group selected in the tree (the selected session's group), sorted, and
    // sets session.treeItem. False with no selection.
    bool saveInSelectedGroup(SessionInfo& session, const std::u16string& name);
    bool itemName(const void* treeItem, std::u16string& name) const override;

    HWND treeWindow() const { return tree; }

private:
    // The owned record behind every real item (its lParam). A placeholder
    // item that stands for groups below the depth cap has none.
    struct ItemRecord {
        std::u16string name;
        std::unique_ptr<SessionInfo> session;  // none for a group
        std::vector<SessionTreeNode> hidden;   // children kept below the cap
        std::vector<SessionTreeNode> filteredOut;  // children the filter hides
    };
    // A session the filter hides: tabs opened from it still write their
    // credentials back, and still name it.
    struct StashedSession {
        SessionInfo* session;
        std::u16string name;
    };

    LRESULT onCreate();
    // The saved sessions into the tree view, the top item selected.
    void fillTree();
    void ensureFilled() {
        if (fillPending) fillTree();
    }
    LRESULT onNotify(NMHDR* header);
    LRESULT onTreeNotify(NMHDR* header);
    LRESULT onCommand(UINT id);
    void onContextMenu(LPARAM lParam);
    LRESULT onLabelEditEnd(NMTVDISPINFOW* info);
    void onSelectionChanged();

    // ---- tree items ----
    HTREEITEM insertItem(HTREEITEM parentItem, std::unique_ptr<ItemRecord> record, bool expanded);
    // A saved tree of more items than this is put into the tree view by
    // timer 280, once the window has shown and painted: Wine's tree view
    // takes a good part of a second for ten thousand. Until then the saved
    // tree stands for the items, and anything that needs them fills first.
    static constexpr size_t kDeferredFillItems = 1000;
    static constexpr UINT_PTR kFillTimer = 280;
    bool fillPending = false;
    // Shows node and everything under it below parentItem (TVI_ROOT for the
    // top level), capped in depth. Returns node's item.
    HTREEITEM populate(const SessionTreeNode& node, HTREEITEM parentItem);
    // The subtree of item as nodes; false when it holds nothing to keep.
    bool collectItem(HTREEITEM item, SessionTreeNode& out) const;
    // Deletes item and everything under it, children first.
    void deleteItems(HTREEITEM item);
    ItemRecord* recordOf(HTREEITEM item) const;
    HTREEITEM selectedItem() const;
    HTREEITEM rootItem() const;
    HTREEITEM parentOf(HTREEITEM item) const;
    // The item's path below the root, as a jump host is named.
    std::u16string pathOf(HTREEITEM item) const;
    // The wizard's jump-host choices: every saved SSH2 session but self.
    std::vector<std::u16string> jumpChoices(HTREEITEM self) const;
    size_t depthOf(HTREEITEM item) const;
    bool isGroup(HTREEITEM item) const;
    // item when it is a group, else its group; null for none.
    HTREEITEM groupOf(HTREEITEM item) const;
    void forgetItem(HTREEITEM item);

    // ---- filter ----
    // Puts every hidden item back, then hides the items that do not match
    // the filter box's text (none when it is empty).
    void applyFilter();
    void restoreFiltered();
    bool matchesFilter(const ItemRecord& r) const;
    void stashSessions(SessionTreeNode& node);
    void unstashSessions(const SessionTreeNode& node);

    // ---- commands ----
    void connectSelected();
    void openItem(HTREEITEM item);
    void deleteSelected();
    void newSession();
    void newGroup();
    void editSelected();
    void copySessionInformation();
    void renameSelected();
    void duplicateSelected();
    void importOpenSsh();
    void importPutty();
    // The sessions of an import placed into a new group `name` under the
    // top item, and the message of what came over and what was skipped.
    void finishImport(SessionTreeNode group, const std::vector<std::string>& skipped);
    void exportGroup();
    void importGroup();
    // Inserts `group` under parentItem, renamed "name (2)"... when a child
    // there has its name, and selects it.
    HTREEITEM addImportedGroup(HTREEITEM parentItem, SessionTreeNode group);
    // The names of the group's children, those the filter hides included:
    // a new item's name must be free among all of them.
    std::vector<std::u16string> childNames(HTREEITEM group) const;

    // ---- drag and drop ----
    void beginDrag(HTREEITEM item, POINT treePoint);
    void dragTo(POINT panePoint);
    void endDrag(bool drop);
    HIMAGELIST makeDragImage(HTREEITEM item);

    // ---- caption ----
    void layout();
    void drawCaption();
    bool inCloseButton(POINT clientPoint) const;
    void setHot(bool isHot);

    SessionHost& host;
    toolBar tools;
    HWND tree = nullptr;
    HWND filterBox = nullptr;
    std::u16string filterText;  // lower case; empty: everything shown
    std::unordered_map<uintptr_t, StashedSession> stashedSessions;
    bool keepSerials = false;  // insertItem keeps a session's serial (restoring)
    IconList icons;
    std::unordered_map<HTREEITEM, std::unique_ptr<ItemRecord>> records;
    // SessionInfo.treeItem holds a serial number that is never reused, not
    // the item handle: a deleted item's handle may come back for another
    // item, and a tab must not write credentials into that one.
    std::unordered_map<uintptr_t, HTREEITEM> sessionItems;
    uintptr_t nextSerial = 1;
    bool editing = false;  // a label edit runs; Wine may report its end twice

    bool dragging = false;
    HTREEITEM draggedItem = nullptr;
    HIMAGELIST dragImage = nullptr;
    HTREEITEM dropTarget = nullptr;

    bool hot = false;
    bool tracking = false;
    bool focused = false;
    int captionHeight = 0;
    int closeIconSize = 0;
    int captionTextHeight = 0;
    RECT closeRect = {};
    RECT textRect = {};
};
