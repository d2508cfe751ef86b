// The tab area: tabs of session views, the session operations behind the
// main frame's commands, the active pane, tooltips and state icons.
#include "shell/tabFrame.h"

#include <commctrl.h>

#include "explorer/explorer.h"
#include "res/resource.h"
#include "shell/dlgRenameTab.h"
#include "shell/frame.h"
#include "sessions/sessionInfoText.h"
#include "ui/tabAreaMessages.h"
#include "ui/wideText.h"
#include "view/terminal.h"

namespace {

// Runs the tab area, where each tab's data is a SessionView that holds the tab's panes.
// openInNewTab makes a pane, wraps it in a view and calls addTab, which ends in activateSelected;
// removeTab takes tab and view away again. These paths share shownView, the view now visible, and
// focusedPane, set by the kPaneFocused message; neither may be left pointing at a deleted object.
// Selecting or removing a tab ends in refreshFrame, so that the main frame follows the active
// pane.
int stateIcon(ConnectionState state) {
    switch (state) {
    case ConnectionState::Idle: return IDI_STATE_DISCONNECTED;
    case ConnectionState::Connecting: return IDI_STATE_CONNECTING;
    default: return IDI_STATE_CONNECTED;
    }
}

// The few calls only a terminal has (send to all, its failure).
terminal* asTerminal(pane* p) { return dynamic_cast<terminal*>(p); }

}  // namespace

tabFrame::~tabFrame() {
    // This runs before ~tabBar, as it must: the views are found through the item data that ~tabBar
    // frees.
    if (handle) releaseAllTabs();
}

RECT tabFrame::displayRect() const {
    RECT r{};
    GetClientRect(handle, &r);
    SendMessageW(handle, TCM_ADJUSTRECT, FALSE, LPARAM(&r));
    // The margin of 3 is wanted on the left, top and bottom only. If the control reports
    // (4,28)-(796,596), the panes get (7,31)-(796,593).
    InflateRect(&r, -3, -3);
    r.right += 3;
    return r;
}

