// Tests of the window framework and the main frame, run in-process under
// Wine (they create real windows, so they need a display): the routers,
// layout of hidden panes, the splitter's drop message, the frame's view
// commands and UiState, the tool bar and status bar rules, and the text and
// icon helpers.
#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "buttons/ButtonBarHost.h"
#include "res/resource.h"
#include "ui/IconCache.h"
#include "ui/IconList.h"
#include "ui/ModuleVersion.h"
#include "ui/UiState.h"
#include "ui/Win32AnsiCodec.h"
#include "sessions/defaultSessionName.h"
#include "ui/dlgBase.h"
#include "shell/frame.h"
#include "shell/linkTarget.h"
#include "ui/program.h"
#include "ui/scale.h"
#include "shell/splitter.h"
#include "shell/statusBar.h"
#include "ui/toolBar.h"
#include "ui/userSealer.h"
#include "shell/toolbarFrame.h"
#include "ui/wideText.h"
#include "view/terminal.h"
#include "net/ssh/LoginPrompts.h"
#include "net/telnet/TelnetWorker.h"
#include "view/connectionEnv.h"

namespace {

// The running executable itself, so window classes register under the test program and its own
// linked resources are the ones loaded.
HINSTANCE module() { return GetModuleHandleW(nullptr); }

// A window of a registered class that records what reaches windowProc and
// answers as told.
class probe : public window {
public:
    // In order of arrival, so the front entry tells at which message the router first bound the
    // window to this object.
    std::vector<UINT> seen;
    // A message without an entry is answered with -1, which the router takes as a request for the
    // default handling. An entry of 0 is a real result.
    std::map<UINT, LRESULT> answers;
    // 0 switches the fault off. It is tested for separately in windowProc because WM_NULL is
    // message 0 and would otherwise match.
    UINT throwOn = 0;

    // Hands this over as the creation parameter, which reaches the window procedure inside the
    // CREATESTRUCT of WM_NCCREATE. Without WS_VISIBLE the window starts hidden; tests that depend
    // on visibility show it themselves.
    HWND createTopLevel() {
        create(module(), nullptr);
        return CreateWindowExW(0, className(), L"probe title", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                               instance, this);
    }
    HWND createChildOf(HWND parentWindow) {
        create(module(), parentWindow);
        return createChild(nullptr, 0);
    }
    // Records before it throws or answers, so a message that ends in the fault is still found in
    // seen.
    LRESULT windowProc(UINT message, WPARAM, LPARAM) override {
        seen.push_back(message);
        if (message == throwOn && throwOn) throw std::runtime_error("probe fault");
        auto it = answers.find(message);
        return it == answers.end() ? -1 : it->second;
    }
    ATOM registerClass() override {
        // A system colour used as a class brush has to be given as its index plus one, since index
        // 0 would look like no brush.
        return registerWindowClass(0, LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    }
    const WCHAR* className() override { return L"KestrumTestProbe"; }
};

// A wrapped EDIT control that swallows the letter x.
class noX : public window {
public:
    void wrap(HWND edit) { subclassControl(edit); }
    // A wrapped control has another convention than a window of an own class: non-zero swallows
    // the message, 0 lets the control see it, and -1 has no special meaning here.
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM) override {
        return message == WM_CHAR && wParam == 'x' ? 1 : 0;
    }
};

std::u16string windowText(HWND w) {
    WCHAR buffer[256] = {};
    GetWindowTextW(w, buffer, 256);
    return u16(buffer);
}

// The tests share one thread and so one message queue. A WM_QUIT left behind by a frame would end
// the first modal loop of a later test before its dialog could be answered.
void dropQuit() {
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace

TEST(WindowRouter, BindsOnNcCreateAndLeavesEarlierMessagesToTheDefault) {
    probe p;
    HWND h = p.createTopLevel();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(p.hwnd(), h);
    ASSERT_FALSE(p.seen.empty());
    EXPECT_EQ(p.seen.front(), UINT(WM_NCCREATE));  // WM_GETMINMAXINFO went straight to DefWindowProcW
}

TEST(WindowRouter, MinusOneMeansDefaultAndEveryOtherValueIsTheResult) {
    probe p;
    HWND h = p.createTopLevel();
    EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 11);  // "probe title" from DefWindowProcW
    // 0 is the value most easily confused with "not handled". Here it has to hide the title length
    // 11 that DefWindowProcW would have given.
    p.answers[WM_GETTEXTLENGTH] = 0;
    EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 0);
    p.answers[WM_GETTEXTLENGTH] = 7;
    EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 7);
}

TEST(WindowRouter, AnExceptionStaysInsideTheRouter) {
    probe p;
    HWND h = p.createTopLevel();
    // An exception leaving a window procedure would have to unwind through the system's dispatch
    // code, so the router has to stop it. DefWindowProcW does nothing for this private message and
    // gives 0, hence the value expected below.
    p.throwOn = WM_USER + 5;
    EXPECT_EQ(SendMessageW(h, WM_USER + 5, 0, 0), 0);  // DefWindowProcW's answer
    EXPECT_TRUE(IsWindow(h));
}

TEST(WindowRouter, DestroyingTheWindowUnbindsTheObject) {
    // Made with new because the object has to outlive its window here and is given up through
    // release, not by leaving a scope.
    auto* p = new probe;
    HWND h = p->createTopLevel();
    DestroyWindow(h);
    EXPECT_EQ(p->hwnd(), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0);
    p->release();  // no second DestroyWindow on a stale handle
}

TEST(Layout, HiddenAndUncreatedWindowsReportZero) {
    // Never created, so it has no window handle. Size queries and moveTo have to cope with that,
    // and layout code may call them at any time.
    window never;
    EXPECT_EQ(never.height(), 0);
    EXPECT_EQ(never.width(), 0);
    never.moveTo({0, 0, 10, 10});  // harmless without a window

    probe parentWindow;
    HWND top = parentWindow.createTopLevel();
    // IsWindowVisible also looks at the ancestors. With the parent shown, the child's own hidden
    // state is the one reason left for the zeros below.
    ShowWindow(top, SW_SHOW);
    probe child;
    child.createChildOf(top);
    child.moveTo({0, 0, 50, 30});
    // The size 50 by 30 has been set by now but reads as zero while the child is hidden. It
    // appears after show(1) without a second moveTo, so moving a hidden window is not lost.
    EXPECT_EQ(child.height(), 0);
    EXPECT_EQ(child.width(), 0);
    child.show(1);
    EXPECT_EQ(child.height(), 30);
    EXPECT_EQ(child.width(), 50);
}

TEST(ControlRouter, NonZeroConsumesAndZeroPassesToTheControl) {
    probe parentWindow;
    HWND top = parentWindow.createTopLevel();
    HWND edit = CreateWindowExW(0, L"EDIT", nullptr, WS_CHILD, 0, 0, 100, 20, top, nullptr, module(), nullptr);
    noX wrapper;
    wrapper.wrap(edit);
    // The lParam 1 is a repeat count of one. For a and b the wrapper returns 0 and the EDIT
    // control inserts them; for x it returns 1 and the control never sees it, which leaves "ab".
    for (WCHAR c : {L'a', L'x', L'b'}) SendMessageW(edit, WM_CHAR, c, 1);
    EXPECT_EQ(windowText(edit), u"ab");
}

