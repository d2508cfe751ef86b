// frame: the main window. It owns every pane of the user interface (tool
// bar, session manager, tab area, status bar, button bar and the splitter
// between session manager and tabs), lays them out, runs the commands of
// the menu, the tool bar and the accelerators, and keeps menu, tool bar and
// status bar in step with the active pane through UiState (updateUi).
#pragma once
#include <cstdint>

#include "buttons/buttonBar.h"
#include "config/GlobalSettings.h"
#include "explorer/ExplorerHost.h"
#include "sessions/SessionHost.h"
#include "sessions/sessionFrame.h"
#include "ui/UiState.h"
#include "shell/splitter.h"
#include "shell/statusBarFrame.h"
#include "shell/tabFrame.h"
#include "shell/toolbarFrame.h"
#include "ui/UiState.h"
#include "ui/window.h"
#include "view/TerminalHost.h"

class terminal;
class explorer;

class frame : public window, public TerminalHost, public ExplorerHost, public SessionHost {
public:
    // Private messages the frame receives: splitter::kSplitterMoved,
    // terminal::kConnectionState (wParam a terminal, lParam its state) and
    // ButtonBarHost::kSendText (the frame is the bar's text receiver).
    static constexpr UINT_PTR kLockKeyTimer = 100;   // polls Caps Lock and Num Lock every 300 ms
    // Fires once, a second after the first unsaved change, and writes the
    // settings: a crash then loses at most that second.
    static constexpr UINT_PTR kSaveTimer = 250;
    static constexpr UINT kSaveDelayMs = 1000;
    // At exit, how long the sessions get to end before the teardown.
    static constexpr DWORD kExitWaitMs = 5000;

    frame();
    ~frame() override;

    // Loads the class name (string 109) and title (string 103), registers
    // the class if needed and creates the window; WM_CREATE builds the
    // children. False when the window could not be created.
    bool createMainWindow(HINSTANCE instance);
    const WCHAR* title() const { return titleText; }

    // The layout: tool bar and status bar fit themselves, then button bar,
    // session manager, session splitter and tab area share the rest.
    void fitToParent() override;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ATOM registerClass() override;
    const WCHAR* className() override;

    // Computes UiState for the bits of mask and applies it to the menu, the
    // tool bar and the status bar. kUiAll refreshes everything.
    void updateUi(uint32_t mask);
    // Whether a command's subsystem is present in this program; commands
    // that are not are greyed and ignored.
    bool commandAvailable(UINT command) const;

    // SessionHost: the session manager opens saved sessions in new tabs.
    bool openSession(const SessionInfo& session) override;
    const SessionTreeNode* savedSessions() override;
    void savedSessionsChanged() override { settingsChanged(); }
    // Sessions, buttons or preferences changed: they are written within
    // kSaveDelayMs (several changes in that time make one write).
    void settingsChanged();

    toolbarFrame& toolbar() { return toolBarPane; }
    sessionFrame& sessions() { return sessionManager; }
    tabFrame& tabs() { return tabArea; }
    HWND buttonBarWindow() const { return buttonBarPane.hwnd(); }
    // Menu 109, also while the menu bar is hidden.
    HMENU menuBar() const { return savedMenu; }
    // A Local session titled title in a new tab: its terminal's window, or
    // null (the plug-in host's "open a Local session").
    HWND openLocalSession(const std::u16string& title);

    // ---- TerminalHost ----
    void connectionStateChanged(terminal& pane, ConnectionState state) override;
    void hostTitleChanged(terminal& pane) override;
    void refreshCommands(uint32_t mask) override { updateUi(mask); }
    HWND clipboardOwner() override { return handle; }
    bool isActivePane(const terminal& pane) override;
    void modalWindowClosed(terminal&) override { focusActivePane(); }
    void typedBytes(terminal& from, const std::string& bytes) override;
    void pastedText(terminal& from, const std::string& text) override;

    // ---- ExplorerHost (refreshCommands and clipboardOwner as above) ----
    void explorerStateChanged(explorer& pane, ConnectionState state) override;
    bool clipboardHasFiles() override { return clipboardFiles != 0; }

private:
    using Command = void (frame::*)();
    struct CommandRow {
        UINT id;
        Command run;
        // The command may run a modal dialog or message box owned by the
        // frame: once it is over, the keyboard goes back to the active pane.
        bool refocus = false;
    };
    static const CommandRow kCommands[];
    static const CommandRow* findCommand(UINT id);

