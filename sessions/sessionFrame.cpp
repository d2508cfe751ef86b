// The session manager pane: creation, the tree items and their records,
// commands, label editing, drag and drop and the caption strip.
#include "sessions/sessionFrame.h"

#include <algorithm>
#include <cstring>

#include <commdlg.h>
#include <windowsx.h>

#include "config/ConfigFile.h"
#include "config/FileStore.h"
#include "config/JumpChain.h"
#include "config/PuttyImport.h"
#include "config/SessionTreeWalk.h"
#include "config/SshConfigImport.h"
#include "res/resource.h"
#include "sessions/defaultSessionName.h"
#include "sessions/sessionInfoText.h"
#include "sessions/sessionWizard.h"
#include "ui/IconCache.h"
#include "ui/clipboard.h"
#include "ui/dialogText.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "ui/wideText.h"

namespace {

const WCHAR kClassName[] = L"MySessionFrame";
const WCHAR kTitle[] = L"Session Manager";
const WCHAR kNewGroupName[] = L"New Session Group";
// These indexes must match the order of the icons given to icons.init in onCreate: group first,
// session second.
constexpr int kGroupImage = 0;
constexpr int kSessionImage = 1;

// The ids are the ones onCommand handles, and onSelectionChanged enables or disables four of these
// buttons by id.
const ToolButtonSpec kToolButtons[] = {
    {ID_SESSION_CONNECT, IDI_SESSION_CONNECT, 0, L"Connect"},
    {ID_SESSION_NEW, IDI_NEW_SESSION, 0, L"New session"},
    {ID_SESSION_NEW_GROUP, IDI_NEW_GROUP, 0, L"New session group"},
    {0, 0, 8, nullptr},
    {ID_SESSION_EDIT, IDI_EDIT, 0, L"Edit"},
    {ID_SESSION_DELETE, IDI_DELETE, 0, L"Delete"},
};

bool ask(HWND owner, const WCHAR* question) {
    return MessageBoxW(owner, question, L"Kestrum", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// The text shown for the items that stand for groups below the depth cap.
std::u16string hiddenText(size_t count) {
    return u"(" + toWide(std::to_string(count), CP_ACP) + u" more items nested too deep to show; kept as they are)";
}

}  // namespace

// ---- window -------------------------------------------------------------------

sessionFrame::~sessionFrame() {
    // The items go while this object can still answer their notifications.
    if (tree) {
        // Deleting the items sends TVN_DELETEITEMW to the pane, which ends in forgetItem and needs
        // the record maps. For that reason this comes before records.clear() and before the pane's
        // own window goes.
        SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
        DestroyWindow(tree);
        tree = nullptr;
    }
    // Still set only when the pane is destroyed in the middle of a drag; endDrag normally frees
    // it.
    if (dragImage) ImageList_Destroy(dragImage);
    records.clear();
    icons.destroy();
    if (handle) DestroyWindow(handle);
    handle = nullptr;
}

// The window starts hidden and with no height. WM_CREATE, and with it onCreate, runs inside
// CreateWindowExW, so the child controls exist when this returns.
void sessionFrame::createPane(HINSTANCE inst, HWND parentWindow, int width) {
    window::create(inst, parentWindow);
    CreateWindowExW(WS_EX_LEFT, kClassName, kTitle, WS_CHILD, 0, 0, width, 0, parentWindow, nullptr, inst, this);
}

ATOM sessionFrame::registerClass() {
    return registerWindowClass(CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

const WCHAR* sessionFrame::className() { return kClassName; }

LRESULT sessionFrame::onCreate() {
    captionHeight = scaleX(23);
    closeIconSize = scaleX(12);
    captionTextHeight = scaleX(15);
    tools.createFromTable(instance, handle, kToolButtons, int(sizeof kToolButtons / sizeof kToolButtons[0]));
    tools.show(1);
    // The filter box and the tree are created with no size; layout places them on the first
    // WM_SIZE.
    filterBox = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0,
                                0, 0, 0, handle, reinterpret_cast<HMENU>(INT_PTR(IDC_SESSION_FILTER)), instance, nullptr);
    SendMessageW(filterBox, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    SendMessageW(filterBox, EM_SETCUEBANNER, FALSE, LPARAM(L"Filter"));
    tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"treeview",
                           WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS |
                               TVS_SHOWSELALWAYS,
                           0, 0, 0, 0, handle, nullptr, instance, nullptr);
    icons.init(instance, scaleX(16), {IDI_GROUP, IDI_SESSION});
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(icons.handle()));
    const SessionTreeNode* saved = host.savedSessions();
    // Filling a big tree takes time, so it is put off to a timer and the window can appear first.
    // Until then fillPending is set, collectTree answers from the host's saved sessions, and the
    // first notification, command, context menu or focus change fills the tree at once.
    if (saved && countNodes(*saved) > kDeferredFillItems) {
        fillPending = true;
        SetTimer(handle, kFillTimer, 0, nullptr);
        // With the tree still empty nothing is selected, so this disables the buttons that need an
        // item.
        onSelectionChanged();
        return 0;
    }
    fillTree();
    return 0;
}

void sessionFrame::fillTree() {
    // Cleared before anything touches the tree: selecting an item sends WM_NOTIFY to windowProc,
    // which would start a second fill while the flag is still set.
    fillPending = false;
    KillTimer(handle, kFillTimer);
    const SessionTreeNode* saved = host.savedSessions();
    HTREEITEM top = saved ? populate(*saved, TVI_ROOT) : nullptr;
    // With nothing saved, or nothing that could be inserted, the tree still gets one root group.
    // New sessions, new groups and imports all need a group to go into.
    if (!top) {
        auto record = std::make_unique<ItemRecord>();
        record->name = u"Sessions";
        top = insertItem(TVI_ROOT, std::move(record), true);
    }
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(top));
    onSelectionChanged();
}

void sessionFrame::moveTo(const RECT& r) {
    // Hidden, the pane reports width 0 to the layout; it keeps its own
    // width for when it is shown again.
    if (!isVisible()) return;
    window::moveTo(r);
    layout();
}

void sessionFrame::layout() {
    RECT client{};
    GetClientRect(handle, &client);
    // At 100 % scale the margin is (23 - 12) / 2 = 5, so in a pane 200 wide the close button spans
    // x 183 to 195 and y 5 to 18, and the title ends at x 178.
    const int margin = (captionHeight - closeIconSize) / 2;
    // closeRect and textRect are measured from the top left of the whole window, with the strip at
    // y 0. The client area, where the controls below are placed, starts captionHeight further
    // down.
    closeRect = {client.right - closeIconSize - margin, margin, client.right - margin, captionHeight - margin};
    const int t = (captionHeight - captionTextHeight) / 2;
    textRect = {t, t, client.right - 2 * margin - closeIconSize, captionHeight - t};
    tools.fitToParent();
    const int filterHeight = scaleX(22);
    MoveWindow(filterBox, 0, tools.height(), client.right, filterHeight, TRUE);
    const int top = tools.height() + filterHeight;
    // A pane lower than the tool bar and the filter box gives the tree height 0 instead of a
    // negative one.
    MoveWindow(tree, 0, top, client.right, client.bottom > top ? client.bottom - top : 0, TRUE);
    drawCaption();
}

LRESULT sessionFrame::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Whatever the user does with the pane works on the items.
    if (fillPending && (message == WM_NOTIFY || message == WM_COMMAND || message == WM_CONTEXTMENU ||
                        message == WM_SETFOCUS))
        fillTree();
    switch (message) {
    case WM_CREATE:
        return onCreate();
    case WM_TIMER:
        if (wParam != kFillTimer) return -1;
        ensureFilled();
        return 0;
    case WM_SIZE:
        layout();
        return 0;
    case WM_SETFOCUS:
        // The pane itself takes no keys; the focus goes on to the tree.
        SetFocus(tree);
        return 0;
    case WM_NOTIFY:
        return onNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        // A menu command arrives with lParam 0, which would equal filterBox while that is still
        // null; hence the first test.
        if (filterBox && reinterpret_cast<HWND>(lParam) == filterBox) {
            if (HIWORD(wParam) == EN_CHANGE) {
                const int length = GetWindowTextLengthW(filterBox);
                // One character more than the text, for the terminator GetWindowTextW writes; its
                // return value then cuts the string to what was copied. For "Db" the buffer holds
                // 3 characters, and the text ends up as "db".
                std::u16string typed(size_t(std::max(length, 0)) + 1, u'\0');
                typed.resize(size_t(GetWindowTextW(filterBox, reinterpret_cast<WCHAR*>(&typed[0]), length + 1)));
                if (!typed.empty()) CharLowerBuffW(reinterpret_cast<WCHAR*>(&typed[0]), DWORD(typed.size()));
                // Compared after lower-casing, so changing only the case of the text does not
                // rebuild the tree.
                if (typed != filterText) {
                    filterText = typed;
                    applyFilter();
                }
            }
            return 0;
        }
        return onCommand(LOWORD(wParam));
    case WM_CONTEXTMENU:
        onContextMenu(lParam);
        return 0;
    // wParam tells which structure lParam points to. In both, the first rectangle comes in as the
    // window's and goes out as the client area, so moving its top down reserves the strip that
    // drawCaption paints.
    case WM_NCCALCSIZE:
        // The caption strip sits above the client area.
        if (wParam)
            reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0].top += captionHeight;
        else
            reinterpret_cast<RECT*>(lParam)->top += captionHeight;
        return 0;
    case WM_NCPAINT:
        drawCaption();
        return 0;
    case WM_NCACTIVATE:
        focused = wParam != 0;
        drawCaption();
        return 1;
    case WM_NCHITTEST: {
        // Client coordinates are negative above the client area, which is how the strip is
        // recognised. With a strip of 23, y -15 becomes 8 after the addition below, within the
        // close button's 5 to 18.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(handle, &p);
        if (p.y >= 0) return HTCLIENT;
        p.y += captionHeight;
        return inCloseButton(p) ? HTCLOSE : HTBORDER;
    }
    case WM_NCMOUSEMOVE:
        setHot(wParam == HTCLOSE);
        // A leave request is used up by the one message it produces, so it is made once per visit
        // of the mouse and tracking is cleared when the leave message comes.
        if (!tracking) {
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_NONCLIENT, handle, 0};
            tracking = TrackMouseEvent(&t) != FALSE;
        }
        return 0;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
        tracking = false;
        setHot(false);
        return 0;
    // The strip is no real caption: the default handling would move or
    // close this child window.
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
        return 0;
    case WM_NCLBUTTONUP:
        // The button destroys nothing: it sends the parent the command of the "session manager"
        // view entry, and the parent decides.
        if (wParam == HTCLOSE) SendMessageW(parent, WM_COMMAND, ID_VIEW_SESSION_MANAGER, 0);
        if (dragging) endDrag(true);
        return 0;
    case WM_MOUSEMOVE:
        // beginDrag captures the mouse for the pane, so these are pane coordinates and can lie
        // outside it or be negative; the GET_X and GET_Y macros keep the sign.
        if (dragging) dragTo({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        if (dragging) endDrag(true);
        return 0;
    case WM_CAPTURECHANGED:
        // Capture taken away (another window, Escape): no drop.
        if (dragging && reinterpret_cast<HWND>(lParam) != handle) endDrag(false);
        return 0;
    default:
        return -1;
    }
}

