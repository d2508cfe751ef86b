// GUI tests of the tab area and the plug-in host: the real program, started
// by the driver from a program folder of the test's own (a copy of
// kestrum.exe with the plug-in DLLs the case needs beside it), in a
// throw-away prefix on the suite's Xvfb display. The test plug-in
// (plugins/test) answers private commands sent to the main window and
// writes what it saw to a report file beside itself; what a terminal shows
// is read from its caret, which follows the cursor.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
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

constexpr int kIconConnected = IDI_STATE_CONNECTED, kIconDisconnected = IDI_STATE_DISCONNECTED;
constexpr UINT kSampleButton = 40100;  // the sample plug-in's tool-bar command

using gui::env;

class KestrumTabs : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(plugins_.empty())
            << "KESTRUM_TEST_PLUGINS names the folder of the test plug-ins";
    }

    // The suffix comes after the window is shown.
    bool waitForTitle(const std::u16string& title) {
        const bool ok =
            waitUntil([&] { return AppDriver::text(app_->frame()) == title; }, AppDriver::kTimeout);
        if (!ok) ADD_FAILURE() << "title " << toUtf8(AppDriver::text(app_->frame()));
        return ok;
    }

    // A tab's rectangle in screen coordinates.
    RECT tabRect(int index) {
        RECT r{};
        app_->sendWithBlock(tabs(), TCM_GETITEMRECT, index, &r, sizeof r);
        MapWindowPoints(tabs(), nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Splitters inside tabs (the frame's own bar is not the tab control's child).
    std::vector<HWND> tabSplitters() {
        std::vector<HWND> out;
        for (HWND w : visible(L"MySplitterBar"))
            if (GetParent(w) == tabs()) out.push_back(w);
        return out;
    }
    bool waitForTerminals(size_t n) {
        return waitUntil([&] { return terminals().size() == n; }, AppDriver::kTimeout);
    }

    // The test plug-in's Local session as the first tab, once connected;
    // null when it did not come.
    HWND openFirstLocalTerminal() {
        app_->command(testPlugin::kOpenLocal);
        if (!waitForTerminals(1) ||
            !waitUntil([&] { return tabIcon(0) == kIconConnected; }, AppDriver::kTimeout))
            return nullptr;
        return terminals()[0];
    }

    // Answers the program's message box (title "Kestrum") with a button.
    static bool answer(WORD button) {
        HWND box = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout);
        if (!box) return false;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        return waitUntil([&] { return !IsWindow(box); }, AppDriver::kTimeout);
    }

    // The caret's left edge in the terminal's client area, -1 when the
    // terminal does not own the caret. It follows the cursor.
    static int caretX(HWND terminal) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(terminal, nullptr), &info) ||
            info.hwndCaret != terminal)
            return -1;
        return info.rcCaret.left;
    }
    static bool waitForCaret(HWND terminal, int x) {
        return waitUntil([&] { return caretX(terminal) == x; }, AppDriver::kTimeout);
    }
};

