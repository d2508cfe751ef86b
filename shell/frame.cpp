// The main frame: creation of its panes, layout, background, commands,
// UiState and the private messages it receives.
#include "shell/frame.h"

#include <shellapi.h>
#include <cderr.h>
#include <commdlg.h>
#include <windowsx.h>

#include <vector>

#include "config/JumpChain.h"
#include "explorer/explorer.h"
#include "ext/pluginHost.h"
#include "res/resource.h"
#include "sessions/defaultSessionName.h"
#include "sessions/dlgConnect.h"
#include "shell/dlgAbout.h"
#include "shell/dlgPreference.h"
#include "shell/frameButtonSide.h"
#include "shell/linkTarget.h"
#include "shell/productLinks.h"
#include "ui/guiCall.h"
#include "ui/loginPrompts.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "ui/wideText.h"
#include "view/connectionEnv.h"
#include "view/terminal.h"

namespace {

// Not owned here: setCurrentFrame stores the pointer and nothing in this code deletes it. It is
// null until then, so callers test it before use, as writeCredentials does.
frame* gCurrentFrame = nullptr;

// Commands not driven by UiState whose availability is decided once, when
// the frame is created.
const UINT kFixedStateCommands[] = {
    ID_CONNECT,       ID_PREFERENCE,      IDM_ABOUT,          ID_DONATE,
    IDM_EXIT,         ID_VIEW_MENU,       ID_VIEW_TOOLBAR,    ID_VIEW_STATUSBAR,
    ID_VIEW_BUTTONBAR, ID_VIEW_SESSION_MANAGER,
};

// The low bit of GetKeyState is the toggle state and the high bit means held down. The mask keeps
// the first: a lock key that is on but released gives 1, hence true.
bool lockKeyOn(int key) { return (GetKeyState(key) & 1) != 0; }

// The login prompts' "Save session": into the session manager's item.
void writeCredentials(const void* treeItem, const std::string* user, const std::string* password) {
    if (frame* f = currentFrame()) f->sessions().updateCredentials(treeItem, user, password);
}

}  // namespace

frame* currentFrame() { return gCurrentFrame; }
void setCurrentFrame(frame* f) { gCurrentFrame = f; }

const frame::CommandRow frame::kCommands[] = {
    {IDM_EXIT, &frame::exitProgram},
    {ID_CONNECT, &frame::quickConnect, true},
    {ID_VIEW_MENU, &frame::toggleMenu},
    {ID_POPUP_MENU, &frame::toggleMenu},
    {ID_VIEW_TOOLBAR, &frame::toggleToolbar},
    {ID_POPUP_TOOLBAR, &frame::toggleToolbar},
    {ID_VIEW_STATUSBAR, &frame::toggleStatusbar},
    {ID_POPUP_STATUSBAR, &frame::toggleStatusbar},
    {ID_VIEW_SESSION_MANAGER, &frame::toggleSessionManager},
    {ID_POPUP_SESSION_MANAGER, &frame::toggleSessionManager},
    {ID_VIEW_BUTTONBAR, &frame::toggleButtonBar},
    {ID_POPUP_BUTTONBAR, &frame::toggleButtonBar},
    {ID_DONATE, &frame::openDonationPage},
    {ID_PREFERENCE, &frame::openPreferences, true},
    {IDM_ABOUT, &frame::openAbout, true},
    {ID_CLOSE, &frame::closePane, true},
    {ID_DISCONNECT, &frame::disconnectSession, true},
    {ID_RECONNECT, &frame::reconnectSession},
    {ID_CLONE, &frame::clonePane},
    {ID_CLONE_EXPLORER, &frame::cloneExplorer},
    {ID_DOWNLOAD, &frame::downloadFiles, true},
    {ID_UPLOAD, &frame::uploadFiles, true},
    {ID_COPY, &frame::copySelection},
    {ID_PASTE, &frame::pasteClipboard, true},  // a long paste is confirmed first
    {ID_SELECT_ALL, &frame::selectAllText},
    {ID_SEARCH, &frame::searchText, true},
    {ID_LOG_TO_FILE, &frame::logToFile, true},
    {ID_NEXT_TAB, &frame::nextTab},
    {ID_PREVIOUS_TAB, &frame::previousTab},
    {ID_SEND_BREAK, &frame::sendBreak},
    {ID_RENAME_TAB, &frame::renameCurrentTab},
    {ID_CLOSE_ALL, &frame::closeAllTabs},
    {ID_SEND_TO_ALL, &frame::toggleSendToAll},
};

