// GUI tests of the terminal as a user meets it in the real program: a Local
// session opened by the test plug-in (plugins/test) in a tab, typed into,
// pasted into, scrolled, searched and logged through the main window's
// commands, from a second Wine process (AppDriver) on the suite's display.
// What the terminal shows is read from screenshots, from its caret (which
// follows the cursor) and from the session log it writes; what it sent,
// from the data dump of the local loop's echo.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "plugins/test/testPluginCommands.h"
#include "tests/gui/ProgramFixture.h"

namespace {

namespace cmd {
constexpr UINT kSendText = 11027;  // to the frame: wParam a NUL-terminated 8-bit text
}
constexpr int kFileName = 0x047c /* cmb13 */;
constexpr int kIconConnected = IDI_STATE_CONNECTED, kIconIdle = IDI_STATE_DISCONNECTED;

// The default colours of the terminal.
const COLORREF kText = RGB(240, 240, 240), kBackground = RGB(0, 0, 0), kRedBold = RGB(255, 85, 85),
               kBlue = RGB(0, 0, 170);

// A control's text in another process: WM_GETTEXT, which Wine carries
// across (GetWindowTextW would read only the window's own caption).
// The whole text, however long (the About box's licence notices are).
std::u16string controlText(HWND control) {
    std::vector<WCHAR> buffer(size_t(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, 0);
    SendMessageW(control, WM_GETTEXT, WPARAM(buffer.size()),
                 reinterpret_cast<LPARAM>(buffer.data()));
    return toU16(buffer.data());
}

class KestrumTerminal : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(plugins_.empty())
            << "KESTRUM_TEST_PLUGINS names the folder of the test plug-ins";
        // The dump holds everything the Local session received, which is
        // the echo of everything it sent.
        writeConfig("<Kestrum><Debug><DataDump>true</DataDump></Debug></Kestrum>\n");
        start();
    }

    // The program with the test plug-in and a Local session in a tab,
    // under the configuration as it stands.
    void start() {
        folder_ = programFolder({testPlugin("ktest_tool")});
        ASSERT_NE(launchIn(folder_).frame(), nullptr) << "no main window";
        app_->command(testPlugin::kOpenLocal);
        ASSERT_TRUE(waitUntil(
            [&] { return (term_ = app_->child(L"MyShellConsole")) && IsWindowVisible(term_); },
            AppDriver::kTimeout))
            << "the plug-in opened no terminal";
        ASSERT_TRUE(waitUntil([&] { return connected(); }, AppDriver::kTimeout));
        measureCell();
        focusTerminal();
    }

    void TearDown() override {
        if (app_ && app_->frame()) closeApp();
        ProgramFixture::TearDown();
    }

    int tabIcon() { return ProgramFixture::tabIcon(0); }
    bool connected() { return tabIcon() == kIconConnected; }