namespace {
// A timer procedure gets no pointer of the caller's, so the button to press is passed through this
// variable. Set it before the timer starts.
WPARAM gButton = IDOK;
// Runs from the dialog's own modal loop, which dispatches the thread timer. While the dialog does
// not exist yet the timer is left running and tries again 20 ms later; once found, the timer is
// ended first so that the button is pressed only once.
void CALLBACK pressButton(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = FindWindowW(nullptr, L"Shell test dialog");
    if (!dialog) return;
    KillTimer(nullptr, id);
    PostMessageW(dialog, WM_COMMAND, gButton, 0);
}
}  // namespace

TEST(DialogRouter, ABaseDialogEndsWithTheButtonPressed) {
    for (WPARAM button : {WPARAM(IDOK), WPARAM(IDCANCEL)}) {
        gButton = button;
        // Has to be armed before doModal, which does not return until the dialog has ended.
        SetTimer(nullptr, 0, 20, pressButton);
        dlgBase dialog(module(), nullptr, 900);
        EXPECT_EQ(dialog.doModal(), INT_PTR(button));
    }
}

// A main frame created and shown with default settings.
class FrameTest : public ::testing::Test {
protected:
    // Settings are renewed before the frame is made, because the frame builds its bars from them.
    // A flag flipped by one test therefore cannot reach the next.
    void SetUp() override {
        delete gSettings;
        gSettings = new GlobalSettings(96);
        main = new frame;
        setCurrentFrame(main);
        ASSERT_TRUE(main->createMainWindow(module()));
        f = main->hwnd();
        ShowWindow(f, SW_SHOW);
    }
    // The frame goes first, then the global pointer to it, and the queue is cleaned last because
    // destroying the window may post a WM_QUIT.
    void TearDown() override {
        delete main;
        setCurrentFrame(nullptr);
        dropQuit();
    }
    // Looks only at direct children of the frame. Passing the previous hit as after continues with
    // the next sibling of the same class, which is how several splitter bars are walked; null ends
    // the walk.
    HWND child(const WCHAR* cls, HWND after = nullptr) { return FindWindowExW(f, after, cls, nullptr); }
    // Asks the menu the frame keeps, not the one attached to the window, so it also answers while
    // the menu bar is hidden. An id that is not in the menu gives 0xFFFFFFFF.
    UINT state(UINT id) { return GetMenuState(main->menuBar(), id, MF_BYCOMMAND); }
    // Sent, not posted: it returns only when the command is finished, including a modal window it
    // opens. Such a command needs answerNext beforehand.
    void command(UINT id) { SendMessageW(f, WM_COMMAND, id, 0); }
    std::u16string statusText(int part) {
        WCHAR buffer[128] = {};
        SendMessageW(child(STATUSCLASSNAMEW), SB_GETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(buffer));
        return u16(buffer);
    }

    // Owned by the fixture and deleted in TearDown, even when a test has already destroyed the
    // window.
    frame* main = nullptr;
    // A copy taken in SetUp. After the exit command it is a dead handle, while main->hwnd() turns
    // null.
    HWND f = nullptr;
};

TEST_F(FrameTest, BuildsItsBarsFromTheSettings) {
    EXPECT_EQ(windowText(f), u"Kestrum");
    EXPECT_TRUE(IsWindowVisible(child(TOOLBARCLASSNAMEW)));
    EXPECT_TRUE(IsWindowVisible(child(STATUSCLASSNAMEW)));
    HWND first = child(L"MySplitterBar");
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_FALSE(IsWindowVisible(child(L"MySplitterBar", first)));
    // The nineteen of the table, a separator and Send to All.
    EXPECT_EQ(SendMessageW(child(TOOLBARCLASSNAMEW), TB_BUTTONCOUNT, 0, 0), 21);
    EXPECT_EQ(statusText(0), u"Ready");
}

TEST_F(FrameTest, WithoutASessionOnlyTheViewAndExitCommandsWork) {
    for (UINT id : {ID_DISCONNECT, ID_RECONNECT, ID_CLOSE, ID_COPY, ID_PASTE, ID_SELECT_ALL, ID_SEARCH,
                    ID_LOG_TO_FILE, ID_UPLOAD, ID_DOWNLOAD, ID_CLONE, ID_CLONE_EXPLORER}) {
        // A missing item reads as 0xFFFFFFFF, which contains the MF_GRAYED bit as well. That these
        // items exist is established separately by the Resources test.
        EXPECT_TRUE(state(id) & MF_GRAYED) << id;
        if (id != ID_LOG_TO_FILE) {
            EXPECT_FALSE(SendMessageW(child(TOOLBARCLASSNAMEW), TB_ISBUTTONENABLED, id, 0)) << id;
        }
    }

    // Every subsystem of the program is there.
    for (UINT id : {ID_CONNECT, IDM_EXIT, ID_VIEW_MENU, ID_VIEW_TOOLBAR, ID_VIEW_STATUSBAR, ID_VIEW_SESSION_MANAGER,
                    ID_VIEW_BUTTONBAR, ID_PREFERENCE, IDM_ABOUT})
        EXPECT_FALSE(state(id) & MF_GRAYED) << id;
    // Only these three are looked up on the tool bar too, since the view toggles and Exit are
    // checked through the menu alone.
    for (UINT id : {ID_CONNECT, ID_PREFERENCE, IDM_ABOUT})
        EXPECT_TRUE(SendMessageW(child(TOOLBARCLASSNAMEW), TB_ISBUTTONENABLED, id, 0)) << id;
    // Donate is in the menu only when the build names a donation page.
    if (main->commandAvailable(ID_DONATE))
        EXPECT_FALSE(state(ID_DONATE) & MF_GRAYED);
    else
        EXPECT_EQ(state(ID_DONATE), 0xFFFFFFFFu);
    // Shows what an id outside the menu reads as, which gives the value in the Donate check its
    // meaning.
    EXPECT_EQ(state(99999), 0xFFFFFFFFu);
}

TEST_F(FrameTest, ViewCommandsFlipSettingsChecksAndLayout) {
    EXPECT_TRUE(state(ID_VIEW_TOOLBAR) & MF_CHECKED);
    // Each toggle is checked in three places that have to agree: the setting, the visible window
    // and the check mark in the menu.
    command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(settings().Toolbar);
    EXPECT_FALSE(IsWindowVisible(child(TOOLBARCLASSNAMEW)));
    EXPECT_FALSE(state(ID_VIEW_TOOLBAR) & MF_CHECKED);
    command(ID_POPUP_TOOLBAR);  // the context menu's twin
    EXPECT_TRUE(settings().Toolbar);

    command(ID_VIEW_STATUSBAR);
    EXPECT_FALSE(settings().Statusbar);
    EXPECT_FALSE(IsWindowVisible(child(STATUSCLASSNAMEW)));
    command(ID_POPUP_STATUSBAR);
    RECT client{}, bar{};
    GetClientRect(f, &client);
    GetWindowRect(child(STATUSCLASSNAMEW), &bar);
    // A RECT is laid out as two POINTs, so both corners are converted from screen to frame client
    // coordinates in one call. After being hidden and shown again the status bar has to sit at the
    // bottom edge once more.
    MapWindowPoints(nullptr, f, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.bottom, client.bottom);

    // The button bar docks right above the status bar.
    EXPECT_FALSE(IsWindowVisible(child(L"MyButtonBar")));
    command(ID_VIEW_BUTTONBAR);
    EXPECT_TRUE(settings().ButtonBar);
    EXPECT_TRUE(state(ID_VIEW_BUTTONBAR) & MF_CHECKED);
    RECT buttons{};
    GetWindowRect(child(L"MyButtonBar"), &buttons);
    MapWindowPoints(nullptr, f, reinterpret_cast<POINT*>(&buttons), 2);
    // bar was measured before the button bar appeared, so this also requires that the status bar
    // has not moved to make room.
    EXPECT_EQ(buttons.bottom, bar.top);
    // 30 is a design size; the real height follows the screen's DPI through scaleX.
    EXPECT_EQ(buttons.bottom - buttons.top, scaleX(30));
    EXPECT_EQ(buttons.right - buttons.left, client.right);
    command(ID_POPUP_BUTTONBAR);
    EXPECT_FALSE(settings().ButtonBar);
    EXPECT_FALSE(IsWindowVisible(child(L"MyButtonBar")));

    // The session manager and its splitter come and go together.
    command(ID_VIEW_SESSION_MANAGER);
    EXPECT_TRUE(settings().SessionManager);
    EXPECT_TRUE(IsWindowVisible(child(L"MySessionFrame")));
    EXPECT_TRUE(state(ID_VIEW_SESSION_MANAGER) & MF_CHECKED);
    command(ID_POPUP_SESSION_MANAGER);
    EXPECT_FALSE(settings().SessionManager);
    EXPECT_FALSE(IsWindowVisible(child(L"MySessionFrame")));
}