TEST_F(KestrumTabs, PluginOpensLocalSessionsInNewTabsWithStateIconsAndTooltips) {
    const std::u16string folder = programFolder({testPlugin("ktest_tool")});
    AppDriver& app = launchIn(folder);
    EXPECT_TRUE(waitForTitle(u"Kestrum - Powered by Tool V1.2.3.4"));
    // The entry point saw the program's version 0.1.0.0, no function for an
    // unknown id and no main window yet.
    EXPECT_TRUE(reported(folder, "ktest_tool", "entry Tool 65536 0 unknown-id 0 main-window 0"));
    EXPECT_FALSE(tabs() && IsWindowVisible(tabs())) << "no tab, no tab area";
    EXPECT_TRUE(reported(folder, "ktest_tool", "update"))
        << "the command-state hook was not called";

    app.command(testPlugin::kOpenLocal);
    ASSERT_TRUE(waitForTerminals(1));
    EXPECT_TRUE(IsWindowVisible(tabs()));
    const HWND first = terminals()[0];
    EXPECT_TRUE(
        reported(folder, "ktest_tool", "open " + std::to_string(reinterpret_cast<INT_PTR>(first))));
    EXPECT_EQ(tabText(0), u"Plug-in Local    ");
    EXPECT_TRUE(waitUntil([&] { return tabIcon(0) == kIconConnected; }, AppDriver::kTimeout))
        << "icon " << tabIcon(0);

    app.command(testPlugin::kOpenLocal);
    ASSERT_TRUE(waitUntil([&] { return tabCount() == 2; }, AppDriver::kTimeout));
    EXPECT_EQ(currentTab(), 1);
    ASSERT_TRUE(waitForTerminals(1)) << "only the current tab's panes show";
    const HWND second = terminals()[0];
    EXPECT_NE(second, first);
    EXPECT_TRUE(waitUntil([&] { return tabIcon(1) == kIconConnected; }, AppDriver::kTimeout));

    // The icon follows the connection: down and up again through the host.
    app.command(testPlugin::kDisconnect);
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "disconnect 1"));
    EXPECT_TRUE(waitUntil([&] { return tabIcon(1) == kIconDisconnected; }, AppDriver::kTimeout))
        << "icon " << tabIcon(1);
    EXPECT_EQ(tabIcon(0), kIconConnected);
    app.command(testPlugin::kConnect);
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "connect 1"));
    EXPECT_TRUE(waitUntil([&] { return tabIcon(1) == kIconConnected; }, AppDriver::kTimeout))
        << "icon " << tabIcon(1);

    app.command(testPlugin::kReportActive);
    EXPECT_TRUE(waitForReport(
        folder, "ktest_tool",
        "active 1 kind 1 protocol 4 window " + std::to_string(reinterpret_cast<INT_PTR>(second))));

    // A click on the first tab shows its pane again and hides the other.
    const RECT r = tabRect(0);
    app.bringToFront();
    app.leftDrag({r.left + 30, (r.top + r.bottom) / 2}, {r.left + 30, (r.top + r.bottom) / 2});
    ASSERT_TRUE(waitUntil([&] { return currentTab() == 0; }, AppDriver::kTimeout));
    EXPECT_TRUE(
        waitUntil([&] { return terminals() == std::vector<HWND>{first}; }, AppDriver::kTimeout));

    // Resting on a tab brings up its session summary.
    HWND tip = reinterpret_cast<HWND>(SendMessageW(tabs(), TCM_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    const RECT r2 = tabRect(1);
    app.leftDrag({r2.left + 30, (r2.top + r2.bottom) / 2},
                 {r2.left + 32, (r2.top + r2.bottom) / 2 + 1});
    EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(tip) != 0; }, AppDriver::kTimeout))
        << "no tooltip";
    Screenshot shot;
    if (shot.capture() && !env("KDRIVER_SHOTS").empty())
        shot.saveBmp(wz(dosPath(env("KDRIVER_SHOTS") + "/tabs-tooltip.bmp")));
    closeApp();
}

TEST_F(KestrumTabs, CloneAndCloseKeepTheTabUntilItsLastPane) {
    AppDriver& app = launchIn(programFolder({testPlugin("ktest_tool")}));
    app.command(testPlugin::kOpenLocal);
    ASSERT_TRUE(waitForTerminals(1));
    // Clone is for connected sessions; Clone Explorer waits for the explorer.
    EXPECT_TRUE(
        waitUntil([&] { return !(app.menuState(ID_CLONE) & MF_GRAYED); }, AppDriver::kTimeout));
    EXPECT_TRUE(app.menuState(ID_CLONE_EXPLORER) & MF_GRAYED);

    app.command(ID_CLONE);
    app.command(ID_CLONE);
    ASSERT_TRUE(waitForTerminals(3));
    EXPECT_EQ(tabCount(), 1);
    EXPECT_EQ(tabSplitters().size(), 2u);
    // Three equal shares side by side.
    std::vector<RECT> panes;
    for (HWND t : terminals()) panes.push_back(AppDriver::screenRect(t));
    std::sort(panes.begin(), panes.end(),
              [](const RECT& a, const RECT& b) { return a.left < b.left; });
    for (const RECT& p : panes) EXPECT_NEAR(p.right - p.left, panes[0].right - panes[0].left, 1);
    EXPECT_EQ(panes[1].left - panes[0].right, 5);

    // Close asks first; Cancel keeps everything.
    app.postCommand(ID_CLOSE);
    ASSERT_TRUE(answer(IDCANCEL));
    EXPECT_EQ(terminals().size(), 3u);

    // Closing one of several panes keeps the tab, twice.
    for (size_t left : {2u, 1u}) {
        app.postCommand(ID_CLOSE);
        ASSERT_TRUE(answer(IDOK));
        ASSERT_TRUE(waitForTerminals(left));
        EXPECT_EQ(tabCount(), 1);
        EXPECT_EQ(tabSplitters().size(), left - 1);
    }
    const RECT display = AppDriver::screenRect(terminals()[0]);
    EXPECT_GT(display.right - display.left, panes[2].right - panes[0].left - 10)
        << "the last pane fills the tab";

    // Closing the last pane closes the tab and the tab area goes.
    app.postCommand(ID_CLOSE);
    ASSERT_TRUE(answer(IDOK));
    EXPECT_TRUE(waitUntil([&] { return tabCount() == 0 && !IsWindowVisible(tabs()); },
                          AppDriver::kTimeout));
    EXPECT_TRUE(terminals().empty());
    EXPECT_TRUE(app.menuState(ID_CLOSE) & MF_GRAYED);
    closeApp();
}