// ---- tree items ---------------------------------------------------------------

sessionFrame::ItemRecord* sessionFrame::recordOf(HTREEITEM item) const {
    // Null for a null item and for the placeholder under a group whose children are too deep to
    // show. Callers use this to leave placeholders out of every operation.
    auto it = item ? records.find(item) : records.end();
    return it == records.end() ? nullptr : it->second.get();
}

HTREEITEM sessionFrame::selectedItem() const {
    return tree ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) : nullptr;
}

HTREEITEM sessionFrame::rootItem() const {
    return tree ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)) : nullptr;
}

HTREEITEM sessionFrame::parentOf(HTREEITEM item) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, LPARAM(item)));
}

// The root has depth 0 and its children 1; populate relies on this to apply the depth cap from the
// real root.
size_t sessionFrame::depthOf(HTREEITEM item) const {
    size_t depth = 0;
    for (HTREEITEM p = parentOf(item); p; p = parentOf(p)) ++depth;
    return depth;
}

// Also false for null and for placeholders, so "not a group" alone does not mean "a session";
// callers that need a session check recordOf too.
bool sessionFrame::isGroup(HTREEITEM item) const {
    const ItemRecord* r = recordOf(item);
    return r && !r->session;
}

HTREEITEM sessionFrame::groupOf(HTREEITEM item) const {
    while (item && !isGroup(item)) item = parentOf(item);
    // A group gives itself, a session the group around it, a placeholder the group it stands in,
    // and null stays null.
    return item;
}

// Takes the record over: on success it lives in records under the new item, on failure it is
// destroyed here and null is returned. The caller reports the change to the host; nothing is saved
// here.
HTREEITEM sessionFrame::insertItem(HTREEITEM parentItem, std::unique_ptr<ItemRecord> record, bool expanded) {
    const int image = record->session ? kSessionImage : kGroupImage;
    TVINSERTSTRUCTW ins{};
    ins.hParent = parentItem;
    // Siblings are kept in alphabetical order at insertion, so callers need not care about
    // position.
    ins.hInsertAfter = TVI_SORT;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    ins.item.pszText = const_cast<WCHAR*>(wz(record->name));
    ins.item.iImage = ins.item.iSelectedImage = image;
    ins.item.lParam = reinterpret_cast<LPARAM>(record.get());
    // A group that will get children is inserted expanded: the same as
    // expanding it after each insertion, without a pass over the whole
    // tree for every item.
    ins.item.state = expanded ? TVIS_EXPANDED : 0;
    ins.item.stateMask = TVIS_EXPANDED;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&ins)));
    if (!item) return nullptr;
    if (record->session) {
        // Put back after filtering, a session keeps its serial: tabs
        // opened from it still find it.
        const uintptr_t kept = reinterpret_cast<uintptr_t>(record->session->treeItem);
        // Only restoreFiltered sets keepSerials. Duplicates, imports and moved items carry the
        // serial of the session they were copied from, and reusing it would make two items share
        // one key in sessionItems, so they get a new one.
        const uintptr_t serial = keepSerials && kept ? kept : nextSerial++;
        record->session->treeItem = reinterpret_cast<void*>(serial);
        sessionItems[serial] = item;
    }
    // Last, since the lines above still read through record, which is empty after the move.
    records[item] = std::move(record);
    return item;
}