frame::frame() : buttonBarPane(frameButtonSide()) {}

// After a normal close onDestroy has already removed the listener and set the field to null, so
// this does nothing. It matters only when the window was registered and that cleanup did not run.
frame::~frame() {
    if (listenerWindow) RemoveClipboardFormatListener(listenerWindow);
    listenerWindow = nullptr;
}

bool frame::createMainWindow(HINSTANCE inst) {
    // LoadStringW cuts the text to fit the 100-character arrays, terminator included, so at most
    // 99 characters of each string are kept.
    LoadStringW(inst, IDS_FRAME_CLASS, classNameText, 100);
    LoadStringW(inst, IDS_APP_TITLE, titleText, 100);
    create(inst, nullptr);
    // The class must be registered by now, which is why create() runs first. The menu argument is
    // null, so the window takes the menu named by its class. WM_CREATE is handled inside this
    // call, so all panes exist when it returns.
    CreateWindowExW(0, classNameText, titleText, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
                    nullptr, instance, this);
    // Success is judged by the stored handle, not by what CreateWindowExW returned.
    return handle != nullptr;
}

ATOM frame::registerClass() {
    auto icon = [this](int size) {
        return static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(IDI_KESTRUM), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    };
    // The class gets separately loaded icons in the system's large and small sizes. It also names
    // the menu that onCreate later fetches with GetMenu.
    return registerWindowClass(CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(12),
                               icon(GetSystemMetrics(SM_CXICON)), icon(GetSystemMetrics(SM_CXSMICON)),
                               MAKEINTRESOURCEW(IDR_MAINFRAME));
}

const WCHAR* frame::className() { return classNameText; }

// Linear search, first match wins. The result points into the static table, so it stays valid and
// is not to be freed. Null means the frame has no such command.
const frame::CommandRow* frame::findCommand(UINT id) {
    for (const CommandRow& row : kCommands)
        if (row.id == id) return &row;
    return nullptr;
}

// The session manager and button bar count as present only once their windows exist, so an answer
// given before onCreate has built them would be false. Every other id except Donate is available
// exactly when kCommands has a row for it.
bool frame::commandAvailable(UINT command) const {
    switch (command) {
    case ID_VIEW_SESSION_MANAGER:
    case ID_POPUP_SESSION_MANAGER:
        return sessionManager.hwnd() != nullptr;
    case ID_VIEW_BUTTONBAR:
    case ID_POPUP_BUTTONBAR:
        return buttonBarPane.hwnd() != nullptr;
    case ID_DONATE:
        return openableLink(kDonationPage);
    default:
        return findCommand(command) != nullptr;
    }
}

bool frame::activePaneInfo(PaneInfo& out) const { return tabArea.paneInfo(out); }

LRESULT frame::onCreate() {
    capsLock = lockKeyOn(VK_CAPITAL);
    numLock = lockKeyOn(VK_NUMLOCK);
    SetTimer(handle, kLockKeyTimer, 300, nullptr);
    if (AddClipboardFormatListener(handle)) listenerWindow = handle;
    clipboardHasText = IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
    clipboardFiles = IsClipboardFormatAvailable(CF_HDROP) ? 1 : 0;

    innerSplitter.create(instance, handle, splitter::Horizontal, scaleY(5));
    sessionSplitter.create(instance, handle, splitter::Vertical, scaleX(5));

    GlobalSettings& s = settings();
    toolBarPane.create(instance, handle);
    toolBarPane.show(s.Toolbar);
    statusBarPane.create(instance, handle);
    statusBarPane.show(s.Statusbar);
    tabArea.create(instance, handle);
    sessionManager.createPane(instance, handle, s.SessionManagerWidth);
    tabArea.setItemNames(&sessionManager);
    setCredentialsWriter(&writeCredentials);
    // A connect follows the jump hosts as the tree shows them now, edits
    // not yet written out included.
    setJumpChainSource([this](const SessionInfo& target) {
        if (auto tree = sessionManager.collectTree()) return resolveJumpChain(*tree, target);
        const SessionTreeNode* saved = settings().sessionTree.get();
        return saved ? resolveJumpChain(*saved, target) : JumpChain{{}, "There are no saved sessions"};
    });
    if (s.SessionManager && sessionManager.hwnd()) {
        sessionSplitter.show(1);
        sessionManager.show(1);
    }
    buttonBarPane.create(instance, handle);
    if (s.ButtonBar) buttonBarPane.show(1);

    savedMenu = GetMenu(handle);
    if (!commandAvailable(ID_DONATE)) removeDonateItem();
    if (!s.Menu) SetMenu(handle, nullptr);
    greyAbsentCommands();
    updateUi(kUiAll);
    tabArea.setTerminalHost(*this);
    tabArea.setExplorerHost(*this);
    setGuiCallWindow(handle);
    return -1;
}