// Equal titles are told apart; a tab renamed from the menu or by a double
// click on its title keeps the name across a reconnect; Close All asks once.
TEST_F(KestrumTabs, TabsAreRenamedNumberedAndClosedAllAtOnce) {
    AppDriver& app = launchIn(programFolder({testPlugin("ktest_tool")}));
    for (int i = 1; i <= 3; ++i) {
        app.command(testPlugin::kOpenLocal);
        ASSERT_TRUE(waitUntil([&] { return tabCount() == i; }, AppDriver::kTimeout));
    }
    EXPECT_EQ(tabText(0), u"Plug-in Local    ");
    EXPECT_EQ(tabText(1), u"Plug-in Local (2)    ");
    EXPECT_EQ(tabText(2), u"Plug-in Local (3)    ");

    const auto rename = [&](const char* name) {
        HWND dialog = dialogs::waitForDialog(L"Rename Tab", IDC_TAB_NAME);
        ASSERT_NE(dialog, nullptr) << "no Rename Tab dialog";
        dialogs::setItemText(dialog, IDC_TAB_NAME, "   ");
        EXPECT_FALSE(dialogs::enabled(dialog, IDOK)) << "a blank name is refused";
        dialogs::setItemText(dialog, IDC_TAB_NAME, name);
        dialogs::click(dialog, IDOK);
        ASSERT_TRUE(dialogs::waitGone(dialog));
    };
    app.postCommand(ID_RENAME_TAB);  // the current tab, the third
    rename(" core-sw ");
    EXPECT_TRUE(waitUntil([&] { return tabText(2) == u"core-sw    "; }, AppDriver::kTimeout))
        << toUtf8(tabText(2));

    app.bringToFront();
    const RECT r = tabRect(0);
    const POINT title{r.left + 30, (r.top + r.bottom) / 2};
    app.leftDrag(title, title);
    app.leftDrag(title, title);
    rename("core-sw");
    EXPECT_TRUE(waitUntil([&] { return tabText(0) == u"core-sw (2)    "; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));
    ASSERT_TRUE(waitUntil([&] { return currentTab() == 0; }, AppDriver::kTimeout));

    // Down and up again: the name stays.
    app.command(testPlugin::kDisconnect);
    EXPECT_TRUE(waitUntil([&] { return tabIcon(0) == kIconDisconnected; }, AppDriver::kTimeout));
    app.command(testPlugin::kConnect);
    EXPECT_TRUE(waitUntil([&] { return tabIcon(0) == kIconConnected; }, AppDriver::kTimeout));
    EXPECT_EQ(tabText(0), u"core-sw (2)    ");

    app.postCommand(ID_CLOSE_ALL);
    ASSERT_TRUE(answer(IDNO));
    EXPECT_EQ(tabCount(), 3);
    app.postCommand(ID_CLOSE_ALL);
    ASSERT_TRUE(answer(IDYES));
    EXPECT_TRUE(waitUntil([&] { return tabCount() == 0; }, AppDriver::kTimeout));
    EXPECT_EQ(AppDriver::waitForWindow(L"#32770", L"Kestrum", 0), nullptr)
        << "asked more than once";
    closeApp();
}

// Send to all: a line typed into the active terminal reaches the three
// connected sessions once each and not the one that is not connected;
// switched off, the next line stays in its own session.
TEST_F(KestrumTabs, SendToAllRepeatsTypedTextInEveryConnectedTerminal) {
    writeConfig("<Kestrum><Debug><DataDump>true</DataDump></Debug></Kestrum>\n");
    AppDriver& app = launchIn(programFolder({testPlugin("ktest_tool")}));
    for (int i = 1; i <= 4; ++i) {
        app.command(testPlugin::kOpenLocal);
        ASSERT_TRUE(waitUntil([&] { return tabCount() == i && tabIcon(i - 1) == kIconConnected; },
                              AppDriver::kTimeout));
    }
    app.command(testPlugin::kDisconnect);  // the fourth, current tab
    ASSERT_TRUE(waitUntil([&] { return tabIcon(3) == kIconDisconnected; }, AppDriver::kTimeout));

    HWND toolbar = nullptr;
    for (HWND w : app.children(L"ToolbarWindow32"))
        if (SendMessageW(w, TB_COMMANDTOINDEX, ID_SEND_TO_ALL, 0) >= 0) toolbar = w;
    ASSERT_NE(toolbar, nullptr) << "no Send to All tool button";
    app.postCommand(ID_SEND_TO_ALL);
    EXPECT_TRUE(
        waitUntil([&] { return SendMessageW(toolbar, TB_ISBUTTONCHECKED, ID_SEND_TO_ALL, 0) != 0; },
                  AppDriver::kTimeout));

    app.bringToFront();
    const RECT r = tabRect(0);
    app.leftDrag({r.left + 30, (r.top + r.bottom) / 2}, {r.left + 30, (r.top + r.bottom) / 2});
    ASSERT_TRUE(waitUntil([&] { return currentTab() == 0; }, AppDriver::kTimeout));
    ASSERT_TRUE(waitForTerminals(1));
    shoot("send-to-all");
    // Every session's dump, without the headers between its chunks.
    const auto received = [&] {
        std::string text = dumps();
        const std::string header = "\r\nRecv:\r\n";
        for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at))
            text.erase(at, header.size());
        return text;
    };
    app.typeText(terminals()[0], u"all-of-you\r");
    EXPECT_TRUE(waitUntil([&] { return dialogs::countOf(received(), "all-of-you") >= 3; },
                          AppDriver::kTimeout))
        << received();

    app.postCommand(ID_SEND_TO_ALL);
    EXPECT_TRUE(
        waitUntil([&] { return SendMessageW(toolbar, TB_ISBUTTONCHECKED, ID_SEND_TO_ALL, 0) == 0; },
                  AppDriver::kTimeout));
    app.typeText(terminals()[0], u"only-me\r");
    EXPECT_TRUE(waitUntil([&] { return dialogs::countOf(received(), "only-me") >= 1; },
                          AppDriver::kTimeout));
    // The first line once in each connected session, never more.
    EXPECT_EQ(dialogs::countOf(received(), "all-of-you"), 3u);
    EXPECT_EQ(dialogs::countOf(received(), "only-me"), 1u);
    closeApp();
}

