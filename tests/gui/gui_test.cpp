// GUI tests: the real program as a user meets it, started and driven from a
// second Wine process (AppDriver) in a throw-away prefix on an Xvfb display.
// ctest runs each case alone (run-gui-test.sh) so every case gets a fresh
// prefix with no configuration file in it.

// Unix headers before windows.h (their types clash otherwise): the
// read-only folder case sets a file-system flag directly.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include <pugixml.hpp>

#include "tests/gui/ProgramFixture.h"

namespace {

// What the main window shows of the "View" settings.
struct ViewState {
    bool menu, toolbar, statusbar;
};

class KestrumGui : public ProgramFixture {
protected:
    ViewState shown() {
        HWND toolbar = app_->child(TOOLBARCLASSNAMEW);
        HWND status = app_->child(STATUSCLASSNAMEW);
        return {app_->hasMenuBar(), toolbar && IsWindowVisible(toolbar),
                status && IsWindowVisible(status)};
    }
};

bool checked(LONG state) { return state != -1 && (state & MF_CHECKED); }
bool grayed(LONG state) { return state != -1 && (state & MF_GRAYED); }

TEST_F(KestrumGui, SecondInstanceExitsZeroAndBringsTheFirstForward) {
    AppDriver& first = launch();
    ASSERT_NE(first.frame(), nullptr);
    PostMessageW(first.frame(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitUntil([&] { return IsIconic(first.frame()) != 0; }, AppDriver::kTimeout));

    DWORD code = 1;
    ASSERT_TRUE(AppDriver::runToEnd(exePath_, AppDriver::kTimeout, code))
        << "the second instance kept running";
    EXPECT_EQ(code, 0u);

    // The first window is restored and in front; there is still one window.
    EXPECT_TRUE(
        waitUntil([&] { return !IsIconic(first.frame()) && IsWindowVisible(first.frame()); },
                  AppDriver::kTimeout));
    EXPECT_TRUE(
        waitUntil([&] { return GetForegroundWindow() == first.frame(); }, AppDriver::kTimeout));
    EXPECT_EQ(FindWindowExW(nullptr, first.frame(), L"KestrumFrame", nullptr), nullptr);
    EXPECT_EQ(FindWindowExW(nullptr, nullptr, L"KestrumFrame", nullptr), first.frame());
    closeApp();
}

// Any process on the desktop can send the main window a message: none may
// make the program read memory through its parameters or end it.
TEST_F(KestrumGui, ForeignMessagesWithBogusPointersLeaveTheProgramRunning) {
    AppDriver& app = launch();
    const UINT call = RegisterWindowMessageW(L"KestrumGuiCall");
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } messages[] = {
        {WM_APP + 1, ID_COPY, 0}, {WM_APP + 2, 0, 0x10},  {WM_APP + 2, 0, LPARAM(-1)},
        {WM_APP + 3, 0x10, 0x10}, {call, 1, 0x10},        {call, WPARAM(-1), LPARAM(-1)},
        {11026, 0x10, 2},         {11026, WPARAM(-1), 7},
    };
    for (const auto& m : messages) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(app.frame(), m.message, m.wParam, m.lParam, SMTO_ABORTIFHUNG, 5000,
                            &result);
        ASSERT_FALSE(app.waitForExit(0)) << "message " << m.message << " ended the program";
    }
    EXPECT_GT(app.statusParts(), 0) << "the window stopped answering";
    closeApp();
}

