// The explorer window: creation and layout, the engine's results, the rows
// of the list, the context menu and keys, the dialogs, drops and pastes.
#include "explorer/explorer.h"

#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "explorer/ExplorerEngine.h"
#include "explorer/ExplorerHost.h"
#include "explorer/RemoteText.h"
#include "explorer/Win32LocalFiles.h"
#include "explorer/dlgCreateFolder.h"
#include "explorer/dlgExisting.h"
#include "explorer/dlgProgress.h"
#include "explorer/dlgRename.h"
#include "explorer/explorerWindowSide.h"
#include "res/resource.h"
#include "ui/Win32ThreadStarter.h"
#include "ui/loginPrompts.h"
#include "ui/tabAreaMessages.h"
#include "ui/wideText.h"

namespace {

// Shows a remote folder as a path bar above a virtual list and turns menu commands, keys, drops
// and pastes into requests to an ExplorerEngine. Outcomes come back as window messages:
// onFinished() takes the result, shows its text, and either replaces the rows or asks for a fresh
// listing. The list paints from rows by index, so sorting or replacing rows must also clear the
// selection and repaint. create() builds the engine and has to come before open(), and closing
// shuts off message handling during destruction.
const listview::Column kColumns[] = {
    {L"Name", 0}, {L"Rights", 80}, {L"Owner", 60}, {L"Group", 60}, {L"Size", 80}, {L"Modify Time", 140},
};

// One starter serves every explorer; it is made on first use and lasts until the program exits.
ThreadStarter& explorerThreads() {
    static Win32ThreadStarter starter;
    return starter;
}

unsigned char lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Compares bytes with only A to Z folded, so the result does not depend on the locale. "README"
// equals "readme", and "ab" comes before "abc".
int compareNames(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d = int(lowerAscii(static_cast<unsigned char>(a[i]))) - int(lowerAscii(static_cast<unsigned char>(b[i])));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The shell icon of a remote name: the extension decides, so it is fetched
// once per extension (and once for folders and "..").
std::u16string iconKey(const RemoteEntry& e) {
    if (e.name == "..") return u"..";
    if (e.isFolder()) return u"/";
    size_t dot = e.name.rfind('.');
    // The key is a dot plus the lowercased extension with its own dot: "photo.JPG" gives "..jpg",
    // and a name without a dot gives just ".".
    std::string ext = dot == std::string::npos ? std::string() : e.name.substr(dot);
    for (char& c : ext) c = char(lowerAscii(static_cast<unsigned char>(c)));
    return u"." + remoteText(ext);
}

}  // namespace

void sortEntries(std::vector<RemoteEntry>& entries, int column, bool ascending) {
    auto byColumn = [column](const RemoteEntry& a, const RemoteEntry& b) {
        switch (column) {
        case 1: return compareNames(a.permissions, b.permissions);
        case 2: return compareNames(a.owner, b.owner);
        case 3: return compareNames(a.group, b.group);
        case 4: return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
        case 5: return a.modifyTime < b.modifyTime ? -1 : (a.modifyTime > b.modifyTime ? 1 : 0);
        // The name column, like an unknown one, counts as a tie here and is decided by the name
        // comparison below.
        default: return 0;
        }
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const RemoteEntry& a, const RemoteEntry& b) {
        // ".." stays on top and folders before files, whichever the order.
        if ((a.name == "..") != (b.name == "..")) return a.name == "..";
        // Returned before the direction is looked at, so a descending sort still lists folders
        // first.
        if (a.isFolder() != b.isFolder()) return a.isFolder();
        int d = byColumn(a, b);
        if (d == 0) d = compareNames(a.name, b.name);
        // Both tests are strict, as std::stable_sort requires: entries that tie compare false
        // either way and keep their order.
        return ascending ? d < 0 : d > 0;
    });
}