// Inserts copies of node and what is below it under parentItem and returns the item made for node
// itself, or null when that failed. Neither selection nor saving happens here; callers do both.
HTREEITEM sessionFrame::populate(const SessionTreeNode& node, HTREEITEM parentItem) {
    // The depth at which node will stand. Without it a subtree dropped or imported deep in the
    // tree would be measured from 0 and could go past the depth cap.
    const size_t base = parentItem == TVI_ROOT ? 0 : depthOf(parentItem) + 1;
    const std::vector<ShownNode> shown = shownNodes(node, base);
    std::vector<HTREEITEM> items(shown.size(), nullptr);
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    for (size_t i = 0; i < shown.size(); ++i) {
        const ShownNode& s = shown[i];
        // Works because shownNodes lists a parent ahead of its children: by the time a child is
        // reached, items[s.parent] has been filled in.
        HTREEITEM under = s.parent == ShownNode::kNoParent ? parentItem : items[s.parent];
        if (!under) continue;  // its parent could not be inserted
        auto record = std::make_unique<ItemRecord>();
        record->name = s.node->name;
        if (s.node->session) record->session = std::make_unique<SessionInfo>(*s.node->session);
        // The children that are not shown travel in the record, and collectItem puts them back
        // into the tree it builds, so saving does not lose them.
        if (s.childrenHidden) record->hidden = s.node->children;
        items[i] = insertItem(under, std::move(record), !s.node->children.empty());
        // countNodes includes the group itself, hence the minus one below: for a group with 3
        // nodes under it the count is 4 and the text says 3.
        if (items[i] && s.childrenHidden) {
            // A placeholder without a record says what is not shown.
            const std::u16string text = hiddenText(countNodes(*s.node) - 1);
            TVINSERTSTRUCTW ins{};
            ins.hParent = items[i];
            ins.hInsertAfter = TVI_LAST;
            ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
            ins.item.pszText = const_cast<WCHAR*>(wz(text));
            ins.item.iImage = ins.item.iSelectedImage = kGroupImage;
            SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&ins));
        }
    }
    // The receiving group may have been inserted without children and therefore collapsed.
    // TVI_ROOT is no real item and cannot be expanded.
    if (parentItem != TVI_ROOT) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(parentItem));
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
    return items.empty() ? nullptr : items[0];
}

// Builds a copy of the subtree at top, with the children that the depth cap or the filter keeps
// out of the view. Returns false, with out unchanged, when top has no record.
bool sessionFrame::collectItem(HTREEITEM top, SessionTreeNode& out) const {
    const ItemRecord* topRecord = recordOf(top);
    if (!topRecord) return false;
    SessionTreeBuilder builder;
    // Pre-order without recursion: child first, else next sibling, else the
    // next sibling of the nearest ancestor below `top`.
    HTREEITEM item = top;
    size_t depth = 0;
    while (item) {
        if (const ItemRecord* r = recordOf(item)) {
            builder.add(depth, r->name, r->session.get());
            // Hidden and filtered-out children are added right after their group, while the
            // builder still stands at it.
            if (!r->hidden.empty()) builder.addHidden(r->hidden);
            if (!r->filteredOut.empty()) builder.addHidden(r->filteredOut);
        }
        auto next = [this](HTREEITEM i, UINT how) {
            return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, LPARAM(i)));
        };
        // A placeholder has no record: it adds nothing above and is not searched for children.
        if (HTREEITEM child = recordOf(item) ? next(item, TVGN_CHILD) : nullptr) {
            item = child;
            ++depth;
            continue;
        }
        // Climbs until some level has a next sibling, with depth following. For A holding B (with
        // child C) and D, the items come as A 0, B 1, C 2; C has no sibling, so the climb reaches
        // B at depth 1 and goes on to D. Stopping at top keeps the walk from running into top's
        // own siblings.
        while (item && item != top) {
            if (HTREEITEM sibling = next(item, TVGN_NEXT)) {
                item = sibling;
                break;
            }
            item = next(item, TVGN_PARENT);
            --depth;
        }
        if (item == top) break;
    }
    if (!builder.hasRoot()) return false;
    out = builder.take();
    return true;
}

std::unique_ptr<SessionTreeNode> sessionFrame::collectTree() const {
    // The control is still empty at this point; reading it would report that there are no
    // sessions, and a save based on that would lose them all.
    if (fillPending) {
        const SessionTreeNode* saved = host.savedSessions();
        return saved ? std::make_unique<SessionTreeNode>(*saved) : nullptr;
    }
    auto root = std::make_unique<SessionTreeNode>();
    if (!collectItem(rootItem(), *root)) return nullptr;
    return root;
}

// Removes an item from all the maps. deleteItems reaches it twice for an item, through
// TVN_DELETEITEMW and directly; the second call finds no record and returns.
void sessionFrame::forgetItem(HTREEITEM item) {
    auto it = records.find(item);
    if (it == records.end()) return;
    if (it->second->session) sessionItems.erase(reinterpret_cast<uintptr_t>(it->second->session->treeItem));
    // stashedSessions points into these nodes, so its entries must go before the record that owns
    // the nodes is erased.
    for (const SessionTreeNode& n : it->second->filteredOut) unstashSessions(n);
    records.erase(it);
}

void sessionFrame::deleteItems(HTREEITEM top) {
    // Items in pre-order, then deleted last to first: every item goes
    // before its parent, so the control never removes a subtree itself.
    std::vector<HTREEITEM> order{top};
    // By index, because push_back may move the vector while it is being walked. For A holding B
    // (with child C) and D the order is A, B, D, C, and the deletion runs C, D, B, A.
    for (size_t i = 0; i < order.size(); ++i) {
        HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(order[i])));
        for (; child; child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child))))
            order.push_back(child);
    }
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(*it));
        forgetItem(*it);
    }
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
}

// Stores a user name, a password or both for the session a tab was opened from; a null argument
// leaves that field as it is. Returns 1 when the session was found and 0 when it is gone.
int sessionFrame::updateCredentials(const void* treeItem, const std::string* user, const std::string* password) {
    ensureFilled();
    // treeItem is not a pointer to anything but a serial number in pointer form. Looking it up
    // means a tab that outlives its item finds nothing, instead of reaching a deleted item.
    auto it = sessionItems.find(reinterpret_cast<uintptr_t>(treeItem));
    ItemRecord* r = it == sessionItems.end() ? nullptr : recordOf(it->second);
    SessionInfo* session = r ? r->session.get() : nullptr;
    if (!session) {
        // A session the filter has taken out of the tree has no item, but it is still reachable
        // here. The change is made in the stashed node, so it comes back with the session when the
        // filter is lifted.
        auto s = stashedSessions.find(reinterpret_cast<uintptr_t>(treeItem));
        if (s == stashedSessions.end()) return 0;
        session = s->second.session;
    }
    if (user) session->user = *user;
    if (password) session->password = *password;
    host.savedSessionsChanged();
    return 1;
}

bool sessionFrame::itemName(const void* treeItem, std::u16string& name) const {
    auto it = sessionItems.find(reinterpret_cast<uintptr_t>(treeItem));
    const ItemRecord* r = it == sessionItems.end() ? nullptr : recordOf(it->second);
    // Sessions the filter has removed still have a name, so tabs opened from them keep it while
    // the user types in the filter box.
    if (!r) {
        auto s = stashedSessions.find(reinterpret_cast<uintptr_t>(treeItem));
        if (s == stashedSessions.end()) return false;
        name = s->second.name;
        return true;
    }
    name = r->name;
    return true;
}

bool sessionFrame::saveInSelectedGroup(SessionInfo& session, const std::u16string& name) {
    ensureFilled();
    HTREEITEM group = groupOf(selectedItem());
    if (!group) return false;
    auto record = std::make_unique<ItemRecord>();
    record->name = name;
    record->session = std::make_unique<SessionInfo>(session);
    record->session->password.clear();  // only a login prompt's "Save session" stores one
    record->session->sealedPassword.clear();
    record->session->name.clear();
    // The raw pointer stays valid after the move below, since only ownership of the record passes
    // to the map. It is needed to read the serial insertItem assigns.
    SessionInfo* stored = record->session.get();
    if (!insertItem(group, std::move(record), false)) return false;
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(group));
    // Hands the serial back to the caller's session, so that updateCredentials and itemName can
    // find the saved copy from it.
    session.treeItem = stored->treeItem;
    host.savedSessionsChanged();
    return true;
}

// ---- notifications ------------------------------------------------------------

LRESULT sessionFrame::onNotify(NMHDR* header) {
    if (!header) return 0;
    if (header->hwndFrom == tree) return onTreeNotify(header);
    if (header->code == TTN_GETDISPINFOW && tools.tooltipText(reinterpret_cast<NMTTDISPINFOW*>(header))) return 0;
    return 0;
}