void tabFrame::moveTo(const RECT& r) {
    // The rectangle is kept even when there are no tabs and the control is hidden, because addTab
    // places the control with it when the first tab arrives.
    area = r;
    if (count() == 0) {
        show(0);
        return;
    }
    MoveWindow(handle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    syncTooltipTools();
    RECT display = displayRect();
    // Hidden views are laid out too, so activateSelected only has to show one.
    for (int i = 0; i < count(); ++i) {
        if (SessionView* v = view(i)) {
            v->setRect(display);
            v->layout();
        }
    }
}

void tabFrame::setFocus() {
    SessionView* v = currentView();
    pane* first = v ? v->firstPane() : nullptr;
    if (first) first->setFocus();
}

std::u16string tabFrame::uniqueTitle(const std::u16string& title, int except) const {
    const auto taken = [&](const std::u16string& t) {
        for (int i = 0; i < count(); ++i)
            if (i != except && tabTitle(i) == t) return true;
        return false;
    };
    std::u16string candidate = title;
    // If "Build" and "Build (2)" are taken, the result is "Build (3)". The loop ends because the
    // tabs can occupy only finitely many candidates. The comparison uses the tabs' own titles, not
    // those set by a host.
    for (int n = 2; taken(candidate); ++n) {
        const std::string digits = std::to_string(n);
        candidate = title + u" (" + std::u16string(digits.begin(), digits.end()) + u")";
    }
    return candidate;
}

std::vector<terminal*> tabFrame::allTerminals() const {
    std::vector<terminal*> out;
    for (int i = 0; i < count(); ++i)
        if (SessionView* v = view(i))
            for (pane* p : v->panes())
                if (terminal* t = asTerminal(p)) out.push_back(t);
    return out;
}

void tabFrame::showSendToAll(bool on) {
    sendToAllShown = on;
    if (handle) InvalidateRect(handle, nullptr, TRUE);
}

bool tabFrame::tabMarked(int index) const {
    if (!sendToAllShown) return false;
    SessionView* v = view(index);
    if (!v) return false;
    // One connected terminal is enough to mark the tab. This is evaluated while drawing; a state
    // change shows up because setTabIcon repaints the control.
    for (pane* p : v->panes())
        if (terminal* t = asTerminal(p); t && t->connState() == ConnectionState::Connected) return true;
    return false;
}

void tabFrame::renameTab(int index) {
    if (!view(index)) return;
    dlgRenameTab ask(instance, parent, tabTitle(index));
    // The view is looked up again because the dialog runs a message loop in which the tab may have
    // gone. Passing index as the exception lets a tab keep its present title without gaining a
    // number.
    if (ask.doModal() == IDOK && view(index)) setTabTitle(index, uniqueTitle(ask.title, index));
    focusActivePane();
}

void tabFrame::closeAllTabs() {
    if (count() == 0) return;
    // Going from the last tab down keeps the remaining indices valid.
    if (MessageBoxW(handle, L"Do you wish to close all sessions?", L"Kestrum", MB_YESNO | MB_ICONQUESTION) == IDYES)
        for (int i = count() - 1; i >= 0; --i) removeTab(i);
    focusActivePane();
}

int tabFrame::addTab(const std::u16string& title, int iconId, void* data) {
    bool first = count() == 0;
    int index = tabBar::addTab(uniqueTitle(title), iconId, data);
    if (index < 0) return index;
    if (first) {
        // The control was hidden while it had no tabs. moveTo comes after the insertion, since
        // with a count of 0 it would hide the control again.
        show(1);
        moveTo(area);
    }
    activateSelected();
    return index;
}

int tabFrame::closeTab(int index) {
    int answer = MessageBoxW(handle, L"Do you wish to close the sessions?", L"Kestrum", MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) removeTab(index);
    // The question reactivated the frame, and a closed current tab took
    // the focused pane with it: typing goes on in the active pane.
    focusActivePane();
    return answer == IDYES ? 0 : -1;
}

void tabFrame::focusActivePane() {
    if (pane* active = activePane()) active->setFocus();
}

void tabFrame::selectNeighbour(int step) {
    int n = count();
    if (n < 2) {
        focusActivePane();
        return;
    }
    // Adding n before the second remainder keeps the index from going negative: with four tabs,
    // current 0 and step -1, it is (-1 + 4) % 4 = 3. Step 1 from tab 3 gives 0.
    int next = ((current() + step) % n + n) % n;
    SendMessageW(handle, TCM_SETCURSEL, WPARAM(next), 0);
    activateSelected();
}

void tabFrame::activateSelected() {
    SessionView* v = currentView();
    // The new view is shown and focused before the old one is hidden, so the focus has moved on by
    // the time the old panes disappear. The old view must still exist here, which is why removeTab
    // deletes it only afterwards.
    if (v) {
        v->show(1);
        focusActivePane();
    }
    if (shownView && shownView != v) shownView->show(0);
    shownView = v;
    refreshFrame();
}

void tabFrame::removeTab(int index) {
    // The view is fetched first because deleteTab frees the item that leads to it, but not the
    // view itself. activateSelected may still hide that view, so both pointers are cleared and the
    // view is deleted after it.
    SessionView* v = view(index);
    if (!v) return;
    int selected = current();
    deleteTab(index);
    if (index == selected) activateSelected();
    if (focusedPane && v->containsObject(focusedPane)) focusedPane = nullptr;
    if (shownView == v) shownView = nullptr;
    delete v;  // releases every pane: terminals end their connections
    if (count() == 0) {
        show(0);
        // The frame paints the workspace where the tabs were.
        InvalidateRect(parent, nullptr, TRUE);
    }
    refreshFrame();
}

void tabFrame::endAllSessions(DWORD timeoutMs) {
    while (count() > 0) removeTab(count() - 1);
    terminal::endReleased(timeoutMs);
}

void tabFrame::releaseAllTabs() {
    shownView = nullptr;
    focusedPane = nullptr;
    for (int i = count() - 1; i >= 0; --i) delete view(i);
    // The item data goes with the control (tabBar); the views must not be
    // reached through it again.
    for (int i = 0; i < count(); ++i) {
        TabItem* it = item(i);
        if (it) it->data = nullptr;
    }
}

pane* tabFrame::makePane(const SessionInfo& session) {
    // Any session that is not both marked explorer and SSH2 gets a terminal. The pane is returned
    // unstarted and belongs to the caller; null means that its host is not set or its window could
    // not be created.
    if (session.explorer && session.protocol == ProtocolKind::SSH2) {
        if (!explorerHost) return nullptr;
        auto* e = new explorer(session, *explorerHost);
        e->create(instance, handle);
        if (!e->hwnd()) {
            delete e;
            return nullptr;
        }
        return e;
    }
    if (!terminalHost) return nullptr;
    auto* t = new terminal(session, *terminalHost);
    t->create(instance, handle);
    if (!t->hwnd()) {
        delete t;
        return nullptr;
    }
    return t;
}

bool tabFrame::openInNewTab(const SessionInfo& session, HWND* paneWindow) {
    if (!handle) return false;
    pane* made = makePane(session);
    if (!made) return false;
    auto* v = new SessionView(instance, handle, displayRect());
    v->addPane(made);
    // A saved session's tab is named after its session-manager item.
    std::u16string title;
    if (!itemNames || !itemNames->itemName(session.treeItem, title)) title = made->title();
    if (paneWindow) *paneWindow = made->hwnd();
    setFocus();
    // The view already holds the pane, so deleting the view on failure releases both.
    if (addTab(title, IDI_STATE_CONNECTING, v) < 0) {
        delete v;
        return false;
    }
    // Connected once the tab exists, so that the first state notice finds it.
    made->start();
    return true;
}

bool tabFrame::addToCurrentTab(const SessionInfo& session, window** paneOut) {
    SessionView* v = currentView();
    if (!v) return false;
    pane* made = makePane(session);
    if (!made) return false;
    v->addPane(made);
    // Started after addPane, because onConnectionState finds the tab by searching the views for
    // the pane.
    made->start();
    if (paneOut) *paneOut = made;
    return true;
}

pane* tabFrame::activePane() const {
    SessionView* v = currentView();
    if (!v) return nullptr;
    // focusedPane may belong to another tab, so it counts only if the current view contains it. It
    // is a window pointer, and the search through panes() turns it into a pane. Otherwise the
    // view's first pane is active.
    if (focusedPane && v->containsObject(focusedPane))
        for (pane* p : v->panes())
            if (p == focusedPane) return p;
    return v->firstPane();
}

bool tabFrame::paneInfo(PaneInfo& out) const {
    pane* active = activePane();
    if (!active) return false;
    active->describe(out);
    return true;
}

int tabFrame::currentPaneCount() const {
    SessionView* v = currentView();
    return v ? int(v->panes().size()) : 0;
}

int tabFrame::liveSessionCount() const {
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        SessionView* v = view(i);
        if (!v) continue;
        for (pane* p : v->panes())
            if (p->connState() != ConnectionState::Idle) ++n;
    }
    return n;
}