TEST_F(FrameTest, TheMenuBarComesBackThroughThePopupCommand) {
    // Kept to compare later: hiding has to detach the menu without destroying it, because the very
    // same handle is expected back and its check marks are still maintained meanwhile.
    HMENU menu = GetMenu(f);
    ASSERT_NE(menu, nullptr);
    command(ID_VIEW_MENU);
    EXPECT_EQ(GetMenu(f), nullptr);
    EXPECT_FALSE(settings().Menu);
    EXPECT_FALSE(state(ID_VIEW_MENU) & MF_CHECKED);  // still answered while hidden
    command(ID_POPUP_MENU);
    EXPECT_EQ(GetMenu(f), menu);
    EXPECT_TRUE(state(ID_VIEW_MENU) & MF_CHECKED);
}

TEST_F(FrameTest, FreeAreaShowsTheWorkspaceColour) {
    RECT client{};
    GetClientRect(f, &client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen and not with dc, because a fresh memory DC holds a one-pixel
    // monochrome bitmap and would give a bitmap without colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The frame paints into any DC it is handed, so the result can be read back without depending
    // on what is visible on the screen. The answer 1 means the background has been erased.
    EXPECT_EQ(SendMessageW(f, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(GetPixel(dc, client.right / 2, client.bottom / 2), GetSysColor(COLOR_APPWORKSPACE));
    EXPECT_EQ(GetPixel(dc, client.right / 2, 2), GetSysColor(COLOR_WINDOW));  // tool bar band
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

TEST_F(FrameTest, LockKeysReachTheStatusBarThroughTheTimer) {
    BYTE keys[256];
    GetKeyboardState(keys);
    // The low bit of an entry is the toggle state of a lock key and the high bit would mean
    // pressed. SetKeyboardState changes the table of this thread, which is where the frame's timer
    // handler then finds it.
    keys[VK_CAPITAL] = 1;
    keys[VK_NUMLOCK] = 0;
    SetKeyboardState(keys);
    // The timer message is sent directly, so the test does not wait for the real interval.
    SendMessageW(f, WM_TIMER, frame::kLockKeyTimer, 0);
    EXPECT_EQ(statusText(statusBarFrame::kCapsLock), u"CAP");
    EXPECT_EQ(statusText(statusBarFrame::kNumLock), u"");
    // Shows that the part is emptied again, and also leaves Caps Lock off for the tests that
    // follow.
    keys[VK_CAPITAL] = 0;
    SetKeyboardState(keys);
    SendMessageW(f, WM_TIMER, frame::kLockKeyTimer, 0);
    EXPECT_EQ(statusText(statusBarFrame::kCapsLock), u"");
}

TEST_F(FrameTest, OnlyTheSessionSplitterSetsTheSessionManagerWidth) {
    int changed = 0;
    for (HWND bar = child(L"MySplitterBar"); bar; bar = child(L"MySplitterBar", bar)) {
        // Put back before each bar, so a change can be blamed on the bar named in wParam. The drop
        // point is x 300, y 40, and a changed width has to be exactly the x.
        settings().SessionManagerWidth = 240;
        SendMessageW(f, splitter::kSplitterMoved, reinterpret_cast<WPARAM>(bar), MAKELPARAM(300, 40));
        if (settings().SessionManagerWidth != 240) {
            ++changed;
            EXPECT_EQ(settings().SessionManagerWidth, 300);
        }
    }
    EXPECT_EQ(changed, 1);
}

TEST_F(FrameTest, ToolTipsComeFromTheButtonTexts) {
    HWND bar = child(TOOLBARCLASSNAMEW);
    NMTTDISPINFOW info{};
    // The frame tells its tool bar's tooltip from others by this handle, so it has to be the real
    // one.
    info.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
    // For a tool bar button the tooltip's id is the command id, which selects the button whose
    // text is shown.
    info.hdr.idFrom = ID_DISCONNECT;
    info.hdr.code = TTN_GETDISPINFOW;
    ASSERT_NE(info.hdr.hwndFrom, nullptr);
    SendMessageW(f, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(u16(info.lpszText), u"Disconnect from host");

    NMTTDISPINFOW other{};
    other.hdr.hwndFrom = f;  // not the tool bar's tooltip: left alone
    other.hdr.idFrom = ID_DISCONNECT;
    other.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(f, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other));
    EXPECT_EQ(other.lpszText, nullptr);
}

TEST_F(FrameTest, ExitDestroysTheWindowAndEndsTheLoop) {
    command(IDM_EXIT);
    EXPECT_FALSE(IsWindow(f));
    // The object outlives its window and only forgets the handle; TearDown still deletes it.
    EXPECT_EQ(main->hwnd(), nullptr);
    MSG m;
    EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FrameTest, SplitterDropPostsTheClampedCorner) {
    splitter bar;
    // The thickness 6 given here enters both calculations below: half of it is taken off the mouse
    // position, and the whole of it off the right limit.
    bar.create(module(), f, splitter::Vertical, 6);
    bar.moveTo({100, 40, 300, 400});
    bar.show(1);
    RECT client{};
    GetClientRect(f, &client);
    struct Case {
        int downX, upX;
        int wantX;
    } cases[] = {
        {3, 53, 100 + 53 - 3},                       // dragged 50 to the right
        {3, 3, 100},                                 // a click: half the thickness off the point
        {3, 30000, int(client.right) - 6},           // beyond the right edge
        {3, -30000, 0},                              // beyond the left edge
    };
    // The drop is the bar's left edge 100 plus the mouse x minus 3, held between 0 and the client
    // width minus 6. Released at 53 this gives 150, at 3 it gives 100, and at -30000 the sum is
    // far below zero and becomes 0.
    for (const Case& c : cases) {
        SendMessageW(bar.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.downX, 10));
        SendMessageW(bar.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.upX, 10));
        SendMessageW(bar.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(c.upX, 10));
        MSG m;
        // The mouse messages are sent but the result is posted, so it waits in the frame's queue.
        // Removing it here keeps one case from being read as the next.
        ASSERT_TRUE(PeekMessageW(&m, f, splitter::kSplitterMoved, splitter::kSplitterMoved, PM_REMOVE)) << c.upX;
        EXPECT_EQ(reinterpret_cast<HWND>(m.wParam), bar.hwnd());
        // Coordinates travel as signed 16-bit halves, so they are widened through short. The test
        // positions of 30000 and -30000 stay inside that range.
        EXPECT_EQ(short(LOWORD(m.lParam)), c.wantX) << c.upX;
        // A vertical bar reports its own top, 40, and ignores the mouse y of 10.
        EXPECT_EQ(short(HIWORD(m.lParam)), 40);
    }
    // Button-up without a drag posts nothing.
    SendMessageW(bar.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(3, 10));
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, f, splitter::kSplitterMoved, splitter::kSplitterMoved, PM_REMOVE));
}

