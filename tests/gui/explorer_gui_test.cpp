// GUI tests of the SFTP explorer: the real program, driven from outside,
// opens an explorer through Quick Connect ("Open as explorer") to the
// throw-away OpenSSH server on 127.0.0.1 (tests/servers/sshd.sh), and the
// cases list, enter folders, create, rename, delete, upload and download.
// The server side is prepared and checked with POSIX calls on the test
// user's home folder (this test runs as root, like the server script).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "plugins/test/testPluginCommands.h"
#include "tests/gui/DialogHelpers.h"
#include "tests/gui/ProgramFixture.h"

namespace {

using gui::env;
using gui::writeFile;
using namespace dialogs;
constexpr int kFileNameBox = 0x47c;  // cmb13: the name field of a file dialog

class KestrumExplorer : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        state_ = env("KESTRUM_SSH_STATE");
        port_ = std::atoi(env("KESTRUM_SSH_PORT").c_str());
        ASSERT_FALSE(state_.empty()) << "KESTRUM_SSH_STATE names the sshd.sh state folder";
        const std::string run = state_ + "/port-" + std::to_string(port_);
        if (GetFileAttributesW(wz(dosPath(run + "/ready"))) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no test sshd on port " << port_ << " (needs root)";
        std::vector<std::string> credentials =
            gui::splitLines(readFileBytes(dosPath(state_ + "/credentials")));
        ASSERT_GE(credentials.size(), 2u);
        user_ = credentials[0];
        password_ = credentials[1];
        const passwd* account = getpwnam(user_.c_str());
        ASSERT_NE(account, nullptr);
        home_ = account->pw_dir;
        uid_ = account->pw_uid;
        gid_ = account->pw_gid;
        CreateDirectoryW(wz(configDir_), nullptr);
        knownHosts_ = readFileBytes(dosPath(run + "/known_hosts"));
        ASSERT_TRUE(writeFile(configDir_ + u"\\known_hosts", knownHosts_));
        // A folder of this case in the user's home.
        caseName_ = "case-" + std::to_string(GetTickCount()) + "-" + std::to_string(getpid());
        remoteMakeFolder(caseName_);
    }

    // ---- the server side, as the test user ----
    std::string remote(const std::string& relative) const { return home_ + "/" + relative; }
    void remoteMakeFolder(const std::string& relative, mode_t mode = 0755) {
        ASSERT_EQ(mkdir(remote(relative).c_str(), mode), 0) << relative;
        ASSERT_EQ(chown(remote(relative).c_str(), uid_, gid_), 0);
    }
    void remoteWrite(const std::string& relative, const std::string& bytes) {
        int fd = open(remote(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << relative;
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        ASSERT_EQ(chown(remote(relative).c_str(), uid_, gid_), 0);
    }
    std::string remoteRead(const std::string& relative) const {
        return readFileBytes(dosPath(remote(relative)));
    }
    bool remoteExists(const std::string& relative) const {
        struct stat info {};
        return lstat(remote(relative).c_str(), &info) == 0;
    }
    unsigned remoteMode(const std::string& relative) const {
        struct stat info {};
        return lstat(remote(relative).c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
    }

    // ---- the program ----
    void openExplorer(bool asExplorer = true) {
        app_->postCommand(ID_CONNECT);
        HWND dialog = waitForDialog(L"Quick Connect", IDC_PROTOCOL);
        ASSERT_NE(dialog, nullptr) << "no Quick Connect dialog";
        setItemText(dialog, IDC_HOST, "127.0.0.1");
        setItemText(dialog, IDC_PORT, std::to_string(port_));
        setItemText(dialog, IDC_USER, user_);
        SendMessageW(GetDlgItem(dialog, IDC_OPEN_AS_EXPLORER), BM_SETCHECK,
                     asExplorer ? BST_CHECKED : BST_UNCHECKED, 0);
        click(dialog, IDOK);
        ASSERT_TRUE(waitGone(dialog));
        answerPassword();
        ASSERT_TRUE(waitForIcon(currentTab(), IDI_STATE_CONNECTED))
            << "the session did not connect";
        if (asExplorer) {
            ASSERT_TRUE(waitUntil([&] { return rowIndex(".bashrc") >= 0; }, AppDriver::kTimeout))
                << "the home folder was not listed";
        }
    }
    void answerPassword() {
        HWND prompt = waitForDialog(nullptr, IDC_LOGIN_PASSWORD);
        ASSERT_NE(prompt, nullptr) << "no password prompt";
        setItemText(prompt, IDC_LOGIN_PASSWORD, password_);
        click(prompt, IDOK);
        ASSERT_TRUE(waitGone(prompt));
    }

    HWND explorerWindow() {
        for (HWND w : app_->children(L"MyExplorer"))
            if (IsWindowVisible(w)) return w;
        return nullptr;
    }
    HWND list() {
        HWND e = explorerWindow();
        return e ? FindWindowExW(e, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
    }
    int rowCount() { return int(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0)); }
    std::string cell(int row, int column) {
        struct Block {
            LVITEMW item;
            WCHAR text[1024];
        } block{};
        block.item.iSubItem = column;
        block.item.cchTextMax = 1024;
        app_->sendWithBlock(
            list(), LVM_GETITEMTEXTW, WPARAM(row), &block, sizeof block, [&](char* remote) {
                block.item.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
            });
        block.text[1023] = 0;
        return toUtf8(toU16(block.text));
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0, n = rowCount(); i < n; ++i) out.push_back(cell(i, 0));
        return out;
    }
    int rowIndex(const std::string& name) {
        std::vector<std::string> all = names();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == name) return int(i);
        return -1;
    }
    std::string column(int index) {
        struct Block {
            LVCOLUMNW column;
            WCHAR text[64];
        } block{};
        block.column.mask = LVCF_TEXT;
        block.column.cchTextMax = 64;
        app_->sendWithBlock(
            list(), LVM_GETCOLUMNW, WPARAM(index), &block, sizeof block, [&](char* remote) {
                block.column.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
            });
        block.text[63] = 0;
        return toUtf8(toU16(block.text));
    }
    // Selects exactly the named rows.
    void select(const std::vector<std::string>& rows) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED;
        app_->sendWithBlock(list(), LVM_SETITEMSTATE, WPARAM(-1), &none, sizeof none);
        for (const std::string& name : rows) {
            int row = rowIndex(name);
            ASSERT_GE(row, 0) << name;
            LVITEMW item{};
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            app_->sendWithBlock(list(), LVM_SETITEMSTATE, WPARAM(row), &item, sizeof item);
        }
    }
    // A key pressed in the list (the list tells the explorer, LVN_KEYDOWN).
    void key(WORD virtualKey) { PostMessageW(list(), WM_KEYDOWN, virtualKey, 1); }
    // A command of the context menu, as the menu sends it.
    void menuCommand(UINT id) { PostMessageW(explorerWindow(), WM_COMMAND, id, 0); }
    // Enters a folder of the current one by Enter, and waits for its listing.
    void enter(const std::string& folder, const std::string& expectRow) {
        select({folder});
        key(VK_RETURN);
        ASSERT_TRUE(waitUntil([&] { return rowIndex(expectRow) >= 0; }, AppDriver::kTimeout))
            << "no " << expectRow << " in " << folder;
    }
    bool waitForRows(const std::vector<std::string>& expected) {
        return waitUntil([&] { return names() == expected; }, AppDriver::kTimeout);
    }