    LRESULT onCreate();
    LRESULT onDestroy();
    LRESULT onEraseBackground(HDC dc);
    LRESULT onCommand(UINT id);
    LRESULT onContextMenu(LPARAM lParam);
    LRESULT onSplitterMoved(HWND bar, LPARAM lParam);
    LRESULT onNotify(NMHDR* header);
    LRESULT onConnectionState(const void* terminalObject, ConnectionState state);
    // WM_CLOSE: every session ends (bounded wait) and its close
    // notification arrives before the window and its panes go.
    LRESULT onClose();
    // 11027: text of a button script for the active terminal.
    LRESULT onSendText(const char* text);
    void onLockKeyTimer();
    // kSaveTimer: the tree view and the button bar are the live copies;
    // their contents go into GlobalSettings and the file is written.
    void onSaveTimer();
    void onClipboardUpdate();

    void exitProgram();
    void toggleMenu();
    void toggleToolbar();
    void toggleStatusbar();
    void toggleSessionManager();
    void toggleButtonBar();
    void openDonationPage();
    // Without a donation address the build names, Donate leaves the menu.
    void removeDonateItem();
    // The Preference sheet; what it applies reaches every open terminal.
    void openPreferences();
    void openAbout();
    void quickConnect();
    void closePane();
    void clonePane();
    void cloneExplorer();
    void clone(bool asExplorer);
    // Commands on the active terminal; nothing happens without one.
    terminal* activeTerminal() const;
    // The same for the active explorer.
    explorer* activeExplorer() const;
    void downloadFiles();
    // The files chosen in "Select Files to Upload" go to the active
    // explorer's current folder.
    void uploadFiles();
    // The active pane of the current tab takes the keyboard focus.
    void focusActivePane();
    void disconnectSession();
    void reconnectSession();
    void copySelection();
    void pasteClipboard();
    void selectAllText();
    void searchText();
    void logToFile();
    void sendBreak();
    void renameCurrentTab();
    void toggleSendToAll();
    // The other connected terminals while send to all is on.
    std::vector<terminal*> sendToAllReceivers(const terminal& from);
    bool sendToAll = false;
    void closeAllTabs();
    void nextTab();
    void previousTab();
    // WM_ACTIVATE: the window that had the keyboard when the frame lost
    // the activation gets it back when the frame is activated again.
    LRESULT onActivate(WPARAM wParam);
    // WM_SETFOCUS: the frame passes the keyboard on (active pane, else a
    // shown session manager); typing never lands on the frame itself.
    void onSetFocus();
    // Flips a view setting, shows or hides its pane (and companion), lays out.
    void togglePane(bool GlobalSettings::*flag, window& pane, window* companion, uint32_t bit);

    // What the tab area reports about its active pane; false without one.
    bool activePaneInfo(PaneInfo& out) const;
    void applyToMenu(const UiState& state);
    // Greys the menu items and tool bar buttons whose subsystem is absent.
    void greyAbsentCommands();
    RECT paneArea();  // the client area without tool bar, status bar and button bar

    // Members in construction order; destroyed in reverse.
    splitter innerSplitter;    // horizontal, never placed or shown
    splitter sessionSplitter;  // between session manager and tab area
    int clipboardHasText = 0;
    int clipboardFiles = 0;
    HWND listenerWindow = nullptr;  // registered clipboard-format listener
    toolbarFrame toolBarPane;
    // A pane whose class is not part of this program is a bare window that
    // is never created: it reports 0 in both directions and layout and
    // painting pass over it.
    sessionFrame sessionManager{*this};
    tabFrame tabArea;
    statusBarFrame statusBarPane;
    HMENU savedMenu = nullptr;  // menu 109, kept while the menu bar is hidden
    buttonBar buttonBarPane;
    WCHAR classNameText[100] = {};
    WCHAR titleText[100] = {};
    int capsLock = 0;
    HWND focusBeforeDeactivation = nullptr;  // a descendant of the frame, or null
    int numLock = 0;
    bool closing = false;  // onClose runs (it pumps messages)
    bool savePending = false;  // kSaveTimer runs
};

// The one main frame, set right after it is constructed.
frame* currentFrame();
void setCurrentFrame(frame* f);