// ---- commands on the active terminal (a Local session in a tab) ----

namespace {
// Answers the next modal window with this title by posting the button,
// from a thread timer that fires inside its modal loop.
const WCHAR* gAnswerTitle = L"";
// Read by answerModal when its timer fires, not when it is started, so only one answer can be
// pending at a time.
WPARAM gAnswerButton = IDOK;
void CALLBACK answerModal(HWND, UINT, UINT_PTR id, DWORD) {
    // The class restricts the search to dialogs and message boxes. The title alone would not do,
    // because the main frame is also called "Kestrum".
    HWND w = FindWindowW(L"#32770", gAnswerTitle);
    // The box exists a little before it is shown. Until then the timer stays alive and looks again
    // on its next tick.
    if (!w || !IsWindowVisible(w)) return;
    KillTimer(nullptr, id);
    PostMessageW(w, WM_COMMAND, gAnswerButton, 0);
}
// Call it right before the action that opens the window. The title is kept as a pointer, so it has
// to outlive the window; string literals do. If no such window opens, the timer keeps looking and
// would answer a later one with that title.
void answerNext(const WCHAR* title, WPARAM button) {
    gAnswerTitle = title;
    gAnswerButton = button;
    SetTimer(nullptr, 0, 20, answerModal);
}

// Dispatches messages (the worker's state notices arrive by SendMessageW)
// until cond holds or ms have passed.
template <typename Cond>
bool pumpUntil(Cond cond, DWORD ms) {
    // The elapsed time is an unsigned difference, which stays right when the tick count wraps
    // around.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Already taken out of the queue by PM_REMOVE, so a quit is swallowed and cannot cut
            // the wait short.
            if (m.message == WM_QUIT) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Tested after the queue is empty and before the time is, so it is tried at least once
        // even with ms 0. A condition that is always false turns the function into a plain wait
        // that keeps messages flowing.
        if (cond()) return true;
        if (GetTickCount() - start >= ms) return false;
        // Gives the worker threads time to run. What they send in the meantime is delivered inside
        // the next PeekMessageW.
        Sleep(10);
    }
}
}  // namespace

class FrameTerminalTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        HWND w = main->openLocalSession(u"Local");
        ASSERT_NE(w, nullptr);
        pane* active = main->tabs().activePane();
        ASSERT_NE(active, nullptr);
        t = dynamic_cast<terminal*>(active);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->hwnd(), w);
        ASSERT_TRUE(waitForState(ConnectionState::Connected));
    }
    bool waitForState(ConnectionState s) {
        return pumpUntil([&] { return t->connState() == s && tabIcon() == stateIcon(s); }, 5000);
    }
    static int stateIcon(ConnectionState s) {
        return s == ConnectionState::Connected ? IDI_STATE_CONNECTED : s == ConnectionState::Connecting ? IDI_STATE_CONNECTING : IDI_STATE_DISCONNECTED;
    }
    int tabIcon() {
        TCITEMW item{};
        item.mask = TCIF_IMAGE;
        item.iImage = -1;
        SendMessageW(child(WC_TABCONTROLW), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return item.iImage;
    }
    bool shows(const std::u16string& text) {
        int32_t line = 0, offset = 0;
        return pumpUntil([&] { return t->find(text, false, false, true, line, offset); }, 5000);
    }
    void expectCommands(bool canDisconnect) {
        EXPECT_EQ((state(ID_DISCONNECT) & MF_GRAYED) == 0, canDisconnect);
        EXPECT_EQ((state(ID_RECONNECT) & MF_GRAYED) == 0, !canDisconnect);
        HWND bar = child(TOOLBARCLASSNAMEW);
        EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONENABLED, ID_DISCONNECT, 0) != 0, canDisconnect);
        EXPECT_EQ(SendMessageW(bar, TB_ISBUTTONENABLED, ID_RECONNECT, 0) != 0, !canDisconnect);
    }

    // Not owned by the fixture: it belongs to its pane and must not be used once that pane or its
    // tab has been closed.
    terminal* t = nullptr;
};

TEST_F(FrameTerminalTest, DisconnectAsksFirstAndReconnectStartsTheSameTerminalAgain) {
    expectCommands(true);
    answerNext(L"Kestrum", IDNO);
    command(ID_DISCONNECT);
    EXPECT_FALSE(pumpUntil([&] { return t->connState() != ConnectionState::Connected; }, 300)) << "No disconnected";

    answerNext(L"Kestrum", IDYES);
    command(ID_DISCONNECT);
    ASSERT_TRUE(waitForState(ConnectionState::Idle)) << "icon " << tabIcon();
    expectCommands(false);
    EXPECT_EQ(main->tabs().count(), 1);  // the tab stays

    // At once, while the disconnect still polls for the old worker.
    command(ID_RECONNECT);
    ASSERT_TRUE(waitForState(ConnectionState::Connected)) << "icon " << tabIcon();
    expectCommands(true);
    pane* active = main->tabs().activePane();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active, t);
    SendMessageW(f, ButtonBarHost::kSendText, reinterpret_cast<WPARAM>("after reconnect"), 0);
    EXPECT_TRUE(shows(u"after reconnect"));

    command(ID_RECONNECT);  // connected: nothing to do
    EXPECT_EQ(t->connState(), ConnectionState::Connected);
    // The reconnected session can be ended again.
    answerNext(L"Kestrum", IDYES);
    command(ID_DISCONNECT);
    EXPECT_TRUE(waitForState(ConnectionState::Idle));
}

TEST_F(FrameTerminalTest, SendTextQueuesOnTheActiveTerminalOnly) {
    SendMessageW(f, ButtonBarHost::kSendText, 0, 0);  // no text: ignored
    SendMessageW(f, ButtonBarHost::kSendText, reinterpret_cast<WPARAM>("from a \x1b[1mbutton\x1b[0m"), 0);
    EXPECT_TRUE(shows(u"from a button"));  // through the interpreter, as received data

    main->tabs().closeActivePane();
    ASSERT_EQ(main->tabs().count(), 0);
    SendMessageW(f, ButtonBarHost::kSendText, reinterpret_cast<WPARAM>("dropped"), 0);  // no terminal: dropped
}