    // The screen point inside row's label.
    POINT rowPoint(int row) {
        RECT r{};
        r.left = LVIR_LABEL;
        app_->sendWithBlock(list(), LVM_GETITEMRECT, WPARAM(row), &r, sizeof r);
        POINT p{r.left + 8, (r.top + r.bottom) / 2};
        ClientToScreen(list(), &p);
        return p;
    }
    // The menu bar item's state (MF_GRAYED ...).
    bool menuEnabled(UINT id) { return (app_->menuState(id) & (MF_GRAYED | MF_DISABLED)) == 0; }
    // A file list on the clipboard, as Windows Explorer's Copy leaves it.
    static bool setClipboardFiles(const std::vector<std::u16string>& paths) {
        std::u16string list;
        for (const std::u16string& p : paths) list += p + u'\0';
        list += u'\0';
        HGLOBAL block =
            GlobalAlloc(GMEM_MOVEABLE, sizeof(DROPFILES) + list.size() * sizeof(char16_t));
        if (!block) return false;
        auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
               list.size() * sizeof(char16_t));
        GlobalUnlock(block);
        if (!OpenClipboard(nullptr)) {
            GlobalFree(block);
            return false;
        }
        EmptyClipboard();
        const bool ok = SetClipboardData(CF_HDROP, block) != nullptr;
        CloseClipboard();
        return ok;
    }

    void shot(const char* name) {
        Screenshot s;
        if (s.capture()) keepScreenshot(s, name);
    }

    std::string state_;
    int port_ = 0;
    std::string user_, password_, home_, caseName_, knownHosts_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

std::string bytesOf(size_t n, unsigned seed) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) out[i] = char((i * 131 + seed * 7 + (i >> 9)) & 0xff);
    return out;
}