    // Answers the modal window with this title by button.
    void answer(const WCHAR* title, WORD button) {
        HWND w = AppDriver::waitForWindow(L"#32770", title, AppDriver::kTimeout);
        ASSERT_NE(w, nullptr) << "no window " << toUtf8(toU16(title));
        waitUntil([&] { return IsWindowVisible(w) != FALSE; }, AppDriver::kTimeout);
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(w); }, AppDriver::kTimeout));
    }

    // The terminal's cell size: the metrics of its font (the same face and
    // replacement in this prefix), and its grid from the status bar.
    void measureCell() {
        const SIZE cell = fontCell(-15, 400, DEFAULT_CHARSET, u"Lucida Console");
        cellWidth_ = cell.cx;
        cellHeight_ = cell.cy;
        ASSERT_TRUE(waitUntil(
            [&] {
                return sscanf(toUtf8(app_->statusText(2)).c_str(), "%d Rows, %d Cols", &rows_,
                              &cols_) == 2;
            },
            AppDriver::kTimeout))
            << "status bar: " << toUtf8(app_->statusText(2));
    }

    // Screen rectangle of count cells from (row, col).
    RECT cells(int row, int col, int count = 1) const {
        POINT p{3 + col * cellWidth_, 3 + row * cellHeight_};
        ClientToScreen(term_, &p);
        return {p.x, p.y, p.x + count * cellWidth_, p.y + cellHeight_};
    }
    POINT cellCentre(int row, int col) const {
        RECT r = cells(row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // The caret's rectangle in the terminal's client area; false when the
    // terminal does not own it.
    bool caret(RECT& r) const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(term_, nullptr), &info) ||
            info.hwndCaret != term_)
            return false;
        r = info.rcCaret;
        return true;
    }
    // Waits until the caret stands on (row, col) of the window.
    bool waitForCaretAt(int row, int col) {
        RECT r{-1, -1, -1, -1};
        const bool ok = waitUntil(
            [&] {
                return caret(r) && r.left == 3 + col * cellWidth_ && r.top == 3 + row * cellHeight_;
            },
            AppDriver::kTimeout);
        if (!ok)
            ADD_FAILURE() << "caret at " << r.left << "," << r.top << ", expected cell " << row
                          << "," << col << " at " << 3 + col * cellWidth_ << ","
                          << 3 + row * cellHeight_;
        return ok;
    }
    bool caretInside() {
        RECT r, client;
        GetClientRect(term_, &client);
        return caret(r) && r.top >= 0 && r.bottom <= client.bottom;
    }

    void type(const std::string& text) { app_->typeText(term_, fromUtf8(text)); }
    // Lines typed one at a time, each waited for, so that each line's caret
    // can be checked. The text first (the cursor then stands after it), then LF CR,
    // which shows as CR LF does, so that column 0 of the next line is
    // reached only once both have come back.
    void typeLines(const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const int row = std::min(int(i), rows_ - 1);
            type(lines[i]);
            ASSERT_TRUE(waitForCaretAt(row, int(lines[i].size()))) << "line " << i;
            type("\n\r");
            ASSERT_TRUE(waitForCaretAt(std::min(row + 1, rows_ - 1), 0)) << "line " << i;
        }
    }

    // A click on the terminal's last cell, as a user gives it the keyboard
    // (after a dialog the focus is back on the main window).
    void focusTerminal() {
        // A click right after a dialog closed can reach the main window
        // before it is enabled again; a user would click once more.
        const POINT p = cellCentre(rows_ - 1, cols_ - 1);
        RECT r;
        bool focused = false;
        for (int attempt = 0; attempt < 5 && !focused; ++attempt) {
            app_->bringToFront();
            app_->leftDrag(p, p);
            focused = waitUntil([&] { return caret(r); }, 5000);
        }
        ASSERT_TRUE(focused) << "the terminal did not take the focus";
    }

    // Log to file: answers the save dialog with path.
    void startLog(const std::u16string& path) {
        app_->postCommand(ID_LOG_TO_FILE);
        HWND dlg =
            AppDriver::waitForWindow(L"#32770", L"Save Kestrum log file...", AppDriver::kTimeout);
        ASSERT_NE(dlg, nullptr) << "no save dialog";
        SetDlgItemTextW(dlg, kFileName, wz(path));
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(dlg); }, AppDriver::kTimeout));
        ASSERT_TRUE(waitUntil([&] { return app_->menuState(ID_LOG_TO_FILE) & MF_CHECKED; },
                              AppDriver::kTimeout));
    }
    // Log to file again: answers "Do you want to stop logging?" with button.
    std::u16string stopLog(WORD button = IDOK) {
        app_->postCommand(ID_LOG_TO_FILE);
        HWND box = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout);
        if (!box) return u"";
        const std::u16string question = messageBoxText(box);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        waitUntil([&] { return !IsWindow(box); }, AppDriver::kTimeout);
        return question;
    }
    std::u16string logPath(const char16_t* name) const { return folder_ + u"\\" + name; }
    bool waitForLog(const std::u16string& path, const std::string& text) {
        const bool ok = waitUntil([&] { return readFileBytes(path) == text; }, AppDriver::kTimeout);
        if (!ok) ADD_FAILURE() << "log holds [" << readFileBytes(path) << "]";
        return ok;
    }

    // The screen row whose first cells show selected text (inverted: the
    // text colour as fill), or -1.
    int selectedRow(const Screenshot& shot, int col, int count) const {
        for (int r = 0; r < rows_; ++r)
            if (shot.coverage(cells(r, col, count), kText) > 0.4) return r;
        return -1;
    }

    std::u16string folder_;
    HWND term_ = nullptr;
    int cellWidth_ = 0, cellHeight_ = 0, rows_ = 0, cols_ = 0;
};

TEST_F(KestrumTerminal, TypedTextAndEscapeSequencesShowInColourAndReachTheSessionLog) {
    const std::u16string log = logPath(u"typed.log");
    startLog(log);
    focusTerminal();
    type("plain \x1b[1;31mbold red\x1b[0m \x1b[44mon blue\x1b[0m\r\nsecond\r\nthird");
    ASSERT_TRUE(waitForCaretAt(2, 5)) << "the typed text did not come back";
    // The caret blinks: the shot is taken again until it shows the caret's
    // visible half (a late shot on a busy machine caught the other).
    Screenshot shot;
    waitUntil(
        [&] { return (shot = shoot("typed")).coverage(cells(2, 5), RGB(255, 255, 255)) > 0.8; },
        AppDriver::kTimeout);
    EXPECT_TRUE(shot.coverage(cells(0, 0, 5), kText) > 0) << "plain text not in the text colour";
    EXPECT_TRUE(shot.coverage(cells(0, 6, 8), kRedBold) > 0) << "bold red is not RedBold";
    EXPECT_GT(shot.coverage(cells(0, 15, 7), kBlue), 0.4) << "no blue behind \"on blue\"";
    EXPECT_GT(shot.coverage(cells(0, 23, 10), kBackground), 0.99)
        << "cells after the text are not background";
    // The block caret inverts the cell after "third".
    EXPECT_GT(shot.coverage(cells(2, 5), RGB(255, 255, 255)), 0.8) << "no caret after the text";

    // A drag over "plain" selects it: inverted on the screen, on the
    // clipboard (CopyOnSelect), and Copy becomes available.
    // The clipboard is read only once Copy is enabled: holding it open
    // while the program copies would make its copy fail.
    bool selected = false;
    for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
        app_->bringToFront();
        app_->leftDrag(cellCentre(0, 0), cellCentre(0, 4));
        selected = waitUntil([&] { return !(app_->menuState(ID_COPY) & MF_GRAYED); }, 5000);
    }
    ASSERT_TRUE(selected) << "Copy is not enabled after the drag";
    EXPECT_EQ(clipboardUnicode(), u"plain");
    shot = shoot("selected");
    EXPECT_GT(shot.coverage(cells(0, 0, 5), kText), 0.4) << "the selection is not shown inverted";
    EXPECT_GT(shot.coverage(cells(1, 0, 6), kBackground), 0.5) << "unselected text is inverted";

    // The session log holds each line the cursor has left, not the last.
    EXPECT_EQ(stopLog(IDCANCEL), u"Do you want to stop logging?");
    EXPECT_TRUE(app_->menuState(ID_LOG_TO_FILE) & MF_CHECKED) << "Cancel stopped the log";
    focusTerminal();
    type("\r\n");
    EXPECT_EQ(stopLog(), u"Do you want to stop logging?");
    EXPECT_TRUE(waitUntil([&] { return !(app_->menuState(ID_LOG_TO_FILE) & MF_CHECKED); },
                          AppDriver::kTimeout));
    waitForLog(log, "plain bold red on blue\r\nsecond\r\nthird\r\n");
}