TEST_F(KestrumTabs, TabCloseButtonAsksAndClosesWithoutSelectingTheTab) {
    AppDriver& app = launchIn(programFolder({testPlugin("ktest_tool")}));
    app.command(testPlugin::kOpenLocal);
    app.command(testPlugin::kOpenLocal);
    ASSERT_TRUE(
        waitUntil([&] { return tabCount() == 2 && currentTab() == 1; }, AppDriver::kTimeout));
    app.bringToFront();

    // The close button sits at the right end of the first tab's item.
    auto closeButton = [&] {
        const RECT r = tabRect(0);
        return POINT{r.right - GetSystemMetrics(SM_CXEDGE) - 10, (r.top + r.bottom) / 2 + 2};
    };
    app.leftDrag(closeButton(), closeButton());
    ASSERT_TRUE(answer(IDNO));
    EXPECT_EQ(tabCount(), 2);
    EXPECT_EQ(currentTab(), 1) << "a click on a close button does not select the tab";

    // Pressed on the button, released off it: nothing happens.
    const POINT off = {tabRect(0).left + 20, closeButton().y};
    app.leftDrag(closeButton(), off);
    Sleep(300);
    EXPECT_EQ(AppDriver::waitForWindow(L"#32770", L"Kestrum", 0), nullptr);
    EXPECT_EQ(tabCount(), 2);

    app.leftDrag(closeButton(), closeButton());
    ASSERT_TRUE(answer(IDYES));
    EXPECT_TRUE(waitUntil([&] { return tabCount() == 1; }, AppDriver::kTimeout));
    EXPECT_EQ(currentTab(), 0);
    EXPECT_TRUE(waitForTerminals(1));
    closeApp();
}