TEST_F(KestrumExplorer, ListsInOrderMakesAFolderUploadsDownloadsAndDeletes) {
    const std::string c = caseName_;
    remoteWrite(c + "/Zeta.txt", "zeta");
    remoteWrite(c + "/alpha.txt", bytesOf(3000, 1));
    remoteWrite(c + "/Beta.txt", "beta");
    remoteMakeFolder(c + "/sub");
    remoteMakeFolder(c + "/sub/deeper");
    remoteWrite(c + "/sub/inner.bin", bytesOf(300000, 2));
    remoteWrite(c + "/sub/deeper/leaf.txt", "leaf");
    launch();
    openExplorer();
    ASSERT_NE(explorerWindow(), nullptr);
    EXPECT_EQ(tabCount(), 1);
    // The password prompt closed: the keyboard is in the list, not on the frame.
    EXPECT_TRUE(waitUntil(
        [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(GetWindowThreadProcessId(app_->frame(), nullptr), &info) &&
                   info.hwndFocus && GetParent(info.hwndFocus) == explorerWindow();
        },
        AppDriver::kTimeout))
        << "the keyboard focus is not in the explorer";
    const std::vector<std::string> titles = {"Name",  "Rights", "Owner",
                                             "Group", "Size",   "Modify Time"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(column(i), titles[size_t(i)]);
    EXPECT_EQ(app_->statusText(1).find(u"Explorer: 127.0.0.1"), 0u) << toUtf8(app_->statusText(1));

    // Folders first, then names without regard to case; ".." leads.
    enter(c, "alpha.txt");
    ASSERT_TRUE(waitForRows({"..", "sub", "alpha.txt", "Beta.txt", "Zeta.txt"}))
        << ::testing::PrintToString(names());
    const int alpha = rowIndex("alpha.txt");
    EXPECT_EQ(cell(alpha, 1), "-rw-r--r--");
    EXPECT_EQ(cell(alpha, 2), user_);
    EXPECT_EQ(cell(alpha, 4), "3000");
    EXPECT_EQ(cell(alpha, 5).size(), 19u) << cell(alpha, 5);
    shot("listed");

    // New Directory with the mode 0700.
    menuCommand(ID_EXPLORER_NEW_FOLDER);
    HWND create = waitForDialog(L"Create Folder", IDC_FOLDER_NAME);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(itemText(create, IDC_FOLDER_NAME), "New Folder");
    EXPECT_EQ(itemText(create, IDC_FOLDER_OCTAL), "0755");
    EXPECT_FALSE(enabled(create, IDC_MODE_GROUP_R)) << "the boxes wait for Set permissions";
    setItemText(create, IDC_FOLDER_NAME, "  made\t");
    SendMessageW(GetDlgItem(create, IDC_FOLDER_SET_MODE), BM_CLICK, 0, 0);
    EXPECT_TRUE(enabled(create, IDC_MODE_GROUP_R));
    for (int box : {IDC_MODE_GROUP_R, IDC_MODE_GROUP_X, IDC_MODE_OTHERS_R, IDC_MODE_OTHERS_X})
        SendMessageW(GetDlgItem(create, box), BM_CLICK, 0, 0);
    EXPECT_EQ(itemText(create, IDC_FOLDER_OCTAL), "0700");
    click(create, IDOK);
    ASSERT_TRUE(waitGone(create));
    ASSERT_TRUE(waitUntil([&] { return rowIndex("made") >= 0; }, AppDriver::kTimeout))
        << "no refresh after the new folder";
    EXPECT_EQ(remoteMode(c + "/made"), 0700u);

    // Upload: two local files chosen in the frame's file dialog go into
    // the current folder.
    const std::u16string up = u"C:\\upload-" + fromUtf8(std::to_string(GetTickCount()));
    ASSERT_TRUE(CreateDirectoryW(wz(up), nullptr));
    const std::string one = bytesOf(70000, 3), two = "two\r\n";
    ASSERT_TRUE(writeFile(up + u"\\one.bin", one));
    ASSERT_TRUE(writeFile(up + u"\\two.txt", two));
    app_->postCommand(ID_UPLOAD);
    HWND open = waitForDialog(L"Select Files to Upload", kFileNameBox);
    ASSERT_NE(open, nullptr) << "no upload dialog";
    setItemText(open, kFileNameBox, toUtf8(up));
    click(open, IDOK);  // into the folder
    // The dialog empties the name box once it shows the folder.
    ASSERT_TRUE(
        waitUntil([&] { return itemText(open, kFileNameBox).empty(); }, AppDriver::kTimeout))
        << "the dialog did not go into " << toUtf8(up);
    setItemText(open, kFileNameBox, "\"one.bin\" \"two.txt\"");
    click(open, IDOK);
    ASSERT_TRUE(waitGone(open));
    ASSERT_TRUE(
        waitUntil([&] { return rowIndex("one.bin") >= 0 && rowIndex("two.txt") >= 0; }, 20000))
        << ::testing::PrintToString(names());
    EXPECT_TRUE(remoteRead(c + "/one.bin") == one);
    EXPECT_EQ(remoteRead(c + "/two.txt"), two);

    // Download of a folder tree and a file into a chosen local folder.
    const std::u16string down = u"C:\\download-" + fromUtf8(std::to_string(GetTickCount()));
    ASSERT_TRUE(CreateDirectoryW(wz(down), nullptr));
    // A folder of its name is there already, with a shorter copy of one of
    // its files: the folder is asked about (merged), then the file (resumed).
    const std::string inner = bytesOf(300000, 2);
    ASSERT_TRUE(CreateDirectoryW(wz(down + u"\\sub"), nullptr));
    ASSERT_TRUE(writeFile(down + u"\\sub\\inner.bin", inner.substr(0, 1000)));
    select({"sub", "alpha.txt"});
    app_->postCommand(ID_DOWNLOAD);
    ASSERT_TRUE(chooseFolder(*app_, down)) << "no folder choice";
    HWND folderAsk = waitForDialog(L"Folder Exists", IDC_EXISTING_ALL);
    ASSERT_NE(folderAsk, nullptr) << "no question for the folder that exists";
    EXPECT_EQ(itemText(folderAsk, IDC_EXISTING_OVERWRITE), "Merge");
    EXPECT_EQ(itemText(folderAsk, IDC_EXISTING_ALL), "For all remaining folders");
    EXPECT_FALSE(shown(folderAsk, IDC_EXISTING_RESUME));
    shot("folder-exists");
    click(folderAsk, IDC_EXISTING_OVERWRITE);
    ASSERT_TRUE(waitGone(folderAsk));
    HWND fileAsk = waitForDialog(L"File Exists", IDC_EXISTING_ALL);
    ASSERT_NE(fileAsk, nullptr) << "no question for the shorter file";
    EXPECT_TRUE(shown(fileAsk, IDC_EXISTING_RESUME));
    EXPECT_TRUE(enabled(fileAsk, IDC_EXISTING_RESUME));
    click(fileAsk, IDC_EXISTING_RESUME);
    ASSERT_TRUE(waitGone(fileAsk));
    // Items go in list order: the file after the folder.
    ASSERT_TRUE(
        waitUntil([&] { return readFileBytes(down + u"\\alpha.txt").size() == 3000; }, 20000))
        << "the download did not arrive";
    EXPECT_EQ(readFileBytes(down + u"\\sub\\deeper\\leaf.txt"), "leaf");
    EXPECT_TRUE(readFileBytes(down + u"\\sub\\inner.bin") == bytesOf(300000, 2));
    EXPECT_TRUE(readFileBytes(down + u"\\alpha.txt") == bytesOf(3000, 1));

    // Delete asks first; Cancel keeps, OK deletes the selection (".."
    // never counts).
    select({"..", "alpha.txt", "made"});
    key(VK_DELETE);
    HWND ask = waitForDialog(L"Kestrum", 0xFFFF);
    ASSERT_NE(ask, nullptr) << "no delete question";
    EXPECT_EQ(toUtf8(messageBoxText(ask)), "Are you sure to delete the selected files?");
    click(ask, IDCANCEL);
    ASSERT_TRUE(waitGone(ask));
    Sleep(300);
    EXPECT_TRUE(remoteExists(c + "/alpha.txt"));
    key(VK_DELETE);
    ask = waitForDialog(L"Kestrum", 0xFFFF);
    ASSERT_NE(ask, nullptr);
    click(ask, IDOK);
    ASSERT_TRUE(waitGone(ask));
    ASSERT_TRUE(waitForRows({"..", "sub", "Beta.txt", "one.bin", "two.txt", "Zeta.txt"}))
        << ::testing::PrintToString(names());
    EXPECT_FALSE(remoteExists(c + "/alpha.txt"));
    EXPECT_FALSE(remoteExists(c + "/made"));
    EXPECT_TRUE(remoteExists(c + "/sub/deeper/leaf.txt"));
    shot("after-delete");
    closeApp();
}

TEST_F(KestrumExplorer, CloneExplorerBesideATerminalRenamesAndNavigates) {
    const std::string c = caseName_;
    remoteWrite(c + "/old.txt", "old");
    launch();
    openExplorer(false);
    ASSERT_TRUE(app_->children(L"MyExplorer").empty());
    EXPECT_FALSE(menuEnabled(ID_UPLOAD)) << "no upload into a terminal";
    EXPECT_TRUE(menuEnabled(ID_CLONE_EXPLORER));
    // Clone Explorer: an explorer of the same session in the same tab,
    // logged in with the terminal's password (no prompt).
    app_->command(ID_CLONE_EXPLORER);
    ASSERT_TRUE(waitUntil([&] { return rowIndex(".bashrc") >= 0; }, AppDriver::kTimeout))
        << "the clone did not list";
    EXPECT_EQ(tabCount(), 1);
    EXPECT_EQ(terminals().size(), 1u);
    EXPECT_EQ(findDialog(nullptr, IDC_LOGIN_PASSWORD), nullptr);
    // The explorer becomes the active pane when its list takes the focus.
    RECT area = AppDriver::clientOnScreen(list());
    POINT empty{area.left + 40, area.bottom - 20};
    app_->leftDrag(empty, empty);
    ASSERT_TRUE(waitUntil([&] { return menuEnabled(ID_UPLOAD); }, AppDriver::kTimeout))
        << "Upload follows the explorer";
    EXPECT_FALSE(menuEnabled(ID_DOWNLOAD)) << "nothing selected";
    EXPECT_EQ(app_->statusText(1), u"Explorer: 127.0.0.1");
    select({".bashrc"});
    EXPECT_TRUE(waitUntil([&] { return menuEnabled(ID_DOWNLOAD); }, AppDriver::kTimeout))
        << "Download follows the selection";

    // Rename: the old name to start with, blanks refused, the same name
    // sends nothing.
    enter(c, "old.txt");
    select({"old.txt"});
    key(VK_F2);
    HWND rename = waitForDialog(L"Rename", IDC_RENAME_NAME);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(itemText(rename, IDC_RENAME_NAME), "old.txt");
    setItemText(rename, IDC_RENAME_NAME, " \t ");
    EXPECT_FALSE(enabled(rename, IDOK));
    setItemText(rename, IDC_RENAME_NAME, "../escape.txt");
    EXPECT_FALSE(enabled(rename, IDOK)) << "a name that leaves the folder";
    setItemText(rename, IDC_RENAME_NAME, " new name.txt ");
    EXPECT_TRUE(enabled(rename, IDOK));
    click(rename, IDOK);
    ASSERT_TRUE(waitGone(rename));
    ASSERT_TRUE(waitForRows({"..", "new name.txt"})) << ::testing::PrintToString(names());
    EXPECT_EQ(remoteRead(c + "/new name.txt"), "old");

    // ".." opens from the context menu and goes up.
    app_->rightClick(rowPoint(rowIndex("..")));
    ASSERT_NE(AppDriver::waitForPopupMenu(AppDriver::kTimeout), nullptr) << "no context menu";
    app_->pressKeys({VK_DOWN});
    app_->pressKeys({VK_RETURN});
    ASSERT_TRUE(waitUntil([&] { return rowIndex(c) >= 0; }, AppDriver::kTimeout))
        << "Open on .. did not go up";

    // The host segment of the path bar lists "/"; Parent Directory there
    // stays in "/".
    HWND bar = FindWindowExW(explorerWindow(), nullptr, L"MyPathBar", nullptr);
    ASSERT_NE(bar, nullptr);
    RECT barArea = AppDriver::clientOnScreen(bar);
    POINT host{barArea.left + 12, (barArea.top + barArea.bottom) / 2};
    app_->leftDrag(host, host);
    ASSERT_TRUE(waitUntil([&] { return rowIndex("etc") >= 0 && rowIndex("home") >= 0; },
                          AppDriver::kTimeout))
        << ::testing::PrintToString(names());
    shot("root");
    // A command that comes while a listing is on its way is refused, and "/"
    // listed again looks the same: a row selected before shows when the new
    // listing is in (its rows come unselected).
    auto relisted = [&](UINT command) {
        select({"etc"});
        menuCommand(command);
        return waitUntil([&] { return SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0) == 0; },
                         AppDriver::kTimeout);
    };
    // "/" has no parent: the same folder is listed again.
    EXPECT_TRUE(relisted(ID_EXPLORER_PARENT));
    EXPECT_GE(rowIndex("etc"), 0);

    // Files on the clipboard are pasted into the current folder.
    ASSERT_TRUE(relisted(ID_EXPLORER_ROOT));
    select({"home"});
    key(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return rowIndex(home_.substr(home_.rfind('/') + 1)) >= 0; },
                          AppDriver::kTimeout));
    enter(home_.substr(home_.rfind('/') + 1), ".bashrc");
    enter(c, "new name.txt");
    const std::u16string local = u"C:\\paste-" + fromUtf8(std::to_string(GetTickCount()));
    ASSERT_TRUE(CreateDirectoryW(wz(local), nullptr));
    ASSERT_TRUE(CreateDirectoryW(wz(local + u"\\tree"), nullptr));
    ASSERT_TRUE(writeFile(local + u"\\tree\\pasted.txt", "pasted"));
    ASSERT_TRUE(setClipboardFiles({local + u"\\tree"}));
    menuCommand(ID_EXPLORER_PASTE);
    ASSERT_TRUE(waitUntil([&] { return rowIndex("tree") >= 0; }, AppDriver::kTimeout))
        << "the paste did not upload";
    EXPECT_EQ(remoteRead(c + "/tree/pasted.txt"), "pasted");
    shot("pasted");
    closeApp();
}