// Covers the commands that updateUi does not control, so it has to run after the panes are
// created. If Donate has been deleted from the menu, EnableMenuItem simply finds no such item and
// changes nothing.
void frame::greyAbsentCommands() {
    for (UINT id : kFixedStateCommands)
        EnableMenuItem(savedMenu, id, MF_BYCOMMAND | (commandAvailable(id) ? MF_ENABLED : MF_GRAYED));
    for (int id : {ID_CONNECT, ID_PREFERENCE, IDM_ABOUT, ID_VIEW_SESSION_MANAGER})
        toolBarPane.enableButton(id, commandAvailable(UINT(id)));
}

LRESULT frame::onDestroy() {
    setGuiCallWindow(nullptr);
    KillTimer(handle, kLockKeyTimer);
    // The write at exit follows at once and carries everything.
    KillTimer(handle, kSaveTimer);
    savePending = false;
    // The tree view has been the live copy of the saved sessions.
    if (auto tree = sessionManager.collectTree()) settings().sessionTree = std::move(tree);
    setCredentialsWriter(nullptr);
    setJumpChainSource(nullptr);
    buttonBarPane.storeCategories();
    if (listenerWindow) RemoveClipboardFormatListener(listenerWindow);
    listenerWindow = nullptr;
    PostQuitMessage(0);
    return -1;
}

// Example: a client area 1000 by 700 with a tool bar of 30, a status bar of 20 and a button bar of
// 25 gives top 30 and bottom 655. Left and right stay those of the client area.
RECT frame::paneArea() {
    RECT r{};
    GetClientRect(handle, &r);
    r.top += toolBarPane.height();
    r.bottom -= statusBarPane.height();
    r.bottom -= buttonBarPane.height();
    return r;
}

// Each pane takes its share from what the earlier ones left, so the order is fixed. Example:
// client 1000 by 700, tool bar 30, status bar 20, button bar 25, session manager 200, splitter 5.
// The button bar is offered rows 30 to 680, the manager gets 0 to 200 in rows 30 to 655, and the
// tabs start at 205.
void frame::fitToParent() {
    toolBarPane.fitToParent();
    statusBarPane.fitToParent();
    RECT r{};
    GetClientRect(handle, &r);
    r.top += toolBarPane.height();
    r.bottom -= statusBarPane.height();
    buttonBarPane.moveTo(r);
    r.bottom -= buttonBarPane.height();
    // The manager keeps its current width when the frame is resized; the tab area absorbs the
    // difference.
    int managerWidth = sessionManager.width();
    sessionManager.moveTo({r.left, r.top, r.left + managerWidth, r.bottom});
    r.left += managerWidth;
    sessionSplitter.moveTo(r);
    r.left += sessionSplitter.width();
    tabArea.moveTo(r);
    // The TRUE asks for an erase, so onEraseBackground repaints the band and the free area at
    // their new places.
    InvalidateRect(handle, nullptr, TRUE);
}

// Returning 1 tells Windows the background is done, so the class brush is not used. The workspace
// colour is painted only while the tab area is hidden; painting under visible tabs would cause
// flicker.
LRESULT frame::onEraseBackground(HDC dc) {
    RECT client{};
    GetClientRect(handle, &client);
    int toolbarHeight = toolBarPane.height();
    if (toolbarHeight) {
        RECT band{client.left, client.top, client.right, client.top + toolbarHeight};
        FillRect(dc, &band, GetSysColorBrush(COLOR_WINDOW));
    }
    if (!tabArea.isVisible()) {
        RECT free = paneArea();
        free.left += sessionManager.width() + sessionSplitter.width();
        FillRect(dc, &free, GetSysColorBrush(COLOR_APPWORKSPACE));
    }
    return 1;
}

LRESULT frame::onSplitterMoved(HWND bar, LPARAM lParam) {
    // The macros keep the sign, so a drag past the left edge arrives as a small negative number
    // and not as one near 65535.
    int x = GET_X_LPARAM(lParam);
    // A bar that is not the session splitter belongs to the tab area, which gets the position and
    // does its own layout.
    if (bar != sessionSplitter.hwnd()) {
        tabArea.onSplitterMoved(bar, {x, GET_Y_LPARAM(lParam)});
        return 0;
    }
    // Same arrangement as fitToParent, limited to the three panes that move. With x at 240 and a
    // splitter 5 wide, the manager ends at 240, the tabs start at 245 and 240 is stored as the
    // width for the next start.
    RECT r = paneArea();
    settings().SessionManagerWidth = x - r.left;
    sessionManager.moveTo({r.left, r.top, x, r.bottom});
    sessionSplitter.moveTo({x, r.top, r.right, r.bottom});
    tabArea.moveTo({x + sessionSplitter.width(), r.top, r.right, r.bottom});
    return 0;
}