// Closing a tab that is not the current one keeps the current tab current
// and shown; closing the current one makes its neighbour current. Tabs A, B,
// C with C current; each position closed in turn.
TEST_F(KestrumTabs, ClosingATabKeepsTheCurrentTabCurrentAndShown) {
    AppDriver& app = launchIn(programFolder({testPlugin("ktest_tool")}));
    app.bringToFront();
    std::vector<HWND> order;  // the terminal of each tab, in tab order
    auto fillToThree = [&] {
        while (order.size() < 3) {
            app.command(testPlugin::kOpenLocal);
            const size_t n = order.size() + 1;
            ASSERT_TRUE(waitUntil(
                [&] {
                    return size_t(tabCount()) == n && terminals().size() == 1 &&
                           std::find(order.begin(), order.end(), terminals()[0]) == order.end();
                },
                AppDriver::kTimeout));
            order.push_back(terminals()[0]);
        }
        ASSERT_EQ(currentTab(), 2);
    };
    for (int closing : {0, 1, 2}) {
        SCOPED_TRACE("closing tab " + std::to_string(closing));
        fillToThree();
        const RECT r = tabRect(closing);
        const POINT closeButton{r.right - GetSystemMetrics(SM_CXEDGE) - 10,
                                (r.top + r.bottom) / 2 + 2};
        app.leftDrag(closeButton, closeButton);
        ASSERT_TRUE(answer(IDYES));
        ASSERT_TRUE(waitUntil([&] { return tabCount() == 2; }, AppDriver::kTimeout));
        const HWND expected = closing == 2 ? order[1] : order[2];
        EXPECT_EQ(currentTab(), 1);
        ASSERT_TRUE(waitUntil([&] { return terminals().size() == 1; }, AppDriver::kTimeout));
        EXPECT_EQ(terminals()[0], expected)
            << "the highlighted tab's terminal is not the one shown";
        order.erase(order.begin() + closing);
    }
    closeApp();
}

// Closing the program with live sessions: every session ends and every
// close notification arrives before the program does.
TEST_F(KestrumTabs, ExitWithLiveSessionsDeliversEveryCloseNotification) {
    const std::u16string folder = programFolder({testPlugin("ktest_tool")});
    AppDriver& app = launchIn(folder);
    std::vector<HWND> opened;
    for (int i = 0; i < 3; ++i) {
        app.command(testPlugin::kOpenLocal);
        ASSERT_TRUE(waitUntil([&] { return tabCount() == i + 1 && tabIcon(i) == kIconConnected; },
                              AppDriver::kTimeout));
        opened.push_back(terminals()[0]);
    }
    closeApp();
    for (HWND t : opened)
        EXPECT_TRUE(reported(folder, "ktest_tool",
                             "closed " + std::to_string(reinterpret_cast<INT_PTR>(t))))
            << "no close notification for a terminal open at exit";
}

// Closing the window with connected sessions asks once, whichever way it is
// closed; Cancel keeps every session, OK ends them all.
TEST_F(KestrumTabs, ClosingTheWindowWithConnectedSessionsAsksOnceCancelKeepsThem) {
    AppDriver& app = launchIn(programFolder({testPlugin("ktest_tool")}));
    app.answerExitQuestion(false);
    for (int i = 0; i < 2; ++i) {
        app.command(testPlugin::kOpenLocal);
        ASSERT_TRUE(waitUntil([&] { return tabCount() == i + 1 && tabIcon(i) == kIconConnected; },
                              AppDriver::kTimeout));
    }
    auto question = [&] {
        HWND box = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout);
        return box ? AppDriver::text(GetDlgItem(box, 0xFFFF)) : u"(no question)";
    };
    PostMessageW(app.frame(), WM_CLOSE, 0, 0);
    EXPECT_EQ(question(), u"2 sessions are connected. Close them and exit?");
    ASSERT_TRUE(answer(IDCANCEL));
    EXPECT_TRUE(IsWindowVisible(app.frame()));
    EXPECT_EQ(tabCount(), 2);
    EXPECT_EQ(tabIcon(0), kIconConnected);
    EXPECT_EQ(tabIcon(1), kIconConnected);

    // An idle session does not count.
    app.postCommand(ID_DISCONNECT);
    ASSERT_TRUE(answer(IDYES));
    ASSERT_TRUE(waitUntil([&] { return tabIcon(1) == kIconDisconnected; }, AppDriver::kTimeout));
    app.postCommand(IDM_EXIT);
    EXPECT_EQ(question(), u"1 session is connected. Close it and exit?");
    ASSERT_TRUE(answer(IDOK));
    DWORD code = 1;
    ASSERT_TRUE(app.waitForExit(AppDriver::kTimeout, &code));
    EXPECT_EQ(code, 0u);
}