LRESULT sessionFrame::onTreeNotify(NMHDR* header) {
    switch (header->code) {
    case TVN_BEGINLABELEDITW: {
        HTREEITEM item = reinterpret_cast<NMTVDISPINFOW*>(header)->item.hItem;
        // Returning 1 refuses the edit: the root and the placeholders cannot be renamed. Every way
        // into label editing passes here, so renameSelected does not check.
        if (item == rootItem() || !recordOf(item)) return 1;
        editing = true;
        return 0;
    }
    case TVN_ENDLABELEDITW:
        return onLabelEditEnd(reinterpret_cast<NMTVDISPINFOW*>(header));
    case TVN_BEGINDRAGW: {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
        // The root and the placeholders cannot be dragged, which leaves endDrag with items that
        // have a parent and a record.
        if (nm->itemNew.hItem != rootItem() && recordOf(nm->itemNew.hItem)) beginDrag(nm->itemNew.hItem, nm->ptDrag);
        return 0;
    }
    case TVN_SELCHANGEDW:
    case TVN_ITEMCHANGEDW:
        onSelectionChanged();
        return 0;
    case TVN_DELETEITEMW:
        // Reached for each item the control deletes, however the deletion began, so the maps do
        // not keep handles of items that no longer exist.
        forgetItem(reinterpret_cast<NMTREEVIEWW*>(header)->itemOld.hItem);
        return 0;
    case TVN_KEYDOWN: {
        const WORD key = reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey;
        if (key == VK_DELETE) deleteSelected();
        if (key == VK_F2) renameSelected();
        // Posted, not sent, so the tree view finishes handling the key before a session opens and
        // the focus may move. The double click below does the same.
        if (key == VK_RETURN && !isGroup(selectedItem()) && recordOf(selectedItem()))
            PostMessageW(handle, WM_COMMAND, ID_SESSION_CONNECT, 0);
        return 0;
    }
    case NM_SETFOCUS:
    case NM_KILLFOCUS:
        focused = header->code == NM_SETFOCUS;
        drawCaption();
        return 0;
    case NM_RCLICK: {
        TVHITTESTINFO hit{};
        GetCursorPos(&hit.pt);
        ScreenToClient(tree, &hit.pt);
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, LPARAM(&hit)));
        // The tree view does not move its selection on a right click, while the menu commands work
        // on the selected item; so the clicked item is selected first.
        if (item && (hit.flags & TVHT_ONITEM)) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
        return 0;
    }
    case NM_DBLCLK: {
        HTREEITEM item = selectedItem();
        if (recordOf(item) && !isGroup(item)) PostMessageW(handle, WM_COMMAND, ID_SESSION_CONNECT, 0);
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT sessionFrame::onLabelEditEnd(NMTVDISPINFOW* info) {
    // Wine can report the end of one edit twice; only the first counts.
    if (!editing) return 0;
    // Cleared before anything else, so that a repeated report of the same edit stops at the test
    // above.
    editing = false;
    ItemRecord* r = recordOf(info->item.hItem);
    // A null text means the edit was cancelled.
    if (!r || !info->item.pszText) return 0;
    const std::u16string name = acceptableName(u16(info->item.pszText));
    if (name.empty()) return 0;  // blank: refused, the old name stays
    r->name = name;
    // The trimmed name is set here, so the typed text is refused.
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = info->item.hItem;
    item.pszText = const_cast<WCHAR*>(wz(r->name));
    SendMessageW(tree, TVM_SETITEMW, 0, LPARAM(&item));
    host.savedSessionsChanged();
    return 0;
}

// A placeholder disables all four buttons. The root is a group, so it allows new sessions and
// groups but cannot be deleted.
void sessionFrame::onSelectionChanged() {
    HTREEITEM item = selectedItem();
    const bool real = recordOf(item) != nullptr;
    const bool group = isGroup(item);
    tools.enableButton(ID_SESSION_EDIT, real && !group);
    tools.enableButton(ID_SESSION_NEW, group);
    tools.enableButton(ID_SESSION_NEW_GROUP, group);
    tools.enableButton(ID_SESSION_DELETE, real && item != rootItem());
}

void sessionFrame::onContextMenu(LPARAM lParam) {
    TVHITTESTINFO hit{};
    hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lParam == -1) {
        // From the keyboard: the selected item.
        // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
        RECT r{};
        HTREEITEM sel = selectedItem();
        // This fills only the start of the rectangle with the item's handle; the message then
        // overwrites all of it with the label's rectangle.
        memcpy(&r, &sel, sizeof sel);
        if (!sel || !SendMessageW(tree, TVM_GETITEMRECT, TRUE, LPARAM(&r))) return;
        hit.pt = {r.left, r.bottom};
        ClientToScreen(tree, &hit.pt);
    }
    // Kept apart because TrackPopupMenu wants screen coordinates, while the hit test below needs
    // the point in the tree's.
    POINT screen = hit.pt;
    ScreenToClient(tree, &hit.pt);
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, LPARAM(&hit)));
    if (!item || !recordOf(item)) return;
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_SESSION_POPUP));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    const bool group = isGroup(item);
    // Entries not listed here keep the state they have in the menu resource. The chosen command
    // comes back to this pane as WM_COMMAND and goes through onCommand.
    const struct {
        UINT id;
        bool on;
    } rules[] = {{ID_SESSION_NEW, group}, {ID_SESSION_NEW_GROUP, group}, {ID_SESSION_EDIT, !group},
                 {ID_SESSION_COPY_INFO, !group}, {ID_SESSION_DUPLICATE, !group},
                 {ID_SESSION_EXPORT_GROUP, group}, {ID_SESSION_IMPORT_GROUP, group}};
    for (const auto& rule : rules) EnableMenuItem(popup, rule.id, MF_BYCOMMAND | (rule.on ? MF_ENABLED : MF_GRAYED));
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, handle, nullptr);
    DestroyMenu(menu);
}

// ---- commands -----------------------------------------------------------------

LRESULT sessionFrame::onCommand(UINT id) {
    switch (id) {
    case ID_SESSION_CONNECT:
        connectSelected();
        return 0;
    case ID_SESSION_RENAME:
        renameSelected();
        return 0;
    case ID_SESSION_DELETE:
        deleteSelected();
        return 0;
    case ID_SESSION_EDIT:
        editSelected();
        return 0;
    case ID_SESSION_NEW:
        newSession();
        return 0;
    case ID_SESSION_NEW_GROUP:
        newGroup();
        return 0;
    case ID_SESSION_COPY_INFO:
        copySessionInformation();
        return 0;
    case ID_SESSION_DUPLICATE:
        duplicateSelected();
        return 0;
    case ID_SESSION_IMPORT_OPENSSH:
        importOpenSsh();
        return 0;
    case ID_SESSION_IMPORT_PUTTY:
        importPutty();
        return 0;
    case ID_SESSION_EXPORT_GROUP:
        exportGroup();
        return 0;
    case ID_SESSION_IMPORT_GROUP:
        importGroup();
        return 0;
    default:
        return -1;
    }
}

void sessionFrame::openItem(HTREEITEM item) {
    const ItemRecord* r = recordOf(item);
    // Checked again for each item, since connectSelected opens several in a row and a later one
    // may have gone meanwhile.
    if (!r || !r->session) return;
    host.openSession(*r->session);
}

void sessionFrame::connectSelected() {
    HTREEITEM item = selectedItem();
    if (!recordOf(item)) return;
    if (!isGroup(item)) {
        openItem(item);
        return;
    }
    if (!ask(handle, L"Connect all the sessions?")) return;
    // The group's own sessions; those of groups inside it stay closed.
    std::vector<HTREEITEM> sessions;
    // The items are gathered before the first one is opened, so the walk over siblings is over
    // when the host starts creating tabs.
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item)));
    for (; child; child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child))))
        if (recordOf(child) && !isGroup(child)) sessions.push_back(child);
    for (HTREEITEM s : sessions) openItem(s);
}