LRESULT frame::onNotify(NMHDR* header) {
    if (!header) return -1;
    // Zero is returned only if the tool bar supplied a text; a tooltip request it does not
    // recognise falls through to -1.
    if (header->code == TTN_GETDISPINFOW && toolBarPane.tooltipText(reinterpret_cast<NMTTDISPINFOW*>(header)))
        return 0;
    // The sender is compared as well as the code, so a selection change in some other tab control
    // does not switch the session tabs.
    if (header->code == TCN_SELCHANGE && header->hwndFrom == tabArea.hwnd()) {
        tabArea.onSelectionChanged();
        return 0;
    }
    return -1;
}

// Runs about three times a second, so it returns early unless a key has changed. Only then are the
// two lock key bits refreshed.
void frame::onLockKeyTimer() {
    int caps = lockKeyOn(VK_CAPITAL);
    int num = lockKeyOn(VK_NUMLOCK);
    if (caps == capsLock && num == numLock) return;
    capsLock = caps;
    numLock = num;
    updateUi(kUiCapsLock | kUiNumLock);
}

void frame::settingsChanged() {
    if (savePending || !handle || closing) return;
    savePending = SetTimer(handle, kSaveTimer, kSaveDelayMs, nullptr) != 0;
}

void frame::onSaveTimer() {
    KillTimer(handle, kSaveTimer);
    savePending = false;
    if (closing) return;
    if (auto tree = sessionManager.collectTree()) settings().sessionTree = std::move(tree);
    if (buttonBarPane.hwnd()) buttonBarPane.storeCategories();
    saveChangedSettings();
}

// The clipboard changes far more often than the presence of text or files does. Copying one text
// after another leaves both flags alike and costs no refresh.
void frame::onClipboardUpdate() {
    int text = IsClipboardFormatAvailable(CF_TEXT) ? 1 : 0;
    int files = IsClipboardFormatAvailable(CF_HDROP) ? 1 : 0;
    if (text == clipboardHasText && files == clipboardFiles) return;
    clipboardHasText = text;
    clipboardFiles = files;
    updateUi(kUiPaste);
}

void frame::updateUi(uint32_t mask) {
    PaneInfo info;
    UiInputs in;
    in.pane = activePaneInfo(info) ? &info : nullptr;
    in.settings = &settings();
    in.clipboardHasText = clipboardHasText != 0;
    in.clipboardHasFiles = clipboardFiles != 0;
    in.capsLock = capsLock != 0;
    in.numLock = numLock != 0;
    UiState state = computeUiState(mask, in);
    // A command whose subsystem is absent stays grey whatever the pane.
    for (const UiRule& r : kUiEnableRules)
        if (!commandAvailable(UINT(r.command))) state.*r.value = false;
    applyToMenu(state);
    const bool serialLine = in.pane && info.kind == PaneInfo::Terminal && info.state == ConnectionState::Connected &&
                            info.protocol == ProtocolKind::Serial;
    EnableMenuItem(savedMenu, ID_SEND_BREAK, MF_BYCOMMAND | (serialLine ? MF_ENABLED : MF_GRAYED));
    toolBarPane.applyUiState(state);
    statusBarPane.applyUiState(state);
    pluginUpdateUi();
}

void frame::applyToMenu(const UiState& s) {
    // The saved handle is used in place of GetMenu so that a hidden menu bar is kept current and
    // is right when it is shown again.
    HMENU menu = savedMenu;
    for (const UiRule& r : kUiEnableRules)
        if (s.mask & r.bit) EnableMenuItem(menu, UINT(r.command), MF_BYCOMMAND | (s.*r.value ? MF_ENABLED : MF_GRAYED));
    // Logging has three states, so it does not fit the yes/no rule tables: 0 greys the item, 2
    // enables and checks it, and another value enables it unchecked.
    if (s.mask & kUiLogging) {
        CheckMenuItem(menu, ID_LOG_TO_FILE, MF_BYCOMMAND | (s.logging == 2 ? MF_CHECKED : MF_UNCHECKED));
        EnableMenuItem(menu, ID_LOG_TO_FILE, MF_BYCOMMAND | (s.logging != 0 ? MF_ENABLED : MF_GRAYED));
    }
    for (const UiRule& r : kUiCheckRules)
        if (s.mask & r.bit) CheckMenuItem(menu, UINT(r.command), MF_BYCOMMAND | (s.*r.value ? MF_CHECKED : MF_UNCHECKED));
}