// With ConfirmExit off the window closes at once, connected sessions and
// all, and each of them is closed on the way out.
TEST_F(KestrumTabs, WithConfirmExitOffClosingTheWindowAsksNothing) {
    writeConfig("<Kestrum><Terminal><ConfirmExit>0</ConfirmExit></Terminal></Kestrum>\n");
    const std::u16string folder = programFolder({testPlugin("ktest_tool")});
    AppDriver& app = launchIn(folder);
    app.answerExitQuestion(false);
    std::vector<HWND> opened;
    for (int i = 0; i < 2; ++i) {
        app.command(testPlugin::kOpenLocal);
        ASSERT_TRUE(waitUntil([&] { return tabCount() == i + 1 && tabIcon(i) == kIconConnected; },
                              AppDriver::kTimeout));
        opened.push_back(terminals()[0]);
    }
    PostMessageW(app.frame(), WM_CLOSE, 0, 0);
    DWORD code = 1;
    ASSERT_TRUE(app.waitForExit(AppDriver::kTimeout, &code)) << "the program did not end";
    EXPECT_EQ(code, 0u);
    for (HWND t : opened)
        EXPECT_TRUE(reported(folder, "ktest_tool",
                             "closed " + std::to_string(reinterpret_cast<INT_PTR>(t))));
}

// With KeepSessionTitle on the tab keeps the session's own name whatever
// title the host sets.
TEST_F(KestrumTabs, WithKeepSessionTitleTheHostTitleLeavesTheTabAlone) {
    writeConfig("<Kestrum><Terminal><KeepSessionTitle>1</KeepSessionTitle></Terminal></Kestrum>\n");
    launchIn(programFolder({testPlugin("ktest_tool")}));
    const HWND terminal = openFirstLocalTerminal();
    ASSERT_NE(terminal, nullptr);
    const std::u16string own = tabText(0);
    app_->bringToFront();
    ASSERT_TRUE(waitUntil([&] { return caretX(terminal) >= 0; }, AppDriver::kTimeout))
        << "the terminal has no caret";
    app_->typeText(terminal, u"\x1b]0;build-42\x07\x1b]2;other\x1b\\");
    // Two echoed characters after the titles, each seen to move the caret:
    // the second one's paint is asked for after the titles were handed to
    // the window, so the tab has had them by then.
    for (const char16_t* typed : {u"a", u"b"}) {
        const int before = caretX(terminal);
        app_->typeText(terminal, typed);
        ASSERT_TRUE(waitUntil([&] { return caretX(terminal) > before; }, AppDriver::kTimeout));
    }
    EXPECT_EQ(tabText(0), own) << toUtf8(tabText(0));
    closeApp();
}

