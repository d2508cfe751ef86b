// explorer: one SFTP explorer pane, the window of class "MyExplorer": a path
// bar over a report list of the current remote folder, the context menu
// (187) and its keys, the Rename and Create Folder dialogs, drops and pastes
// of local files, and the progress dialog of transfers. Every action that
// touches the server becomes one request to the ExplorerEngine, whose worker
// runs it; the window never waits on the network. A request made while the
// engine is busy is dropped.
//
// Threads: every member function runs on the GUI thread. The worker reaches
// the window only through its window handle (explorerWindowSide): prompts
// and results are sent, the progress dialog and state changes posted.
#pragma once
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/SessionInfo.h"
#include "explorer/RemoteEntry.h"
#include "explorer/listview.h"
#include "explorer/pathBar.h"
#include "net/ConnectionState.h"
#include "ui/pane.h"

class ExplorerEngine;
class ExplorerHost;
class dlgProgress;
struct ExplorerResult;
struct ExistingQuestion;
struct ExistingReply;

class explorer : public pane {
public:
    // Posted by the worker's side when the connection state may have
    // changed; the window reads the state from the engine.
    static constexpr UINT kStateChanged = WM_APP + 14;
    // The list's focus is reported to the parent with
    // tabAreaMessage::kPaneFocused.

    explorer(const SessionInfo& session, ExplorerHost& host);
    // Stops the engine (at most 2 s), then the window goes.
    ~explorer() override;

    // Registers "MyExplorer" if needed, creates the window with its list and
    // path bar, then the engine and the progress dialog object.
    void create(HINSTANCE instance, HWND parent) override;
    void moveTo(const RECT& r) override;
    void setFocus() override;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ATOM registerClass() override;
    const WCHAR* className() override { return L"MyExplorer"; }

    // Logs in and lists the start folder (the worker does both). False when
    // the pane has no engine or is already connected.
    bool open(bool handedOver = false);
    void start() override { open(); }
    // Select All (Ctrl+A): every row but "..".
    void selectAll();
    // Disconnect: ends the connection, keeping the rows and the folder.
    void disconnect();
    // Reconnect: logs in again (asking what the session lacks) and lists
    // the folder it showed. False while connected.
    bool reconnect();

    // ---- what the tab area and the main frame read ----
    ConnectionState connState() const override;
    const SessionInfo& session() const;
    SessionInfo sessionCopy() const override { return session(); }
    bool hasSelection() override;
    // "Explorer: host", and " - not connected" once the connection ended.
    std::u16string description() const override;
    // The session's name, else its host.
    std::u16string title() const override;
    // With the protocol; an explorer has no grid and no session log.
    void describe(PaneInfo& out) override;

    // ---- commands of the main frame ----
    // Download of the selected items to a folder the user picks.
    void downloadSelected();
    // Upload of local paths (UTF-8, '\'; folders end in '\') into the
    // current folder.
    void upload(const std::vector<std::string>& localPaths);
    // Upload of the file list on the clipboard (nothing without one).
    void paste();

    // ---- view operations ----
    std::string currentPath() const { return bar.currentPath(); }
    // The remote paths of the selected rows in list order, ".." left out;
    // folders end in "/".
    std::vector<std::string> selectedRemotePaths() const;

private:
    LRESULT onCreate();
    void layout();
    LRESULT onNotify(NMHDR* header);
    LRESULT onCommand(UINT id);
    LRESULT onFinished();
    LRESULT onOpenProgress(WPARAM download);
    void sortBy(int column);
    LRESULT onAskExisting(const ExistingQuestion* question, ExistingReply* reply);
    LRESULT onStateChanged();
    void onContextMenu(LPARAM lParam);
    void onKeyDown(WORD key);
    void applyListing(ExplorerResult& result);
    std::u16string cellText(const RemoteEntry& e, int column) const;
    // LVN_GETDISPINFOW: the text and icon of one cell.
    void onDisplayInfo(LVITEMW& item);
    int iconFor(const RemoteEntry& entry);
    const RemoteEntry* rowEntry(int row) const;
    int selectedRow(int after = -1) const;
    void openRow(int row);
    void openSelected();
    void renameSelected();
    void deleteSelected();
    void makeFolder();
    void copyPath();
    void uploadDrop(HDROP drop);
    void list(const std::string& path);
    void showFailure(const std::string& text);

    SessionInfo record;  // until the engine holds its copy
    ExplorerHost& host;
    std::unique_ptr<ExplorerEngine> engine;
    std::unique_ptr<dlgProgress> progress;
    listview list_;
    pathBar bar;
    std::vector<RemoteEntry> rows;  // row i of the list shows rows[i]
    std::map<std::u16string, int> iconByKey;
    int menuRow = -1;
    int shownState = -1;
    bool closing = false;
    bool everConnected = false;  // a connection was made once
    int sortColumn = 0;          // a click on a header sorts by it
    bool sortAscending = true;   // a second click turns the order
};

// "%4u-%02u-%02u %02u:%02u:%02u" of a time in seconds since 1970 (UTC),
// in the local time zone.
std::u16string formatFileTime(uint32_t seconds);
// The list order: folders first, then names compared byte by byte with
// ASCII letters folded to lower case; equal entries keep their order.
// ".." first, folders before files, then by column (0 name, 1 rights,
// 2 owner, 3 group, 4 size, 5 modify time; ties by name), either way.
void sortEntries(std::vector<RemoteEntry>& entries, int column = 0, bool ascending = true);
