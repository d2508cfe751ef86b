// tabFrame: the tab area of the main window. Each tab owns a SessionView
// of terminal and explorer panes. It opens sessions in a new tab or the
// current one, knows the active pane and what the main frame shows about
// it, closes panes and tabs with their connections, follows the connection
// state in the tab icons, shows the session summary as tooltip, and hides
// itself while there is no tab. GUI thread only.
#pragma once
#include <string>
#include <vector>

#include "config/SessionInfo.h"
#include "sessions/SessionHost.h"
#include "shell/SessionView.h"
#include "shell/tabBar.h"
#include "ui/UiState.h"

class TerminalHost;
class terminal;
class ExplorerHost;

class tabFrame : public tabBar {
public:
    ~tabFrame() override;
    // What every terminal this area creates is handed (the main frame).
    void setTerminalHost(TerminalHost& host) { terminalHost = &host; }
    // What every explorer this area creates is handed (the main frame).
    void setExplorerHost(ExplorerHost& host) { explorerHost = &host; }
    // Remembers r as area; hidden without tabs, else fills r and lays every
    // view out over the display rectangle.
    void moveTo(const RECT& r) override;
    void setFocus() override;  // the first pane of the current tab
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // data is the tab's SessionView. Shows the area for the first tab and
    // activates the new tab.
    int addTab(const std::u16string& title, int iconId, void* data) override;
    // Asks "Do you wish to close the sessions?"; on Yes removes the tab and
    // returns 0, on No returns -1.
    int closeTab(int index) override;

    // ---- session operations ----
    // A new tab with one pane for session (a terminal, or an explorer when
    // session.explorer), connected at once. False when the pane cannot be
    // made. paneWindow, when given, receives the new pane's window.
    bool openInNewTab(const SessionInfo& session, HWND* paneWindow = nullptr);
    // The same pane added to the current tab; false without a tab.
    bool addToCurrentTab(const SessionInfo& session, window** pane = nullptr);
    // The pane commands act on; null without a tab.
    pane* activePane() const;
    // What the main frame shows about the active pane; false without one.
    bool paneInfo(PaneInfo& out) const;
    // Close (32806) after the user agreed: the whole tab when the active
    // pane is the tab's only pane, else that pane alone.
    void closeActivePane();
    // Removes a tab without asking, releasing its panes.
    void removeTab(int index);
    // Asks once "Do you wish to close all sessions?"; on Yes every tab goes.
    void closeAllTabs();
    // The Rename Tab dialog for a tab; its title then stays until the tab
    // closes (made unique as every title is).
    void renameTab(int index);
    // title, or title " (2)", " (3)" ..., whichever no tab but the one at
    // except shows.
    std::u16string uniqueTitle(const std::u16string& title, int except = -1) const;
    // At exit: every tab goes, and every session gets up to timeoutMs to
    // end (messages keep flowing meanwhile); each terminal's close
    // notification arrives as it goes.
    void endAllSessions(DWORD timeoutMs);
    // Terminal and explorer panes of the current tab.
    int currentPaneCount() const;
    // Terminal and explorer panes of every tab that are connected or
    // connecting.
    int liveSessionCount() const;
    // Ctrl+Tab (step 1) and Ctrl+Shift+Tab (step -1): the next or previous
    // tab, wrapping at either end, becomes current and its active pane gets
    // the keyboard.
    void selectNeighbour(int step);
    // The active pane of the current tab takes the keyboard focus.
    void focusActivePane();

    void onTitleDoubleClick(int index) override { renameTab(index); }

    // ---- send to all ----
    // Every terminal pane of every tab.
    std::vector<terminal*> allTerminals() const;
    // While on, every tab holding a connected terminal carries the mark.
    void showSendToAll(bool on);
    bool tabMarked(int index) const override;

    // ---- messages the main frame forwards ----
    void onSelectionChanged() { activateSelected(); }
    // 1027 from a splitter that is not the frame's own; point in frame
    // client coordinates.
    void onSplitterMoved(HWND bar, POINT frameClient);
    // 11026: the tab holding the terminal object gets the state's icon.
    // An idle session's tab shows its own title again.
    void onConnectionState(const void* terminalObject, ConnectionState state);
    // The tab holding pane shows the title its host set (empty: its own).
    void showHostTitle(const window* pane, const std::u16string& title);

    // Where tab titles of saved sessions come from (the session manager).
    void setItemNames(const SessionItemNames* names) { itemNames = names; }

    // After the preferences changed: every terminal pane of every tab takes
    // the new font, colours, spacing and scrollback, recomputes its grid
    // (a changed grid reaches the remote end) and repaints.
    void applySettings();
    // Whether window is a terminal pane of some tab.
    bool isTerminal(HWND paneWindow) const;

private:
    SessionView* view(int index) const { return static_cast<SessionView*>(tabData(index)); }
    SessionView* currentView() const { return view(current()); }
    // The control's client rectangle for the panes (TCM_ADJUSTRECT, 3 pixels
    // inside except at the right).
    RECT displayRect() const;
    // A terminal or explorer window for session under the tab control (an
    // explorer for an SSH2 session marked explorer); null when it cannot be
    // made.
    pane* makePane(const SessionInfo& session);
    void removePane(SessionView* view, pane* removed);
    void activateSelected();
    void releaseAllTabs();
    bool tooltipText(NMTTDISPINFOW* info);
    bool sendToAllShown = false;
    std::u16string tooltip;  // the text the tooltip last showed
    void refreshFrame();

    const SessionItemNames* itemNames = nullptr;
    TerminalHost* terminalHost = nullptr;
    ExplorerHost* explorerHost = nullptr;
    SessionView* shownView = nullptr;
    window* focusedPane = nullptr;  // forgotten when that pane or its tab goes
    RECT area = {};
};