TEST_F(KestrumGui, WithoutSessionsSessionCommandsAreDisabledAndTheWorkspaceShows) {
    AppDriver& app = launch();
    ASSERT_NE(app.frame(), nullptr);
    EXPECT_EQ(AppDriver::text(app.frame()), u"Kestrum");

    for (UINT id : {ID_DISCONNECT, ID_RECONNECT, ID_CLOSE, ID_COPY, ID_PASTE, ID_SELECT_ALL,
                    ID_SEARCH, ID_LOG_TO_FILE, ID_UPLOAD, ID_DOWNLOAD, ID_CLONE, ID_CLONE_EXPLORER})
        EXPECT_TRUE(grayed(app.menuState(id)))
            << "menu item " << id << " state " << app.menuState(id);
    EXPECT_FALSE(grayed(app.menuState(IDM_EXIT)));

    // Tool bar: every button tied to a session is disabled.
    for (UINT id : {ID_DISCONNECT, ID_RECONNECT, ID_CLOSE, ID_COPY, ID_PASTE, ID_SELECT_ALL,
                    ID_SEARCH, ID_DOWNLOAD, ID_UPLOAD, ID_CLONE, ID_CLONE_EXPLORER}) {
        const LRESULT state = app.toolbarState(id);
        ASSERT_NE(state, -1) << "no tool bar button " << id;
        EXPECT_FALSE(state & TBSTATE_ENABLED) << "tool bar button " << id;
    }
    EXPECT_EQ(app.statusText(0), u"Ready");

    // No tab area: the client area between tool bar and status bar is
    // painted in the application-workspace colour.
    HWND tabs = app.child(WC_TABCONTROLW);
    EXPECT_TRUE(!tabs || !IsWindowVisible(tabs));
    RECT free = AppDriver::clientOnScreen(app.frame());
    free.top = AppDriver::screenRect(app.child(TOOLBARCLASSNAMEW)).bottom;
    free.bottom = AppDriver::screenRect(app.child(STATUSCLASSNAMEW)).top;
    ASSERT_GT(free.bottom - free.top, 100);
    RedrawWindow(app.frame(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Screenshot shot;
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    EXPECT_TRUE(waitUntil([&] { return shot.capture() && shot.coverage(free, workspace) > 0.99; },
                          AppDriver::kTimeout))
        << "workspace share " << shot.coverage(free, workspace);
    keepScreenshot(shot, "no-session");
    closeApp(IDM_EXIT);
}

TEST_F(KestrumGui, HiddenMenuBarComesBackFromTheContextMenu) {
    AppDriver& app = launch();
    ASSERT_TRUE(app.hasMenuBar());
    EXPECT_TRUE(checked(app.menuState(ID_VIEW_MENU)));
    const RECT before = AppDriver::clientOnScreen(app.frame());

    app.command(ID_VIEW_MENU);
    EXPECT_FALSE(app.hasMenuBar());
    EXPECT_EQ(app.menuState(ID_VIEW_MENU), -1);  // no menu bar to ask
    EXPECT_LT(AppDriver::clientOnScreen(app.frame()).top,
              before.top);  // the client area grew upwards

    // Right click on the free client area: the frame's context menu ("&Menu" first).
    const RECT client = AppDriver::clientOnScreen(app.frame());
    app.bringToFront();
    app.rightClick({(client.left + client.right) / 2, (client.top + client.bottom) / 2});
    HWND popup = AppDriver::waitForPopupMenu(AppDriver::kTimeout);
    ASSERT_NE(popup, nullptr) << "no context menu";
    Screenshot shot;
    if (shot.capture()) keepScreenshot(shot, "context-menu");
    app.pressKeys({'M'});
    EXPECT_TRUE(waitUntil([&] { return app.hasMenuBar(); }, AppDriver::kTimeout));
    EXPECT_TRUE(checked(app.menuState(ID_VIEW_MENU)));
    EXPECT_EQ(AppDriver::clientOnScreen(app.frame()).top, before.top);
    closeApp();
}

std::string viewText(const pugi::xml_document& doc, const char* name) {
    return doc.child("Kestrum").child("View").child(name).text().as_string("(missing)");
}

TEST_F(KestrumGui, ViewFlagsAreWrittenAtExitAndInForceAtTheNextStart) {
    AppDriver& app = launch();
    EXPECT_EQ(readConfig(), "") << "a fresh prefix has no configuration";
    app.command(ID_VIEW_TOOLBAR);
    app.command(ID_VIEW_STATUSBAR);
    app.command(ID_VIEW_MENU);
    const ViewState changed = shown();
    EXPECT_FALSE(changed.menu);
    EXPECT_FALSE(changed.toolbar);
    EXPECT_FALSE(changed.statusbar);
    closeApp();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(readConfig().c_str())) << readConfig();
    EXPECT_EQ(viewText(doc, "Menu"), "false");
    EXPECT_EQ(viewText(doc, "Toolbar"), "false");
    EXPECT_EQ(viewText(doc, "Statusbar"), "false");
    EXPECT_EQ(viewText(doc, "SessionManager"), "false");
    EXPECT_EQ(viewText(doc, "ButtonBar"), "false");

    launch();
    const ViewState again = shown();
    EXPECT_FALSE(again.menu);
    EXPECT_FALSE(again.toolbar);
    EXPECT_FALSE(again.statusbar);
    // The tool bar comes back from the context menu (reached over the free area).
    app_->command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(shown().toolbar);
    closeApp(IDM_EXIT);
    ASSERT_TRUE(doc.load_string(readConfig().c_str()));
    EXPECT_EQ(viewText(doc, "Toolbar"), "true");
    EXPECT_EQ(viewText(doc, "Menu"), "false");
}

TEST_F(KestrumGui, SessionManagerAndSplitterWidthSurviveARestart) {
    AppDriver& app = launch();
    if (!app.child(L"MySessionFrame")) GTEST_SKIP() << "this build has no session manager pane";
    app.command(ID_VIEW_SESSION_MANAGER);
    HWND manager = app.child(L"MySessionFrame");
    ASSERT_TRUE(IsWindowVisible(manager));
    EXPECT_EQ(AppDriver::screenRect(manager).right - AppDriver::screenRect(manager).left, 240);

    // Drag the session splitter 100 pixels to the right, as a hand would.
    HWND bar = nullptr;
    for (HWND w : app.children(L"MySplitterBar"))
        if (IsWindowVisible(w)) bar = w;
    ASSERT_NE(bar, nullptr);
    const RECT r = AppDriver::screenRect(bar);
    const POINT grip = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The bar's new left edge is the drop point less half its thickness.
    const RECT client = AppDriver::clientOnScreen(app.frame());
    const int expected = grip.x + 100 - (r.right - r.left) / 2 - client.left;
    const auto width = [&] {
        return AppDriver::screenRect(manager).right - AppDriver::screenRect(manager).left;
    };
    // On a busy machine the press can reach the window before it is in
    // front, and the drag never starts; a user would drag once more.
    bool dragged = false;
    for (int attempt = 0; attempt < 3 && !dragged; ++attempt) {
        app.bringToFront();
        app.leftDrag(grip, {grip.x + 100, grip.y});
        dragged = waitUntil([&] { return width() == expected; },
                            attempt < 2 ? 5000 : AppDriver::kTimeout);
    }
    EXPECT_TRUE(dragged) << "width " << width();
    closeApp();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(readConfig().c_str()));
    pugi::xml_node node = doc.child("Kestrum").child("View").child("SessionManager");
    EXPECT_STREQ(node.text().as_string(), "true");
    EXPECT_EQ(node.attribute("width").as_int(), expected);

    launch();
    manager = app_->child(L"MySessionFrame");
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(IsWindowVisible(manager));
    EXPECT_EQ(AppDriver::screenRect(manager).right - AppDriver::screenRect(manager).left, expected);
    EXPECT_TRUE(app_->toolbarState(ID_VIEW_SESSION_MANAGER) & TBSTATE_CHECKED);
    closeApp();
}