// With LogAppend and LogTimeStamp on, a log started on an existing file
// keeps its text and adds time-stamped lines: UTF-8 whatever the code
// page, without the blanks after a line's text.
TEST_F(KestrumTerminal, SessionLogAppendsUtf8LinesWithTimeStampsAndNoTrailingBlanks) {
    closeApp();
    writeConfig(
        "<Kestrum><Debug><DataDump>true</DataDump></Debug><Terminal><LogTimeStamp>1</LogTimeStamp>"
        "<LogAppend>1</LogAppend></Terminal></Kestrum>\n");
    start();
    const std::u16string log = logPath(u"kept.log");
    ASSERT_TRUE(gui::writeFile(log, "earlier\r\n"));
    startLog(log);
    focusTerminal();
    // The Local session echoes what is typed; the cursor leaves each line.
    type("\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xe4\xb8\xad\xe6\x96\x87   \r\nnext  \r\n");
    ASSERT_TRUE(waitForCaretAt(2, 0)) << "the typed lines did not come back";
    EXPECT_EQ(stopLog(), u"Do you want to stop logging?");
    ASSERT_TRUE(waitUntil([&] { return !(app_->menuState(ID_LOG_TO_FILE) & MF_CHECKED); },
                          AppDriver::kTimeout));
    // The stamps' shape: every digit read as 9.
    std::string shape;
    waitUntil(
        [&] {
            shape = readFileBytes(log);
            for (char& c : shape)
                if (c >= '0' && c <= '9') c = '9';
            return shape.size() >= 6 && shape.compare(shape.size() - 6, 6, "next\r\n") == 0;
        },
        AppDriver::kTimeout);
    EXPECT_EQ(shape,
              "earlier\r\n9999-99-99 99:99:99 \xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac "
              "\xe4\xb8\xad\xe6\x96\x87\r\n"
              "9999-99-99 99:99:99 next\r\n");
}

TEST_F(KestrumTerminal, ScrollbackScrollsAndNewDataJumpsBackToTheBottom) {
    std::vector<std::string> lines;
    for (int i = 0; i < rows_ + 20; ++i) lines.push_back("line " + std::to_string(i));
    typeLines(lines);
    Screenshot bottom = shoot("bottom");
    // The last line shown before the cursor's empty row is the newest one.
    EXPECT_LT(bottom.coverage(cells(rows_ - 2, 0, 6), kBackground), 0.99);

    // Page up: the cursor's row leaves the view (and the caret with it),
    // older lines show.
    PostMessageW(term_, WM_VSCROLL, SB_PAGEUP, 0);
    ASSERT_TRUE(waitUntil([&] { return !caretInside(); }, AppDriver::kTimeout))
        << "page up did not scroll";
    // The caret leaves with the scroll, the rows with the repaint after it.
    Screenshot up;
    EXPECT_TRUE(waitUntil(
        [&] { return up.capture() && up.coverage(cells(rows_ - 1, 0, 6), kBackground) < 0.99; },
        AppDriver::kTimeout))
        << "the bottom row is empty after page up";
    keepScreenshot(up, "scrolled-up");

    // The wheel: a notch of 120 moves three lines, 40 one, 30 none.
    PostMessageW(term_, WM_VSCROLL, SB_PAGEDOWN, 0);
    ASSERT_TRUE(waitForCaretAt(rows_ - 1, 0));
    const struct {
        short delta;
        bool caretStays;
    } notches[] = {{30, true}, {40, false}, {-40, true}, {120, false}, {-120, true}};
    for (const auto& n : notches) {
        // Sent, so the wheel has been handled when the call returns; the
        // caret follows with the repaint.
        SendMessageW(term_, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(n.delta)), 0);
        EXPECT_TRUE(waitUntil([&] { return caretInside() == n.caretStays; }, AppDriver::kTimeout))
            << "wheel delta " << n.delta;
        Sleep(200);
        EXPECT_EQ(caretInside(), n.caretStays) << "wheel delta " << n.delta;
    }

    // Scrolled up again, new data brings the view back to the bottom.
    PostMessageW(term_, WM_VSCROLL, SB_PAGEUP, 0);
    ASSERT_TRUE(waitUntil([&] { return !caretInside(); }, AppDriver::kTimeout));
    type("new");
    EXPECT_TRUE(waitForCaretAt(rows_ - 1, 3)) << "new data did not jump back to the bottom";
    Screenshot back = shoot("back-at-bottom");
    EXPECT_LT(back.coverage(cells(rows_ - 1, 0, 3), kBackground), 0.99);
}

// What a Local session shows of a pasted text: the paste sends line feeds
// only, and the local loop's echo moves down without returning the carriage.
std::string staircase(int n) {
    std::string text;
    size_t column = 0;
    for (int i = 1; i <= n; ++i) {
        const std::string item = "p" + std::to_string(i);
        text += std::string(column, ' ') + item + "\r\n";
        column += item.size();
    }
    return text;
}