TEST_F(FrameTerminalTest, TheKeyboardReturnsToTheTerminalAfterTheFramesModalWindows) {
    const struct {
        UINT command;
        const WCHAR* title;
        WPARAM button;
    } cases[] = {
        {ID_SEARCH, L"Search", IDCANCEL},
        {ID_DISCONNECT, L"Kestrum", IDNO},
        {ID_CLOSE, L"Kestrum", IDCANCEL},
        {ID_PREFERENCE, L"Preference", IDCANCEL},
        {IDM_ABOUT, L"About Kestrum", IDOK},
    };
    HWND tabs = main->tabs().hwnd();
    for (const auto& c : cases) {
        // The frame itself never keeps the keyboard; the tab control stands
        // in for "somewhere else".
        SetFocus(tabs);
        ASSERT_EQ(GetFocus(), tabs);
        answerNext(c.title, c.button);
        command(c.command);
        pumpUntil([] { return false; }, 100);  // late activation messages
        EXPECT_EQ(GetFocus(), t->hwnd()) << c.command;
    }
    EXPECT_EQ(t->connState(), ConnectionState::Connected);
    EXPECT_EQ(main->tabs().count(), 1);
}

TEST_F(FrameTerminalTest, TypingNeverStopsAtTheFrameAndASessionsPromptGivesTheKeyboardBackToTheActivePane) {
    SetFocus(f);
    EXPECT_EQ(GetFocus(), t->hwnd()) << "the frame passes the keyboard on";
    // A second tab is the active one; the first tab's (hidden) terminal
    // asks its worker's questions.
    ASSERT_NE(main->openLocalSession(u"Two"), nullptr);
    pane* active = main->tabs().activePane();
    ASSERT_NE(active, nullptr);
    HWND second = active->hwnd();
    ASSERT_NE(second, t->hwnd());
    SessionInfo session;
    session.sshHost = "host";
    session.user = "user";
    HostKeyQuestion question;
    question.host = "host";
    question.port = 22;
    const struct {
        UINT message;
        const void* record;
        const WCHAR* title;
        WPARAM button;
    } cases[] = {
        {1026, &session, L"Enter SSH2 Username", IDCANCEL},
        {1027, &session, L"Enter SSH2 Password", IDCANCEL},
        {1028, &session, L"Kestrum", IDCANCEL},
        {1030, &question, L"Kestrum", IDCANCEL},
    };
    HWND tabs = main->tabs().hwnd();
    for (const auto& c : cases) {
        SetFocus(tabs);
        answerNext(c.title, c.button);
        EXPECT_EQ(SendMessageW(t->hwnd(), c.message, 0, reinterpret_cast<LPARAM>(c.record)), 0) << c.message;
        pumpUntil([] { return false; }, 100);  // late activation messages
        EXPECT_EQ(GetFocus(), second) << c.message;
    }
}

TEST_F(FrameTerminalTest, ClosingAnyTabAndCtrlTabLeaveTheKeyboardWithTheActivePane) {
    ASSERT_NE(main->openLocalSession(u"Two"), nullptr);
    ASSERT_NE(main->openLocalSession(u"Three"), nullptr);
    tabFrame& area = main->tabs();
    auto activeWindow = [&] {
        pane* a = area.activePane();
        return a ? a->hwnd() : nullptr;
    };
    // Ctrl+Tab (ID_NEXT_TAB) and Ctrl+Shift+Tab (ID_PREVIOUS_TAB) wrap at
    // either end; the new tab's pane has the keys.
    const struct {
        UINT command;
        int current;
    } steps[] = {{ID_NEXT_TAB, 0}, {ID_NEXT_TAB, 1}, {ID_PREVIOUS_TAB, 0}, {ID_PREVIOUS_TAB, 2}};
    for (const auto& step : steps) {
        SetFocus(area.hwnd());
        command(step.command);
        EXPECT_EQ(area.current(), step.current);
        EXPECT_EQ(GetFocus(), activeWindow()) << step.current;
        EXPECT_TRUE(IsWindowVisible(activeWindow()));
    }
    // Closing a tab that is not the current one, then the current one: the
    // question is asked each time, and the keyboard ends with the current
    // tab's pane.
    for (int index : {0, 1}) {
        HWND before = activeWindow();
        SetFocus(area.hwnd());
        answerNext(L"Kestrum", IDYES);
        EXPECT_EQ(area.closeTab(index), 0);
        pumpUntil([] { return false; }, 100);
        EXPECT_EQ(GetFocus(), activeWindow()) << index;
        if (index == 0) {
            EXPECT_EQ(activeWindow(), before) << "the current tab stays current";
        }
    }
    EXPECT_EQ(area.count(), 1);
    SetFocus(area.hwnd());
    answerNext(L"Kestrum", IDNO);
    EXPECT_EQ(area.closeTab(0), -1);
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(GetFocus(), activeWindow());
}