TEST_F(KestrumGui, CraftedConfigurationIsHonouredAtStart) {
    // Written by hand: whitespace, other sections in another order, a
    // Terminal section the view ignores.
    writeConfig(
        "<Kestrum>\n"
        "  <Debug><DataDump>false</DataDump></Debug>\n"
        "  <View>\n"
        "    <Menu>true</Menu>\n"
        "    <Toolbar>false</Toolbar>\n"
        "    <Statusbar>true</Statusbar>\n"
        "    <SessionManager width=\"300\">false</SessionManager>\n"
        "    <ButtonBar>false</ButtonBar>\n"
        "  </View>\n"
        "  <Terminal><ScrollbackSize>900</ScrollbackSize></Terminal>\n"
        "</Kestrum>\n");
    AppDriver& app = launch();
    const ViewState view = shown();
    EXPECT_TRUE(view.menu);
    EXPECT_FALSE(view.toolbar);
    EXPECT_TRUE(view.statusbar);
    EXPECT_FALSE(checked(app.menuState(ID_VIEW_TOOLBAR)));
    EXPECT_TRUE(checked(app.menuState(ID_VIEW_STATUSBAR)));
    EXPECT_TRUE(checked(app.menuState(ID_VIEW_MENU)));
    EXPECT_FALSE(checked(app.menuState(ID_VIEW_SESSION_MANAGER)));
    closeApp();

    // Saved back with the values read, the width included.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(readConfig().c_str()));
    EXPECT_EQ(viewText(doc, "Toolbar"), "false");
    EXPECT_EQ(
        doc.child("Kestrum").child("View").child("SessionManager").attribute("width").as_int(),
        300);
    EXPECT_EQ(doc.child("Kestrum").child("Terminal").child("ScrollbackSize").text().as_int(), 900);
}

// The names in the configuration folder that match pattern ("*" for all).
std::vector<std::u16string> folderEntries(const std::u16string& folder, const char16_t* pattern) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wz(folder + u"\\" + pattern), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::u16string name = toU16(found.cFileName);
        if (name != u"." && name != u"..") names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// The message box the program shows at start-up about its settings file;
// empty when none comes within timeout. The box is closed with OK.
std::u16string startUpMessage(DWORD timeout) {
    HWND box = AppDriver::waitForWindow(L"#32770", L"Kestrum", timeout);
    if (!box) return {};
    const std::u16string text = messageBoxText(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(box); }, AppDriver::kTimeout));
    return text;
}