TEST_F(KestrumExplorer, HeadersSortKeysGoUpLinksOpenAndReconnectReturnsToTheFolder) {
    const std::string c = caseName_;
    remoteMakeFolder(c + "/sub");
    remoteWrite(c + "/sub/inner.txt", "in");
    remoteWrite(c + "/a.txt", "a");
    remoteWrite(c + "/b.txt", "bbbbb");
    // A link to a folder (size 3: "sub") and a link to itself (size 4).
    ASSERT_EQ(symlink("sub", remote(c + "/link").c_str()), 0);
    ASSERT_EQ(symlink("loop", remote(c + "/loop").c_str()), 0);
    ASSERT_EQ(lchown(remote(c + "/link").c_str(), uid_, gid_), 0);
    ASSERT_EQ(lchown(remote(c + "/loop").c_str(), uid_, gid_), 0);
    launch();
    openExplorer();
    enter(c, "b.txt");
    ASSERT_TRUE(waitForRows({"..", "sub", "a.txt", "b.txt", "link", "loop"}))
        << ::testing::PrintToString(names());

    // A click on Size sorts by it, a second turns the order; ".." and the
    // folders stay on top.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list(), LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    RECT sizeRect{};
    app_->sendWithBlock(header, HDM_GETITEMRECT, 4, &sizeRect, sizeof sizeRect);
    POINT sizeHeader{sizeRect.left + 10, (sizeRect.top + sizeRect.bottom) / 2};
    ClientToScreen(header, &sizeHeader);
    app_->leftDrag(sizeHeader, sizeHeader);
    EXPECT_TRUE(waitForRows({"..", "sub", "a.txt", "link", "loop", "b.txt"}))
        << ::testing::PrintToString(names());
    // Farther than a double click reaches, so it is a click of its own.
    POINT again{sizeHeader.x + GetSystemMetrics(SM_CXDOUBLECLK) * 4, sizeHeader.y};
    app_->leftDrag(again, again);
    EXPECT_TRUE(waitForRows({"..", "sub", "b.txt", "loop", "link", "a.txt"}))
        << ::testing::PrintToString(names());

    // Ctrl+A selects every row but "..".
    RECT area = AppDriver::clientOnScreen(list());
    POINT empty{area.left + 40, area.bottom - 20};
    app_->leftDrag(empty, empty);
    app_->pressKeys({VK_CONTROL, 'A'});
    EXPECT_TRUE(waitUntil([&] { return SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0) == 5; },
                          AppDriver::kTimeout))
        << SendMessageW(list(), LVM_GETSELECTEDCOUNT, 0, 0);

    // A link to a folder opens it; a link loop says why it cannot.
    select({"link"});
    key(VK_RETURN);
    ASSERT_TRUE(waitForRows({"..", "inner.txt"})) << ::testing::PrintToString(names());
    // Backspace goes up, Enter on ".." too.
    key(VK_BACK);
    ASSERT_TRUE(waitUntil([&] { return rowIndex("loop") >= 0; }, 10000))
        << "Backspace did not go up";
    select({"loop"});
    key(VK_RETURN);
    HWND box = waitForDialog(L"Kestrum", 0xFFFF);
    ASSERT_NE(box, nullptr) << "no message for the link loop";
    EXPECT_EQ(toUtf8(messageBoxText(box)).rfind("Failed to list the folder ", 0), 0u)
        << toUtf8(messageBoxText(box));
    click(box, IDOK);
    ASSERT_TRUE(waitGone(box));
    enter("sub", "inner.txt");
    select({".."});
    key(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return rowIndex("loop") >= 0; }, 10000))
        << "Enter on .. did not go up";

    // Disconnect ends the connection and Reconnect comes back to this folder.
    EXPECT_TRUE(menuEnabled(ID_DISCONNECT));
    app_->postCommand(ID_DISCONNECT);
    HWND ask = waitForDialog(L"Kestrum", IDYES);
    ASSERT_NE(ask, nullptr) << "no Disconnect question";
    click(ask, IDYES);
    ASSERT_TRUE(waitGone(ask));
    ASSERT_TRUE(waitUntil([&] { return menuEnabled(ID_RECONNECT); }, 10000))
        << "Reconnect stays grey";
    EXPECT_NE(app_->statusText(1).find(u"not connected"), std::u16string::npos)
        << toUtf8(app_->statusText(1));
    remoteWrite(c + "/new.txt", "new");  // seen only in a fresh listing of this folder
    app_->postCommand(ID_RECONNECT);
    ASSERT_TRUE(waitForIcon(currentTab(), IDI_STATE_CONNECTED)) << "the explorer did not reconnect";
    ASSERT_TRUE(waitUntil([&] { return rowIndex("new.txt") >= 0; }, 10000))
        << ::testing::PrintToString(names());
    EXPECT_EQ(app_->statusText(1), u"Explorer: 127.0.0.1");

    // The server goes away while the explorer is idle: the tab and the
    // status say so with no command given and no message box.
    ASSERT_EQ(std::system(("pkill -KILL -u " + user_).c_str()), 0);
    EXPECT_TRUE(waitForIcon(currentTab(), IDI_STATE_DISCONNECTED, 20000))
        << "the lost server went unnoticed";
    EXPECT_TRUE(waitUntil([&] { return menuEnabled(ID_RECONNECT); }, 10000))
        << "Reconnect stays grey";
    EXPECT_NE(app_->statusText(1).find(u"not connected"), std::u16string::npos)
        << toUtf8(app_->statusText(1));
    EXPECT_EQ(findDialog(L"Kestrum", 0xFFFF), nullptr)
        << "a message box for a loss nobody asked about";
    shot("lost-while-idle");
    app_->postCommand(ID_RECONNECT);
    ASSERT_TRUE(waitForIcon(currentTab(), IDI_STATE_CONNECTED)) << "the explorer did not reconnect";
    EXPECT_TRUE(waitUntil([&] { return rowIndex("new.txt") >= 0; }, 10000))
        << ::testing::PrintToString(names());
    closeApp();
}

