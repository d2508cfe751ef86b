// The rules that turn the active pane and the settings into UiState.
#include "ui/UiState.h"

#include "res/resource.h"

// Derives the state of the commands from one snapshot of inputs, and ties each flag to its command
// id and mask bit through two tables. The tables hold member pointers, so code that applies a
// record can loop over the rows and read each flag from whichever UiState it was given. The
// logging state has three values, does not fit a bool pointer and so has no row here.
const UiRule kUiEnableRules[11] = {
    {kUiDisconnect, ID_DISCONNECT, &UiState::canDisconnect},
    {kUiReconnect, ID_RECONNECT, &UiState::canReconnect},
    {kUiClose, ID_CLOSE, &UiState::canClose},
    {kUiCopy, ID_COPY, &UiState::canCopy},
    {kUiPaste, ID_PASTE, &UiState::canPaste},
    {kUiDownload, ID_DOWNLOAD, &UiState::canDownload},
    {kUiUpload, ID_UPLOAD, &UiState::canUpload},
    {kUiSelectAll, ID_SELECT_ALL, &UiState::canSelectAll},
    {kUiSearch, ID_SEARCH, &UiState::canSearch},
    {kUiClone, ID_CLONE, &UiState::canClone},
    {kUiCloneExplorer, ID_CLONE_EXPLORER, &UiState::canCloneExplorer},
};

const UiRule kUiCheckRules[5] = {
    {kUiToolbar, ID_VIEW_TOOLBAR, &UiState::toolbarShown},
    {kUiStatusbar, ID_VIEW_STATUSBAR, &UiState::statusbarShown},
    {kUiSessionManager, ID_VIEW_SESSION_MANAGER, &UiState::sessionManagerShown},
    {kUiMenu, ID_VIEW_MENU, &UiState::menuShown},
    {kUiButtonBar, ID_VIEW_BUTTONBAR, &UiState::buttonBarShown},
};

UiState computeUiState(uint32_t mask, const UiInputs& in) {
    UiState s;
    s.mask = mask;
    const PaneInfo* p = in.pane;
    bool terminal = p && p->kind == PaneInfo::Terminal;
    bool explorer = p && p->kind == PaneInfo::Explorer;
    bool connected = p && p->state == ConnectionState::Connected;

    s.canDisconnect = p && p->state != ConnectionState::Idle;
    s.canReconnect = p && p->state == ConnectionState::Idle;
    s.canClose = p != nullptr;
    s.canCopy = terminal && p->hasSelection;
    s.canPaste = (terminal && connected && in.clipboardHasText) || (explorer && connected && in.clipboardHasFiles);
    s.canSelectAll = terminal || explorer;  // an explorer selects its rows
    s.canSearch = terminal;
    s.canDownload = explorer && connected && p->hasSelection;
    s.canUpload = explorer && connected;
    s.logging = terminal ? (p->logging ? 2 : 1) : 0;
    if (in.settings) {
        s.menuShown = in.settings->Menu;
        s.toolbarShown = in.settings->Toolbar;
        s.statusbarShown = in.settings->Statusbar;
        s.sessionManagerShown = in.settings->SessionManager;
        s.buttonBarShown = in.settings->ButtonBar;
    }
    s.canClone = connected && p->protocol != ProtocolKind::Serial;
    s.canCloneExplorer = connected && p->protocol == ProtocolKind::SSH2;
    s.capsLock = in.capsLock;
    s.numLock = in.numLock;
    if ((mask & kUiTerminalSize) && terminal) {
        s.hasSize = true;
        s.rows = p->rows;
        s.cols = p->cols;
    }
    if ((mask & kUiDescription) && p) {
        s.hasDescription = true;
        s.description = p->description;
    }
    return s;
}