void sessionFrame::renameSelected() {
    HTREEITEM item = selectedItem();
    if (!item) return;
    // The tree view needs the focus to start editing a label.
    SetFocus(tree);
    SendMessageW(tree, TVM_EDITLABELW, 0, LPARAM(item));
}

void sessionFrame::deleteSelected() {
    HTREEITEM item = selectedItem();
    if (!item) return;
    // The top-level window owns the box, so the whole program is blocked while the question is
    // open and not just this pane.
    HWND owner = GetAncestor(handle, GA_ROOT);
    if (!ask(owner ? owner : handle, L"Do you wish to delete?")) return;
    // The selection may have moved while the question was open.
    item = selectedItem();
    if (item && item != rootItem() && recordOf(item)) {
        deleteItems(item);
        host.savedSessionsChanged();
    }
}

// The path that jump hosts are named by, without the root's name: session "db" in group "Work"
// gives "Work", the separator and "db". Empty for the root and for items without a record.
std::u16string sessionFrame::pathOf(HTREEITEM item) const {
    std::u16string path;
    for (HTREEITEM at = item; at && at != rootItem(); at = parentOf(at)) {
        const ItemRecord* r = recordOf(at);
        if (!r) return {};
        path = path.empty() ? r->name : r->name + kJumpPathSeparator + path;
    }
    return path;
}

std::vector<std::u16string> sessionFrame::jumpChoices(HTREEITEM self) const {
    std::vector<std::u16string> paths;
    // Taken from collectTree and not from the control, so sessions that are filtered out or nested
    // too deep are offered as well.
    if (auto tree = collectTree()) paths = sshSessionPaths(*tree);
    // A session must not be offered as its own jump host. A new session passes null, as it has no
    // path yet.
    if (self) paths.erase(std::remove(paths.begin(), paths.end(), pathOf(self)), paths.end());
    return paths;
}

void sessionFrame::newSession() {
    HTREEITEM group = groupOf(selectedItem());
    if (!group) return;
    sessionWizard wizard(instance, handle, SessionInfo(), u"");
    wizard.jumpChoices = jumpChoices(nullptr);
    // Anything but 1 means the wizard was not finished, and the tree stays unchanged.
    if (wizard.run() != 1) return;
    group = groupOf(selectedItem());  // the tree may have changed meanwhile
    if (!group) return;
    auto record = std::make_unique<ItemRecord>();
    record->name = wizard.name;
    record->session = std::make_unique<SessionInfo>(wizard.session);
    if (!insertItem(group, std::move(record), false)) return;
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(group));
    host.savedSessionsChanged();
}

void sessionFrame::newGroup() {
    HTREEITEM group = selectedItem();
    // Stricter than newSession: the selection must itself be a group, where newSession also
    // accepts a session and uses the group around it.
    if (!isGroup(group)) return;
    auto record = std::make_unique<ItemRecord>();
    record->name = u16(kNewGroupName);
    HTREEITEM item = insertItem(group, std::move(record), false);
    if (!item) return;
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(group));
    // Saved before the label editor opens, so the group exists under its first name even if the
    // edit is cancelled. A completed edit saves again in onLabelEditEnd.
    host.savedSessionsChanged();
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
    SetFocus(tree);
    SendMessageW(tree, TVM_EDITLABELW, 0, LPARAM(item));
}

void sessionFrame::editSelected() {
    HTREEITEM item = selectedItem();
    ItemRecord* r = recordOf(item);
    if (!r || !r->session) return;
    sessionWizard wizard(instance, handle, *r->session, r->name);
    wizard.jumpChoices = jumpChoices(item);
    if (wizard.run() != 1) return;
    r = recordOf(item);  // deleted while the wizard ran?
    if (!r || !r->session) return;
    // The wizard's session replaces the stored one as a whole, and the serial is put back
    // afterwards. Otherwise sessionItems would no longer match the record, and forgetItem would
    // erase the wrong entry or none.
    void* serial = r->session->treeItem;
    *r->session = wizard.session;
    r->session->treeItem = serial;
    r->name = wizard.name;
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = const_cast<WCHAR*>(wz(r->name));
    SendMessageW(tree, TVM_SETITEMW, 0, LPARAM(&tv));
    host.savedSessionsChanged();
}

void sessionFrame::duplicateSelected() {
    HTREEITEM item = selectedItem();
    const ItemRecord* r = recordOf(item);
    HTREEITEM group = parentOf(item);
    // This refuses the root too: it has no parent, so g is null.
    const ItemRecord* g = recordOf(group);
    if (!r || !r->session || !g) return;
    auto copy = std::make_unique<ItemRecord>();
    copy->name = duplicateName(r->name, childNames(group));
    // All settings are copied, the stored credentials among them. The copied serial does not
    // survive: insertItem assigns a new one.
    copy->session = std::make_unique<SessionInfo>(*r->session);
    HTREEITEM fresh = insertItem(group, std::move(copy), false);
    if (!fresh) return;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(fresh));
    host.savedSessionsChanged();
}

// The names of the group's direct children, used to keep new names unique. Children the filter has
// taken out are included; leaving them out would let a duplicate name appear once the filter is
// cleared.
std::vector<std::u16string> sessionFrame::childNames(HTREEITEM group) const {
    std::vector<std::u16string> names;
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(group)));
    for (; child; child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child))))
        if (const ItemRecord* c = recordOf(child)) names.push_back(c->name);
    if (const ItemRecord* g = recordOf(group))
        for (const SessionTreeNode& n : g->filteredOut) names.push_back(n.name);
    return names;
}

// Places the group under parentItem, selects it and reports the change. The name may differ from
// the one passed in when that was taken, so callers read it from the returned item's record. Null
// when parentItem is no group or the insertion failed.
HTREEITEM sessionFrame::addImportedGroup(HTREEITEM parentItem, SessionTreeNode group) {
    const ItemRecord* p = recordOf(parentItem);
    if (!p || p->session) return nullptr;
    const std::vector<std::u16string> taken = childNames(parentItem);
    if (std::find(taken.begin(), taken.end(), group.name) != taken.end())
        group.name = duplicateName(group.name, taken);
    HTREEITEM item = populate(group, parentItem);
    if (!item) return nullptr;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
    host.savedSessionsChanged();
    return item;
}