TEST_F(KestrumGui, UnreadableConfigurationIsKeptAndReportedOnce) {
    const std::string good =
        "<Kestrum><View><Menu>false</Menu><Toolbar>false</Toolbar></View></Kestrum>";
    struct Case {
        const char* what;
        std::string bytes;
        bool folder;  // a folder named kestrum.conf instead of a file
    };
    const Case cases[] = {
        {"cut in a tag", good.substr(0, 12), false},
        {"cut before the last end tag", good.substr(0, good.size() - 4), false},
        {"binary noise", std::string("\x01\x02\xff\x00 garbage", 12), false},
        {"wrong root", "<Other><View><Menu>false</Menu></View></Other>", false},
        {"UTF-16 byte-order mark over 8-bit text", "\xff\xfe" + good, false},
        {"empty file", "", false},
        {"a folder", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(wz(configFile()));
        RemoveDirectoryW(wz(configFile()));
        for (const std::u16string& kept : folderEntries(configDir_, u"kestrum.conf.unreadable-*")) {
            DeleteFileW(wz(configDir_ + u"\\" + kept));
            RemoveDirectoryW(wz(configDir_ + u"\\" + kept));
        }
        if (c.folder) {
            CreateDirectoryW(wz(configDir_), nullptr);
            ASSERT_TRUE(CreateDirectoryW(wz(configFile()), nullptr));
        } else {
            writeConfig(c.bytes);
        }
        launch();
        if (c.folder) {  // one picture of the message for a person to look at
            ASSERT_NE(AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout),
                      nullptr);
            Screenshot shot;
            if (shot.capture()) keepScreenshot(shot, "unreadable-settings");
        }
        const std::u16string message = startUpMessage(AppDriver::kTimeout);
        EXPECT_EQ(startUpMessage(500), u"") << "told twice";
        const std::vector<std::u16string> kept =
            folderEntries(configDir_, u"kestrum.conf.unreadable-*");
        ASSERT_EQ(kept.size(), 1u) << toUtf8(message);
        EXPECT_NE(message.find(configFile() + u"\n"), std::u16string::npos) << toUtf8(message);
        EXPECT_NE(message.find(u"kept as\n" + configDir_ + u"\\" + kept[0]), std::u16string::npos)
            << toUtf8(message);
        const ViewState view = shown();  // the defaults
        EXPECT_TRUE(view.menu);
        EXPECT_TRUE(view.toolbar);
        EXPECT_TRUE(view.statusbar);
        EXPECT_TRUE(checked(app_->menuState(ID_VIEW_TOOLBAR)));
        EXPECT_FALSE(checked(app_->menuState(ID_VIEW_SESSION_MANAGER)));
        closeApp();
        if (!c.folder) {
            EXPECT_EQ(readFileBytes(configDir_ + u"\\" + kept[0]), c.bytes);
        }
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(readConfig().c_str()));
        EXPECT_EQ(viewText(doc, "Menu"), "true");

        // The new file reads: nothing to say at the next start.
        launch();
        EXPECT_EQ(startUpMessage(1500), u"");
        closeApp();
        EXPECT_EQ(folderEntries(configDir_, u"kestrum.conf*"),
                  (std::vector<std::u16string>{u"kestrum.conf", kept[0]}));
    }
    // No file at all is a first start, not a fault.
    DeleteFileW(wz(configFile()));
    launch();
    EXPECT_EQ(startUpMessage(1500), u"");
    closeApp();
}

// FS_IMMUTABLE_FL on the configuration folder, the one way to make a folder
// read-only for root; cleared again when the object goes.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const std::u16string& folder) {
        char* path = wine_get_unix_file_name(wz(folder));
        if (!path) return;
        path_ = path;
        HeapFree(GetProcessHeap(), 0, path);
        set_ = setFlag(true);
    }
    ~ImmutableFolder() {
        if (set_) setFlag(false);
    }
    bool set() const { return set_; }

private:
    bool setFlag(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    std::string path_;
    bool set_ = false;
};

TEST_F(KestrumGui, ReadOnlyConfigurationFolderLosesNothing) {
    const std::string broken = "<Kestrum><View><Menu>fal";
    writeConfig(broken);
    ImmutableFolder readOnly(configDir_);
    if (!readOnly.set())
        GTEST_SKIP() << "the file system cannot make the configuration folder read-only";
    launch();
    const std::u16string message = startUpMessage(AppDriver::kTimeout);
    EXPECT_NE(message.find(configFile() + u"\n"), std::u16string::npos) << toUtf8(message);
    EXPECT_NE(message.find(u"cannot keep the file"), std::u16string::npos) << toUtf8(message);
    EXPECT_TRUE(shown().toolbar);
    closeApp();
    EXPECT_EQ(readConfig(), broken);
    EXPECT_EQ(folderEntries(configDir_, u"*"), std::vector<std::u16string>{u"kestrum.conf"});
}

}  // namespace
