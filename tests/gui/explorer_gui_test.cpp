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
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "tests/gui/DialogHelpers.h"
#include "tests/gui/ProgramFixture.h"

namespace {

using gui::env;
using gui::writeFile;
using namespace dialogs;
constexpr int kFileNameBox = 0x47c;  // cmb13: the name field of a file dialog

class KestrumExplorer : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        state_ = env("KESTRUM_SSH_STATE");
        port_ = std::atoi(env("KESTRUM_SSH_PORT").c_str());
        ASSERT_FALSE(state_.empty()) << "KESTRUM_SSH_STATE names the sshd.sh state folder";
        const std::string run = state_ + "/port-" + std::to_string(port_);
        if (GetFileAttributesW(wz(dosPath(run + "/ready"))) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no test sshd on port " << port_ << " (needs root)";
        std::vector<std::string> credentials = gui::splitLines(readFileBytes(dosPath(state_ + "/credentials")));
        ASSERT_GE(credentials.size(), 2u);
        user_ = credentials[0];
        password_ = credentials[1];
        const passwd* account = getpwnam(user_.c_str());
        ASSERT_NE(account, nullptr);
        home_ = account->pw_dir;
        uid_ = account->pw_uid;
        gid_ = account->pw_gid;
        CreateDirectoryW(wz(configDir_), nullptr);
        ASSERT_TRUE(writeFile(configDir_ + u"\\known_hosts", readFileBytes(dosPath(run + "/known_hosts"))));
        // A folder of this case in the user's home.
        caseName_ = "case-" + std::to_string(GetTickCount()) + "-" + std::to_string(getpid());
        remoteMakeFolder(caseName_);
    }