// A title the host sets (OSC 0 or 2) names the tab while the session runs,
// unless the user has named the tab.
TEST_F(KestrumTabs, HostTitleNamesTheTabUntilTheSessionEnds) {
    launchIn(programFolder({testPlugin("ktest_tool")}));
    const HWND terminal = openFirstLocalTerminal();
    ASSERT_NE(terminal, nullptr);
    const std::u16string own = tabText(0);
    // The local session echoes what is typed, so the terminal reads it.
    app_->typeText(terminal, u"\x1b]0;build-42\x07");
    EXPECT_TRUE(waitUntil([&] { return tabText(0) == u"build-42    "; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));
    app_->typeText(terminal, u"\x1b]2;\x00e9t\x00e9 \x20ac\x1b\\");
    EXPECT_TRUE(
        waitUntil([&] { return tabText(0) == u"\x00e9t\x00e9 \x20ac    "; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));
    app_->postCommand(ID_DISCONNECT);
    ASSERT_TRUE(answer(IDYES));
    EXPECT_TRUE(waitUntil([&] { return tabText(0) == own; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));

    // A name the user gives while a host's title is shown takes its place.
    app_->command(testPlugin::kConnect);
    ASSERT_TRUE(waitUntil([&] { return tabIcon(0) == kIconConnected; }, AppDriver::kTimeout));
    app_->typeText(terminal, u"\x1b]0;build-43\x07");
    ASSERT_TRUE(waitUntil([&] { return tabText(0) == u"build-43    "; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));
    app_->postCommand(ID_RENAME_TAB);
    HWND dialog = dialogs::waitForDialog(L"Rename Tab", IDC_TAB_NAME);
    ASSERT_NE(dialog, nullptr) << "no Rename Tab dialog";
    dialogs::setItemText(dialog, IDC_TAB_NAME, "mine");
    dialogs::click(dialog, IDOK);
    ASSERT_TRUE(dialogs::waitGone(dialog));
    EXPECT_TRUE(waitUntil([&] { return tabText(0) == u"mine    "; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));
    app_->command(testPlugin::kDisconnect);
    EXPECT_TRUE(waitUntil([&] { return tabIcon(0) == kIconDisconnected; }, AppDriver::kTimeout));
    closeApp();
}

// A plug-in calls host functions from its receive filter, on the worker,
// while the GUI thread opens and closes tabs: the answers come from the GUI
// thread, so nothing walks the tab area while it changes.
TEST_F(KestrumTabs, HostFunctionsFromAFilterWhileTabsComeAndGo) {
    const std::u16string folder = programFolder({testPlugin("ktest_tool")});
    AppDriver& app = launchIn(folder);
    app.command(testPlugin::kOpenLocal);
    ASSERT_TRUE(waitUntil([&] { return tabCount() == 1 && tabIcon(0) == kIconConnected; },
                          AppDriver::kTimeout));
    const HWND filtered = terminals()[0];
    app.command(testPlugin::kHostCallsFilter);
    ASSERT_TRUE(reported(folder, "ktest_tool", "filter host-calls 1"));
    for (int round = 0; round < 8; ++round) {
        app.command(testPlugin::kOpenLocal);
        app.typeText(filtered, fromUtf8(std::string(200, char('a' + round))));
        ASSERT_TRUE(waitUntil([&] { return tabCount() == 2; }, AppDriver::kTimeout));
        app.postCommand(ID_CLOSE);
        ASSERT_TRUE(answer(IDOK));
        ASSERT_TRUE(waitUntil([&] { return tabCount() == 1; }, AppDriver::kTimeout));
        ASSERT_FALSE(app.waitForExit(0)) << "the program ended";
    }
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "host-calls 3"));
    closeApp();
}

TEST_F(KestrumTabs, ReceiveFilterDropsOrReplacesAndSendTextFormatsItsArguments) {
    const std::u16string folder = programFolder({testPlugin("ktest_tool")});
    AppDriver& app = launchIn(folder);
    const HWND terminal = openFirstLocalTerminal();
    ASSERT_NE(terminal, nullptr);
    app.bringToFront();
    ASSERT_TRUE(waitUntil([&] { return caretX(terminal) >= 0; }, AppDriver::kTimeout))
        << "the terminal has no caret";

    // Two characters through the local loop, one at a time: the width of a
    // cell. The first paint puts the caret at the margin (3 pixels in), and
    // each echo then moves it once.
    const int start = 3;
    ASSERT_TRUE(waitForCaret(terminal, start)) << "caret " << caretX(terminal);
    app.typeText(terminal, u"x");
    ASSERT_TRUE(waitUntil([&] { return caretX(terminal) > start; }, AppDriver::kTimeout));
    const int afterX = caretX(terminal);
    app.typeText(terminal, u"y");
    ASSERT_TRUE(waitUntil([&] { return caretX(terminal) > afterX; }, AppDriver::kTimeout));
    const int home = caretX(terminal);
    const int cell = home - afterX;

    app.command(testPlugin::kDropFilter);
    ASSERT_TRUE(reported(folder, "ktest_tool", "filter drop 1"));
    app.typeText(terminal, u"ab");
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "drop a"));
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "drop b"));
    Sleep(200);
    EXPECT_EQ(caretX(terminal), home) << "dropped chunks show nothing";

    // Each chunk comes back as "[<upper case>]".
    app.command(testPlugin::kReplaceFilter);
    app.typeText(terminal, u"cd");
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "replace d"));
    EXPECT_TRUE(waitForCaret(terminal, home + 6 * cell)) << "caret " << caretX(terminal);

    // Without a filter, the argument-list host function: "fmt-42:beef".
    app.command(testPlugin::kClearFilter);
    app.command(testPlugin::kSendText);
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "sent 11"));
    EXPECT_TRUE(waitForCaret(terminal, home + 17 * cell)) << "caret " << caretX(terminal);
    Screenshot shot;
    if (shot.capture() && !env("KDRIVER_SHOTS").empty())
        shot.saveBmp(wz(dosPath(env("KDRIVER_SHOTS") + "/filters.bmp")));
    closeApp();
}