LRESULT frame::onCommand(UINT id) {
    // Own commands win over plug-ins, which are asked only about ids without a row. If no plug-in
    // takes the id either, -1 leaves the message to the default handling.
    const CommandRow* row = findCommand(id);
    if (!row) {
        LRESULT result = 0;
        return pluginCommand(int(id), result) ? result : -1;
    }
    // A command of an absent subsystem can still arrive posted from outside.
    if (!commandAvailable(id)) return 0;
    (this->*row->run)();
    // Closing a modal window reactivates the frame, which keeps the focus
    // itself; the user expects to type into the session straight away.
    if (row->refocus) focusActivePane();
    return 0;
}

void frame::exitProgram() { onClose(); }

LRESULT frame::onClose() {
    if (closing) return 0;
    // Closing one tab asks; closing them all at once asks too, once.
    if (const int live = tabArea.liveSessionCount(); live > 0 && settings().ConfirmExit) {
        const std::u16string question =
            live == 1 ? u"1 session is connected. Close it and exit?"
                      : toWide(std::to_string(live), CP_UTF8) + u" sessions are connected. Close them and exit?";
        closing = true;  // a second close while the question is up is ignored
        const int answer = MessageBoxW(handle, wz(question), L"Kestrum", MB_OKCANCEL | MB_ICONQUESTION);
        closing = false;
        if (answer != IDOK) return 0;
    }
    closing = true;
    // The user sees the window go at once; the sessions end behind it, so
    // that no worker is left reading the frame or its panes as they go.
    ShowWindow(handle, SW_HIDE);
    tabArea.endAllSessions(kExitWaitMs);
    DestroyWindow(handle);
    return 0;
}

void frame::toggleMenu() {
    GlobalSettings& s = settings();
    s.Menu = !s.Menu;
    // SetMenu with null detaches the bar without destroying the menu, so savedMenu stays usable.
    // The changed client height brings a WM_SIZE, which does the layout.
    SetMenu(handle, s.Menu ? savedMenu : nullptr);
    updateUi(kUiMenu);
}

// The setting itself is the state: it is flipped first, and the windows follow it. Showing or
// hiding comes before fitToParent because the layout asks the panes for their sizes. The bit
// limits the refresh to this pane's check mark.
void frame::togglePane(bool GlobalSettings::*flag, window& pane, window* companion, uint32_t bit) {
    GlobalSettings& s = settings();
    s.*flag = !(s.*flag);
    pane.show(s.*flag);
    if (companion) companion->show(s.*flag);
    fitToParent();
    updateUi(bit);
}

void frame::toggleToolbar() { togglePane(&GlobalSettings::Toolbar, toolBarPane, nullptr, kUiToolbar); }
void frame::toggleStatusbar() { togglePane(&GlobalSettings::Statusbar, statusBarPane, nullptr, kUiStatusbar); }
void frame::toggleButtonBar() { togglePane(&GlobalSettings::ButtonBar, buttonBarPane, nullptr, kUiButtonBar); }
void frame::toggleSessionManager() {
    togglePane(&GlobalSettings::SessionManager, sessionManager, &sessionSplitter, kUiSessionManager);
}

void frame::openDonationPage() {
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const WCHAR*>(kDonationPage), nullptr, nullptr, SW_SHOW);
}

void frame::removeDonateItem() {
    // Help: "Donate...", a separator, "About ...": the separator goes too.
    HMENU help = GetSubMenu(savedMenu, GetMenuItemCount(savedMenu) - 1);
    if (!help || !DeleteMenu(help, ID_DONATE, MF_BYCOMMAND)) return;
    // With Donate gone, its separator has moved up to position 0. The test protects the item there
    // if it is not a separator.
    if (GetMenuState(help, 0, MF_BYPOSITION) & MF_SEPARATOR) DeleteMenu(help, 0, MF_BYPOSITION);
}

void frame::openPreferences() {
    dlgPreference sheet(instance, handle, [this] {
        tabArea.applySettings();
        settingsChanged();
    });
    sheet.doModal();
    // The operation page applies without refreshing terminals.
    settingsChanged();
}