std::u16string formatFileTime(uint32_t seconds) {
    ULARGE_INTEGER ticks;
    // FILETIME counts 100-nanosecond ticks from 1601, so seconds are multiplied by ten million and
    // the ticks between 1601 and 1970 are added. Input 0 gives 1970-01-01 00:00:00 UTC.
    ticks.QuadPart = uint64_t(seconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME ft{ticks.LowPart, ticks.HighPart};
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&ft, &utc)) return u"";
    // When the conversion to local time fails, the UTC time is shown instead.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    char text[64];
    snprintf(text, sizeof text, "%4u-%02u-%02u %02u:%02u:%02u", unsigned(local.wYear), unsigned(local.wMonth),
             unsigned(local.wDay), unsigned(local.wHour), unsigned(local.wMinute), unsigned(local.wSecond));
    return remoteText(text);
}

// ---------------------------------------------------------------- lifetime

explorer::explorer(const SessionInfo& session, ExplorerHost& h) : record(session), host(h) {}

explorer::~explorer() {
    // Must come first: DestroyWindow sends messages straight to windowProc(), which returns at
    // once when this is set.
    closing = true;
    if (engine) engine->close();
    // The children go while the object is whole; windowProc ignores them.
    if (handle) DestroyWindow(handle);
    // The pane window is gone by now, so the dialog's WM_DESTROY finds no window to enable.
    progress.reset();
}