TEST_F(KestrumTabs, FilterReturningBrokenLengthsDoesNotCrashTheProgram) {
    const std::u16string folder = programFolder({testPlugin("ktest_tool")});
    AppDriver& app = launchIn(folder);
    const HWND terminal = openFirstLocalTerminal();
    ASSERT_NE(terminal, nullptr);

    app.command(testPlugin::kGarbageFilter);
    // Twelve chunks: every broken answer twice.
    app.typeText(terminal, u"0123456789ab");
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(waitForReport(folder, "ktest_tool", "garbage " + std::to_string(i)));
    EXPECT_TRUE(
        waitUntil([&] { return report(folder, "ktest_tool").size() >= 14; }, AppDriver::kTimeout));

    // Still alive and answering, and the terminal still receives.
    ASSERT_FALSE(app.waitForExit(0)) << "the program ended";
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(app.frame(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                    AppDriver::kTimeout, &result))
        << "no answer";
    app.command(testPlugin::kReplaceFilter);
    app.typeText(terminal, u"q");
    EXPECT_TRUE(waitForReport(folder, "ktest_tool", "replace q"));
    EXPECT_TRUE(IsWindow(terminal));
    closeApp();
}

TEST_F(KestrumTabs, OnlyTheFirstOfTwoPluginDllsIsLoaded) {
    const std::u16string folder = programFolder(
        {testPlugin("ktest_noentry"), testPlugin("ktest_second"), testPlugin("ktest_tool")});
    // The order the file system lists them decides; a DLL without the entry
    // point does not count.
    std::string expected;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wz(folder + u"\\*.dll"), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::string name = toUtf8(toU16(found.cFileName));
        if (name == "ktest_tool.dll" || name == "ktest_second.dll")
            expected = name.substr(0, name.size() - 4);
    } while (expected.empty() && FindNextFileW(search, &found));
    FindClose(search);
    ASSERT_FALSE(expected.empty());
    const std::string other = expected == "ktest_tool" ? "ktest_second" : "ktest_tool";

    launchIn(folder);
    EXPECT_TRUE(reported(folder, expected.c_str(),
                         "entry " + std::string(expected == "ktest_tool" ? "Tool" : "Second") +
                             " 65536 0 unknown-id 0 main-window 0"))
        << expected << " was not started";
    EXPECT_TRUE(report(folder, other.c_str()).empty()) << other << " was started too";
    EXPECT_TRUE(report(folder, "ktest_noentry").empty());
    EXPECT_TRUE(waitForTitle(expected == "ktest_tool" ? u"Kestrum - Powered by Tool V1.2.3.4"
                                                      : u"Kestrum - Powered by Second V5.6.7.8"));
    closeApp();
}

TEST_F(KestrumTabs, SamplePluginButtonOpensALocalTerminal) {
    const std::string sample = env("KESTRUM_SAMPLE_PLUGIN");
    ASSERT_FALSE(sample.empty()) << "KESTRUM_SAMPLE_PLUGIN names the sample plug-in";
    AppDriver& app = launchIn(programFolder({dosPath(sample)}));
    EXPECT_TRUE(waitForTitle(u"Kestrum - Powered by Kestrum Sample V1.0.0.0"));

    // Right after "Connect to host", enabled, with its tooltip as text.
    HWND toolbar = app.child(TOOLBARCLASSNAMEW);
    const LRESULT index = SendMessageW(toolbar, TB_COMMANDTOINDEX, kSampleButton, 0);
    ASSERT_GE(index, 0) << "no sample button";
    EXPECT_EQ(index, SendMessageW(toolbar, TB_COMMANDTOINDEX, 32771, 0) + 1);
    EXPECT_TRUE(app.toolbarState(kSampleButton) & TBSTATE_ENABLED);
    WCHAR text[64] = {};
    app.sendWithBlock(toolbar, TB_GETBUTTONTEXTW, kSampleButton, text, sizeof text);
    EXPECT_EQ(toU16(text), u"New Local Session");

    // A click on it: a Local terminal in a new tab that takes what is typed.
    RECT button{};
    app.sendWithBlock(toolbar, TB_GETRECT, kSampleButton, &button, sizeof button);
    MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&button), 2);
    const POINT centre = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    app.bringToFront();
    app.leftDrag(centre, centre);
    ASSERT_TRUE(waitForTerminals(1));
    EXPECT_EQ(tabText(0), u"Local Terminal    ");
    const HWND terminal = terminals()[0];
    ASSERT_TRUE(waitUntil([&] { return caretX(terminal) >= 0 && tabIcon(0) == kIconConnected; },
                          AppDriver::kTimeout));
    const int home = caretX(terminal);
    app.typeText(terminal, u"hi");
    EXPECT_TRUE(waitUntil([&] { return caretX(terminal) > home; }, AppDriver::kTimeout))
        << "typed text did not show";
    closeApp();
}

}  // namespace
