// GUI tests of Telnet and serial sessions: the real program, driven from
// outside, opens them through Quick Connect (32771). Telnet logs in to the
// throw-away busybox telnetd on 127.0.0.1 (tests/servers/telnetd.sh, root
// only) and runs a command; Serial talks to the far end of a socat pty pair
// (started by the ctest fixture) whose near end this test links as com14
// of its own prefix. What a session received is read from its data dump.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "tests/gui/DialogHelpers.h"
#include "tests/gui/ProgramFixture.h"

namespace {

using gui::env;
using namespace dialogs;
constexpr int kIconConnected = IDI_STATE_CONNECTED, kIconDisconnected = IDI_STATE_DISCONNECTED;
constexpr int kSerialCom = 14;  // above 9: opened as \\.\COM14

class KestrumLines : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        CreateDirectoryW(wz(configDir_), nullptr);
        // The data dump shows what each session received.
        ASSERT_TRUE(
            gui::writeFile(configDir_ + u"\\kestrum.conf",
                           "<Kestrum><Debug><DataDump>true</DataDump></Debug></Kestrum>\n"));
    }

    HWND openQuickConnect(int protocol) {
        app_->postCommand(ID_CONNECT);
        HWND dialog = waitForDialog(L"Quick Connect", IDC_PROTOCOL);
        EXPECT_NE(dialog, nullptr) << "no Quick Connect dialog";
        if (!dialog) return nullptr;
        SendMessageW(GetDlgItem(dialog, IDC_PROTOCOL), CB_SETCURSEL, protocol, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PROTOCOL, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PROTOCOL)));
        return dialog;
    }
    // The far end of com14 (the near end linked into this test's prefix),
    // or -1.
    int linkSerialLine() {
        const std::string lines = env("KESTRUM_SERIAL_DIR");
        EXPECT_FALSE(lines.empty()) << "KESTRUM_SERIAL_DIR names the pty pairs' folder";
        const std::string nearPath = lines + "/com14-near", farPath = lines + "/com14-far";
        link_ = env("WINEPREFIX") + "/dosdevices/com" + std::to_string(kSerialCom);
        unlink(link_.c_str());
        EXPECT_EQ(symlink(nearPath.c_str(), link_.c_str()), 0) << link_;
        int farEnd = open(farPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(farEnd, 0) << farPath;
        return farEnd;
    }
    void TearDown() override {
        if (!link_.empty()) unlink(link_.c_str());
        ProgramFixture::TearDown();
    }
    // Reads the far end until it has held what (bounded).
    static std::string receiveUntil(int farEnd, const std::string& what) {
        std::string got;
        waitUntil(
            [&] {
                char chunk[256];
                ssize_t n = read(farEnd, chunk, sizeof chunk);
                if (n > 0) got.append(chunk, size_t(n));
                return got.find(what) != std::string::npos;
            },
            AppDriver::kTimeout);
        return got;
    }
    std::string link_;

    HWND terminal() {
        std::vector<HWND> all = terminals();
        return all.empty() ? nullptr : all.front();
    }

    // Quick Connect Telnet to the test telnetd on port, then its login
    // with the test user; skips without the server.
    void logInOverTelnet(const std::string& port) {
        const std::string state = env("KESTRUM_TELNET_STATE");
        ASSERT_FALSE(state.empty()) << "KESTRUM_TELNET_STATE names the telnetd.sh state folder";
        if (GetFileAttributesW(wz(dosPath(state + "/ready"))) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no test telnetd (tests/servers/telnetd.sh needs root)";
        std::vector<std::string> credentials =
            gui::splitLines(readFileBytes(dosPath(state + "/credentials")));
        ASSERT_GE(credentials.size(), 2u);
        HWND dialog = openQuickConnect(1);
        ASSERT_NE(dialog, nullptr);
        setItemText(dialog, IDC_HOST, "127.0.0.1");
        setItemText(dialog, IDC_PORT, port);
        click(dialog, IDOK);
        ASSERT_TRUE(waitGone(dialog));
        ASSERT_TRUE(waitForIcon(0, kIconConnected));
        ASSERT_TRUE(answerLogin(credentials[0], credentials[1])) << dumps();
    }

    // Answers login's prompts as a user does until the shell's "$ " comes:
    // each new "login:" gets the user, each new "Password:" the password.
    // Debian 12's PAM writes "Password: " and only then turns echo off with
    // TCSAFLUSH, dropping what reached the pty in between: a password lost
    // whole leaves login waiting (it gets the password again after a quiet
    // spell; a slow first one only gives the shell an unknown command), one
    // cut short ends in "Login incorrect" and a new prompt.
    bool answerLogin(const std::string& user, const std::string& password) {
        size_t logins = 0, passwords = 0;
        DWORD typed = GetTickCount();
        return waitUntil(
            [&] {
                const std::string d = dumps();
                if (d.find("$ ") != std::string::npos) return true;
                // "Last login: ..." comes before the prompt of a shell.
                const size_t l = countOf(d, "login:") - countOf(d, "Last login:"),
                             p = countOf(d, "assword:");
                const std::string* answer = nullptr;
                if (l > logins)
                    answer = &user;
                else if (p > passwords ||
                         (p > 0 && GetTickCount() - typed > AppDriver::kTimeout / 4))
                    answer = &password;
                logins = l;
                passwords = p;
                if (answer) {
                    app_->typeText(terminal(), fromUtf8(*answer + "\r"));
                    typed = GetTickCount();
                }
                return false;
            },
            3 * AppDriver::kTimeout);
    }

    // The active terminal's "rows cols", from the status bar.
    std::string shownSize() {
        int rows = 0, cols = 0;
        if (std::sscanf(toUtf8(app_->statusText(2)).c_str(), "%d Rows, %d Cols", &rows, &cols) != 2)
            return {};
        return std::to_string(rows) + " " + std::to_string(cols);
    }
};

TEST_F(KestrumLines, QuickConnectTelnetLogsInAndRunsACommand) {
    launch();
    logInOverTelnet(env("KESTRUM_TELNET_PORT"));
    if (IsSkipped() || HasFatalFailure()) return;
    // The echo carries "$((6*7))", only the shell's output "tel42net".
    app_->typeText(terminal(), u"echo tel$((6*7))net\r");
    EXPECT_TRUE(waitForDump("tel42net"));
    shoot("telnet");
    // The server closing ends the session; Enter connects again.
    app_->typeText(terminal(), u"exit\r");
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    const size_t logins = countOf(dumps(), "login:");
    app_->typeText(terminal(), u"\r");
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_TRUE(waitForDump("login:", logins + 1));
    closeApp();
}

// The server learns the type the terminal emulates, whatever TERM the
// program's own environment holds, and the window's size, again after the
// window changes; both as the login session sees them (inetutils telnetd).
TEST_F(KestrumLines, TelnetTellsTheServerTheLinuxTypeAndTheWindowSizeAgainAfterAResize) {
    SetEnvironmentVariableW(L"TERM", L"xterm");
    launch();
    SetEnvironmentVariableW(L"TERM", nullptr);
    logInOverTelnet(env("KESTRUM_TELNET_TTYPE_PORT"));
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string before = shownSize();
    ASSERT_FALSE(before.empty()) << "status bar: " << toUtf8(app_->statusText(2));
    // The echo shows "$TERM" and "$(stty size)", only the output their values.
    app_->typeText(terminal(), u"echo term=$TERM.size=$(stty size).\r");
    EXPECT_TRUE(waitForDump("term=linux.size=" + before + "."))
        << dumps().substr(dumps().size() > 600 ? dumps().size() - 600 : 0);

    ShowWindow(app_->frame(), SW_RESTORE);
    SetWindowPos(app_->frame(), nullptr, 0, 0, 640, 400, SWP_NOZORDER);
    std::string after;
    ASSERT_TRUE(waitUntil([&] { return !(after = shownSize()).empty() && after != before; },
                          AppDriver::kTimeout))
        << "the terminal stayed " << before;
    // The new size reaches the login session some time after the window
    // has it: asked again, each time with a marker of its own, until the
    // answer is the window's (bounded).
    int serial = 0;
    const bool followed = waitUntil(
        [&] {
            const std::string mark = "now" + std::to_string(++serial) + "=";
            app_->typeText(terminal(),
                           fromUtf8("echo now" + std::to_string(serial) + "\"\"=$(stty size).\r"));
            return waitForDump(mark + after + ".", 1, 500);
        },
        AppDriver::kTimeout);
    EXPECT_TRUE(followed) << "stty size never became " << after << ": "
                          << dumps().substr(dumps().size() > 600 ? dumps().size() - 600 : 0);
    closeApp();
}

TEST_F(KestrumLines, QuickConnectSerialExchangesTextWithTheFarEnd) {
    int farEnd = linkSerialLine();
    ASSERT_GE(farEnd, 0);

    launch();
    HWND dialog = openQuickConnect(2);
    ASSERT_NE(dialog, nullptr);
    SendMessageW(GetDlgItem(dialog, IDC_COM_PORT), CB_SETCURSEL, kSerialCom - 1, 0);
    EXPECT_EQ(itemText(dialog, IDC_COM_PORT), "COM14");
    click(dialog, IDOK);
    ASSERT_TRUE(waitGone(dialog));
    ASSERT_TRUE(waitForIcon(0, kIconConnected));

    const std::string hello = "hello from the far end\r\n";
    ASSERT_EQ(write(farEnd, hello.data(), hello.size()), ssize_t(hello.size()));
    EXPECT_TRUE(waitForDump("hello from the far end"));
    app_->typeText(terminal(), u"typed\r");
    EXPECT_EQ(receiveUntil(farEnd, "typed\r"), "typed\r");
    shoot("serial");
    close(farEnd);
    closeApp();
}

// Quick Connect's line ends and local echo: a button's lines reach the far
// end with CR or CR LF, and what went out is on the screen too.
TEST_F(KestrumLines, QuickConnectSerialSendsTheChosenLineEndsAndEchoes) {
    int farEnd = linkSerialLine();
    ASSERT_GE(farEnd, 0);
    launch();
    const struct {
        int lineEnds;  // index in the list: LF, CR, CR LF
        const char* sent;
    } cases[] = {{1, "sh ver\rsh run\r"}, {2, "sh ver\r\nsh run\r\n"}};
    int tab = 0;
    for (const auto& c : cases) {
        HWND dialog = openQuickConnect(2);
        ASSERT_NE(dialog, nullptr);
        SendMessageW(GetDlgItem(dialog, IDC_COM_PORT), CB_SETCURSEL, kSerialCom - 1, 0);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_FLOW_CONTROL)));
        EXPECT_EQ(itemText(dialog, IDC_LINE_ENDS), "LF");  // the default
        SendMessageW(GetDlgItem(dialog, IDC_LINE_ENDS), CB_SETCURSEL, WPARAM(c.lineEnds), 0);
        SendMessageW(GetDlgItem(dialog, IDC_LOCAL_ECHO), BM_SETCHECK, BST_CHECKED, 0);
        click(dialog, IDOK);
        ASSERT_TRUE(waitGone(dialog));
        ASSERT_TRUE(waitForIcon(tab, kIconConnected));
        sendTextToFrame("sh ver\nsh run\n");
        EXPECT_EQ(receiveUntil(farEnd, c.sent), c.sent);
        EXPECT_TRUE(waitForDump(c.sent)) << "no local echo";
        // The next session may have the port once this one lets it go.
        app_->postCommand(ID_DISCONNECT);
        HWND ask = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout);
        ASSERT_NE(ask, nullptr) << "no question before the disconnect";
        PostMessageW(ask, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        ASSERT_TRUE(waitForIcon(tab++, kIconDisconnected));
    }
    close(farEnd);
    closeApp();
}

}  // namespace