ATOM explorer::registerClass() {
    return registerWindowClass(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

void explorer::create(HINSTANCE inst, HWND parentWindow) {
    window::create(inst, parentWindow);
    // WM_CREATE runs inside this call and builds the list and the bar, so list_ can be asked for
    // its busy mark below.
    createChild(L"explorer", WS_VISIBLE);
    if (!handle) return;
    auto side = std::make_unique<explorerWindowSide>(handle, kStateChanged, list_.busyMark());
    // Ownership moves into the engine on the next line. This pointer is kept because the flags it
    // needs exist only once the engine does.
    explorerWindowSide* sideView = side.get();
    engine = std::make_unique<ExplorerEngine>(std::move(side), makeWin32LocalFiles(), explorerThreads());
    sideView->setProgressFlags(engine->progressFlags());
    // The dialog shares the engine's flags object, which is how a cancel or pause in the dialog
    // reaches the transfer.
    progress = std::make_unique<dlgProgress>(instance, handle, engine->progressFlags());
}

LRESULT explorer::onCreate() {
    if (!list_.createList(instance, handle, kColumns, int(std::size(kColumns)), 0)) return -1;
    bar.create(instance, handle);
    bar.onNavigate([this](const std::string& path) { list(path); });
    bar.setHost(record.sshHost);
    return 0;
}

bool explorer::open(bool handedOver) {
    if (!engine) return false;
    bar.setHost(record.sshHost);
    // Needs the password still in record, so it runs before the wipe. The wipe follows whether or
    // not the session started.
    bool started = engine->openSession(record, handedOver);
    // The engine keeps the one copy of the password.
    std::fill(record.password.begin(), record.password.end(), '\0');
    record.password.clear();
    onStateChanged();
    return started;
}

void explorer::moveTo(const RECT& r) {
    if (handle) MoveWindow(handle, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void explorer::layout() {
    RECT client{};
    GetClientRect(handle, &client);
    bar.moveTo({0, 0, client.right, 0});
    // Read after the bar is placed, since the bar's height decides where the list begins.
    const int top = bar.height();
    // In a very low window the bottom never rises above the top: a bar of 24 and a client height
    // of 10 give a list from 24 to 24.
    list_.moveTo({0, top, client.right, std::max<LONG>(top, client.bottom)});
}

void explorer::setFocus() {
    if (list_.hwnd()) SetFocus(list_.hwnd());
}

// ------------------------------------------------------------ what is shown

const SessionInfo& explorer::session() const { return engine ? engine->session() : record; }

ConnectionState explorer::connState() const { return engine ? engine->connection() : ConnectionState::Idle; }

// Counts a selected ".." as well, which selectedRemotePaths() leaves out.
bool explorer::hasSelection() { return selectedRow() >= 0; }

std::u16string explorer::description() const {
    std::u16string text = u"Explorer: " + remoteText(record.sshHost);
    // The rows of a lost connection stay; the status says they are stale.
    if (everConnected && connState() == ConnectionState::Idle) text += u" - not connected";
    return text;
}

void explorer::disconnect() {
    if (!engine) return;
    engine->disconnect();
    list_.setBusy(false);
    onStateChanged();
}

bool explorer::reconnect() {
    if (!engine || connState() != ConnectionState::Idle) return false;
    const std::string folder = currentPath();
    // Uses the engine's session, because the password in record was wiped by open(). The folder
    // shown now is passed along as the one to start in.
    const bool started = engine->openSession(engine->session(), false, folder);
    onStateChanged();
    return started;
}

std::u16string explorer::title() const {
    return record.name.empty() ? remoteText(record.sshHost) : record.name;
}

int explorer::selectedRow(int after) const {
    if (!list_.hwnd()) return -1;
    // Searches below the given row, and -1 starts at the top. With rows 2 and 5 selected,
    // successive calls give 2, 5 and then -1.
    return int(SendMessageW(list_.hwnd(), LVM_GETNEXTITEM, WPARAM(after), LVNI_SELECTED));
}

// The pointer leads into rows and goes stale when a listing replaces them, so it must not be held
// across a dialog. A row out of range gives null.
const RemoteEntry* explorer::rowEntry(int row) const {
    return row >= 0 && size_t(row) < rows.size() ? &rows[size_t(row)] : nullptr;
}

std::vector<std::string> explorer::selectedRemotePaths() const {
    std::vector<std::string> paths;
    const std::string folder = currentPath();
    for (int row = selectedRow(); row >= 0; row = selectedRow(row)) {
        const RemoteEntry* e = rowEntry(row);
        if (!e || e->name == ".." || e->name == ".") continue;
        // The parts are joined as they are, so the folder must end in a slash. In "/srv/" the
        // folder "logs" becomes "/srv/logs/" and the file "a.txt" becomes "/srv/a.txt"; the final
        // slash marks a folder.
        paths.push_back(folder + e->name + (e->isFolder() ? "/" : ""));
    }
    return paths;
}

// ----------------------------------------------------------------- results

void explorer::list(const std::string& path) {
    if (engine) (void)engine->requestList(path);
}

void explorer::showFailure(const std::string& text) {
    MessageBoxW(handle, wz(remoteText(text)), L"Kestrum", MB_ICONINFORMATION);
}

LRESULT explorer::onFinished() {
    ExplorerResult result;
    // Without a waiting result the message is ignored.
    if (!engine || !engine->takeResult(result)) return 0;
    bool refresh = false;
    // A transfer that copied everything it could may still name what it
    // skipped.
    if (!result.text.empty()) showFailure(result.text);
    switch (result.command) {
    case ExplorerCommand::List:
        if (result.ok) applyListing(result);
        break;
    case ExplorerCommand::Delete:
    case ExplorerCommand::Rename:
    case ExplorerCommand::MakeFolder:
        refresh = result.ok;
        break;
    case ExplorerCommand::Upload:
        // Refreshed even when the upload failed, since part of the files may have arrived.
        refresh = true;
        break;
    default:
        break;
    }
    engine->resultApplied();
    list_.setBusy(false);
    POINT p{};
    GetCursorPos(&p);
    // Windows updates the cursor only when the mouse moves, so a pointer resting over the list
    // gets its arrow back here.
    if (WindowFromPoint(p) == list_.hwnd()) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // Comes last, so that the resultApplied() and setBusy(false) above belong to the finished
    // command and not to this new request.
    if (refresh) list(currentPath());
    return 0;
}

void explorer::applyListing(ExplorerResult& result) {
    sortEntries(result.entries, sortColumn, sortAscending);
    rows = std::move(result.entries);
    result.entries.clear();
    // The list holds no rows of its own (LVS_OWNERDATA): it asks for the
    // texts of what it shows, so a folder of any size is in at once.
    HWND lv = list_.hwnd();
    // Index -1 below means every row, and a zero state under this mask clears both selection and
    // focus. The list keeps these by index, so they would otherwise land on unrelated entries of
    // the new folder.
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(lv, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    SendMessageW(lv, LVM_SETITEMCOUNT, WPARAM(rows.size()), 0);
    SendMessageW(lv, LVM_ENSUREVISIBLE, 0, FALSE);
    InvalidateRect(lv, nullptr, TRUE);
    bar.setPath(result.listPath);
    host.refreshCommands(0x20);
}

std::u16string explorer::cellText(const RemoteEntry& e, int column) const {
    switch (column) {
    case 0: return remoteText(e.name);
    case 1: return remoteText(e.permissions);
    case 2: return remoteText(e.owner);
    case 3: return remoteText(e.group);
    case 4: return remoteText(std::to_string(e.size));
    case 5: return formatFileTime(e.modifyTime);
    default: return u"";
    }
}

void explorer::onDisplayInfo(LVITEMW& item) {
    const RemoteEntry* e = rowEntry(item.iItem);
    // The list may ask for a row that rows no longer has; the item is then left as it came.
    if (!e) return;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        const std::u16string text = cellText(*e, item.iSubItem);
        // cchTextMax includes the terminating null, so a buffer of 260 takes at most 259
        // characters and longer text is cut.
        lstrcpynW(item.pszText, wz(text), item.cchTextMax);
    }
    if (item.mask & LVIF_IMAGE) item.iImage = iconFor(*e);
}

// Asks the shell once per key and answers from iconByKey afterwards, which matters because the
// list requests an image for the rows it paints.
int explorer::iconFor(const RemoteEntry& e) {
    const std::u16string key = iconKey(e);
    auto known = iconByKey.find(key);
    if (known != iconByKey.end()) return known->second;
    const bool folder = e.isFolder() || e.name == "..";
    const std::u16string name = e.name == ".." ? u"aa.lnk" : remoteText(e.name);
    SHFILEINFOW info{};
    // SHGFI_USEFILEATTRIBUTES makes the shell judge by name and attributes alone, so the remote
    // file need not exist on this machine.
    DWORD_PTR got = SHGetFileInfoW(wz(name), folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &info,
                                   sizeof info,
                                   SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
    const int systemIndex = got ? info.iIcon : 0;
    int image = -1;
    if (info.hIcon) {
        image = list_.icons().add(systemIndex + 1, info.hIcon);
        // SHGFI_ICON hands over an icon that the caller has to destroy.
        DestroyIcon(info.hIcon);
    } else {
        image = list_.icons().add(systemIndex + 1, nullptr);
    }
    // Stored even when the shell gave no icon, so a failed lookup is not repeated for each row.
    iconByKey[key] = image;
    return image;
}

LRESULT explorer::onStateChanged() {
    const ConnectionState state = connState();
    // The window takes drops only while there is a connection to upload through.
    if (handle) DragAcceptFiles(handle, state == ConnectionState::Connected);
    if (state == ConnectionState::Connected) everConnected = true;
    // This runs both from direct calls and from kStateChanged messages, so the same state can come
    // twice; the host is told only when it differs from the last one.
    if (int(state) != shownState) {
        shownState = int(state);
        host.explorerStateChanged(*this, state);
    }
    return 0;
}

LRESULT explorer::onAskExisting(const ExistingQuestion* question, ExistingReply* reply) {
    if (!question || !reply || closing) return 0;
    // Owned by the progress dialog, so only it (and this pane) waits.
    HWND progressWindow = engine ? static_cast<HWND>(engine->progressFlags()->dialog.load()) : nullptr;
    dlgExisting dlg(instance, progressWindow ? progressWindow : handle, *question);
    // On any other ending the sender's reply keeps the value it arrived with.
    if (dlg.doModal() == IDOK) *reply = dlg.reply;
    return 0;
}

LRESULT explorer::onOpenProgress(WPARAM download) {
    if (!progress) return 0;
    progress->setMode(download ? 1 : 0);
    progress->show();
    return 0;
}

// ---------------------------------------------------------------- commands

void explorer::openRow(int row) {
    const RemoteEntry* e = rowEntry(row);
    // A link is opened as a folder: the server follows it (a link to a
    // file, or a loop, fails with the server's own reason).
    const bool link = e && !e->permissions.empty() && e->permissions[0] == 'l';
    // A plain file, or a row without an entry, does nothing.
    if (e && (e->isFolder() || e->name == ".." || link)) list(bar.childPath(e->name));
}

void explorer::openSelected() {
    const int row = selectedRow();
    // A second selected row below the first means several are selected, and then nothing is
    // opened.
    if (row >= 0 && selectedRow(row) < 0) openRow(row);  // one row, ".." too
}

void explorer::selectAll() {
    HWND lv = list_.hwnd();
    LVITEMW all{};
    all.stateMask = LVIS_SELECTED;
    all.state = LVIS_SELECTED;
    SendMessageW(lv, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&all));
    // ".." is no item of this folder.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name != "..") continue;
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED;
        SendMessageW(lv, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&none));
    }
}

void explorer::sortBy(int column) {
    // A click on the current column flips the direction, and another column starts ascending. Two
    // clicks on a new Size column sort it smallest first, then largest first.
    sortAscending = column == sortColumn ? !sortAscending : true;
    sortColumn = column;
    sortEntries(rows, sortColumn, sortAscending);
    // Selection belongs to row numbers, so after the sort it would mark other entries than the
    // user chose.
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_.hwnd(), LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
    InvalidateRect(list_.hwnd(), nullptr, TRUE);
}

void explorer::downloadSelected() {
    // Collected before the folder dialog opens, because a listing that arrives meanwhile can
    // replace rows and selection.
    std::vector<std::string> paths = selectedRemotePaths();
    if (paths.empty() || !engine) return;
    // The new-style folder dialog needs OLE on this thread. Only a successful call, which includes
    // one that finds it already initialized, is balanced by OleUninitialize.
    HRESULT ole = OleInitialize(nullptr);
    BROWSEINFOW info{};
    info.hwndOwner = handle;
    info.lpszTitle = L"Download to...";
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    WCHAR folder[MAX_PATH] = {};
    // Fails for shell places without a file system path, which then count as nothing picked.
    const bool picked = chosen && SHGetPathFromIDListW(chosen, folder);
    if (chosen) CoTaskMemFree(chosen);
    if (SUCCEEDED(ole)) OleUninitialize();
    if (!picked || folder[0] == 0) return;
    std::string local = utf8From(u16(folder));
    // The check above keeps local from being empty, as back() requires. "C:\data" gains a
    // backslash and "C:\" stays as it is.
    if (local.back() != '\\') local += '\\';
    (void)engine->requestDownload(paths, local);
}

void explorer::upload(const std::vector<std::string>& localPaths) {
    if (!localPaths.empty() && engine) (void)engine->requestUpload(localPaths, currentPath());
}

void explorer::renameSelected() {
    // Renaming works on exactly one row; none or several are ignored.
    if (SendMessageW(list_.hwnd(), LVM_GETSELECTEDCOUNT, 0, 0) != 1) return;
    const RemoteEntry* e = rowEntry(selectedRow());
    if (!e || !engine) return;
    // Copied, because the entry may be replaced by a new listing while the dialog is open.
    const std::string oldName = e->name;
    const std::u16string oldText = remoteText(oldName);
    dlgRename dlg(instance, handle, oldText);
    // An unchanged name counts as a cancel and sends no request.
    if (dlg.doModal() != IDOK || dlg.name == oldText) return;
    const std::string folder = currentPath();
    (void)engine->requestRename(folder + oldName, folder + utf8From(dlg.name));
}

void explorer::deleteSelected() {
    // Taken before the question is asked, so the answer applies to the rows selected at that
    // moment.
    std::vector<std::string> paths = selectedRemotePaths();
    if (paths.empty() || !engine) return;
    if (MessageBoxW(handle, L"Are you sure to delete the selected files?", L"Kestrum", MB_ICONQUESTION | MB_OKCANCEL) ==
        IDOK)
        (void)engine->requestDelete(paths);
}

void explorer::makeFolder() {
    dlgCreateFolder dlg(instance, handle);
    if (dlg.doModal() != IDOK || !engine) return;
    (void)engine->requestMakeFolder(currentPath() + utf8From(dlg.name), dlg.mode);
}

void explorer::copyPath() {
    const std::u16string text = remoteText(currentPath());
    if (!OpenClipboard(host.clipboardOwner())) return;
    EmptyClipboard();
    // CF_UNICODETEXT needs the terminating null, hence the extra character: "/srv/" takes 6 times
    // 2, or 12 bytes.
    const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(block)) {
            memcpy(p, text.c_str(), bytes);
            GlobalUnlock(block);
            // After a successful call the system owns the block, so it is freed here only on
            // failure.
            if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

void explorer::paste() {
    if (!host.clipboardHasFiles() || !OpenClipboard(host.clipboardOwner())) return;
    // This handle stays the property of the clipboard, so it is not released, and it must be read
    // before CloseClipboard.
    if (HANDLE drop = GetClipboardData(CF_HDROP)) uploadDrop(static_cast<HDROP>(drop));
    CloseClipboard();
}

void explorer::uploadDrop(HDROP drop) {
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of dropped files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        // The reported length leaves out the terminating null, but the call writes one. The extra
        // place takes it, and resize() then cuts it off.
        std::u16string wide(length + 1, u'\0');
        DragQueryFileW(drop, i, reinterpret_cast<WCHAR*>(&wide[0]), length + 1);
        wide.resize(length);
        std::string path = utf8From(wide);
        const DWORD attributes = GetFileAttributesW(wz(wide));
        // A folder is marked by a trailing backslash: "C:\data" becomes "C:\data\". When the
        // attributes cannot be read, the path goes on unmarked.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) && path.back() != '\\')
            path += '\\';
        paths.push_back(path);
    }
    upload(paths);
}

LRESULT explorer::onCommand(UINT id) {
    switch (id) {
    // Acts on the row under the menu that onContextMenu() stored, while the download, rename and
    // delete commands act on the selection.
    case ID_EXPLORER_OPEN: openRow(menuRow); break;
    case ID_EXPLORER_DOWNLOAD: downloadSelected(); break;
    case ID_EXPLORER_RENAME: renameSelected(); break;
    case ID_EXPLORER_DELETE: deleteSelected(); break;
    case ID_EXPLORER_PARENT: list(bar.segmentPath(bar.segmentCount() - 2)); break;  // also Backspace
    case ID_EXPLORER_ROOT: list("/"); break;
    case ID_EXPLORER_REFRESH: list(currentPath()); break;
    case ID_EXPLORER_PASTE: paste(); break;
    case ID_EXPLORER_NEW_FOLDER: makeFolder(); break;
    case ID_EXPLORER_COPY_PATH: copyPath(); break;
    default: return -1;
    }
    return 0;
}

void explorer::onKeyDown(WORD key) {
    switch (key) {
    case VK_RETURN: openSelected(); break;
    case VK_DELETE: deleteSelected(); break;
    case VK_F2: renameSelected(); break;
    case VK_F5: list(currentPath()); break;
    case VK_BACK: list(bar.segmentPath(bar.segmentCount() - 2)); break;
    case 'V':
        // GetKeyState sets the high bit while a key is down, which makes the value negative.
        if (GetKeyState(VK_CONTROL) < 0) paste();
        break;
    case 'A':
        if (GetKeyState(VK_CONTROL) < 0) selectAll();
        break;
    default: break;
    }
}

void explorer::onContextMenu(LPARAM lParam) {
    // These macros keep the sign, which screen positions left of or above the main monitor need.
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lParam == -1) {  // from the keyboard: at the list's corner
        screen = {0, 0};
        ClientToScreen(list_.hwnd(), &screen);
    }
    LVHITTESTINFO hit{};
    hit.pt = screen;
    ScreenToClient(list_.hwnd(), &hit.pt);
    // Gives -1 when no row is hit, which selects the second popup below. The value is kept for
    // ID_EXPLORER_OPEN, whose WM_COMMAND arrives after TrackPopupMenu has returned.
    menuRow = int(SendMessageW(list_.hwnd(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_EXPLORER_POPUP));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, menuRow >= 0 ? 0 : 1);
    if (menuRow >= 0) {
        const RemoteEntry* e = rowEntry(menuRow);
        const bool folder = e && (e->isFolder() || e->name == "..");
        EnableMenuItem(popup, ID_EXPLORER_OPEN, MF_BYCOMMAND | (folder ? MF_ENABLED : MF_GRAYED));
    } else {
        EnableMenuItem(popup, ID_EXPLORER_PASTE, MF_BYCOMMAND | (host.clipboardHasFiles() ? MF_ENABLED : MF_GRAYED));
    }
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, handle, nullptr);
    // Destroys the popup too, as it is a submenu of this menu.
    DestroyMenu(menu);
}