TEST_F(FrameTest, AFailedSessionSaysWhyInItsTooltipAndAnUnusualPortIsInTheTitle) {
    workerRegistry().set(ProtocolKind::Telnet, runTelnetWorker);
    tabFrame& area = main->tabs();
    SessionInfo session;
    session.protocol = ProtocolKind::Telnet;
    session.telnetHost = "127.0.0.1";
    session.telnetPort = 1;  // nothing listens there
    ASSERT_TRUE(area.openInNewTab(session));
    session.telnetPort = 23;
    ASSERT_TRUE(area.openInNewTab(session));
    auto title = [&](int index) {
        WCHAR text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(area.hwnd(), TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
        return u16(text);
    };
    EXPECT_EQ(title(0), u"127.0.0.1:1    ");
    EXPECT_EQ(title(1), u"127.0.0.1    ");

    const std::u16string line = u"Connection refused (127.0.0.1 port 1)";
    SendMessageW(area.hwnd(), TCM_SETCURSEL, 0, 0);
    main->tabs().onSelectionChanged();
    pane* active = area.activePane();
    ASSERT_NE(active, nullptr);
    auto* refused = dynamic_cast<terminal*>(active);
    ASSERT_NE(refused, nullptr);
    int32_t at = 0, offset = 0;
    ASSERT_TRUE(pumpUntil([&] { return refused->connState() == ConnectionState::Idle && !refused->failure().empty(); }, 10000));
    EXPECT_EQ(refused->failure(), line);
    EXPECT_TRUE(refused->find(line, false, false, true, at, offset)) << "the line is in the terminal";

    // The tooltip of the tab under the mouse: the summary, then the line.
    RECT r{};
    SendMessageW(area.hwnd(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(area.hwnd(), &p);
    SetCursorPos(p.x, p.y);
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(area.hwnd(), TCM_GETTOOLTIPS, 0, 0));
    info.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(area.hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_EQ(u16(info.lpszText), u"Protocol: Telnet\r\nHost: 127.0.0.1\r\nPort: 1\r\n" + line);
}

TEST(UiStateRules, FollowTheActivePane) {
    GlobalSettings s(96);
    auto pane = [](PaneInfo::Kind kind, int state, ProtocolKind protocol, bool selection = false) {
        PaneInfo p;
        p.kind = kind;
        p.state = ConnectionState(state);
        p.protocol = protocol;
        p.hasSelection = selection;
        return p;
    };
    struct Case {
        const char* name;
        PaneInfo pane;
        bool text, files;
        // disconnect reconnect copy paste selectAll download upload clone cloneExplorer, logging
        bool want[9];
        int logging;
    };
    using P = PaneInfo;
    const Case cases[] = {
        {"ssh terminal", pane(P::Terminal, 2, ProtocolKind::SSH2, true), true, false,
         {1, 0, 1, 1, 1, 0, 0, 1, 1}, 1},
        {"serial terminal", pane(P::Terminal, 2, ProtocolKind::Serial), true, false, {1, 0, 0, 1, 1, 0, 0, 0, 0}, 1},
        {"telnet terminal", pane(P::Terminal, 2, ProtocolKind::Telnet), false, true, {1, 0, 0, 0, 1, 0, 0, 1, 0}, 1},
        {"local terminal", pane(P::Terminal, 2, ProtocolKind::Local), false, false, {1, 0, 0, 0, 1, 0, 0, 1, 0}, 1},
        {"connecting", pane(P::Terminal, 1, ProtocolKind::SSH2, true), true, false, {1, 0, 1, 0, 1, 0, 0, 0, 0}, 1},
        {"disconnected", pane(P::Terminal, 0, ProtocolKind::SSH2), true, false, {0, 1, 0, 0, 1, 0, 0, 0, 0}, 1},
        {"explorer", pane(P::Explorer, 2, ProtocolKind::SSH2, true), true, true, {1, 0, 0, 1, 1, 1, 1, 1, 1}, 0},
        {"explorer, text only", pane(P::Explorer, 2, ProtocolKind::SSH2), true, false, {1, 0, 0, 0, 1, 0, 1, 1, 1}, 0},
        {"lost explorer", pane(P::Explorer, 0, ProtocolKind::SSH2), true, true, {0, 1, 0, 0, 1, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        UiInputs in;
        in.pane = &c.pane;
        in.settings = &s;
        in.clipboardHasText = c.text;
        in.clipboardHasFiles = c.files;
        UiState u = computeUiState(kUiAll, in);
        const bool got[9] = {u.canDisconnect, u.canReconnect,   u.canCopy,  u.canPaste,        u.canSelectAll,
                             u.canDownload,   u.canUpload,      u.canClone, u.canCloneExplorer};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], c.want[i]) << c.name << " field " << i;
        EXPECT_EQ(u.logging, c.logging) << c.name;
        EXPECT_TRUE(u.canClose && u.hasDescription) << c.name;
        EXPECT_EQ(u.hasSize, c.pane.kind == P::Terminal) << c.name;
    }
    PaneInfo logging = pane(P::Terminal, 2, ProtocolKind::SSH2);
    logging.logging = true;
    UiInputs in;
    in.pane = &logging;
    EXPECT_EQ(computeUiState(kUiLogging, in).logging, 2);
    EXPECT_FALSE(computeUiState(kUiLogging, in).hasSize);  // only with its own bit

    in.pane = nullptr;
    in.settings = &s;
    UiState none = computeUiState(kUiAll, in);
    EXPECT_FALSE(none.canClose || none.canReconnect || none.canSelectAll || none.hasDescription || none.hasSize);
    EXPECT_TRUE(none.menuShown && none.toolbarShown && none.statusbarShown);
    EXPECT_FALSE(none.sessionManagerShown || none.buttonBarShown);
}

TEST(StatusBarParts, EndTwentyFivePixelsBeforeTheRightAndPartZeroShrinksFirst) {
    std::vector<int> widths = {0, 160, 120, 40, 40};
    // Worked from the right: 1000 - 25 = 975, less 40 is 935, less 40 is 895, less 120 is 775,
    // less 160 is 615. Part zero takes whatever is left, so at width 500 only its share drops,
    // from 615 to 115.
    EXPECT_EQ(statusPartEdges(widths, 1000), (std::vector<int>{615, 775, 895, 935, 975}));
    EXPECT_EQ(statusPartEdges(widths, 500), (std::vector<int>{115, 275, 395, 435, 475}));
}

TEST(ToolButtons, PluginRowsGoInAtThePositionModuloNineteen) {
    std::vector<ToolButtonSpec> builtIn = builtInToolButtons();
    ASSERT_EQ(builtIn.size(), 19u);
    ToolButtonSpec extra;
    extra.command = 40000;
    extra.icon = 150;
    auto where = [&](int position) {
        // The module handle is just a marker here. It has to be stamped on the added row, so that
        // its icon can later be told from the built-in ones.
        auto merged = mergeToolButtons(builtIn, position, &extra, 1, HINSTANCE(1));
        for (size_t i = 0; i < merged.size(); ++i)
            if (merged[i].command == 40000) {
                EXPECT_EQ(merged[i].module, HINSTANCE(1));
                return int(i);
            }
        return -1;
    };
    EXPECT_EQ(where(0), 0);
    // The position wraps at 19, so 19 is 0 again. For -1 the plain C++ remainder would be -1, and
    // the result has to be brought up to 18.
    EXPECT_EQ(where(19), 0);
    EXPECT_EQ(where(-1), 18);  // before "About Kestrum"
    EXPECT_EQ(where(5), 5);
    EXPECT_EQ(mergeToolButtons(builtIn, 3, nullptr, 0, nullptr).size(), 19u);
}

TEST(ToolButtons, GreyingLightensAndKeepsAlpha) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 3;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<RGBQUAD*>(bits);
    // RGBQUAD lists blue, green, red and then the reserved byte, which serves as alpha here.
    px[0] = {0, 0, 255, 200};      // red
    px[1] = {255, 255, 255, 255};  // white
    px[2] = {0, 0, 0, 0};          // black, transparent
    greyBitmap(bitmap);
    // GDI may still hold batched drawing; it has to be finished before the pixels are read
    // directly through bits.
    GdiFlush();
    // The expected values fit half the brightness plus 128: red has a brightness of about 76 and
    // gives 38 + 128 = 166, white gives 127 + 128 = 255 and black gives 128. Alpha 200 is
    // unchanged.
    EXPECT_EQ(px[0].rgbRed, 166);
    EXPECT_EQ(px[0].rgbGreen, 166);
    EXPECT_EQ(px[0].rgbReserved, 200);
    EXPECT_EQ(px[1].rgbBlue, 255);
    EXPECT_EQ(px[2].rgbBlue, 128);
    DeleteObject(bitmap);

    HBITMAP mono = CreateBitmap(8, 1, 1, 1, nullptr);
    greyBitmap(mono);  // fewer than 24 bits: untouched, no fault
    DeleteObject(mono);
}

TEST(Icons, ListsAndCacheLoadEachIdOnce) {
    IconList list;
    ASSERT_TRUE(list.init(module(), 16, {IDI_CONNECT, IDI_DISCONNECT}));
    // The ids given to init occupy indexes 0 and 1 in that order, and adding them again returns
    // those indexes. A new id is appended as 2, while one that cannot be loaded gives -1 and adds
    // nothing, so three images remain.
    EXPECT_EQ(list.add(IDI_CONNECT), 0);
    EXPECT_EQ(list.add(IDI_DISCONNECT), 1);
    EXPECT_EQ(list.add(IDI_COPY), 2);
    EXPECT_EQ(list.add(9999), -1);
    EXPECT_EQ(ImageList_GetImageCount(list.handle()), 3);
    list.destroy();

    // The icon stays with the cache, which hands the same handle to every caller, so it must not
    // be destroyed here.
    HICON first = IconCache::get(IDI_STATE_CONNECTED, 16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(IconCache::get(IDI_STATE_CONNECTED, 32), first);  // the first size serves all
    EXPECT_EQ(IconCache::get(9999, 16), nullptr);
}

TEST(Text, TrimsBlanksAndConvertsCodePages) {
    // Blanks and tabs go at both ends only; a text made of nothing else becomes empty, and inner
    // blanks stay.
    EXPECT_EQ(trimText(u" \thost \t"), u"host");
    EXPECT_EQ(trimText(u"\t \t"), u"");
    EXPECT_EQ(trimText(u"a b"), u"a b");
    // Byte 0x80 is the euro sign in code page 1252 but not in Latin-1, so this tells a real
    // conversion from mere widening of bytes.
    EXPECT_EQ(toWide("\x80", 1252), u"\u20ac");
    EXPECT_EQ(toNarrow(u"\u20ac", 1252), "\x80");
    EXPECT_EQ(toWide("\xc3\xa9", CP_UTF8), u"\u00e9");
    EXPECT_EQ(toNarrow(u"", CP_ACP), "");

    Win32AnsiCodec codec(1252);
    EXPECT_EQ(codec.toUtf16("caf\xe9 \x80"), u"caf\u00e9 \u20ac");
    EXPECT_EQ(codec.fromUtf16(u"caf\u00e9 \u20ac"), "caf\xe9 \x80");
    // Each character the code page lacks becomes one question mark, so the loss is visible instead
    // of being replaced by a similar letter.
    EXPECT_EQ(codec.fromUtf16(u"\u0101\u4e2d"), "??");  // no best fit: a-macron is not "a"
    // WideCharToMultiByte refuses the no-best-fit flag and a default character for UTF-8, so a
    // codec built on it has to treat this code page apart.
    EXPECT_EQ(Win32AnsiCodec(CP_UTF8).fromUtf16(u"\u4e2d"), "\xe4\xb8\xad");
}

TEST(Resources, StringsAcceleratorsMenusAndIcons) {
    WCHAR text[100];
    ASSERT_GT(LoadStringW(module(), IDS_APP_TITLE, text, 100), 0);
    EXPECT_EQ(u16(text), u"Kestrum");
    ASSERT_GT(LoadStringW(module(), IDS_FRAME_CLASS, text, 100), 0);
    EXPECT_EQ(u16(text), u"KestrumFrame");

    HACCEL table = LoadAcceleratorsW(module(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    // Larger than the six entries expected, so an additional accelerator raises the count and
    // fails the check instead of being cut off.
    ACCEL keys[8];
    ASSERT_EQ(CopyAcceleratorTableW(table, keys, 8), 6);
    // FNOINVERT only concerns menu highlighting and is masked out before the flags are compared.
    auto has = [&](BYTE flags, WORD key, WORD command) {
        for (const ACCEL& a : keys)
            if ((a.fVirt & ~FNOINVERT) == flags && a.key == key && a.cmd == command) return true;
        return false;
    };
    EXPECT_TRUE(has(FVIRTKEY | FCONTROL, VK_INSERT, ID_COPY));
    EXPECT_TRUE(has(FVIRTKEY | FSHIFT, VK_INSERT, ID_PASTE));
    // Without FVIRTKEY the key is a character and not a key code. That is why Alt with '/' and Alt
    // with '?' are separate entries for the same command.
    EXPECT_TRUE(has(FALT, '/', IDM_ABOUT));
    EXPECT_TRUE(has(FVIRTKEY | FCONTROL, VK_TAB, ID_NEXT_TAB));
    EXPECT_TRUE(has(FVIRTKEY | FCONTROL | FSHIFT, VK_TAB, ID_PREVIOUS_TAB));
    EXPECT_TRUE(has(FALT, '?', IDM_ABOUT));

    HMENU popupMenu = LoadMenuW(module(), MAKEINTRESOURCEW(IDR_FRAME_POPUP));
    // A popup menu resource is loaded as a bar, and the menu that is really shown is its first
    // item.
    HMENU frameMenu = GetSubMenu(popupMenu, 0);
    const UINT popupIds[] = {ID_POPUP_MENU, ID_POPUP_TOOLBAR, ID_POPUP_STATUSBAR, ID_POPUP_SESSION_MANAGER,
                             ID_POPUP_BUTTONBAR};
    ASSERT_EQ(GetMenuItemCount(frameMenu), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetMenuItemID(frameMenu, i), popupIds[i]);
    DestroyMenu(popupMenu);

    HMENU barMenu = LoadMenuW(module(), MAKEINTRESOURCEW(IDR_BUTTON_BAR_POPUP));
    // The 0 stands for the separator, for which GetMenuItemID returns 0; it counts as one of the
    // seven items.
    const UINT barIds[] = {ID_NEW_CATEGORY, ID_EDIT_CATEGORY, ID_DELETE_CATEGORY, 0,
                           ID_NEW_BUTTON,   ID_EDIT_BUTTON,   ID_DELETE_BUTTON};
    ASSERT_EQ(GetMenuItemCount(GetSubMenu(barMenu, 0)), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(GetMenuItemID(GetSubMenu(barMenu, 0), i), barIds[i]);
    DestroyMenu(barMenu);

    // The menu as stored in the resource, before a frame has adapted it. Donate is therefore
    // required here, although a running frame may lack it.
    HMENU bar = LoadMenuW(module(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    for (UINT id : {ID_CONNECT, ID_RECONNECT, ID_DISCONNECT, ID_CLOSE, IDM_EXIT, ID_COPY, ID_PASTE, ID_SELECT_ALL,
                    ID_SEARCH, ID_LOG_TO_FILE, ID_UPLOAD, ID_DOWNLOAD, ID_VIEW_MENU, ID_VIEW_TOOLBAR,
                    ID_VIEW_STATUSBAR, ID_VIEW_SESSION_MANAGER, ID_VIEW_BUTTONBAR, ID_CLONE, ID_CLONE_EXPLORER,
                    ID_PREFERENCE, ID_DONATE, IDM_ABOUT})
        EXPECT_NE(GetMenuState(bar, id, MF_BYCOMMAND), 0xFFFFFFFFu) << id;
    // A menu that is not attached to a window is not freed by the system, so whoever loads one has
    // to destroy it.
    DestroyMenu(bar);

    for (int id : {107, 150, 152, 153, 154, 156, 157, 158, 159, 160, 161, 163, 165, 166, 167, 168, 174, 175, 176,
                   190, 191, 195, 197, 198, 199, 200, 201, 202, 203, 207, 226, 229})
        for (int size : {16, 20, 32}) {
            // LoadImageW scales an existing icon to the size asked for. Without LR_SHARED each
            // result is a private copy, which has to be destroyed after the check.
            HANDLE icon = LoadImageW(module(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
            EXPECT_NE(icon, nullptr) << id << " at " << size;
            if (icon) DestroyIcon(static_cast<HICON>(icon));
        }
}

TEST(Program, ReadsItsOwnVersionResource) {
    ModuleVersion v;
    // A null module stands for the running program, so this reads the version resource linked into
    // the test executable.
    ASSERT_TRUE(readModuleVersion(nullptr, v));
    EXPECT_EQ(v.productName, u"Kestrum");
    EXPECT_EQ(v.major, 0);
    EXPECT_EQ(v.minor, 1);
    EXPECT_EQ(v.build, 0);
    EXPECT_EQ(v.revision, 0);

    // Holds a value the reader would not produce by itself, so a partly written record would show
    // after the failure.
    ModuleVersion untouched;
    untouched.major = 7;
    // A handle that names no module fails and leaves the record alone.
    EXPECT_FALSE(readModuleVersion(reinterpret_cast<HMODULE>(0x10), untouched));
    EXPECT_EQ(untouched.major, 7);
}

TEST(Links, OnlyWebPagesAndMailAddressesAreOpened) {
    // The scheme is compared without regard to case, as the HTTPS entry shows.
    for (const char16_t* good : {u"http://a.example/x", u"https://www.lua.org/", u"HTTPS://zlib.net/",
                                 u"mailto:someone@example.org"})
        EXPECT_TRUE(openableLink(good)) << toNarrow(good, CP_UTF8);
    // Three kinds have to fail: an allowed scheme with nothing behind it, an allowed scheme with a
    // blank, tab or quote anywhere including the front, and other schemes or paths, which could
    // make the shell open local files or start programs.
    for (const char16_t* bad : {u"", u"http://", u"mailto:", u"file:///etc/passwd", u"C:\\windows\\notepad.exe",
                                u"javascript:alert(1)", u"ftp://host/", u"https://a b", u"https://a\"b",
                                u"https://a\tb", u" https://a.example/", u"shell:startup", u"ms-settings:"})
        EXPECT_FALSE(openableLink(bad)) << toNarrow(bad, CP_UTF8);
}

TEST(Program, DefaultSessionNames) {
    SessionInfo s;
    // The protocol is not set, so this also relies on SSH2 being the default of a new SessionInfo.
    s.sshHost = "db1";
    EXPECT_EQ(defaultSessionName(s), "db1 (SSH2)");
    // Each protocol has its own host field. sshHost is still "db1" from above and must not show up
    // in the Telnet name.
    s.protocol = ProtocolKind::Telnet;
    s.telnetHost = "router";
    EXPECT_EQ(defaultSessionName(s), "router (Telnet)");
    s.protocol = ProtocolKind::Serial;
    s.com = 12;
    EXPECT_EQ(defaultSessionName(s), "COM12");
    s.protocol = ProtocolKind::Local;
    EXPECT_EQ(defaultSessionName(s), "Local Session");
}

TEST(Program, FolderAndConfigurationFolder) {
    // The folder alone, without the name of the executable.
    std::u16string folder = programFolder();
    EXPECT_FALSE(folder.empty());
    EXPECT_EQ(folder.find(u".exe"), std::u16string::npos);
    std::u16string config = configFolder();
    ASSERT_FALSE(config.empty());
    // The backslash and the seven letters of the name make the 8 characters compared.
    EXPECT_EQ(config.substr(config.size() - 8), u"\\Kestrum");
    // The same folder as a path of the host system under Wine: it starts at the root with a
    // forward slash and is what the configuration context stores.
    std::string native = unixPath(config);
    // Protects the next line, where size() - 8 would wrap around for a shorter string and make
    // substr throw.
    ASSERT_GE(native.size(), 8u);
    EXPECT_EQ(native.substr(native.size() - 8), "/Kestrum");
    EXPECT_EQ(native.front(), '/');

    readScreenDpi();  // start-up order: the DPI before the context
    const ConfigContext& context = configContext();
    EXPECT_EQ(context.folder, native);
    EXPECT_NE(context.codec, nullptr);
    EXPECT_NE(context.keys, nullptr);
    EXPECT_GT(context.dpiY, 0);
}

// A path the engine found (an import reading ~/.ssh/config) is stored as
// a Win32 path; the login's unixPath turns it back into the same file.
TEST(Program, Win32PathIsTheWayBackOfUnixPath) {
    const std::u16string config = configFolder();
    const std::string native = unixPath(config);
    ASSERT_FALSE(native.empty());
    EXPECT_EQ(unixPath(win32Path(native)), native);
    std::u16string back = win32Path(native);
    EXPECT_EQ(CompareStringOrdinal(wz(back), -1, wz(config), -1, TRUE), CSTR_EQUAL) << toNarrow(back, CP_UTF8);
    // Outside every drive's folder but the root's: still a path that opens
    // (Wine maps a name only in a folder that exists).
    const std::string folder = "/tmp/kestrum key \xc3\xa9 " + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(wz(win32Path(folder)), nullptr));
    const std::string outside = folder + "/id_rsa";
    back = win32Path(outside);
    EXPECT_NE(back.find(u"id_rsa"), std::u16string::npos);
    EXPECT_EQ(unixPath(back), outside) << toNarrow(back, CP_UTF8);
    RemoveDirectoryW(wz(win32Path(folder)));
    EXPECT_EQ(win32Path(""), u"");
}

namespace {
// The user name Wine reports, which its CryptProtectData keys on; a
// second account is stood in for by another name.
struct UserNameAs {
    explicit UserNameAs(const WCHAR* name) {
        WCHAR old[256];
        DWORD n = GetEnvironmentVariableW(L"WINEUSERNAME", old, 256);
        saved = n > 0 && n < 256 ? std::u16string(reinterpret_cast<const char16_t*>(old)) : std::u16string();
        SetEnvironmentVariableW(L"WINEUSERNAME", name);
    }
    ~UserNameAs() { SetEnvironmentVariableW(L"WINEUSERNAME", saved.empty() ? nullptr : wz(saved)); }
    std::u16string saved;
};

std::string userName() {
    WCHAR name[256];
    DWORD n = 256;
    return GetUserNameW(name, &n) ? toNarrow(u16(name), CP_UTF8) : std::string();
}
}  // namespace

// Wine's crypt32 seals for the current user name: the same user opens the
// key file, another gets a locked key, as a Windows account would.
TEST(UserSealer, TheKeyFileOpensForItsUserOnly) {
    const std::string plain = "-----BEGIN PRIVATE KEY-----\nsecret\n";
    std::string sealed, back;
    ASSERT_TRUE(userSealer().seal(plain, sealed));
    EXPECT_EQ(sealed.find("secret"), std::string::npos);
    ASSERT_TRUE(userSealer().unseal(sealed, back));
    EXPECT_EQ(back, plain);
    std::string damaged = sealed;
    // The cipher text ends just before the closing fingerprint.
    damaged[damaged.size() - 24] = char(damaged[damaged.size() - 24] ^ 1);
    EXPECT_FALSE(userSealer().unseal(damaged, back));
    EXPECT_FALSE(userSealer().unseal("", back));

    WCHAR temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::u16string folder = u16(temp) + u"kestrum-sealer-" + toWide(std::to_string(GetCurrentProcessId()), CP_ACP);
    ASSERT_TRUE(CreateDirectoryW(wz(folder), nullptr));
    const std::string keyPath = passwordKeyPath(unixPath(folder));
    std::string stored;
    {
        PasswordKeyPair keys(keyPath, &userSealer());
        stored = keys.encryptPassword("pw").value_or("");
        ASSERT_FALSE(stored.empty());
    }
    EXPECT_TRUE(PasswordKeyPair(keyPath).isSealed());
    EXPECT_EQ(PasswordKeyPair(keyPath, &userSealer()).decryptPassword(stored), std::optional<std::string>("pw"));
    {
        const std::string me = userName();
        UserNameAs other(L"kestrum-other-user");
        ASSERT_NE(userName(), me) << "Wine no longer takes the user name from WINEUSERNAME";
        PasswordKeyPair foreign(keyPath, &userSealer());
        EXPECT_FALSE(foreign.decryptPassword(stored));
        EXPECT_TRUE(foreign.isLocked());
        EXPECT_FALSE(foreign.isProtected());
    }
    EXPECT_EQ(PasswordKeyPair(keyPath, &userSealer()).decryptPassword(stored), std::optional<std::string>("pw"));
    DeleteFileW(wz(folder + u"\\kestrum.pem"));
    RemoveDirectoryW(wz(folder));
}