    // ---- the server side, as the test user ----
    std::string remote(const std::string& relative) const { return home_ + "/" + relative; }
    void remoteMakeFolder(const std::string& relative, mode_t mode = 0755)
    {
        ASSERT_EQ(mkdir(remote(relative).c_str(), mode), 0) << relative;
        ASSERT_EQ(chown(remote(relative).c_str(), uid_, gid_), 0);
    }
    void remoteWrite(const std::string& relative, const std::string& bytes)
    {
        int fd = open(remote(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << relative;
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        ASSERT_EQ(chown(remote(relative).c_str(), uid_, gid_), 0);
    }
    std::string remoteRead(const std::string& relative) const { return readFileBytes(dosPath(remote(relative))); }
    bool remoteExists(const std::string& relative) const
    {
        struct stat info {};
        return lstat(remote(relative).c_str(), &info) == 0;
    }
    unsigned remoteMode(const std::string& relative) const
    {
        struct stat info {};
        return lstat(remote(relative).c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
    }

    // ---- the program ----
    void openExplorer()
    {
        app_->postCommand(ID_CONNECT);
        HWND dialog = waitForDialog(L"Quick Connect", IDC_PROTOCOL);
        ASSERT_NE(dialog, nullptr) << "no Quick Connect dialog";
        setItemText(dialog, IDC_HOST, "127.0.0.1");
        setItemText(dialog, IDC_PORT, std::to_string(port_));
        setItemText(dialog, IDC_USER, user_);
        SendMessageW(GetDlgItem(dialog, IDC_OPEN_AS_EXPLORER), BM_SETCHECK, BST_CHECKED, 0);
        click(dialog, IDOK);
        ASSERT_TRUE(waitGone(dialog));
        HWND prompt = waitForDialog(nullptr, IDC_LOGIN_PASSWORD);
        ASSERT_NE(prompt, nullptr) << "no password prompt";
        setItemText(prompt, IDC_LOGIN_PASSWORD, password_);
        click(prompt, IDOK);
        ASSERT_TRUE(waitGone(prompt));
        ASSERT_TRUE(waitForIcon(currentTab(), IDI_STATE_CONNECTED)) << "the explorer did not connect";
        ASSERT_TRUE(waitUntil([&] { return rowIndex(".bashrc") >= 0; }, 10000)) << "the home folder was not listed";
    }

    HWND explorerWindow()
    {
        for (HWND w : app_->children(L"MyExplorer"))
            if (IsWindowVisible(w))
                return w;
        return nullptr;
    }
    HWND list()
    {
        HWND e = explorerWindow();
        return e ? FindWindowExW(e, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
    }
    int rowCount() { return int(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0)); }
    std::string cell(int row, int column)
    {
        struct Block {
            LVITEMW item;
            WCHAR text[1024];
        } block{};
        block.item.iSubItem = column;
        block.item.cchTextMax = 1024;
        app_->sendWithBlock(list(), LVM_GETITEMTEXTW, WPARAM(row), &block, sizeof block, [&](char* remote) {
            block.item.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
        });
        block.text[1023] = 0;
        return toUtf8(toU16(block.text));
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (int i = 0, n = rowCount(); i < n; ++i)
            out.push_back(cell(i, 0));
        return out;
    }
    int rowIndex(const std::string& name)
    {
        std::vector<std::string> all = names();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == name)
                return int(i);
        return -1;
    }
    std::string column(int index)
    {
        struct Block {
            LVCOLUMNW column;
            WCHAR text[64];
        } block{};
        block.column.mask = LVCF_TEXT;
        block.column.cchTextMax = 64;
        app_->sendWithBlock(list(), LVM_GETCOLUMNW, WPARAM(index), &block, sizeof block, [&](char* remote) {
            block.column.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
        });
        block.text[63] = 0;
        return toUtf8(toU16(block.text));
    }
    // Selects exactly the named rows.
    void select(const std::vector<std::string>& rows)
    {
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
    void enter(const std::string& folder, const std::string& expectRow)
    {
        select({folder});
        key(VK_RETURN);
        ASSERT_TRUE(waitUntil([&] { return rowIndex(expectRow) >= 0; }, 10000)) << "no " << expectRow << " in " << folder;
    }
    bool waitForRows(const std::vector<std::string>& expected)
    {
        return waitUntil([&] { return names() == expected; }, 10000);
    }

    void shot(const char* name)
    {
        Screenshot s;
        if (s.capture())
            keepScreenshot(s, name);
    }

    std::string state_;
    int port_ = 0;
    std::string user_, password_, home_, caseName_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

std::string bytesOf(size_t n, unsigned seed)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = char((i * 131 + seed * 7 + (i >> 9)) & 0xff);
    return out;
}

TEST_F(KestrumExplorer, ListsInOrderMakesAFolderUploadsDownloadsAndDeletes)
{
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
    const std::vector<std::string> titles = {"Name", "Rights", "Owner", "Group", "Size", "Modify Time"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(column(i), titles[size_t(i)]);
    EXPECT_EQ(app_->statusText(1).find(u"Explorer: 127.0.0.1"), 0u) << toUtf8(app_->statusText(1));

    // Folders first, then names without regard to case; ".." leads.
    enter(c, "alpha.txt");
    ASSERT_TRUE(waitForRows({"..", "sub", "alpha.txt", "Beta.txt", "Zeta.txt"})) << ::testing::PrintToString(names());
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
    ASSERT_TRUE(waitUntil([&] { return rowIndex("made") >= 0; }, 10000)) << "no refresh after the new folder";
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
    Sleep(500);
    setItemText(open, kFileNameBox, "\"one.bin\" \"two.txt\"");
    click(open, IDOK);
    ASSERT_TRUE(waitGone(open));
    ASSERT_TRUE(waitUntil([&] { return rowIndex("one.bin") >= 0 && rowIndex("two.txt") >= 0; }, 20000))
        << ::testing::PrintToString(names());
    EXPECT_TRUE(remoteRead(c + "/one.bin") == one);
    EXPECT_EQ(remoteRead(c + "/two.txt"), two);

    // Download of a folder tree and a file into a chosen local folder.
    const std::u16string down = u"C:\\download-" + fromUtf8(std::to_string(GetTickCount()));
    ASSERT_TRUE(CreateDirectoryW(wz(down), nullptr));
    select({"sub", "alpha.txt"});
    app_->postCommand(ID_DOWNLOAD);
    HWND browse = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr))
            if (IsWindowVisible(w) && FindWindowExW(w, nullptr, WC_TREEVIEWW, nullptr))
                browse = w;
        return browse != nullptr;
    }, 10000)) << "no folder choice";
    std::vector<WCHAR> path(down.begin(), down.end());
    path.push_back(0);
    app_->sendWithBlock(browse, BFFM_SETSELECTIONW, TRUE, path.data(), path.size() * sizeof(WCHAR));
    Sleep(300);
    shot("download-to");
    click(browse, IDOK);
    ASSERT_TRUE(waitGone(browse));
    // Items go in list order: the file after the folder.
    ASSERT_TRUE(waitUntil([&] { return readFileBytes(down + u"\\alpha.txt").size() == 3000; }, 20000))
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

}  // namespace