std::string numberedLines(int n, const char* sep) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (i > 1 ? sep : "") + ("p" + std::to_string(i));
    return text;
}

TEST_F(KestrumTerminal, PasteOfNineLinesGoesOutDirectlyTenAreConfirmedFirst) {
    const std::u16string log = logPath(u"paste.log");
    startLog(log);
    focusTerminal();
    ASSERT_TRUE(setClipboardText(numberedLines(9, "\r\n")));
    ASSERT_TRUE(
        waitUntil([&] { return !(app_->menuState(ID_PASTE) & MF_GRAYED); }, AppDriver::kTimeout))
        << "Paste disabled with text on the clipboard";
    // Shift+Insert, the accelerator: nine lines go out without a question.
    ASSERT_TRUE(app_->bringToFront());
    app_->pressKeys({VK_SHIFT, VK_INSERT});
    EXPECT_TRUE(waitForCaretAt(8, 18)) << "the nine lines did not arrive";
    EXPECT_EQ(FindWindowW(L"#32770", L"Kestrum"), nullptr) << "nine lines were asked about";
    type("\r\n");
    waitForLog(log, staircase(9));

    // Ten lines: the question shows them; Cancel sends nothing, OK sends.
    ASSERT_TRUE(setClipboardText(numberedLines(10, "\r\n")));
    for (WORD button : {IDCANCEL, IDOK}) {
        app_->postCommand(ID_PASTE);
        HWND ask = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout);
        ASSERT_NE(ask, nullptr) << "ten lines were not asked about";
        // Found as soon as it exists: its text comes with WM_INITDIALOG.
        waitUntil([&] { return !controlText(GetDlgItem(ask, IDC_PASTE_TEXT)).empty(); },
                  AppDriver::kTimeout);
        EXPECT_EQ(controlText(GetDlgItem(ask, IDC_PASTE_TEXT)),
                  fromUtf8(numberedLines(10, "\r\n")));
        PostMessageW(ask, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(ask); }, AppDriver::kTimeout));
    }
    focusTerminal();
    EXPECT_TRUE(waitForCaretAt(18, 21)) << "the ten lines did not arrive once";
    type("\r\n");
    stopLog();
    waitForLog(log, staircase(9) + staircase(10));
}

TEST_F(KestrumTerminal, SearchFindsForwardAndReverseWithWrapAround) {
    // "needle" on lines 5, 25 and 45 of 61 used lines.
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back((i % 20 == 5 ? "needle " : "hay ") + std::to_string(i));
    ASSERT_GT(61, rows_) << "the window must be shorter than the text";
    typeLines(lines);
    const int used = 61;

    app_->postCommand(ID_SEARCH);
    HWND dlg = AppDriver::waitForWindow(L"#32770", L"Search", AppDriver::kTimeout);
    ASSERT_NE(dlg, nullptr) << "no Search dialog";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK))) << "Search enabled without a pattern";
    SetDlgItemTextW(dlg, IDC_SEARCH_CONTENT, L"  needle ");
    ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(GetDlgItem(dlg, IDOK)) != FALSE; },
                          AppDriver::kTimeout));

    // Each hit is selected and scrolled to the middle (clamped at both ends);
    // its row on the screen tells which line it is.
    auto middle = [&](int line) { return std::max(0, std::min(line - rows_ / 2, used - rows_)); };
    auto rowOf = [&](int line) { return line - middle(line); };
    // Posted, as a click arrives: the dialog's loop then paints after it.
    // A selection in the pattern posted behind the click shows once the
    // click has been handled (a hit on the row of the last one must not pass
    // unseen); the row is then read until it is the expected one.
    const HWND pattern = GetDlgItem(dlg, IDC_SEARCH_CONTENT);
    int mark = 0;
    auto searchOnce = [&](const char* shot, int expectedRow) {
        mark = mark % 3 + 1;
        PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        PostMessageW(pattern, EM_SETSEL, 0, mark);
        EXPECT_TRUE(waitUntil(
            [&] { return SendMessageW(pattern, EM_GETSEL, 0, 0) == MAKELRESULT(0, mark); },
            AppDriver::kTimeout));
        int row = -1;
        waitUntil([&] { return (row = selectedRow(shoot(shot), 0, 6)) == expectedRow; }, 10000);
        return row;
    };
    // Forward starts at the screen's top line and wraps to the scrollback's
    // top; reverse goes back from the last hit and wraps to the bottom.
    const int screenTop = used - rows_;
    std::vector<int> forward;
    for (int n : {5, 25, 45})
        if (n >= screenTop) forward.push_back(n);
    for (int n : {5, 25, 45})
        if (n < screenTop) forward.push_back(n);
    forward.push_back(forward[0]);
    for (size_t i = 0; i < forward.size(); ++i)
        EXPECT_EQ(searchOnce("search-forward", rowOf(forward[i])), rowOf(forward[i]))
            << "forward hit " << i;
    SendMessageW(GetDlgItem(dlg, IDC_SEARCH_REVERSE), BM_SETCHECK, BST_CHECKED, 0);
    const int needles[] = {5, 25, 45};
    int k = int(std::find(needles, needles + 3, forward.back()) - needles);
    for (int i = 0; i < 4; ++i, k = (k + 2) % 3)
        EXPECT_EQ(searchOnce("search-reverse", rowOf(needles[k])), rowOf(needles[k]))
            << "reverse hit " << i;

    // A miss says so and keeps the selection.
    SetDlgItemTextW(dlg, IDC_SEARCH_CONTENT, L"zzz");
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND box = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            box = FindWindowW(L"#32770", L"Kestrum");
            return box && IsWindowVisible(box);
        },
        AppDriver::kTimeout));
    EXPECT_EQ(messageBoxText(box), u"Cannot find 'zzz'!");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(box); }, AppDriver::kTimeout));
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dlg); }, AppDriver::kTimeout));
    app_->command(ID_COPY);
    EXPECT_EQ(clipboardUnicode(), u"needle");
}