namespace {
// What an import did, for a message box: how many sessions went where,
// then the first of the lines about what was skipped.
std::u16string importReport(size_t count, const std::u16string& group, const std::vector<std::string>& skipped) {
    // Keeps the message box within the screen: with 14 skipped entries, 12 are listed and the last
    // line says "(and 2 more)".
    constexpr size_t kShownLines = 12;
    std::u16string text = count ? u"Imported " + toWide(std::to_string(count), CP_ACP) + u" sessions into the group \"" +
                                      group + u"\"."
                                : u"No sessions were found to import.";
    if (!skipped.empty()) text += u"\n\nSkipped:";
    for (size_t i = 0; i < skipped.size() && i < kShownLines; ++i) text += u"\n" + toWide(skipped[i], CP_UTF8);
    if (skipped.size() > kShownLines)
        text += u"\n(and " + toWide(std::to_string(skipped.size() - kShownLines), CP_ACP) + u" more)";
    return text;
}

std::u16string environmentValue(const WCHAR* name) {
    WCHAR buffer[MAX_PATH];
    // On success this is the length without the terminator; for a buffer that is too small it is
    // the size needed, so MAX_PATH or more means the buffer holds no usable text. Unset and
    // overlong values both give an empty string.
    const DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::u16string() : u16(buffer);
}

// Host and user names are kept in the ANSI code page; the reader gives UTF-8.
std::string ansiOfUtf8(const std::string& text) { return toNarrow(toWide(text, CP_UTF8), CP_ACP); }

// The key file of an imported session as the session holds it: the Win32
// path in the ANSI code page, which the login turns back into `native`.
// Empty, said in `skipped`, for a key in PuTTY's format (libssh2 reads
// only OpenSSH's and PEM keys, so the login would fail on it) or a name
// the code page cannot hold.
std::string importedKeyFile(const std::u16string& win32, const std::string& native, const std::u16string& session,
                            std::vector<std::string>& skipped) {
    // No key file at all is normal and adds no line to skipped.
    if (win32.empty() && native.empty()) return {};
    const std::string shown = toNarrow(win32.empty() ? toWide(native, CP_UTF8) : win32, CP_UTF8);
    const std::string who = toNarrow(session, CP_UTF8) + ": key file " + shown;
    if (isPuttyKeyFile(native.empty() ? shown : native)) {
        skipped.push_back(who + " is a PuTTY key (PPK), which cannot be read here; export it in OpenSSH's format "
                                "with PuTTYgen (Conversions) and name that file in the session");
        return {};
    }
    // Converted to the code page and back: a character it lacks comes back as a different one, so
    // the comparison shows that the stored path would name another file.
    const std::string ansi = toNarrow(win32, CP_ACP);
    if (win32.empty() || toWide(ansi, CP_ACP) != win32) {
        skipped.push_back(who + " has no name this program can store, left out");
        return {};
    }
    return ansi;
}

std::string localUserName() {
    WCHAR name[256];
    DWORD length = 256;
    return GetUserNameW(name, &length) ? toNarrow(u16(name), CP_UTF8) : std::string();
}

// The session file of an export or import.
std::u16string askSessionFile(HWND owner, bool save) {
    // The filter is a list of pairs that ends with an empty string; the last \0 written here and
    // the literal's own terminator form that end.
    return askFileName(owner, save, L"Kestrum sessions (*.xml)\0*.xml\0All files\0*.*\0", L"xml");
}
}  // namespace

void sessionFrame::importOpenSsh() {
    const std::u16string profile = environmentValue(L"USERPROFILE");
    const std::string home = unixPath(profile);
    const std::string folder = unixPath(profile + u"\\.ssh");
    SshConfigImport found;
    // A missing profile adds only a skipped line. The group then stays empty, and finishImport
    // still tells the user why nothing came in.
    if (home.empty() || folder.empty())
        found.skipped.push_back("the user profile folder is unknown");
    else
        found = importSshConfig(folder + "/config", folder, home, localUserName());
    SessionTreeNode group(u"OpenSSH");
    for (ImportedSession& s : found.sessions) {
        const std::u16string name = acceptableName(toWide(s.name, CP_UTF8));
        // A name with nothing usable in it is left out without a line in the report.
        if (name.empty()) continue;
        // From here on the session holds code page text, as sessions typed into the dialogs do.
        // The key file is converted after the name is known, because its messages quote the name.
        s.session.sshHost = ansiOfUtf8(s.session.sshHost);
        s.session.user = ansiOfUtf8(s.session.user);
        s.session.keyFile = importedKeyFile(win32Path(s.session.keyFile), s.session.keyFile, name, found.skipped);
        group.children.emplace_back(name, &s.session);
    }
    // Jump hosts name their session inside the group, under the name the
    // group will be placed with.
    const std::vector<std::u16string> taken = childNames(rootItem());
    // With the name settled here, the same check in addImportedGroup finds it free and does not
    // change it again, which would break the jump paths written below.
    if (std::find(taken.begin(), taken.end(), group.name) != taken.end()) group.name = duplicateName(group.name, taken);
    for (SessionTreeNode& child : group.children)
        if (!child.session->jumpHost.empty())
            child.session->jumpHost = group.name + kJumpPathSeparator + child.session->jumpHost;
    finishImport(std::move(group), found.skipped);
}

void sessionFrame::finishImport(SessionTreeNode group, const std::vector<std::string>& skipped) {
    // Counted now, because the group is empty or unspecified after the move below.
    const size_t count = group.children.size();
    std::u16string placed = group.name;
    // An import without sessions adds no empty group and does not mark the tree as changed; only
    // the report is shown.
    if (count) {
        if (HTREEITEM item = addImportedGroup(rootItem(), std::move(group))) placed = recordOf(item)->name;
    }
    MessageBoxW(GetAncestor(handle, GA_ROOT), wz(importReport(count, placed, skipped)), L"Kestrum",
                MB_OK | MB_ICONINFORMATION);
}

void sessionFrame::importPutty() {
    SessionTreeNode group(u"PuTTY");
    std::vector<std::string> skipped;
    HKEY sessions = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\SimonTatham\\PuTTY\\Sessions", 0, KEY_READ, &sessions) !=
        ERROR_SUCCESS)
        skipped.push_back("no saved sessions of PuTTY in the registry");
    // When the key could not be opened, sessions is null and the loop does not run at all, so the
    // line added above is the whole result.
    for (DWORD index = 0; sessions; ++index) {
        WCHAR keyName[256];
        // Set anew for each key: the call takes the capacity from it and overwrites it with the
        // length found. The value loop below does the same with its name and data sizes.
        DWORD keyLength = 256;
        const LONG rc = RegEnumKeyExW(sessions, index, keyName, &keyLength, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // a name PuTTY itself never writes
        if (rc != ERROR_SUCCESS) break;
        const std::string name = puttySessionName(toNarrow(u16(keyName), CP_ACP));
        if (name == "Default Settings") continue;  // PuTTY's defaults, no session
        HKEY key = nullptr;
        if (RegOpenKeyExW(sessions, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            skipped.push_back(toNarrow(toWide(name, CP_ACP), CP_UTF8) + ": cannot be read");
            continue;
        }
        PuttyValues values;
        for (DWORD v = 0;; ++v) {
            WCHAR valueName[256];
            DWORD nameLength = 256, type = 0;
            BYTE data[4096];
            DWORD size = sizeof data - sizeof(WCHAR);
            const LONG got = RegEnumValueW(key, v, valueName, &nameLength, nullptr, &type, data, &size);
            if (got == ERROR_MORE_DATA) continue;  // a value too long to be one of these
            if (got != ERROR_SUCCESS) break;
            const std::string valueKey = toNarrow(u16(valueName), CP_UTF8);
            // Both type and size are checked before the copy, so a value with an odd length is
            // ignored instead of being read as a number.
            if (type == REG_DWORD && size == sizeof(DWORD)) {
                DWORD n = 0;
                memcpy(&n, data, sizeof n);
                values.number[valueKey] = n;
            } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
                // Built from the size the registry reports, since a stored string need not end in
                // a terminator. Where terminators were stored with it, the next line strips them.
                std::u16string text(reinterpret_cast<const char16_t*>(data), size / sizeof(char16_t));
                while (!text.empty() && text.back() == u'\0') text.pop_back();
                values.text[valueKey] = toNarrow(text, CP_UTF8);
            }
        }
        RegCloseKey(key);
        const std::u16string shownName = acceptableName(toWide(name, CP_ACP));
        SessionInfo info;
        std::string why;
        // Three outcomes for each key: no usable name, a session puttySession turns down with a
        // reason, or a session added to the group. The first two leave a line for the report.
        if (shownName.empty()) {
            skipped.push_back("a session without a name");
        } else if (!puttySession(values, info, why)) {
            skipped.push_back(toNarrow(shownName, CP_UTF8) + ": " + why);
        } else {
            info.sshHost = ansiOfUtf8(info.sshHost);
            info.telnetHost = ansiOfUtf8(info.telnetHost);
            info.user = ansiOfUtf8(info.user);
            // The path is needed in both forms: the Win32 one is what the session stores, the Unix
            // one is what importedKeyFile opens to recognise the key's format.
            const std::u16string keyFile = toWide(info.keyFile, CP_UTF8);
            info.keyFile = importedKeyFile(keyFile, unixPath(keyFile), shownName, skipped);
            group.children.emplace_back(shownName, &info);
        }
    }
    if (sessions) RegCloseKey(sessions);
    finishImport(std::move(group), skipped);
}