void frame::openAbout() {
    dlgAbout about(instance, handle);
    about.doModal();
}

void frame::quickConnect() {
    // The last argument tells the dialog whether the tab area is showing at the moment.
    dlgConnect dlg(instance, handle, IsWindowVisible(tabArea.hwnd()) != FALSE);
    if (dlg.doModal() != IDOK) return;
    // "Save session" stores into the group selected in the session manager;
    // with nothing selected the session opens unsaved.
    if (dlg.saveSession)
        sessionManager.saveInSelectedGroup(dlg.session, toWide(defaultSessionName(dlg.session), CP_ACP));
    // If the session cannot be added to the current tab, it falls through to a tab of its own and
    // the request is not dropped.
    if (dlg.openInCurrentTab && tabArea.addToCurrentTab(dlg.session)) return;
    tabArea.openInNewTab(dlg.session);
}

bool frame::openSession(const SessionInfo& session) { return tabArea.openInNewTab(session); }

// The tree still belongs to the settings; the caller only borrows it, and gets null when there is
// none. onDestroy may replace the tree, which ends the life of an earlier pointer.
const SessionTreeNode* frame::savedSessions() { return settings().sessionTree.get(); }

void frame::closePane() {
    if (!tabArea.activePane()) return;
    if (MessageBoxW(handle, L"Do you want to close current session?", L"Kestrum", MB_OKCANCEL | MB_ICONQUESTION) !=
        IDOK)
        return;
    tabArea.closeActivePane();
}

void frame::clone(bool asExplorer) {
    pane* active = tabArea.activePane();
    if (!active) return;
    SessionInfo session = active->sessionCopy();
    session.explorer = asExplorer;
    tabArea.addToCurrentTab(session);
}

void frame::clonePane() { clone(false); }
void frame::cloneExplorer() { clone(true); }

terminal* frame::activeTerminal() const {
    return dynamic_cast<terminal*>(tabArea.activePane());
}

explorer* frame::activeExplorer() const {
    return dynamic_cast<explorer*>(tabArea.activePane());
}

void frame::downloadFiles() {
    if (explorer* e = activeExplorer()) e->downloadSelected();
}

namespace {

// The paths of a multi-select file dialog's buffer: one full path, or the
// folder followed by names, each NUL-terminated, ending with an empty one.
std::vector<std::string> chosenFiles(const std::vector<WCHAR>& buffer) {
    std::vector<std::u16string> parts;
    size_t at = 0;
    while (at < buffer.size() && buffer[at] != 0) {
        std::u16string part = u16(&buffer[at]);
        at += part.size() + 1;
        parts.push_back(std::move(part));
    }
    std::vector<std::string> paths;
    if (parts.size() == 1) paths.push_back(toNarrow(parts[0], CP_UTF8));
    for (size_t i = 1; i < parts.size(); ++i) {
        std::u16string folder = parts[0];
        if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
        paths.push_back(toNarrow(folder + parts[i], CP_UTF8));
    }
    return paths;
}

}  // namespace

void frame::uploadFiles() {
    explorer* target = activeExplorer();
    if (!target) return;
    // Room for many names; a selection that still does not fit is never
    // cut: the dialog opens again with the size it asked for.
    std::vector<WCHAR> buffer(32768, 0);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The dialog takes the buffer's content as the initial file name, so it must start with a
        // zero. Clearing it all also keeps remains of an earlier try out of the list.
        std::fill(buffer.begin(), buffer.end(), 0);
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = handle;
        // The filter list must end with two zeros: one is written here, the other is the literal's
        // own terminator.
        ofn.lpstrFilter = L"All files (*.*)\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = DWORD(buffer.size());
        ofn.lpstrTitle = L"Select Files to Upload";
        // The Explorer style matters for chosenFiles: with it several names are separated by
        // zeros, while the old style separates them with spaces.
        ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
        if (GetOpenFileNameW(&ofn)) {
            // The dialog pumps messages, so the explorer may have been closed or replaced
            // meanwhile. Only the address is compared, and target is used only if it is still the
            // active one.
            if (activeExplorer() == target) target->upload(chosenFiles(buffer));
            return;
        }
        // Cancel ends here too: it reports 0, not an error. Only a buffer that is too small leads
        // to another round.
        if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) return;
        // The first two bytes hold the size needed, in characters.
        const size_t needed = size_t(*reinterpret_cast<const WORD*>(buffer.data()));
        // Each new buffer is at least four times the last, so the second try has room for 131072
        // characters.
        buffer.assign(std::max(buffer.size() * 4, needed + 2), 0);
        MessageBoxW(handle, L"Too many files were selected for one upload; please choose them again.", L"Kestrum",
                    MB_ICONINFORMATION);
    }
}