TEST_F(KestrumTerminal, FrameCommandsDriveTheSessionAndGiveTheKeyboardBack) {
    // A button script's text (11027) goes to the active terminal.
    sendTextToFrame("from 11027");
    ASSERT_TRUE(waitForCaretAt(0, 10)) << "the text of 11027 did not arrive";

    // After the Search dialog closes, keys typed on the keyboard reach the
    // terminal without a click. (The frame's own part, giving the focus
    // back when it sat on the frame, is checked in shell_test.)
    app_->postCommand(ID_SEARCH);
    answer(L"Search", IDCANCEL);
    RECT r;
    EXPECT_TRUE(waitUntil([&] { return caret(r); }, AppDriver::kTimeout))
        << "the terminal did not get the focus back";
    ASSERT_TRUE(app_->bringToFront());
    app_->pressKeys({'K'});
    EXPECT_TRUE(waitForCaretAt(0, 11)) << "a key typed after the dialog did not reach the terminal";

    // Disconnect asks; No keeps the session, Yes ends it and the tab stays
    // with the idle icon. Reconnect brings the same pane back.
    app_->postCommand(ID_DISCONNECT);
    answer(L"Kestrum", IDNO);
    Sleep(300);
    EXPECT_TRUE(connected());
    app_->postCommand(ID_DISCONNECT);
    answer(L"Kestrum", IDYES);
    ASSERT_TRUE(waitUntil([&] { return tabIcon() == kIconIdle; }, AppDriver::kTimeout))
        << "icon " << tabIcon();
    EXPECT_TRUE(app_->menuState(ID_DISCONNECT) & MF_GRAYED);
    EXPECT_FALSE(app_->menuState(ID_RECONNECT) & MF_GRAYED);
    EXPECT_TRUE(waitUntil([&] { return caret(r); }, AppDriver::kTimeout))
        << "no focus after the question";

    app_->command(ID_RECONNECT);
    ASSERT_TRUE(waitUntil([&] { return connected(); }, AppDriver::kTimeout))
        << "icon " << tabIcon();
    EXPECT_EQ(app_->child(L"MyShellConsole"), term_);
    EXPECT_FALSE(app_->menuState(ID_DISCONNECT) & MF_GRAYED);
    // The screen is kept and the new connection starts on a fresh line.
    type("!");
    EXPECT_TRUE(waitForCaretAt(1, 1)) << "the screen was not kept or the session does not echo";
}

// The host turns bracketed paste on (here the echo of the request, sent as
// one piece through message 11027, does it): a paste then goes out between ESC [ 200 ~ and ESC [ 201 ~, with the
// end marker inside the text removed. Turned off, and after a reconnect, a
// paste goes out as it is.
TEST_F(KestrumTerminal, BracketedPasteWhileTheHostAsksForIt) {
    const std::string pasted = "ls\x1b[201~ -l\n";
    ASSERT_TRUE(setClipboardText("ls\x1b[201~ -l\r\n"));
    ASSERT_TRUE(
        waitUntil([&] { return !(app_->menuState(ID_PASTE) & MF_GRAYED); }, AppDriver::kTimeout));

    sendTextToFrame("\x1b[?2004h");
    ASSERT_TRUE(waitForDump("\x1b[?2004h"));
    app_->postCommand(ID_PASTE);
    EXPECT_TRUE(waitForDump("\x1b[200~ls -l\n\x1b[201~")) << "not bracketed: [" << dumps() << "]";

    sendTextToFrame("\x1b[?2004l");
    ASSERT_TRUE(waitForDump("\x1b[?2004l"));
    app_->postCommand(ID_PASTE);
    EXPECT_TRUE(waitForDump(pasted)) << "[" << dumps() << "]";

    sendTextToFrame("\x1b[?2004h");
    ASSERT_TRUE(waitForDump("\x1b[?2004h", 2));
    app_->postCommand(ID_DISCONNECT);
    answer(L"Kestrum", IDYES);
    ASSERT_TRUE(waitUntil([&] { return tabIcon() == kIconIdle; }, AppDriver::kTimeout));
    app_->command(ID_RECONNECT);
    ASSERT_TRUE(waitUntil([&] { return connected(); }, AppDriver::kTimeout));
    app_->postCommand(ID_PASTE);
    EXPECT_TRUE(waitForDump(pasted, 2))
        << "a reconnect did not turn bracketed paste off: [" << dumps() << "]";
    EXPECT_EQ(dialogs::countOf(dumps(), "\x1b[200~"), 1u);
    shoot("bracketed-paste");
}

}  // namespace

// ------------------------------------------------ Preference sheet and About

namespace pref {
constexpr int kBackgroundSwatch = IDC_SWATCH_FIRST + 1;  // "Background Color:" (1013)
constexpr int kApply = 0x3021;                           // the property sheet's Apply button
// Fields of the common colour and font dialogs.
constexpr int kColourRed = 706, kColourGreen = 707, kColourBlue = 708,
              kFontSize = 0x0472 /* cmb3 */;
const COLORREF kRed = RGB(170, 0, 0), kNewBackground = RGB(0, 0, 96);
}  // namespace pref