void sessionFrame::exportGroup() {
    HTREEITEM item = selectedItem();
    SessionTreeNode group;
    // The group is copied before the file dialog opens, so what is written is the group as it was
    // when the command was given. Sessions hidden by the filter are exported as well.
    if (!isGroup(item) || !collectItem(item, group)) return;
    HWND owner = GetAncestor(handle, GA_ROOT);
    const std::u16string file = askSessionFile(owner, true);
    if (file.empty()) return;
    const std::string path = unixPath(file);
    // Mode 0600 lets only the file's owner read or write it. An untranslatable path and a failed
    // write give the same message.
    if (path.empty() || !writeFileAtomically(path, groupDocument(group, configContext()), 0600))
        MessageBoxW(owner, L"The group could not be written to that file.", L"Kestrum", MB_OK | MB_ICONERROR);
}

void sessionFrame::importGroup() {
    HTREEITEM target = groupOf(selectedItem());
    if (!target) return;
    HWND owner = GetAncestor(handle, GA_ROOT);
    const std::u16string file = askSessionFile(owner, false);
    if (file.empty()) return;
    std::string text;
    const std::string path = unixPath(file);
    // Null for a path that cannot be translated, a file that cannot be read and a text that is no
    // group; one message below covers them all.
    auto group = !path.empty() && readWholeFile(path, text) ? groupFromDocument(text.data(), text.size(), configContext())
                                                             : nullptr;
    target = groupOf(selectedItem());  // the tree may have changed meanwhile
    if (!group || !target) {
        MessageBoxW(owner, L"That file holds no group of Kestrum sessions.", L"Kestrum", MB_OK | MB_ICONWARNING);
        return;
    }
    // Taken before the group is moved into the call below.
    const size_t count = countNodes(*group) - 1;
    HTREEITEM item = addImportedGroup(target, std::move(*group));
    if (!item) return;
    MessageBoxW(owner, wz(importReport(count, recordOf(item)->name, {})), L"Kestrum", MB_OK | MB_ICONINFORMATION);
}

void sessionFrame::copySessionInformation() {
    const ItemRecord* r = recordOf(selectedItem());
    if (!r || !r->session) return;
    putOnClipboard(handle, sessionInfoText(*r->session));
}

// ---- filter -------------------------------------------------------------------

bool sessionFrame::matchesFilter(const ItemRecord& r) const {
    // Groups never match by their own name; applyFilter keeps a group because of a session inside
    // it.
    if (!r.session) return false;
    const SessionInfo& s = *r.session;
    // The last choice is a temporary, which makes the whole expression one. The reference extends
    // its life to the end of the method.
    const std::string& host = s.protocol == ProtocolKind::Telnet ? s.telnetHost
                              : s.protocol == ProtocolKind::SSH2  ? s.sshHost
                                                                  : std::string();
    // The loop takes copies, as each text is lower-cased in place. filterText is already in lower
    // case, so "db" finds "Prod-DB" by any part of the name, host or user.
    for (std::u16string text : {r.name, toWide(host, CP_ACP), toWide(s.user, CP_ACP)}) {
        if (!text.empty()) CharLowerBuffW(reinterpret_cast<WCHAR*>(&text[0]), DWORD(text.size()));
        if (text.find(filterText) != std::u16string::npos) return true;
    }
    return false;
}

// Registers every session under top by its serial, so that itemName and updateCredentials still
// reach it without a tree item. The entries hold raw pointers into the nodes, which must therefore
// stay alive until unstashSessions has run.
void sessionFrame::stashSessions(SessionTreeNode& top) {
    std::vector<SessionTreeNode*> work{&top};
    while (!work.empty()) {
        SessionTreeNode* n = work.back();
        work.pop_back();
        if (n->session && n->session->treeItem)
            stashedSessions[reinterpret_cast<uintptr_t>(n->session->treeItem)] = {n->session.get(), n->name};
        for (auto& c : n->children) work.push_back(&c);
    }
}

void sessionFrame::unstashSessions(const SessionTreeNode& top) {
    std::vector<const SessionTreeNode*> work{&top};
    while (!work.empty()) {
        const SessionTreeNode* n = work.back();
        work.pop_back();
        if (n->session) stashedSessions.erase(reinterpret_cast<uintptr_t>(n->session->treeItem));
        for (const auto& c : n->children) work.push_back(&c);
    }
}

void sessionFrame::restoreFiltered() {
    // The items are listed first, because populate adds to records and could invalidate an
    // iterator over it.
    std::vector<HTREEITEM> holders;
    for (const auto& [item, record] : records)
        if (!record->filteredOut.empty()) holders.push_back(item);
    // The serials are kept for this stretch only; left on, a later duplicate or drop would take
    // over the serial of its original.
    keepSerials = true;
    for (HTREEITEM item : holders) {
        ItemRecord* r = recordOf(item);
        if (!r) continue;
        // Moved out before populate runs, so the group's record no longer lists these children
        // while they become items again; otherwise collectItem would return them twice.
        std::vector<SessionTreeNode> nodes = std::move(r->filteredOut);
        r->filteredOut.clear();
        for (const SessionTreeNode& n : nodes) {
            // Done before populate gives the session an item again, so a serial is found in one
            // map and not in both. nodes keeps the data alive until the loop ends.
            unstashSessions(n);
            populate(n, item);
        }
    }
    keepSerials = false;
}

void sessionFrame::applyFilter() {
    HTREEITEM selected = selectedItem();
    // Every run starts from the full tree, so a longer, shorter or quite different text needs no
    // special handling. Restoring only adds items, so the selected handle noted above stays valid.
    restoreFiltered();
    if (filterText.empty()) {
        if (selected) SendMessageW(tree, TVM_ENSUREVISIBLE, 0, LPARAM(selected));
        return;
    }
    HTREEITEM top = rootItem();
    if (!top) return;
    // Parents before children; read backwards, every child is decided
    // before its group, which is kept when anything in it is.
    // Parents are noted here: items deleted below are never asked again.
    struct Entry {
        HTREEITEM item, parent;
    };
    std::vector<Entry> order{{top, nullptr}};
    for (size_t i = 0; i < order.size(); ++i) {
        // Placeholders stay in the list but are not searched for children.
        if (!recordOf(order[i].item)) continue;
        const HTREEITEM group = order[i].item;
        auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(group)));
        for (; child; child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(child))))
            order.push_back({child, group});
    }
    std::unordered_map<HTREEITEM, bool> keep;
    // The root is kept even when nothing matches, so the tree is never left empty.
    keep[top] = true;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const ItemRecord* r = recordOf(it->item);
        // A new entry starts as false. The reference remains valid while the parent's entry is
        // added below, as an unordered_map does not move its elements.
        bool& k = keep[it->item];
        if (r && r->session) k = matchesFilter(*r);
        // For "db" in Work under the root, db is decided first and marks Work; when Work's turn
        // comes, it marks the root. A group without a match stays false and is taken out below.
        if (k && it->parent) keep[it->parent] = true;
    }
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    for (const Entry& e : order) {
        const HTREEITEM item = e.item, parent = e.parent;
        // Gone with a hidden group (no record any more), or a placeholder
        // for what lies below the depth cap: stays with its group.
        if (!recordOf(item)) continue;
        if (keep[item]) {
            if (isGroup(item)) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(item));
            continue;
        }
        if (!keep[parent]) continue;
        SessionTreeNode node;
        // Must come before deleteItems, which erases the records the copy is made from. If no copy
        // can be made, the item stays in the tree.
        if (!collectItem(item, node)) continue;
        deleteItems(item);
        ItemRecord* holder = recordOf(parent);
        // The parent's record now owns the sessions, and collectItem reads them from there, so
        // saving with a filter active still writes everything.
        holder->filteredOut.push_back(std::move(node));
        // After the push, so the stored pointers refer to the node in its final owner and not to
        // the local one.
        stashSessions(holder->filteredOut.back());
        // deleteItems switched drawing back on when it finished; off again for the rest of the
        // loop.
        SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    }
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
}