void frame::focusActivePane() { tabArea.focusActivePane(); }

void frame::nextTab() { tabArea.selectNeighbour(1); }
void frame::previousTab() { tabArea.selectNeighbour(-1); }

LRESULT frame::onActivate(WPARAM wParam) {
    // The low word says whether the frame is gaining or losing activation, the high word whether
    // it is minimized. Focus in a window outside the frame is stored as null, so it is not
    // restored later.
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        focusBeforeDeactivation = focus && IsChild(handle, focus) ? focus : nullptr;
        return -1;
    }
    HWND back = focusBeforeDeactivation;
    // Cleared at once so that each remembered window is used for one activation only.
    focusBeforeDeactivation = nullptr;
    // The window may have gone, or be hidden with its tab, meanwhile.
    if (HIWORD(wParam) || !back || !IsWindow(back) || !IsChild(handle, back) || !IsWindowVisible(back) ||
        !IsWindowEnabled(back))
        return -1;  // the default gives the frame the focus: onSetFocus
    // Returning 0 keeps the default handling from running, which would move the focus to the frame
    // itself.
    SetFocus(back);
    return 0;
}

void frame::onSetFocus() {
    pane* active = tabArea.activePane();
    if (active && IsWindowVisible(active->hwnd()))
        active->setFocus();
    else if (sessionManager.isVisible())
        sessionManager.setFocus();
}