void tabFrame::removePane(SessionView* v, pane* removed) {
    if (!v || !removed) return;
    bool wasFocused = focusedPane == removed;
    v->removePane(removed->hwnd());
    if (wasFocused) focusedPane = nullptr;
    refreshFrame();
}

void tabFrame::closeActivePane() {
    pane* active = activePane();
    if (!active) return;
    // The last pane takes its tab along, so no tab is left with an empty view.
    if (currentPaneCount() == 1)
        removeTab(current());
    else
        removePane(currentView(), active);
}

void tabFrame::onSplitterMoved(HWND bar, POINT p) {
    // The splitter reports frame client coordinates, while the views are laid out in this
    // control's. With the control's client area starting at x = 200, a bar dropped at 500 moves to
    // 300.
    MapWindowPoints(parent, handle, &p, 1);
    if (SessionView* v = currentView()) v->moveSplitter(bar, p.x);
}

void tabFrame::onConnectionState(const void* terminalObject, ConnectionState state) {
    for (int i = 0; i < count(); ++i) {
        SessionView* v = view(i);
        // The cast from void* is valid only if the caller's pointer was converted from a window
        // pointer. A tab has one icon, so with several panes the latest notice decides it.
        if (v && v->containsObject(static_cast<const window*>(terminalObject))) {
            setTabIcon(i, stateIcon(state));
            if (state == ConnectionState::Idle) setShownTitle(i, u"");
            return;
        }
    }
}

void tabFrame::showHostTitle(const window* pane, const std::u16string& title) {
    for (int i = 0; i < count(); ++i)
        if (SessionView* v = view(i); v && v->containsObject(pane)) {
            // Host titles do not pass through uniqueTitle, so two tabs may show the same one.
            setShownTitle(i, title);
            return;
        }
}

void tabFrame::applySettings() {
    for (int i = 0; i < count(); ++i) {
        SessionView* v = view(i);
        if (!v) continue;
        for (pane* p : v->panes()) p->applySettings();
    }
}

bool tabFrame::isTerminal(HWND paneWindow) const {
    for (int i = 0; i < count(); ++i)
        if (SessionView* v = view(i); v && asTerminal(v->paneOf(paneWindow))) return true;
    return false;
}

bool tabFrame::tooltipText(NMTTDISPINFOW* info) {
    // Setting a maximum width also makes the tooltip multi-line, which the line break before the
    // failure text relies on.
    SendMessageW(info->hdr.hwndFrom, TTM_SETMAXTIPWIDTH, 0, 150);
    std::u16string text;
    POINT p{};
    GetCursorPos(&p);
    // The tab is found from the cursor position, not from the tool id in the notification, and its
    // first pane supplies the text.
    ScreenToClient(handle, &p);
    TCHITTESTINFO hit{p, 0};
    int tab = int(SendMessageW(handle, TCM_HITTEST, 0, LPARAM(&hit)));
    SessionView* v = view(tab);
    pane* first = v ? v->firstPane() : nullptr;
    if (first) text = sessionInfoText(first->sessionCopy());
    // An idle terminal says why its connection failed or ended.
    terminal* t = asTerminal(first);
    if (t && t->connState() == ConnectionState::Idle) {
        std::u16string failure = t->failure();
        if (!failure.empty()) text += (text.empty() ? u"" : u"\r\n") + failure;
    }
    // The text may be longer than the notification's own 80 characters;
    // it stays here until the next request.
    tooltip = text;
    info->szText[0] = 0;
    info->lpszText = const_cast<LPWSTR>(wz(tooltip));
    return true;
}

void tabFrame::refreshFrame() {
    if (frame* f = currentFrame()) f->updateUi(kUiAll);
}

LRESULT tabFrame::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW)
            return tooltipText(reinterpret_cast<NMTTDISPINFOW*>(lParam)) ? 1 : 0;
        return 0;
    case tabAreaMessage::kPaneFocused:
        focusedPane = reinterpret_cast<window*>(lParam);
        refreshFrame();
        return 0;
    case WM_DESTROY:
        // The views go first: releaseAllTabs reaches them through the item data, which tabBar's
        // handler then frees.
        releaseAllTabs();
        return tabBar::windowProc(message, wParam, lParam);
    default:
        return tabBar::windowProc(message, wParam, lParam);
    }
}