TEST_F(KestrumExplorer, UnknownHostKeyIsAskedAndCancelLeavesTheExplorerIdle) {
    DeleteFileW(wz(configDir_ + u"\\known_hosts"));
    launch();
    app_->postCommand(ID_CONNECT);
    HWND dialog = waitForDialog(L"Quick Connect", IDC_PROTOCOL);
    ASSERT_NE(dialog, nullptr);
    setItemText(dialog, IDC_HOST, "127.0.0.1");
    setItemText(dialog, IDC_PORT, std::to_string(port_));
    setItemText(dialog, IDC_USER, user_);
    SendMessageW(GetDlgItem(dialog, IDC_OPEN_AS_EXPLORER), BM_SETCHECK, BST_CHECKED, 0);
    click(dialog, IDOK);
    ASSERT_TRUE(waitGone(dialog));
    HWND box = waitForDialog(L"Kestrum", 0xFFFF);
    ASSERT_NE(box, nullptr) << "no host-key question";
    EXPECT_NE(toUtf8(messageBoxText(box)).find("is not known"), std::string::npos);
    click(box, IDCANCEL);
    ASSERT_TRUE(waitGone(box));
    EXPECT_TRUE(waitForIcon(0, IDI_STATE_DISCONNECTED));
    EXPECT_EQ(findDialog(nullptr, IDC_LOGIN_PASSWORD), nullptr) << "nothing of the user was sent";
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(menuEnabled(ID_UPLOAD));
    EXPECT_FALSE(menuEnabled(ID_CLONE_EXPLORER));
    // The pane closes although its worker has ended.
    PostMessageW(app_->frame(), WM_COMMAND, ID_CLOSE, 0);
    HWND ask = waitForDialog(L"Kestrum", 0xFFFF);
    ASSERT_NE(ask, nullptr);
    click(ask, IDOK);
    EXPECT_TRUE(waitUntil([&] { return tabCount() == 0; }, AppDriver::kTimeout));
    closeApp();
}