LRESULT explorer::onNotify(NMHDR* header) {
    if (!header || header->hwndFrom != list_.hwnd()) return -1;
    switch (header->code) {
    case LVN_KEYDOWN:
        onKeyDown(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
        return 0;
    case LVN_COLUMNCLICK:
        sortBy(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        return 0;
    case LVN_GETDISPINFOW:
        onDisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(header)->item);
        return 0;
    case LVN_ITEMCHANGED:
    // A virtual list reports a range selected in one step, such as by Shift and click, with this
    // code instead of one message per row.
    case LVN_ODSTATECHANGED:
        host.refreshCommands(0x20);
        return 0;
    case NM_SETFOCUS:
        // Cast to window* first, so that the number sent is the address of the base object and not
        // of the derived one.
        SendMessageW(parent, tabAreaMessage::kPaneFocused, 1, reinterpret_cast<LPARAM>(static_cast<window*>(this)));
        return 0;
    case NM_DBLCLK: {
        int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
        // A double click on the empty area carries row -1.
        if (row >= 0) openRow(row);
        return 0;
    }
    default:
        return -1;
    }
}

LRESULT explorer::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // During destruction the children still send messages; -1, the value for anything not handled
    // here, keeps them away from members being torn down.
    if (closing) return -1;
    LRESULT prompt = 0;
    if (answerLoginPrompt(handle, message, wParam, lParam, prompt)) return prompt;
    switch (message) {
    case WM_CREATE:
        return onCreate();
    case WM_SIZE:
        layout();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, which avoids flicker; the bar and the list are laid
        // out over the client area.
        return 1;
    case WM_NOTIFY:
        return onNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_CONTEXTMENU:
        onContextMenu(lParam);
        return 0;
    case WM_COMMAND:
        return onCommand(LOWORD(wParam));
    case WM_DROPFILES:
        // Asked again here, since a drop can be waiting in the queue when the connection ends.
        // DragFinish releases the handle in either case.
        if (connState() == ConnectionState::Connected) uploadDrop(reinterpret_cast<HDROP>(wParam));
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    case explorerMsg::kFinished:
        return onFinished();
    case explorerMsg::kOpenProgress:
        return onOpenProgress(wParam);
    case explorerMsg::kAskExisting:
        return onAskExisting(reinterpret_cast<const ExistingQuestion*>(wParam),
                             reinterpret_cast<ExistingReply*>(lParam));
    case kStateChanged:
        return onStateChanged();
    default:
        return -1;
    }
}