void frame::disconnectSession() {
    explorer* e = activeExplorer();
    terminal* t = activeTerminal();
    if (!e && !t) return;
    if (MessageBoxW(handle, L"Do you wish to disconnect this session?", L"Kestrum", MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // Messages keep flowing while the question is open; act only on a
    // pane that is still the active one.
    if (e && activeExplorer() == e)
        e->disconnect();
    else if (t && activeTerminal() == t)
        t->disconnect();
}

void frame::reconnectSession() {
    // connect() refuses while a worker runs; an idle terminal starts again
    // with its own session, its screen and scrollback kept.
    if (terminal* t = activeTerminal()) t->connect();
    // An explorer logs in again and goes back to the folder it showed.
    if (explorer* e = activeExplorer()) e->reconnect();
}

LRESULT frame::onSendText(const char* text) {
    terminal* t = activeTerminal();
    // A full queue whose newest item cannot take the text as well refuses
    // it and sendBytes frees it: the text is lost, as such a key is.
    if (t && text) t->sendLines(text);
    return 0;
}

void frame::copySelection() {
    if (terminal* t = activeTerminal()) t->copy();
}

void frame::pasteClipboard() {
    // The active pane has one kind, so at a given moment at most one of the two lookups finds
    // something.
    if (terminal* t = activeTerminal()) t->paste();
    // Enabled for an explorer while the clipboard holds files: they go up.
    if (explorer* e = activeExplorer()) e->paste();
}

void frame::selectAllText() {
    if (terminal* t = activeTerminal()) t->selectAll();
    if (explorer* e = activeExplorer()) e->selectAll();
}

void frame::searchText() {
    if (terminal* t = activeTerminal()) t->openSearch(handle);
}

void frame::toggleSendToAll() {
    sendToAll = !sendToAll;
    tabArea.showSendToAll(sendToAll);
    CheckMenuItem(savedMenu, ID_SEND_TO_ALL, MF_BYCOMMAND | (sendToAll ? MF_CHECKED : MF_UNCHECKED));
    toolBarPane.checkButton(ID_SEND_TO_ALL, sendToAll);
}

// Only what goes into the active terminal is repeated: a terminal that
// receives it must not send it on again, and explorers never get it.
std::vector<terminal*> frame::sendToAllReceivers(const terminal& from) {
    std::vector<terminal*> out;
    if (!sendToAll || activeTerminal() != &from) return out;
    for (terminal* t : tabArea.allTerminals())
        if (t != &from && t->connState() == ConnectionState::Connected) out.push_back(t);
    return out;
}

void frame::typedBytes(terminal& from, const std::string& bytes) {
    for (terminal* t : sendToAllReceivers(from)) t->receiveTyped(bytes);
}

void frame::pastedText(terminal& from, const std::string& text) {
    for (terminal* t : sendToAllReceivers(from)) t->pasteText(text);
}

void frame::renameCurrentTab() { tabArea.renameTab(tabArea.current()); }
void frame::closeAllTabs() { tabArea.closeAllTabs(); }

void frame::sendBreak() {
    terminal* t = activeTerminal();
    if (t && t->session().protocol == ProtocolKind::Serial) t->sendBreak();
}

void frame::logToFile() {
    terminal* t = activeTerminal();
    if (!t) return;
    t->toggleSessionLog(handle);
    // Refreshed after the toggle so that the check mark shows the pane's new logging state. The
    // pane is asked again through updateUi, so a dialog that was cancelled does no harm.
    updateUi(kUiLogging);
}

HWND frame::openLocalSession(const std::u16string& title) {
    SessionInfo session;
    session.protocol = ProtocolKind::Local;
    session.name = title;
    // Filled in by the tab area on success; it stays null if no tab could be opened.
    HWND terminalWindow = nullptr;
    return tabArea.openInNewTab(session, &terminalWindow) ? terminalWindow : nullptr;
}

LRESULT frame::onConnectionState(const void* terminalObject, ConnectionState state) {
    tabArea.onConnectionState(terminalObject, state);
    updateUi(kUiAll);
    return 0;
}

void frame::explorerStateChanged(explorer& pane, ConnectionState state) {
    onConnectionState(static_cast<const window*>(&pane), state);
}

void frame::connectionStateChanged(terminal& pane, ConnectionState state) {
    onConnectionState(static_cast<const window*>(&pane), state);
}

void frame::hostTitleChanged(terminal& pane) {
    // Only a connected session's title: one arriving after the end would
    // outlive it.
    if (settings().KeepSessionTitle || pane.connState() == ConnectionState::Idle) return;
    tabArea.showHostTitle(&pane, pane.titleFromHost());
}

bool frame::isActivePane(const terminal& pane) { return activeTerminal() == &pane; }

LRESULT frame::onContextMenu(LPARAM lParam) {
    // Loaded anew for each click, so its marks are set here from the settings and updateUi does
    // not deal with it.
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_FRAME_POPUP));
    if (!menu) return 0;
    HMENU popup = GetSubMenu(menu, 0);
    const GlobalSettings& s = settings();
    const struct {
        UINT id;
        bool on;
    } checks[] = {
        {ID_POPUP_MENU, s.Menu},
        {ID_POPUP_TOOLBAR, s.Toolbar},
        {ID_POPUP_STATUSBAR, s.Statusbar},
        {ID_POPUP_SESSION_MANAGER, s.SessionManager},
        {ID_POPUP_BUTTONBAR, s.ButtonBar},
    };
    for (const auto& c : checks) {
        CheckMenuItem(popup, c.id, MF_BYCOMMAND | (c.on ? MF_CHECKED : MF_UNCHECKED));
        EnableMenuItem(popup, c.id, MF_BYCOMMAND | (commandAvailable(c.id) ? MF_ENABLED : MF_GRAYED));
    }
    // Returns when the menu is dismissed; the choice arrives later as WM_COMMAND. Only the id
    // travels, so the menu can be destroyed right away, and its submenu goes with it.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 0, handle, nullptr);
    DestroyMenu(menu);
    return 0;
}

LRESULT frame::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return onCreate();
    case WM_CLOSE:
        return onClose();
    case WM_DESTROY:
        return onDestroy();
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) fitToParent();
        return -1;
    case WM_ACTIVATE:
        return onActivate(wParam);
    case WM_SETFOCUS:
        onSetFocus();
        return -1;
    case WM_ERASEBKGND:
        return onEraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(handle, &ps);
        EndPaint(handle, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kLockKeyTimer) onLockKeyTimer();
        if (wParam == kSaveTimer) onSaveTimer();
        return -1;
    case WM_CLIPBOARDUPDATE:
        onClipboardUpdate();
        return -1;
    case WM_CONTEXTMENU:
        return onContextMenu(lParam);
    case WM_NOTIFY:
        return onNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || item->hwndItem != tabArea.hwnd()) return -1;
        tabArea.drawItem(*item);
        return TRUE;
    }
    case WM_COMMAND:
        return onCommand(LOWORD(wParam));
    case splitter::kSplitterMoved:
        return onSplitterMoved(reinterpret_cast<HWND>(wParam), lParam);
    case terminal::kConnectionState:
        return onConnectionState(reinterpret_cast<const void*>(wParam), ConnectionState(int32_t(lParam)));
    case ButtonBarHost::kSendText:
        return onSendText(reinterpret_cast<const char*>(wParam));
    default:
        // A plug-in's host function called on a worker runs here.
        return handleGuiCall(message, wParam, lParam) ? 0 : -1;
    }
}