TEST_F(KestrumExplorer, UnreadableFolderIsReportedAndCancelledUploadLeavesNothing) {
    const std::string c = caseName_;
    remoteWrite(c + "/keep.txt", "keep");
    // Root's folder, closed to the user.
    ASSERT_EQ(mkdir(remote(c + "/closed").c_str(), 0700), 0);
    launch();
    openExplorer();
    enter(c, "keep.txt");
    select({"closed"});
    key(VK_RETURN);
    HWND box = waitForDialog(L"Kestrum", 0xFFFF);
    ASSERT_NE(box, nullptr) << "no message for the unreadable folder";
    const std::string said = toUtf8(messageBoxText(box));
    EXPECT_EQ(said.rfind("Failed to list the folder ", 0), 0u) << said;
    EXPECT_NE(said.find("closed/: Permission denied"), std::string::npos) << said;
    shot("unreadable");
    click(box, IDOK);
    ASSERT_TRUE(waitGone(box));
    EXPECT_TRUE(waitForRows({"..", "closed", "keep.txt"})) << "the rows stay";

    // A large upload, cancelled from its progress dialog: no part of the
    // file stays on the server, and the window answers all along.
    const std::u16string local = u"C:\\big-" + fromUtf8(std::to_string(GetTickCount())) + u".bin";
    {
        HANDLE h = CreateFileW(wz(local), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const std::string chunk = bytesOf(1 << 20, 5);
        DWORD written = 0;
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(WriteFile(h, chunk.data(), DWORD(chunk.size()), &written, nullptr));
        CloseHandle(h);
    }
    app_->postCommand(ID_UPLOAD);
    HWND open = waitForDialog(L"Select Files to Upload", kFileNameBox);
    ASSERT_NE(open, nullptr);
    setItemText(open, kFileNameBox, toUtf8(local));
    click(open, IDOK);
    ASSERT_TRUE(waitGone(open));
    HWND progress = waitForDialog(L"Upload", IDC_PROGRESS_PAUSE);
    ASSERT_NE(progress, nullptr) << "no progress dialog";
    const std::string name = toUtf8(local.substr(3));
    ASSERT_TRUE(waitUntil([&] { return remoteExists(c + "/" + name); }, AppDriver::kTimeout))
        << "the upload did not start";
    DWORD_PTR answer = 0;
    // A thread kept from its messages for 5 s counts as hung: the call then fails at once.
    EXPECT_NE(SendMessageTimeoutW(explorerWindow(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                  AppDriver::kTimeout, &answer),
              0)
        << "the window stopped answering during the transfer";
    // Only the explorer waits for its transfer: the frame, its menus and
    // its other panes stay usable.
    EXPECT_TRUE(IsWindowEnabled(app_->frame()));
    EXPECT_FALSE(IsWindowEnabled(explorerWindow()));
    EXPECT_NE(SendMessageTimeoutW(app_->frame(), WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer), 0);
    shot("uploading");
    click(progress, IDCANCEL);
    ASSERT_TRUE(waitGone(progress));
    EXPECT_TRUE(waitUntil([&] { return !remoteExists(c + "/" + name); }, AppDriver::kTimeout))
        << "a partial file stayed";
    EXPECT_TRUE(waitForRows({"..", "closed", "keep.txt"})) << ::testing::PrintToString(names());
    DeleteFileW(wz(local));
    rmdir(remote(c + "/closed").c_str());
    closeApp();
}

// While an explorer copies, the frame's other tab is a user's as before: a
// click on it and typed keys reach its terminal and come back on its
// screen. The download is paused meanwhile; the server's processes are
// stopped until Pause is pressed, so it cannot end first, however fast the
// machine.
TEST_F(KestrumExplorer, ALocalTabTakesTypedKeysWhileATransferRuns) {
    if (plugins_.empty()) GTEST_SKIP() << "KESTRUM_TEST_PLUGINS names no test plug-ins";
    const std::string c = caseName_;
    const std::string bytes = bytesOf(8 << 20, 9);
    remoteWrite(c + "/big.bin", bytes);
    launchIn(programFolder({testPlugin("ktest_tool")}));
    app_->command(testPlugin::kOpenLocal);
    ASSERT_TRUE(waitForIcon(0, IDI_STATE_CONNECTED)) << "the plug-in's Local session did not start";
    openExplorer();
    ASSERT_EQ(tabCount(), 2);
    enter(c, "big.bin");
    select({"big.bin"});
    const std::u16string down = u"C:\\during-" + fromUtf8(std::to_string(GetTickCount()));
    ASSERT_TRUE(CreateDirectoryW(wz(down), nullptr));

    ASSERT_EQ(std::system(("pkill -STOP -u " + user_).c_str()), 0);
    struct Resume {
        std::string user;
        ~Resume() { (void)std::system(("pkill -CONT -u " + user).c_str()); }
    } resume{user_};
    app_->postCommand(ID_DOWNLOAD);
    ASSERT_TRUE(chooseFolder(*app_, down)) << "no folder choice";
    HWND progress = waitForDialog(L"Download", IDC_PROGRESS_PAUSE);
    ASSERT_NE(progress, nullptr) << "no progress dialog";
    EXPECT_FALSE(IsWindowEnabled(explorerWindow()));
    click(progress, IDC_PROGRESS_PAUSE);
    ASSERT_TRUE(waitUntil([&] { return itemText(progress, IDC_PROGRESS_PAUSE) == "Resume"; },
                          AppDriver::kTimeout));
    ASSERT_EQ(std::system(("pkill -CONT -u " + user_).c_str()), 0);

    // A click on the Local tab, another in its terminal, then keys as the
    // keyboard sends them.
    RECT tab{};
    app_->sendWithBlock(tabs(), TCM_GETITEMRECT, 0, &tab, sizeof tab);
    MapWindowPoints(tabs(), nullptr, reinterpret_cast<POINT*>(&tab), 2);
    const POINT onTab{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    app_->bringToFront();
    app_->leftDrag(onTab, onTab);
    ASSERT_TRUE(waitUntil([&] { return currentTab() == 0 && terminals().size() == 1; },
                          AppDriver::kTimeout))
        << "the Local tab did not come forward";
    HWND terminal = terminals()[0];
    RECT area{};
    GetWindowRect(terminal, &area);
    const POINT inside{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    app_->leftDrag(inside, inside);
    ASSERT_TRUE(waitUntil(
        [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(GetWindowThreadProcessId(app_->frame(), nullptr), &info) &&
                   info.hwndFocus == terminal;
        },
        AppDriver::kTimeout))
        << "the terminal did not take the keyboard";
    const std::u16string typed = u"typed while it copies";
    typeUnicode(typed);
    // The whole screen, as Select All puts it on the clipboard.
    std::string shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            if (OpenClipboard(nullptr)) {
                EmptyClipboard();
                CloseClipboard();
            }
            app_->command(ID_SELECT_ALL);
            waitUntil([&] { return !clipboardUnicode().empty(); }, 2000);
            shown = toUtf8(clipboardUnicode());
            return shown.find(toUtf8(typed)) != std::string::npos;
        },
        AppDriver::kTimeout))
        << "the typed keys are not on the Local terminal's screen:\n"
        << shown;
    EXPECT_TRUE(IsWindow(progress) && IsWindowVisible(progress)) << "the paused download ended";
    shot("typed-during-transfer");

    // Resumed, the download completes.
    click(progress, IDC_PROGRESS_PAUSE);
    ASSERT_TRUE(waitGone(progress));
    EXPECT_TRUE(readFileBytes(down + u"\\big.bin") == bytes) << "the download did not arrive whole";
    DeleteFileW(wz(down + u"\\big.bin"));
    RemoveDirectoryW(wz(down));
    closeApp();
}

}  // namespace