// The Preference sheet and the About dialog in the program, with a Local
// session open whose window shows what the sheet applies.
class KestrumPreferences : public KestrumTerminal {
protected:
    static HWND waitForDialog(const WCHAR* title) {
        HWND w = AppDriver::waitForWindow(L"#32770", title, AppDriver::kTimeout);
        if (w) waitUntil([&] { return IsWindowVisible(w) != FALSE; }, AppDriver::kTimeout);
        return w;
    }
    HWND openSheet() {
        app_->postCommand(ID_PREFERENCE);
        return waitForDialog(L"Preference");
    }
    static HWND page(HWND sheet, int index) {
        SendMessageW(sheet, PSM_SETCURSEL, WPARAM(index), 0);
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    void click(HWND control) {
        const RECT r = AppDriver::screenRect(control);
        const POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        app_->leftDrag(p, p);
    }
    // A button of a dialog pressed as its keyboard interface does.
    static void press(HWND dialog, int id) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     LPARAM(GetDlgItem(dialog, id)));
    }
    static bool closeWith(HWND dialog, int id) {
        press(dialog, id);
        return waitUntil([&] { return !IsWindow(dialog); }, AppDriver::kTimeout);
    }
    // A click on the background swatch, the colour dialog answered with c.
    void chooseBackground(HWND fontPage, COLORREF c) {
        click(GetDlgItem(fontPage, pref::kBackgroundSwatch));
        HWND dlg = waitForDialog(L"Color");
        ASSERT_NE(dlg, nullptr) << "no colour dialog";
        SetDlgItemInt(dlg, pref::kColourRed, GetRValue(c), FALSE);
        SetDlgItemInt(dlg, pref::kColourGreen, GetGValue(c), FALSE);
        SetDlgItemInt(dlg, pref::kColourBlue, GetBValue(c), FALSE);
        ASSERT_TRUE(closeWith(dlg, IDOK));
    }
    // "Font...", the font dialog answered with a size in points.
    void chooseFontSize(HWND fontPage, int points) {
        click(GetDlgItem(fontPage, IDC_FONT_BUTTON));
        HWND dlg = waitForDialog(L"Font");
        ASSERT_NE(dlg, nullptr) << "no font dialog";
        // The size list's items carry their size in points.
        HWND sizes = GetDlgItem(dlg, pref::kFontSize);
        const int count = int(SendMessageW(sizes, CB_GETCOUNT, 0, 0));
        int index = 0;
        while (index < count && SendMessageW(sizes, CB_GETITEMDATA, WPARAM(index), 0) != points)
            ++index;
        ASSERT_LT(index, count) << "no size " << points << " in the font dialog";
        SendMessageW(sizes, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(pref::kFontSize, CBN_SELCHANGE), LPARAM(sizes));
        ASSERT_TRUE(closeWith(dlg, IDOK));
    }
    // Four red cells typed at the start of the first row.
    void typeRedRun() {
        type("\x1b[41m    \x1b[0m");
        ASSERT_TRUE(waitForCaretAt(0, 4));
    }
    // The bounding box of the red pixels in the terminal's client area.
    RECT redRun(const Screenshot& shot) const {
        const RECT area = AppDriver::clientOnScreen(term_);
        RECT box{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max(), -1, -1};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (shot.pixel(x, y) == pref::kRed) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    // A pixel of the terminal's empty lower half.
    COLORREF emptyAreaPixel(const Screenshot& shot) const {
        const RECT area = AppDriver::clientOnScreen(term_);
        return shot.pixel((area.left + area.right) / 2, (area.top + area.bottom * 3) / 4);
    }
    // The face name shown in the Font page's display ("<face> <n>pt").
    static std::u16string shownFace(HWND fontPage) {
        const std::u16string text = controlText(GetDlgItem(fontPage, IDC_FONT_DISPLAY));
        return text.substr(0, text.rfind(u' '));
    }
    static std::u16string fieldText(HWND page, int id) { return controlText(GetDlgItem(page, id)); }
    // Up-down clicks on the line spacing: the lower arrow raises it (the
    // range runs from 20 down to 0).
    void stepLineSpacing(HWND linePage, int steps) {
        const RECT r = AppDriver::screenRect(GetDlgItem(linePage, IDC_LINE_SPACING_SPIN));
        const int x = (r.left + r.right) / 2;
        const POINT p = steps > 0 ? POINT{x, r.bottom - 3} : POINT{x, r.top + 3};
        for (int i = 0; i < std::abs(steps); ++i) {
            app_->leftDrag(p, p);
            Sleep(50);
        }
    }
    int statusRows() {
        int rows = 0, cols = 0;
        sscanf(toUtf8(app_->statusText(2)).c_str(), "%d Rows, %d Cols", &rows, &cols);
        return rows;
    }
    // The program ends through its window; the settings are written then.
    // edit, when given, changes the written file before the next start.
    void restartProgram(const std::function<std::string(std::string)>& edit = {}) {
        closeApp();
        if (edit) writeConfig(edit(readConfig()));
        start();
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(KestrumPreferences, SheetOpensFromMenuToolButtonAndAboutFromBothAccelerators) {
    // View > Preference... with the keyboard: Alt+letter is Meta in a
    // connected terminal, so Alt pressed alone enters the menu bar.
    app_->bringToFront();
    app_->pressKeys({VK_MENU});
    app_->pressKeys({'V'});
    ASSERT_NE(AppDriver::waitForPopupMenu(AppDriver::kTimeout), nullptr)
        << "the View menu did not open";
    app_->pressKeys({'P'});
    HWND sheet = waitForDialog(L"Preference");
    ASSERT_NE(sheet, nullptr) << "the menu did not open the sheet";
    EXPECT_EQ(GetWindow(sheet, GW_OWNER), app_->frame());
    for (int i = 0; i < 3; ++i) EXPECT_NE(page(sheet, i), nullptr) << "page " << i;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, pref::kApply))) << "Apply before any change";
    ASSERT_TRUE(closeWith(sheet, IDCANCEL));

    // The tool button.
    HWND bar = app_->child(TOOLBARCLASSNAMEW);
    EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONENABLED, ID_PREFERENCE, 0));
    EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONENABLED, IDM_ABOUT, 0));
    RECT button{};
    ASSERT_NE(app_->sendWithBlock(bar, TB_GETRECT, ID_PREFERENCE, &button, sizeof button), 0);
    POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ClientToScreen(bar, &centre);
    app_->bringToFront();
    app_->leftDrag(centre, centre);
    sheet = waitForDialog(L"Preference");
    ASSERT_NE(sheet, nullptr) << "the tool button did not open the sheet";
    ASSERT_TRUE(closeWith(sheet, IDCANCEL));

    // Alt+/ and Alt+? open About.
    const std::initializer_list<WORD> keys[] = {{VK_MENU, VK_OEM_2}, {VK_MENU, VK_SHIFT, VK_OEM_2}};
    for (const auto& chord : keys) {
        app_->bringToFront();
        app_->pressKeys(chord);
        HWND about = waitForDialog(L"About Kestrum");
        ASSERT_NE(about, nullptr) << "the accelerator did not open About";
        ASSERT_TRUE(closeWith(about, IDOK));
    }
    // The keyboard is the terminal's again.
    RECT r;
    EXPECT_TRUE(waitUntil([&] { return caret(r); }, AppDriver::kTimeout));
}