// ---- drag and drop ------------------------------------------------------------

HIMAGELIST sessionFrame::makeDragImage(HTREEITEM item) {
    // Wine's tree view hands back an empty drag image, so the icon and the
    // label are drawn here.
    const ItemRecord* r = recordOf(item);
    // The caller owns the returned list; endDrag destroys it. Null makes the drag go on without a
    // picture.
    if (!r) return nullptr;
    const int iconSize = icons.size();
    HDC screen = GetDC(tree);
    HDC dc = CreateCompatibleDC(screen);
    auto font = reinterpret_cast<HFONT>(SendMessageW(tree, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    RECT textSize{0, 0, 0, 0};
    const std::u16string label = r->name.substr(0, 256);
    DrawTextW(dc, wz(label), int(label.size()), &textSize, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // Icon, a gap of 4 and the text, which is held to 400 pixels: a 16 pixel icon and a label 90
    // wide give 110. A longer label ends in an ellipsis.
    const int width = iconSize + 4 + std::min<int>(textSize.right, 400);
    const int height = std::max<int>(iconSize, textSize.bottom);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    // The same colour is given to ImageList_AddMasked below as the mask, so this background
    // becomes transparent.
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    ImageList_Draw(icons.handle(), r->session ? kSessionImage : kGroupImage, dc, 0, (height - iconSize) / 2,
                   ILD_NORMAL);
    RECT text{iconSize + 4, 0, width, height};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, wz(label), int(label.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The bitmap has to be out of the device context before the image list reads it. The list
    // takes its own copy, so the bitmap is deleted right after.
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 1);
    if (list) ImageList_AddMasked(list, bitmap, GetSysColor(COLOR_WINDOW));
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(tree, screen);
    return list;
}

void sessionFrame::beginDrag(HTREEITEM item, POINT treePoint) {
    draggedItem = item;
    dragImage = makeDragImage(item);
    if (dragImage) {
        ImageList_BeginDrag(dragImage, 0, 0, 0);
        ImageList_DragEnter(tree, treePoint.x, treePoint.y);
    }
    dropTarget = nullptr;
    // From here on windowProc passes mouse moves to dragTo. The capture goes to the pane, not the
    // tree, so button-up reaches endDrag even outside the window.
    dragging = true;
    SetCapture(handle);
}

void sessionFrame::dragTo(POINT panePoint) {
    POINT p = panePoint;
    MapWindowPoints(handle, tree, &p, 1);
    if (dragImage) {
        ImageList_DragMove(p.x, p.y);
        // The picture is hidden while the tree repaints its highlight; otherwise remains of it
        // would be left on the screen. It is shown again at the end.
        ImageList_DragShowNolock(FALSE);
    }
    // Cleared on each move, so a drop counts only when the last position was over a valid group.
    dropTarget = nullptr;
    TVHITTESTINFO hit{};
    hit.pt = p;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, LPARAM(&hit)));
    LPCWSTR cursor = IDC_ARROW;
    if (item && (hit.flags & TVHT_ONITEM)) {
        SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, LPARAM(item));
        // Dropping a group into itself or into something below it would place the copy inside the
        // subtree that endDrag then deletes.
        const bool inside = isSelfOrInside(item, draggedItem, [this](HTREEITEM i) { return parentOf(i); });
        if (inside || !isGroup(item))
            cursor = IDC_NO;
        else
            dropTarget = item;
    } else {
        SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    }
    SetCursor(LoadCursorW(nullptr, cursor));
    if (dragImage) ImageList_DragShowNolock(TRUE);
}

void sessionFrame::endDrag(bool drop) {
    dragging = false;  // first: ReleaseCapture below reports a capture change
    if (dragImage) {
        ImageList_DragLeave(tree);
        ImageList_EndDrag();
        ImageList_Destroy(dragImage);
        dragImage = nullptr;
    }
    auto hilited = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
    if (hilited) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(hilited));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    ReleaseCapture();
    // Both members are cleared before the tree changes; the locals carry on with the drop.
    HTREEITEM target = drop ? dropTarget : nullptr;
    HTREEITEM moved = draggedItem;
    dropTarget = draggedItem = nullptr;
    // A drop on the item's own group would only renumber it.
    if (!target || !recordOf(moved) || target == parentOf(moved)) return;
    // A move is a copy followed by a deletion. The original goes only once its copy is in place,
    // so a failure on the way leaves the tree as it was. What the filter or the depth cap hides
    // moves along.
    SessionTreeNode holder;
    if (!collectItem(moved, holder)) return;
    // The copies get new serials, so tabs opened from the sessions before the move no longer find
    // an item.
    HTREEITEM fresh = populate(holder, target);
    if (!fresh) return;
    deleteItems(moved);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(fresh));
    host.savedSessionsChanged();
}

// ---- caption ------------------------------------------------------------------

bool sessionFrame::inCloseButton(POINT p) const { return PtInRect(&closeRect, p) != FALSE; }

void sessionFrame::setHot(bool isHot) {
    // Mouse moves over the strip arrive in great number; only a change is worth a repaint.
    if (hot == isHot) return;
    hot = isHot;
    drawCaption();
}

void sessionFrame::drawCaption() {
    if (!handle || !IsWindowVisible(handle)) return;
    RECT client{};
    GetClientRect(handle, &client);
    // The window's own device context starts at the corner of the whole window, which is what
    // closeRect and textRect are measured from; one for the client area could not paint the strip.
    HDC dc = GetWindowDC(handle);
    if (!dc) return;
    const COLORREF top = focused ? RGB(155, 180, 210) : RGB(190, 210, 220);
    const COLORREF bottom = focused ? RGB(180, 200, 230) : RGB(210, 230, 240);
    // The gradient takes 16 bits per colour channel, so each 8-bit value is shifted up: 155
    // becomes 39680. The two points are opposite corners of the strip.
    TRIVERTEX v[2] = {{0, 0, COLOR16(GetRValue(top) << 8), COLOR16(GetGValue(top) << 8), COLOR16(GetBValue(top) << 8), 0},
                      {client.right, captionHeight, COLOR16(GetRValue(bottom) << 8), COLOR16(GetGValue(bottom) << 8),
                       COLOR16(GetBValue(bottom) << 8), 0}};
    GRADIENT_RECT g{0, 1};
    GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    // If the metrics or the font cannot be had, the title is drawn in the font the device context
    // already has.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    WCHAR text[100] = {};
    GetWindowTextW(handle, text, 100);
    SetBkMode(dc, TRANSPARENT);
    RECT t = textRect;
    DrawTextW(dc, text, -1, &t, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // A font must not be deleted while it is selected, so the old one goes back first.
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);

    // The same margin as in layout; the two must agree, or the icon would be drawn beside the area
    // that reacts to the mouse.
    const int margin = (captionHeight - closeIconSize) / 2;
    if (HICON icon = IconCache::get(hot ? IDI_PANE_CLOSE_HOT : IDI_PANE_CLOSE, closeIconSize))
        DrawIconEx(dc, client.right - closeIconSize - margin, margin, icon, closeIconSize, closeIconSize, 0, nullptr,
                   DI_NORMAL);
    ReleaseDC(handle, dc);
}