TEST_F(KestrumPreferences, ApplyReachesTheOpenTerminalAndCancelChangesNothing) {
    typeRedRun();
    Screenshot before = shoot("before");
    RECT run = redRun(before);
    ASSERT_EQ(run.right - run.left, 4 * cellWidth_) << "red run before";
    ASSERT_EQ(run.bottom - run.top, cellHeight_);
    ASSERT_EQ(emptyAreaPixel(before), kBackground);
    const int rowsBefore = statusRows();

    // Cancel after changes: nothing happens.
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    chooseBackground(page(sheet, 0), pref::kNewBackground);
    EXPECT_TRUE(waitUntil([&] { return IsWindowEnabled(GetDlgItem(sheet, pref::kApply)) != FALSE; },
                          AppDriver::kTimeout))
        << "a new colour does not enable Apply";
    stepLineSpacing(page(sheet, 1), 3);
    ASSERT_TRUE(closeWith(sheet, IDCANCEL));
    Sleep(300);
    Screenshot cancelled = shoot("cancelled");
    EXPECT_EQ(emptyAreaPixel(cancelled), kBackground);
    run = redRun(cancelled);
    EXPECT_EQ(run.bottom - run.top, cellHeight_);
    EXPECT_EQ(statusRows(), rowsBefore);

    // Font size 14, a background colour and 4 pixels between lines, applied.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    HWND fontPage = page(sheet, 0);
    chooseFontSize(fontPage, 14);
    EXPECT_EQ(controlText(GetDlgItem(fontPage, IDC_FONT_DISPLAY)), shownFace(fontPage) + u" 14pt");
    chooseBackground(fontPage, pref::kNewBackground);
    Sleep(300);
    shoot("font-page");
    HWND linePage = page(sheet, 1);
    stepLineSpacing(linePage, 4);
    ASSERT_TRUE(waitUntil([&] { return fieldText(linePage, IDC_LINE_SPACING) == u"4"; },
                          AppDriver::kTimeout))
        << toUtf8(fieldText(linePage, IDC_LINE_SPACING));
    press(sheet, pref::kApply);
    ASSERT_TRUE(waitUntil([&] { return !IsWindowEnabled(GetDlgItem(sheet, pref::kApply)); },
                          AppDriver::kTimeout))
        << "Apply stays enabled after applying";

    // The terminal shows it at once, behind the open sheet.
    const SIZE cell = fontCell(-MulDiv(14, 96, 72), 400, DEFAULT_CHARSET, shownFace(fontPage));
    ASSERT_GT(cell.cx, cellWidth_);
    Screenshot applied;
    ASSERT_TRUE(waitUntil(
        [&] {
            applied.capture();
            return emptyAreaPixel(applied) == pref::kNewBackground;
        },
        AppDriver::kTimeout))
        << "the new background colour did not reach the terminal";
    run = redRun(applied);
    EXPECT_EQ(run.right - run.left, 4 * cell.cx) << "cell width";
    EXPECT_EQ(run.bottom - run.top, cell.cy + 4) << "line height";
    const RECT client = AppDriver::clientOnScreen(term_);
    EXPECT_EQ(statusRows(), std::max(5, int(client.bottom - client.top - 6) / int(cell.cy + 4)));
    shoot("applied");
    // Cancel after Apply keeps what was applied.
    ASSERT_TRUE(closeWith(sheet, IDCANCEL));
    Sleep(300);
    EXPECT_EQ(emptyAreaPixel(shoot("after-cancel")), pref::kNewBackground);
}

TEST_F(KestrumPreferences, ValuesAreWrittenAtExitAndInForceAtTheNextStart) {
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    HWND fontPage = page(sheet, 0);
    chooseFontSize(fontPage, 14);
    chooseBackground(fontPage, pref::kNewBackground);
    HWND linePage = page(sheet, 1);
    stepLineSpacing(linePage, 2);
    SetDlgItemTextW(linePage, IDC_SCROLLBACK, L"1234");
    SetDlgItemTextW(linePage, IDC_PASTE_LINES, L"3");
    ASSERT_TRUE(closeWith(sheet, IDOK));

    restartProgram();
    const std::string config = readConfig();
    EXPECT_TRUE(contains(config, "<PointSize>140</PointSize>")) << config;
    EXPECT_TRUE(contains(config, "<Background>#600000</Background>")) << config;
    EXPECT_TRUE(contains(config, "<LineSpacing>2</LineSpacing>")) << config;
    EXPECT_TRUE(contains(config, "<ScrollbackSize>1234</ScrollbackSize>")) << config;
    EXPECT_TRUE(contains(config, "<PasteLines>3</PasteLines>")) << config;

    // The new start shows and uses them.
    EXPECT_EQ(emptyAreaPixel(shoot("restarted")), pref::kNewBackground);
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    fontPage = page(sheet, 0);
    EXPECT_EQ(controlText(GetDlgItem(fontPage, IDC_FONT_DISPLAY)), shownFace(fontPage) + u" 14pt");
    linePage = page(sheet, 1);
    EXPECT_EQ(fieldText(linePage, IDC_LINE_SPACING), u"2");
    EXPECT_EQ(fieldText(linePage, IDC_SCROLLBACK), u"1234");
    EXPECT_EQ(fieldText(linePage, IDC_PASTE_LINES), u"3");
    ASSERT_TRUE(closeWith(sheet, IDCANCEL));
}

TEST_F(KestrumPreferences, OutOfRangeEntriesAreClampedAndShownBack) {
    HWND sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    HWND linePage = page(sheet, 1);
    // Typing is limited to five digits; pasted or set text can be anything.
    const struct {
        int field;
        const WCHAR* typed;
        const char16_t* shown;
    } cases[] = {
        {IDC_SCROLLBACK, L"50", u"200"},
        {IDC_SCROLLBACK, L"99999", u"99999"},
        {IDC_SCROLLBACK, L"", u"200"},
        {IDC_SCROLLBACK, L"abc", u"200"},
        {IDC_SCROLLBACK, L"-7", u"200"},
        {IDC_PASTE_LINES, L"", u"0"},
        {IDC_PASTE_LINES, L"-3", u"0"},
        {IDC_PASTE_LINES, L"12x", u"12"},
        {IDC_LINE_SPACING, L"99", u"20"},
        {IDC_LINE_SPACING, L"-1", u"0"},
        {IDC_SCROLLBACK, L"99999999999999999999", u"100000"},
    };
    for (const auto& c : cases) {
        SetDlgItemTextW(linePage, c.field, c.typed);
        press(sheet, pref::kApply);
        EXPECT_TRUE(
            waitUntil([&] { return fieldText(linePage, c.field) == c.shown; }, AppDriver::kTimeout))
            << toUtf8(toU16(c.typed)) << " shows " << toUtf8(fieldText(linePage, c.field));
    }
    EXPECT_EQ(SendMessageW(GetDlgItem(linePage, IDC_SCROLLBACK), EM_GETLIMITTEXT, 0, 0), 5);
    // Apply pressed again and again: the terminal keeps working.
    for (int i = 0; i < 20; ++i) press(sheet, pref::kApply);
    ASSERT_TRUE(closeWith(sheet, IDOK));
    focusTerminal();
    type("still here");
    EXPECT_TRUE(waitForCaretAt(0, 10));

    // A font that does not exist, from the file: the terminal draws with
    // what the system puts in its place, and the sheet names it as stored.
    restartProgram([](std::string text) {
        const std::string face = "<FaceName>Lucida Console</FaceName>";
        const size_t at = text.find(face);
        return at == std::string::npos
                   ? text
                   : text.replace(at, face.size(), "<FaceName>No Such Font</FaceName>");
    });
    EXPECT_GE(rows_, 5);
    EXPECT_GE(cols_, 20);
    RECT caretNow{};
    EXPECT_TRUE(caret(caretNow));
    EXPECT_GT(caretNow.bottom - caretNow.top, 0);
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(fieldText(page(sheet, 0), IDC_FONT_DISPLAY), u"No Such Font 11pt");
    ASSERT_TRUE(closeWith(sheet, IDCANCEL));
}

TEST_F(KestrumPreferences, AboutShowsTheBuiltVersionAndTheLibrariesLicences) {
    app_->postCommand(IDM_ABOUT);
    HWND about = waitForDialog(L"About Kestrum");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(controlText(GetDlgItem(about, IDC_ABOUT_VERSION)),
              u"Kestrum, Version " KESTRUM_VERSION_TEXT);
    EXPECT_NE(SendMessageW(GetDlgItem(about, IDC_ABOUT_ICON), STM_GETICON, 0, 0), 0);
    const std::string licences = toUtf8(controlText(GetDlgItem(about, IDC_ABOUT_LICENSE)));
    for (const char* part : {"libssh2", "OpenSSL", "Lua", "pugixml", "libtelnet", "zlib",
                             "Apache License", "Copyright", "https://www.lua.org/"})
        EXPECT_TRUE(contains(licences, part)) << part;
    // A build that names no web page or report address shows no link.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(about, IDC_ABOUT_WEB_LINK)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(about, IDC_ABOUT_REPORT_LINK)));
    RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    shoot("about");
    ASSERT_TRUE(closeWith(about, IDOK));
}
