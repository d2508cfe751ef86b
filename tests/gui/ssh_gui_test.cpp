// GUI tests of SSH2 sessions: the real program, driven from outside, opens
// sessions through Quick Connect (32771) to the throw-away OpenSSH server
// on 127.0.0.1 (tests/servers/sshd.sh) and answers the login prompts and
// the host-key question. What the session received is read from the data
// dump in the configuration folder; what the server saw from its DEBUG1 log.
// Faults (a server that never answers the handshake, a connection cut in
// the middle) come from small Winsock servers inside this test.
#include <winsock2.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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

using gui::env;
using gui::writeFile;
using namespace dialogs;
constexpr int kIconConnected = IDI_STATE_CONNECTED, kIconConnecting = IDI_STATE_CONNECTING,
              kIconDisconnected = IDI_STATE_DISCONNECTED;
constexpr int kMessageBoxText = 0xFFFF;  // the static text of a Wine message box

// ---- Winsock servers for the fault cases ----

SOCKET listenOn(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    BOOL yes = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Accepts one connection and then either holds it silently (a server that
// never answers the handshake) or relays it to the real server until
// cut() (a connection dropped mid-session). A held relay starts relaying
// only at release(): until then the client waits in its handshake, as it
// would for a slow server.
class FaultServer {
public:
    FaultServer(int port, int relayTo, bool held = false) : relayTo_(relayTo) {
        listener_ = listenOn(port);
        release_ = CreateEventW(nullptr, TRUE, held ? FALSE : TRUE, nullptr);
    }
    ~FaultServer() {
        cut();
        release();
        if (thread_) {
            WaitForSingleObject(thread_, 5000);
            CloseHandle(thread_);
        }
        closesocket(listener_);
        CloseHandle(release_);
    }
    void release() { SetEvent(release_); }
    bool start() {
        if (listener_ == INVALID_SOCKET) return false;
        thread_ = CreateThread(
            nullptr, 0,
            [](void* p) WINAPI -> DWORD {
                static_cast<FaultServer*>(p)->run();
                return 0;
            },
            this, 0, nullptr);
        return thread_ != nullptr;
    }
    bool accepted() const { return accepted_; }
    // Closes both ends at once.
    void cut() {
        stop_ = true;
        SOCKET c = client_.exchange(INVALID_SOCKET), u = upstream_.exchange(INVALID_SOCKET);
        if (c != INVALID_SOCKET) {
            shutdown(c, SD_BOTH);
            closesocket(c);
        }
        if (u != INVALID_SOCKET) {
            shutdown(u, SD_BOTH);
            closesocket(u);
        }
    }

private:
    void run() {
        SOCKET c = accept(listener_, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        client_ = c;
        accepted_ = true;
        if (relayTo_ == 0) return;  // held open, never a byte
        WaitForSingleObject(release_, INFINITE);
        if (stop_) return;
        SOCKET u = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(u_short(relayTo_));
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        if (connect(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            closesocket(u);
            return;
        }
        upstream_ = u;
        char buffer[16384];
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(c, &set);
            FD_SET(u, &set);
            timeval tv{0, 100000};
            if (select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
            for (auto [from, to] :
                 {std::pair<SOCKET, SOCKET>{c, u}, std::pair<SOCKET, SOCKET>{u, c}}) {
                if (stop_ || !FD_ISSET(from, &set)) continue;
                int n = recv(from, buffer, sizeof buffer, 0);
                if (n <= 0 || send(to, buffer, n, 0) != n) {
                    stop_ = true;
                    break;
                }
            }
        }
    }

    int relayTo_;
    SOCKET listener_ = INVALID_SOCKET;
    std::atomic<SOCKET> client_{INVALID_SOCKET};
    std::atomic<SOCKET> upstream_{INVALID_SOCKET};
    std::atomic<bool> accepted_{false};
    std::atomic<bool> stop_{false};
    HANDLE thread_ = nullptr;
    HANDLE release_ = nullptr;
};

class KestrumSsh : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (HasFatalFailure()) return;
        state_ = env("KESTRUM_SSH_STATE");
        port_ = std::atoi(env("KESTRUM_SSH_PORT").c_str());
        changedPort_ = std::atoi(env("KESTRUM_SSH_CHANGED_PORT").c_str());
        ASSERT_FALSE(state_.empty()) << "KESTRUM_SSH_STATE names the sshd.sh state folder";
        if (GetFileAttributesW(wz(serverFile(port_, "ready"))) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "no test sshd on port " << port_ << " (needs root)";
        std::vector<std::string> credentials =
            gui::splitLines(readFileBytes(dosPath(state_ + "/credentials")));
        ASSERT_GE(credentials.size(), 2u);
        user_ = credentials[0];
        password_ = credentials[1];
        CreateDirectoryW(wz(configDir_), nullptr);
        // The data dump shows what each session received.
        ASSERT_TRUE(writeFile(configDir_ + u"\\kestrum.conf",
                              "<Kestrum><Debug><DataDump>true</DataDump></Debug></Kestrum>\n"));
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 0), &wsa);
    }

    void TearDown() override {
        ProgramFixture::TearDown();
        WSACleanup();
    }

    std::u16string serverFile(int port, const char* name) const {
        return dosPath(state_ + "/port-" + std::to_string(port) + "/" + name);
    }
    std::string serverLog(int port) const { return readFileBytes(serverFile(port, "sshd.log")); }
    std::u16string knownHostsFile() const { return configDir_ + u"\\known_hosts"; }
    // The server's keys on file, as if they had been accepted before.
    void trustServer() {
        ASSERT_TRUE(writeFile(knownHostsFile(), readFileBytes(serverFile(port_, "known_hosts"))));
    }

    void shot(const char* name) {
        Screenshot s;
        if (s.capture()) keepScreenshot(s, name);
    }

    HWND openQuickConnect() {
        app_->postCommand(ID_CONNECT);
        HWND dialog = waitForDialog(L"Quick Connect", IDC_PROTOCOL);
        EXPECT_NE(dialog, nullptr) << "no Quick Connect dialog";
        return dialog;
    }

    // Quick Connect to an SSH2 server on loopback; user may be empty.
    void quickConnect(int port, const std::string& user, bool currentTab = false,
                      const std::string& host = "127.0.0.1", bool xterm = false) {
        HWND dialog = openQuickConnect();
        ASSERT_NE(dialog, nullptr);
        setItemText(dialog, IDC_HOST, host);
        setItemText(dialog, IDC_PORT, std::to_string(port));
        setItemText(dialog, IDC_USER, user);
        if (xterm)
            SendMessageW(GetDlgItem(dialog, IDC_TERMINAL_TYPE), CB_SETCURSEL, 1,
                         0);  // xterm-256color
        if (currentTab)
            SendMessageW(GetDlgItem(dialog, IDC_OPEN_IN_CURRENT_TAB), BM_SETCHECK, BST_CHECKED, 0);
        ASSERT_TRUE(enabled(dialog, IDOK));
        click(dialog, IDOK);
        ASSERT_TRUE(waitGone(dialog));
    }

    HWND waitForPasswordPrompt(DWORD timeout = AppDriver::kTimeout) {
        return waitForDialog(nullptr, IDC_LOGIN_PASSWORD, timeout);
    }

    // The first prompt of a login asks; one after a refused password says so.
    void answerPassword(const std::string& password, bool afterRefusal = false) {
        HWND prompt = waitForPasswordPrompt();
        ASSERT_NE(prompt, nullptr) << "no password prompt";
        EXPECT_EQ(itemText(prompt, IDC_PROMPT),
                  afterRefusal ? "Failed to authorize account " + user_ + "@127.0.0.1 !"
                               : "Enter the password of " + user_ + "@127.0.0.1:");
        EXPECT_EQ(itemText(prompt, IDC_LOGIN_USER), user_);
        EXPECT_FALSE(enabled(prompt, IDC_LOGIN_USER));
        EXPECT_FALSE(shown(prompt, IDC_SAVE_SESSION)) << "Save session is only for saved sessions";
        EXPECT_FALSE(enabled(prompt, IDOK)) << "OK needs a password";
        setItemText(prompt, IDC_LOGIN_PASSWORD, password);
        EXPECT_TRUE(enabled(prompt, IDOK));
        click(prompt, IDOK);
        ASSERT_TRUE(waitGone(prompt));
    }

    // The host-key question: its text, after the button is pressed.
    std::string answerHostKey(int button) {
        HWND box = waitForDialog(L"Kestrum", kMessageBoxText);
        EXPECT_NE(box, nullptr) << "no host-key question";
        if (!box) return {};
        std::string text = itemText(box, kMessageBoxText);
        click(box, button);
        EXPECT_TRUE(waitGone(box));
        return text;
    }

    HWND terminal() {
        for (HWND w : app_->children(L"MyShellConsole"))
            if (IsWindowVisible(w)) return w;
        return nullptr;
    }

    // Types a shell command whose output differs from its echo, and waits
    // for that output in the dump.
    void run(const std::string& command, const std::string& output) {
        const size_t before = countOf(dumps(), output);
        app_->typeText(terminal(), fromUtf8(command + "\r"));
        EXPECT_TRUE(waitForDump(output, before + 1)) << command << " gave no " << output;
    }

    // The remote "stty size" ("rows cols"). The typed line shows the
    // marker as sz<n>""x, only the shell's output as sz<n>x.
    std::string remoteSize(int serial) {
        const std::string n = std::to_string(serial), mark = "sz" + n + "x:";
        app_->typeText(terminal(), fromUtf8("echo sz" + n + "\"\"x:$(stty size)=\r"));
        std::string found;
        waitUntil(
            [&] {
                const std::string d = dumps();
                const size_t at = d.find(mark);
                const size_t end = at == std::string::npos ? at : d.find('=', at);
                if (end == std::string::npos) return false;
                found = d.substr(at + mark.size(), end - at - mark.size());
                return true;
            },
            AppDriver::kTimeout);
        return found;
    }

    // Real keyboard input to whatever has the focus, one key at a time.
    void pressEach(std::initializer_list<WORD> keys) {
        for (WORD k : keys) app_->pressKeys({k});
    }
    // The whole screen and scrollback of the active terminal, as Select All
    // puts it on the clipboard, one string per line.
    std::vector<std::string> screenLines() {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        app_->command(ID_SELECT_ALL);
        std::u16string text;
        waitUntil([&] { return !(text = clipboardUnicode()).empty(); }, AppDriver::kTimeout);
        std::vector<std::string> lines = gui::splitLines(toUtf8(text));
        for (std::string& l : lines)
            if (!l.empty() && l.back() == '\r') l.pop_back();
        return lines;
    }
    bool screenHasLine(const std::string& line) {
        std::vector<std::string> lines;
        const bool found = waitUntil(
            [&] {
                lines = screenLines();
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            },
            AppDriver::kTimeout);
        if (!found) {
            std::string shown;
            for (const std::string& l : lines) shown += "[" + l + "]\n";
            ADD_FAILURE() << "no line \"" << line << "\" on the screen:\n" << shown;
        }
        return found;
    }
    std::string state_;
    int port_ = 0;
    int changedPort_ = 0;
    std::string user_, password_;
};

TEST_F(KestrumSsh, QuickConnectFollowsTheProtocolAndEnablesConnectOnlyWithHostAndPort) {
    launch();
    HWND dialog = openQuickConnect();
    ASSERT_NE(dialog, nullptr);
    // SSH2 first: port 22, host and user shown, serial lists hidden; no
    // tab is open, so "Open in current tab" is off.
    EXPECT_EQ(itemText(dialog, IDC_PROTOCOL), "SSH2");
    EXPECT_EQ(itemText(dialog, IDC_PORT), "22");
    EXPECT_TRUE(shown(dialog, IDC_HOST) && shown(dialog, IDC_USER) &&
                shown(dialog, IDC_OPEN_AS_EXPLORER));
    const int loginFields[] = {IDC_KEY_FILE, IDC_KEY_FILE_BROWSE, IDC_AGENT_FORWARDING,
                               IDC_KEEP_ALIVE};
    for (int id : loginFields) EXPECT_TRUE(shown(dialog, id)) << id;
    EXPECT_FALSE(shown(dialog, IDC_COM_PORT));
    EXPECT_FALSE(enabled(dialog, IDC_OPEN_IN_CURRENT_TAB));
    EXPECT_FALSE(enabled(dialog, IDOK)) << "no host yet";
    setItemText(dialog, IDC_HOST, " \t ");
    EXPECT_FALSE(enabled(dialog, IDOK)) << "a host of blanks";
    setItemText(dialog, IDC_HOST, "example.invalid");
    EXPECT_TRUE(enabled(dialog, IDOK));
    setItemText(dialog, IDC_PORT, "");
    EXPECT_FALSE(enabled(dialog, IDOK)) << "no port";

    auto choose = [&](int index) {
        SendMessageW(GetDlgItem(dialog, IDC_PROTOCOL), CB_SETCURSEL, index, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PROTOCOL, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PROTOCOL)));
    };
    // The empty port counts as touched: it stays as the user left it.
    choose(1);
    EXPECT_EQ(itemText(dialog, IDC_PORT), "");
    setItemText(dialog, IDC_PORT, "2222");
    choose(0);
    EXPECT_EQ(itemText(dialog, IDC_PORT), "2222");
    // Telnet: host and port, no user; Serial: the lists, Connect always.
    choose(1);
    EXPECT_TRUE(shown(dialog, IDC_HOST));
    EXPECT_FALSE(shown(dialog, IDC_USER) || shown(dialog, IDC_OPEN_AS_EXPLORER) ||
                 shown(dialog, IDC_COM_PORT));
    for (int id : loginFields) EXPECT_FALSE(shown(dialog, id)) << id;
    choose(2);
    EXPECT_FALSE(shown(dialog, IDC_HOST) || shown(dialog, IDC_PORT));
    for (int id : loginFields) EXPECT_FALSE(shown(dialog, id)) << id;
    EXPECT_TRUE(shown(dialog, IDC_COM_PORT));
    EXPECT_EQ(itemText(dialog, IDC_COM_PORT), "COM1");
    setItemText(dialog, IDC_HOST, "");
    EXPECT_TRUE(enabled(dialog, IDOK));
    click(dialog, IDCANCEL);
    ASSERT_TRUE(waitGone(dialog));
    EXPECT_EQ(tabCount(), 0) << "Cancel opens nothing";

    // Untouched, the port follows the protocol.
    dialog = openQuickConnect();
    ASSERT_NE(dialog, nullptr);
    choose(1);
    EXPECT_EQ(itemText(dialog, IDC_PORT), "23");
    choose(0);
    EXPECT_EQ(itemText(dialog, IDC_PORT), "22");
    // A Telnet session opens its pane (nothing listens on port 23 here:
    // it ends idle).
    choose(1);
    setItemText(dialog, IDC_HOST, "127.0.0.1");
    click(dialog, IDOK);
    ASSERT_TRUE(waitGone(dialog));
    ASSERT_TRUE(waitUntil([&] { return tabCount() == 1; }, AppDriver::kTimeout));
    EXPECT_NE(terminal(), nullptr);
    // With a tab open, "Open in current tab" adds a pane to it.
    dialog = openQuickConnect();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(enabled(dialog, IDC_OPEN_IN_CURRENT_TAB));
    choose(2);
    SendMessageW(GetDlgItem(dialog, IDC_OPEN_IN_CURRENT_TAB), BM_SETCHECK, BST_CHECKED, 0);
    click(dialog, IDOK);
    ASSERT_TRUE(waitGone(dialog));
    EXPECT_TRUE(waitUntil([&] { return app_->children(L"MyShellConsole").size() == 2; },
                          AppDriver::kTimeout));
    EXPECT_EQ(tabCount(), 1);
    closeApp();
}

TEST_F(KestrumSsh, LogsInTypedTextComesBackResizeExitAndEnterReconnects) {
    trustServer();
    launch();
    quickConnect(port_, user_);
    answerPassword(password_);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    ASSERT_NE(terminal(), nullptr);
    // The echo carries "$((6*7))", only the shell's output "kes42trum".
    run("echo kes$((6*7))trum", "kes42trum");
    shot("connected");

    // The remote terminal follows the window: one size before and one
    // after the frame shrinks.
    std::string before = remoteSize(1);
    ASSERT_FALSE(before.empty()) << "no stty size in the dump";
    ShowWindow(app_->frame(), SW_RESTORE);
    SetWindowPos(app_->frame(), nullptr, 0, 0, 640, 400, SWP_NOZORDER);
    waitUntil([&] { return AppDriver::screenRect(app_->frame()).right <= 640; },
              AppDriver::kTimeout);
    // The window change reaches the shell some time after the frame has
    // its size: asked again (each time with a marker of its own) until the
    // answer changes.
    std::string after;
    int serial = 100;
    waitUntil([&] { return !(after = remoteSize(serial++)).empty() && after != before; },
              AppDriver::kTimeout);
    EXPECT_FALSE(after.empty());
    EXPECT_NE(before, after) << "stty size stayed " << before;

    // exit ends the channel: state 0; Enter connects again with the
    // password the prompt gave this terminal.
    app_->typeText(terminal(), u"exit\r");
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    app_->typeText(terminal(), u"\r");
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_EQ(waitForPasswordPrompt(500), nullptr) << "the terminal kept its password";
    run("echo again$((1+1))", "again2");
    closeApp();
}

// An xterm-256color session: the host names the tab with OSC 0 as under
// the linux type. The server's shell, told its terminal type, puts
// "user@host: dir" in the title at each prompt; a title a command sets
// stays while the command runs.
TEST_F(KestrumSsh, AnXtermSessionsTabIsNamedByTheHostsTitle) {
    trustServer();
    launch();
    quickConnect(port_, user_, false, "127.0.0.1", true);
    answerPassword(password_);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    ASSERT_NE(terminal(), nullptr);
    run("echo term=$TERM=", "term=xterm-256color=");
    const std::u16string prompt = fromUtf8(user_ + "@");
    EXPECT_TRUE(waitUntil([&] { return tabText(0).compare(0, prompt.size(), prompt) == 0; },
                          AppDriver::kTimeout))
        << toUtf8(tabText(0));
    // The typed line holds no ESC: printf writes the sequence, and cat
    // keeps the next prompt away until Ctrl+D.
    app_->typeText(terminal(), u"printf '\\033]0;xt-%s\\007' title; cat\r");
    EXPECT_TRUE(waitUntil([&] { return tabText(0) == u"xt-title    "; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));
    app_->typeText(terminal(), u"\x04");
    EXPECT_TRUE(waitUntil([&] { return tabText(0).compare(0, prompt.size(), prompt) == 0; },
                          AppDriver::kTimeout))
        << toUtf8(tabText(0));
    app_->typeText(terminal(), u"exit\r");
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    const std::u16string own = fromUtf8("127.0.0.1:" + std::to_string(port_) + "    ");
    EXPECT_TRUE(waitUntil([&] { return tabText(0) == own; }, AppDriver::kTimeout))
        << toUtf8(tabText(0));
    closeApp();
}

TEST_F(KestrumSsh,
       AfterLoginTheKeysGoStraightToTheShellAsTheLinuxEntrysBytesAndAReconnectStartsANewLine) {
    trustServer();
    launch();
    quickConnect(port_, user_);
    answerPassword(password_);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    // Typed once the shell's prompt shows, as a user does: keys that reached
    // the pty before the server's greeting would be echoed above it, and the
    // case compares the greeting lines below. (Typing during the login is a
    // case of its own.)
    ASSERT_TRUE(waitForDump("$ "));
    // No click into the terminal: real key presses go wherever the focus
    // is, and the shell answers "expr 12340 - 5" with 12335.
    if (GetForegroundWindow() != app_->frame()) app_->bringToFront();
    pressEach({'E', 'X', 'P', 'R', VK_SPACE, '1', '2', '3', '4', '0', VK_SPACE, VK_OEM_MINUS,
               VK_SPACE, '5', VK_RETURN});
    ASSERT_TRUE(waitForDump("12335")) << "typing after the login did not reach the shell";

    // A script on the server shows in hex what the linux terminfo entry
    // says the keys send, then "ä€" and the rest ("want"), and then the next 29 bytes it
    // receives ("got").
    const std::string script = "/tmp/kestrum-keys-" + std::to_string(GetCurrentProcessId()) + ".sh";
    ASSERT_TRUE(writeFile(dosPath(script),
                          "stty raw -echo\n"
                          "w=$( { tput -T linux kdch1; tput -T linux kpp; tput -T linux kf5;"
                          " printf '\\033b\\303\\244\\342\\202\\254';"
                          " tput -T linux kbs; printf '\\010\\033[Z'; tput -T linux kf10; }"
                          " | od -An -tx1 -v | tr -d ' \\n')\n"
                          "printf 'want=%s=' \"$w\"\n"
                          "g=$(head -c 29 | od -An -tx1 -v | tr -d ' \\n')\n"
                          "stty sane\n"
                          "printf 'got=%s=\\n' \"$g\"\n"));
    struct RemoveScript {
        std::u16string path;
        ~RemoveScript() { DeleteFileW(wz(path)); }
    } removeScript{dosPath(script)};
    app_->typeText(terminal(), fromUtf8("sh " + script + "\r"));
    auto field = [&](const std::string& mark) {
        const std::string d = dumps();
        const size_t at = d.find(mark);
        const size_t end = at == std::string::npos ? at : d.find('=', at + mark.size());
        return end == std::string::npos ? std::string()
                                        : d.substr(at + mark.size(), end - at - mark.size());
    };
    ASSERT_TRUE(waitUntil([&] { return !field("want=").empty(); }, AppDriver::kTimeout))
        << "no tput output: " << dumps().substr(dumps().size() > 600 ? dumps().size() - 600 : 0);
    // Delete, Page Up and F5 are 4 bytes each in the linux entry; then
    // Backspace (the entry's kbs, DEL), Ctrl+Backspace (^H), Shift+Tab and
    // F10 (its kf10 alone, no Meta prefix, no menu).
    ASSERT_EQ(field("want=").size(), 2u * 29) << field("want=");
    pressEach({VK_DELETE, VK_PRIOR, VK_F5});
    app_->pressKeys({VK_MENU, 'B'});
    typeUnicode(u"\u00e4\u20ac");
    pressEach({VK_BACK});
    app_->pressKeys({VK_CONTROL, VK_BACK});
    app_->pressKeys({VK_SHIFT, VK_TAB});
    pressEach({VK_F10});
    ASSERT_TRUE(waitUntil([&] { return !field("got=").empty(); }, AppDriver::kTimeout))
        << "the server did not get 29 bytes";
    EXPECT_EQ(field("got="), field("want="));
    shot("keys");

    // exit ends the session with its line; after Reconnect the first
    // output starts a line of its own.
    app_->typeText(terminal(), u"exit\r");
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    EXPECT_TRUE(screenHasLine("Connection closed by the server"));
    const size_t prompts = countOf(dumps(), "$ ");
    app_->command(ID_RECONNECT);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    ASSERT_TRUE(waitForDump("$ ", prompts + 1));
    run("echo again$((1+1))", "again2");
    // The new connection's first line is the first connection's first line
    // again (the server's greeting), on a line of its own.
    std::vector<std::string> lines = screenLines();
    ASSERT_FALSE(lines.empty());
    const auto closed = std::find(lines.begin(), lines.end(), "Connection closed by the server");
    ASSERT_NE(closed, lines.end());
    ASSERT_NE(closed + 1, lines.end());
    std::string around;
    for (auto l = closed; l != lines.end() && l != closed + 4; ++l) around += "[" + *l + "]\n";
    EXPECT_EQ(*(closed + 1), lines[0]) << "after the closed line:\n" << around;
    closeApp();
}

TEST_F(KestrumSsh, ARefusedPortAndAnUnknownHostSayWhyInTheTerminal) {
    launch();
    quickConnect(1, user_);
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    EXPECT_TRUE(screenHasLine("Connection refused (127.0.0.1 port 1)"));
    EXPECT_EQ(tabText(0), u"127.0.0.1:1    ") << "a port other than 22 is in the title";
    quickConnect(22, user_, false, "no-such-host.invalid");
    ASSERT_TRUE(waitForIcon(1, kIconDisconnected));
    EXPECT_TRUE(screenHasLine("Host not found: no-such-host.invalid"));
    EXPECT_EQ(tabText(1), u"no-such-host.invalid    ");
    shot("failures");
    closeApp();
}

TEST_F(KestrumSsh, WrongPasswordReportsAsksAgainAndCancelEnds) {
    trustServer();
    launch();
    quickConnect(port_, user_);
    answerPassword("not-the-password");
    HWND failed = waitForDialog(L"Kestrum", IDC_PROMPT);
    ASSERT_NE(failed, nullptr) << "no failed-login message";
    EXPECT_EQ(itemText(failed, IDC_PROMPT),
              "Failed to authorize account " + user_ +
                  "@127.0.0.1 !\r\nOK tries again; Cancel ends the login.");
    click(failed, IDOK);
    ASSERT_TRUE(waitGone(failed));
    // OK: asked again, the wrong password forgotten.
    answerPassword("still-wrong", true);
    failed = waitForDialog(L"Kestrum", IDC_PROMPT);
    ASSERT_NE(failed, nullptr);
    click(failed, IDCANCEL);
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));

    // A new session has no password: asked before the first attempt, and
    // Cancel ends with state 0.
    quickConnect(port_, user_);
    HWND prompt = waitForPasswordPrompt();
    ASSERT_NE(prompt, nullptr);
    click(prompt, IDCANCEL);
    EXPECT_TRUE(waitForIcon(1, kIconDisconnected));
    closeApp();
}

TEST_F(KestrumSsh, AnEncryptedDefaultKeyAsksItsPassphraseAgainWhenWrongAndLogsIn) {
    trustServer();
    // Where OpenSSH for Windows keeps the user's keys (this case's own prefix).
    WCHAR profile[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
    const std::u16string keys = toU16(profile) + u"\\.ssh";
    CreateDirectoryW(wz(keys), nullptr);
    ASSERT_TRUE(
        writeFile(keys + u"\\id_ed25519", readFileBytes(dosPath(state_ + "/user_encrypted"))));
    std::string passphrase = readFileBytes(dosPath(state_ + "/key-passphrase"));
    passphrase.erase(passphrase.find_last_not_of("\r\n") + 1);
    ASSERT_FALSE(passphrase.empty());

    launch();
    quickConnect(port_, user_);
    for (const char* typed : {"not-the-passphrase", passphrase.c_str()}) {
        const bool again = typed == passphrase.c_str();
        HWND ask = waitForDialog(L"Key Passphrase", IDC_PASSPHRASE);
        ASSERT_NE(ask, nullptr) << "no passphrase prompt";
        const std::string prompt = itemText(ask, IDC_PASSPHRASE_PROMPT);
        EXPECT_EQ(prompt.rfind(
                      again ? "Wrong passphrase. Passphrase for key " : "Passphrase for key ", 0),
                  0u)
            << prompt;
        EXPECT_NE(prompt.find("id_ed25519"), std::string::npos) << prompt;
        EXPECT_FALSE(enabled(ask, IDOK)) << "OK needs a passphrase";
        setItemText(ask, IDC_PASSPHRASE, typed);
        click(ask, IDOK);
        ASSERT_TRUE(waitGone(ask));
    }
    // The key let the user in: no password was asked.
    EXPECT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_EQ(waitForPasswordPrompt(0), nullptr);
    closeApp();
    EXPECT_EQ(readConfig().find(passphrase), std::string::npos);
    EXPECT_EQ(readFileBytes(knownHostsFile()).find(passphrase), std::string::npos);
    EXPECT_EQ(dumps().find(passphrase), std::string::npos);
}

TEST_F(KestrumSsh, AWizardSessionWithAKeyFileLogsInWithItAndShowsItsLoginChoices) {
    trustServer();
    ASSERT_TRUE(
        writeFile(configDir_ + u"\\kestrum.conf",
                  "<Kestrum><View><SessionManager width=\"260\">true</SessionManager></View>"
                  "<Debug><DataDump>true</DataDump></Debug></Kestrum>\n"));
    launch();
    HWND pane = app_->child(L"MySessionFrame");
    ASSERT_NE(pane, nullptr);
    PostMessageW(pane, WM_COMMAND, ID_SESSION_NEW, 0);
    HWND sheet = AppDriver::waitForWindow(L"#32770", L"New session wizard", AppDriver::kTimeout);
    ASSERT_NE(sheet, nullptr) << "no wizard";
    constexpr int kNext = 0x3024, kFinish = 0x3025;  // the Wizard97 sheet's buttons
    auto page = [&] {
        return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    };
    auto waitPageWith = [&](int id) {
        EXPECT_TRUE(
            waitUntil([&] { return GetDlgItem(page(), id) != nullptr; }, AppDriver::kTimeout))
            << id;
        return page();
    };
    auto press = [&](int id) {
        ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(GetDlgItem(sheet, id)) != FALSE; },
                              AppDriver::kTimeout));
        SendMessageW(GetDlgItem(sheet, id), BM_CLICK, 0, 0);
    };
    press(kNext);
    HWND ssh = waitPageWith(IDC_KEY_FILE);
    EXPECT_TRUE(shown(ssh, IDC_KEY_FILE_BROWSE));
    const std::string keyFile = toUtf8(dosPath(state_ + "/user_ed25519"));
    setItemText(ssh, IDC_HOST, "127.0.0.1");
    setItemText(ssh, IDC_PORT, std::to_string(port_));
    setItemText(ssh, IDC_USER, user_);
    // Browse... puts the chosen file into the field.
    click(ssh, IDC_KEY_FILE_BROWSE);
    HWND open = AppDriver::waitForWindow(L"#32770", L"Private key file", AppDriver::kTimeout);
    ASSERT_NE(open, nullptr) << "no open-file dialog";
    SetDlgItemTextW(open, 0x047c /* cmb13: the name field */,
                    wz(dosPath(state_ + "/user_ed25519")));
    PostMessageW(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(open); }, AppDriver::kTimeout));
    EXPECT_TRUE(
        waitUntil([&] { return itemText(ssh, IDC_KEY_FILE) == keyFile; }, AppDriver::kTimeout))
        << itemText(ssh, IDC_KEY_FILE);
    SendMessageW(GetDlgItem(ssh, IDC_AGENT_FORWARDING), BM_SETCHECK, BST_CHECKED, 0);
    setItemText(ssh, IDC_KEEP_ALIVE, "30");
    RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    shot("wizard-ssh-login-fields");
    press(kNext);
    waitPageWith(IDC_FORWARD_LIST);  // no forwards
    press(kNext);
    HWND name = waitPageWith(IDC_SESSION_NAME);
    setItemText(name, IDC_SESSION_NAME, "keyed");
    press(kFinish);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(sheet); }, AppDriver::kTimeout));

    // Selected by name, in the tree under the root group.
    HWND tree = app_->child(WC_TREEVIEWW);
    ASSERT_NE(tree, nullptr);
    auto next = [&](HTREEITEM item, UINT how) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    };
    HTREEITEM keyed = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            HTREEITEM root = next(nullptr, TVGN_ROOT);
            for (HTREEITEM item = root ? next(root, TVGN_CHILD) : nullptr; item && !keyed;
                 item = next(item, TVGN_NEXT))
                if (app_->treeItemText(tree, item) == u"keyed") keyed = item;
            return keyed != nullptr;
        },
        AppDriver::kTimeout));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(keyed));
    PostMessageW(pane, WM_COMMAND, ID_SESSION_COPY_INFO, 0);
    const std::string info = "Protocol: SSH2\r\nHost: 127.0.0.1\r\nPort: " + std::to_string(port_) +
                             "\r\nKey file: " + keyFile +
                             "\r\nAgent forwarding: on\r\nKeep-alive: 30 s";
    EXPECT_TRUE(waitUntil([&] { return toUtf8(clipboardUnicode()) == info; }, AppDriver::kTimeout))
        << toUtf8(clipboardUnicode());
    PostMessageW(pane, WM_COMMAND, ID_SESSION_CONNECT, 0);
    // The key let the user in: no password was asked.
    EXPECT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_EQ(waitForPasswordPrompt(0), nullptr);

    // Quick Connect takes a key file as well.
    HWND dialog = openQuickConnect();
    ASSERT_NE(dialog, nullptr);
    setItemText(dialog, IDC_HOST, "127.0.0.1");
    setItemText(dialog, IDC_PORT, std::to_string(port_));
    setItemText(dialog, IDC_USER, user_);
    setItemText(dialog, IDC_KEY_FILE, toUtf8(dosPath(state_ + "/user_ecdsa")));
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    shot("quick-connect-ssh-login-fields");
    click(dialog, IDOK);
    ASSERT_TRUE(waitGone(dialog));
    EXPECT_TRUE(waitForIcon(1, kIconConnected));
    EXPECT_EQ(waitForPasswordPrompt(0), nullptr);
    closeApp();
    const std::string config = readConfig();
    EXPECT_NE(config.find("<KeyFile>" + keyFile + "</KeyFile>"), std::string::npos) << config;
    EXPECT_NE(config.find("<AgentForwarding>true</AgentForwarding>"), std::string::npos) << config;
    EXPECT_NE(config.find("<KeepAlive>30</KeepAlive>"), std::string::npos) << config;
}

TEST_F(KestrumSsh, KeyboardInteractivePromptsAreAskedInADialogAndNotKept) {
    const int port = std::atoi(env("KESTRUM_SSH_KEYBOARD_PORT").c_str());
    ASSERT_GT(port, 0);
    ASSERT_TRUE(writeFile(knownHostsFile(), readFileBytes(serverFile(port, "known_hosts"))));
    launch();
    quickConnect(port, user_);  // no password stored: PAM's prompt is asked
    HWND ask = waitForDialog(L"SSH2 Login", IDC_KEYBOARD_ANSWER1);
    ASSERT_NE(ask, nullptr) << "no keyboard-interactive prompt";
    EXPECT_EQ(itemText(ask, IDC_KEYBOARD_PROMPT1), "Password: ");
    EXPECT_TRUE(shown(ask, IDC_KEYBOARD_ANSWER1));
    EXPECT_FALSE(shown(ask, IDC_KEYBOARD_ANSWER1 + 1)) << "one prompt, one answer";
    EXPECT_NE(SendMessageW(GetDlgItem(ask, IDC_KEYBOARD_ANSWER1), EM_GETPASSWORDCHAR, 0, 0), 0)
        << "the server asked for no echo";
    setItemText(ask, IDC_KEYBOARD_ANSWER1, password_);
    click(ask, IDOK);
    ASSERT_TRUE(waitGone(ask));
    EXPECT_TRUE(waitForIcon(0, kIconConnected));
    closeApp();
    EXPECT_EQ(readConfig().find(password_), std::string::npos);
    EXPECT_EQ(dumps().find(password_), std::string::npos);
}

TEST_F(KestrumSsh, MissingUserNameIsAskedFor) {
    trustServer();
    launch();
    quickConnect(port_, "");
    HWND ask = waitForDialog(L"Enter SSH2 Username", IDC_LOGIN_USER);
    ASSERT_NE(ask, nullptr) << "no user-name prompt";
    EXPECT_EQ(itemText(ask, IDC_PROMPT), "Please enter the username to login the host 127.0.0.1 !");
    EXPECT_FALSE(enabled(ask, IDOK));
    setItemText(ask, IDC_LOGIN_USER, "  " + user_ + "\t");
    click(ask, IDOK);
    ASSERT_TRUE(waitGone(ask));
    answerPassword(password_);  // checks the trimmed name in the prompt
    EXPECT_TRUE(waitForIcon(0, kIconConnected));
    closeApp();
}

TEST_F(KestrumSsh, PluginSessionLogsInWithoutAPromptAndThenForgetsThePassword) {
    const std::string plugins = env("KESTRUM_TEST_PLUGINS");
    if (plugins.empty()) GTEST_SKIP() << "KESTRUM_TEST_PLUGINS names no test plug-ins";
    trustServer();
    // A program folder with the test plug-in beside kestrum.exe.
    const std::u16string folder = u"C:\\kestrum-ssh";
    ASSERT_TRUE(CreateDirectoryW(wz(folder), nullptr));
    for (const std::u16string& part :
         {exePath_, exePath_ + u".so", dosPath(plugins + "/ktest_tool.dll")})
        ASSERT_TRUE(CopyFileW(wz(part), wz(folder + part.substr(part.rfind(u'\\'))), FALSE))
            << toUtf8(part);
    // The program inherits it; the plug-in hands it over with message 2027.
    const std::string spec = "127.0.0.1 " + std::to_string(port_) + " " + user_ + " " + password_;
    SetEnvironmentVariableW(L"KESTRUM_PLUGIN_SSH", wz(fromUtf8(spec)));
    AppDriver& app = launch(folder + u"\\kestrum.exe");
    app.command(testPlugin::kOpenLocal);
    ASSERT_TRUE(waitUntil([&] { return terminal() != nullptr; }, AppDriver::kTimeout));
    // The local session is up before the plug-in takes it down: a
    // disconnect while it still connects would leave it to come up later.
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    app.command(testPlugin::kDisconnect);
    ASSERT_TRUE(waitForReport(folder, "ktest_tool", "disconnect 1"));
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    app.command(testPlugin::kSetSshSession);
    app.command(testPlugin::kConnect);
    ASSERT_TRUE(waitForReport(folder, "ktest_tool", "connect 1"));
    // Stored user and password: no dialog at all.
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_EQ(findDialog(nullptr, IDC_LOGIN_PASSWORD), nullptr);
    run("echo plug$((3*3))in", "plug9in");
    // The handed-over password served one login and is gone.
    app.typeText(terminal(), u"exit\r");
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    app.typeText(terminal(), u"\r");
    HWND prompt = waitForPasswordPrompt();
    ASSERT_NE(prompt, nullptr) << "the password was kept";
    click(prompt, IDCANCEL);
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));
    closeApp();
}

TEST_F(KestrumSsh, UnknownHostKeyIsAskedCancelledOnceAndRemembered) {
    const size_t requests = countOf(serverLog(port_), "userauth-request");
    launch();
    quickConnect(port_, user_);
    std::string question = answerHostKey(IDCANCEL);
    EXPECT_NE(question.find("is not known"), std::string::npos) << question;
    EXPECT_NE(question.find("SHA256:"), std::string::npos) << question;
    EXPECT_NE(question.find("Key type: ecdsa-sha2-nistp256"), std::string::npos)
        << question;  // libssh2's first choice
    // The fingerprint ssh-keygen prints for one of the server's keys.
    bool listed = false;
    for (const std::string& line :
         gui::splitLines(readFileBytes(serverFile(port_, "fingerprints")))) {
        size_t at = line.find("SHA256:");
        if (at != std::string::npos &&
            question.find(line.substr(at, line.find(' ', at) - at)) != std::string::npos)
            listed = true;
    }
    EXPECT_TRUE(listed) << question;
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));
    EXPECT_EQ(waitForPasswordPrompt(500), nullptr);
    EXPECT_EQ(countOf(serverLog(port_), "userauth-request"), requests)
        << "the cancelled login reached the server";

    // No: connect once, nothing remembered.
    app_->typeText(terminal(), u"\r");
    answerHostKey(IDNO);
    answerPassword(password_);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_EQ(GetFileAttributesW(wz(knownHostsFile())), INVALID_FILE_ATTRIBUTES);
    app_->typeText(terminal(), u"exit\r");
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));

    // Asked again; Yes remembers the key, and the next connection asks nothing.
    app_->typeText(terminal(), u"\r");
    answerHostKey(IDYES);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    std::string known = readFileBytes(knownHostsFile());
    EXPECT_NE(known.find("[127.0.0.1]:" + std::to_string(port_) + " ecdsa-sha2-nistp256 "),
              std::string::npos)
        << known;
    app_->typeText(terminal(), u"exit\r");
    ASSERT_TRUE(waitForIcon(0, kIconDisconnected));
    app_->typeText(terminal(), u"\r");
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_EQ(waitForDialog(L"Kestrum", kMessageBoxText, 500), nullptr);
    closeApp();
}

TEST_F(KestrumSsh, ChangedHostKeyIsRefusedUnlessReplaced) {
    if (changedPort_ == 0) GTEST_SKIP() << "no server with other host keys";
    // The main keys on file for the port whose server has other keys.
    std::string stored = readFileBytes(serverFile(port_, "known_hosts"));
    const std::string from = "[127.0.0.1]:" + std::to_string(port_),
                      to = "[127.0.0.1]:" + std::to_string(changedPort_);
    for (size_t at = stored.find(from); at != std::string::npos;
         at = stored.find(from, at + to.size()))
        stored.replace(at, from.size(), to);
    ASSERT_TRUE(writeFile(knownHostsFile(), stored));
    const size_t requests = countOf(serverLog(changedPort_), "userauth-request");

    launch();
    quickConnect(changedPort_, user_);
    std::string warning = answerHostKey(IDNO);
    EXPECT_NE(warning.find("CHANGED"), std::string::npos) << warning;
    EXPECT_NE(warning.find("Stored fingerprint: SHA256:"), std::string::npos) << warning;
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));
    EXPECT_EQ(waitForPasswordPrompt(500), nullptr);
    Sleep(300);
    EXPECT_EQ(countOf(serverLog(changedPort_), "userauth-request"), requests)
        << "something reached the login";
    EXPECT_EQ(readFileBytes(knownHostsFile()), stored);

    // The default button refuses too (Return on the warning).
    app_->typeText(terminal(), u"\r");
    HWND box = waitForDialog(L"Kestrum", kMessageBoxText);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(GetDlgItem(box, IDCANCEL) && IsWindowVisible(GetDlgItem(box, IDCANCEL)))
        << "a changed key offers Yes and No only";
    SendMessageW(box, WM_COMMAND,
                 MAKEWPARAM(LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0)), BN_CLICKED), 0);
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));

    // Yes replaces the stored key and logs in.
    app_->typeText(terminal(), u"\r");
    answerHostKey(IDYES);
    answerPassword(password_);
    EXPECT_TRUE(waitForIcon(0, kIconConnected));
    std::string now = readFileBytes(knownHostsFile());
    EXPECT_NE(now, stored);
    EXPECT_NE(now.find(to + " ssh-"), std::string::npos) << now;
    closeApp();
}

TEST_F(KestrumSsh, KeyOfATypeNotOnFileIsAWarningNotAFirstContact) {
    // An ECDSA P-384 key on file for the server, which has no key of that
    // type: whatever it offers is a warning, never the first-contact question.
    const std::string pub = readFileBytes(serverFile(port_, "other_type_key.pub"));
    ASSERT_EQ(pub.compare(0, 20, "ecdsa-sha2-nistp384 "), 0) << pub;
    const std::string name = "[127.0.0.1]:" + std::to_string(port_);
    const std::string stored = "# mine\r\nother.example " + pub.substr(0, pub.find(' ', 20)) +
                               "\n" + name + " " + pub.substr(0, pub.find(' ', 20)) + "\n";
    ASSERT_TRUE(writeFile(knownHostsFile(), stored));
    const size_t requests = countOf(serverLog(port_), "userauth-request");

    launch();
    quickConnect(port_, user_);
    std::string warning = answerHostKey(IDNO);
    EXPECT_EQ(warning.find("WARNING: 127.0.0.1 (port " + std::to_string(port_) +
                           ") offered a host key of a type that is not stored"),
              0u)
        << warning;
    EXPECT_NE(warning.find("Stored keys:\r\n    ecdsa-sha2-nistp384 SHA256:"), std::string::npos)
        << warning;
    EXPECT_NE(warning.find("Offered key:\r\n    ecdsa-sha2-nistp256 SHA256:"), std::string::npos)
        << warning;
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));
    EXPECT_EQ(waitForPasswordPrompt(500), nullptr);
    Sleep(300);
    EXPECT_EQ(countOf(serverLog(port_), "userauth-request"), requests)
        << "something reached the login";
    EXPECT_EQ(readFileBytes(knownHostsFile()), stored);

    // Yes adds the offered key beside the stored one and logs in.
    app_->typeText(terminal(), u"\r");
    HWND box = waitForDialog(L"Kestrum", kMessageBoxText);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(GetDlgItem(box, IDCANCEL) && IsWindowVisible(GetDlgItem(box, IDCANCEL)))
        << "Yes and No only";
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON)
        << "the default does not connect";
    answerHostKey(IDYES);
    answerPassword(password_);
    EXPECT_TRUE(waitForIcon(0, kIconConnected));
    const std::string now = readFileBytes(knownHostsFile());
    EXPECT_EQ(now.compare(0, stored.size(), stored), 0) << now;
    EXPECT_EQ(now.find(name + " ecdsa-sha2-nistp256 ", stored.size()), stored.size()) << now;
    closeApp();
}

TEST_F(KestrumSsh, SilentServerKeepsTheWindowResponsiveAndEndsInStateZero) {
    FaultServer silent(port_ + 8, 0);
    ASSERT_TRUE(silent.start()) << "port " << port_ + 8 << " is taken";
    launch();
    quickConnect(port_ + 8, user_);
    ASSERT_TRUE(waitUntil([&] { return silent.accepted(); }, AppDriver::kTimeout));
    EXPECT_TRUE(waitForIcon(0, kIconConnecting));
    // The worker waits in the handshake; the GUI thread goes on answering
    // (a thread kept from its messages for 5 s counts as hung, and the
    // call then fails at once).
    for (int i = 0; i < 5; ++i) {
        DWORD_PTR result = 0;
        EXPECT_NE(SendMessageTimeoutW(app_->frame(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                      AppDriver::kTimeout, &result),
                  0);
        Sleep(100);
    }
    silent.cut();
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));
    closeApp();
}

TEST_F(KestrumSsh, ConnectionDroppedMidSessionEndsInStateZero) {
    // The relay's address is not the trusted one: take its key once.
    FaultServer relay(port_ + 9, port_);
    ASSERT_TRUE(relay.start()) << "port " << port_ + 9 << " is taken";
    launch();
    quickConnect(port_ + 9, user_);
    answerHostKey(IDNO);
    answerPassword(password_);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    run("echo up$((2+3))", "up5");
    relay.cut();
    EXPECT_TRUE(waitForIcon(0, kIconDisconnected));
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(app_->frame(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                  AppDriver::kTimeout, &result),
              0);
    closeApp();
}

// Keys pressed while the handshake waits for a slow server (the held relay)
// reach the shell once it is open: after the host-key question and the
// password, in order, every one of them, more than the send queue has
// slots for one item each.
TEST_F(KestrumSsh, KeysPressedWhileTheLoginRunsReachTheShellAfterItInOrder) {
    FaultServer slow(port_ + 7, port_, true);
    ASSERT_TRUE(slow.start()) << "port " << port_ + 7 << " is taken";
    launch();
    quickConnect(port_ + 7, user_);
    ASSERT_TRUE(waitUntil([&] { return slow.accepted(); }, AppDriver::kTimeout));
    ASSERT_TRUE(waitForIcon(0, kIconConnecting));
    if (GetForegroundWindow() != app_->frame()) app_->bringToFront();
    std::u16string tail;
    for (int i = 0; i < 120; ++i) tail += char16_t(u"abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]);
    // The echo shows "$((6*7))", only the shell's output "early42:".
    typeUnicode(u"echo early$((6*7)):" + tail);
    pressEach({VK_RETURN});
    // Alt+/ opens About only once the keys before it have been handled.
    app_->pressKeys({VK_MENU, VK_OEM_2});
    HWND about = AppDriver::waitForWindow(L"#32770", L"About Kestrum", AppDriver::kTimeout);
    ASSERT_NE(about, nullptr) << "Alt+/ opened no About box";
    EXPECT_EQ(tabIcon(0), kIconConnecting) << "the login was over before the keys were pressed";
    PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(waitGone(about));

    slow.release();
    answerHostKey(IDNO);
    answerPassword(password_);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_TRUE(waitForDump("early42:" + toUtf8(tail) + "\r\n"))
        << "the keys typed during the login did not arrive whole: "
        << dumps().substr(dumps().size() > 800 ? dumps().size() - 800 : 0);
    // And typing goes on after them.
    run("echo later$((2+3))", "later5");
    closeApp();
}

// A paste of 1 MiB of text lines into a raw pty: the server compares what
// head received with the text, and the GUI thread answers throughout (its
// longest answer to a WM_NULL during the paste is printed, not judged).
TEST_F(KestrumSsh, AMebibytePasteArrivesWholeWhileTheWindowKeepsAnswering) {
    constexpr size_t kBytes = 1u << 20;
    std::string text;
    for (int i = 0; text.size() < kBytes; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%07d ", i);
        text += line;
        for (int c = 0; c < 60; ++c) text += char(' ' + (i + c) % 95);
        text += '\n';
    }
    text.resize(kBytes);
    const std::string base = "/tmp/kestrum-paste-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(writeFile(dosPath(base + ".want"), text));
    struct RemoveFiles {
        std::string base;
        ~RemoveFiles() {
            for (const char* end : {".want", ".got"}) DeleteFileW(wz(dosPath(base + end)));
        }
    } removeFiles{base};

    trustServer();
    launch();
    quickConnect(port_, user_);
    answerPassword(password_);
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    app_->typeText(terminal(), fromUtf8("stty raw -echo; echo paste''-ready; head -c " +
                                        std::to_string(kBytes) + " >" + base +
                                        ".got; stty sane; cmp -s " + base + ".want " + base +
                                        ".got && echo paste''-same || echo paste''-differs\r"));
    ASSERT_TRUE(waitForDump("paste-ready"));
    ASSERT_TRUE(setClipboardText(text));
    ASSERT_TRUE(
        waitUntil([&] { return !(app_->menuState(ID_PASTE) & MF_GRAYED); }, AppDriver::kTimeout));
    app_->postCommand(ID_PASTE);
    HWND ask = AppDriver::waitForWindow(L"#32770", L"Kestrum", AppDriver::kTimeout);
    ASSERT_NE(ask, nullptr) << "the paste was not asked about";
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(ask); }, AppDriver::kTimeout));
    PostMessageW(ask, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

    // Probes of the frame and the terminal, a few milliseconds apart, until
    // the server has answered (bounded at two minutes, a safety net).
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    double longestMs = 0;
    int probes = 0;
    bool answered = true, done = false;
    const HWND windows[] = {app_->frame(), terminal()};
    for (const DWORD start = GetTickCount(); !done && GetTickCount() - start < 120000;) {
        for (int round = 0; round < 20; ++round) {
            for (HWND w : windows) {
                DWORD_PTR result = 0;
                QueryPerformanceCounter(&before);
                answered = answered && SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                                           AppDriver::kTimeout, &result);
                QueryPerformanceCounter(&after);
                longestMs = std::max(longestMs, 1000.0 * double(after.QuadPart - before.QuadPart) /
                                                    double(frequency.QuadPart));
                ++probes;
            }
            Sleep(1);
        }
        const std::string d = dumps();
        done = d.find("paste-same") != std::string::npos ||
               d.find("paste-differs") != std::string::npos;
    }
    std::printf("longest GUI-thread answer during the 1 MiB paste: %.1f ms (%d probes)\n",
                longestMs, probes);
    ASSERT_TRUE(done) << "head never ended: " << readFileBytes(dosPath(base + ".got")).size()
                      << " bytes arrived";
    EXPECT_TRUE(answered) << "the GUI thread stopped answering during the paste";
    if (dumps().find("paste-same") == std::string::npos) {
        const std::string got = readFileBytes(dosPath(base + ".got"));
        size_t at = 0;
        while (at < got.size() && at < text.size() && got[at] == text[at]) ++at;
        ADD_FAILURE() << "the server received " << got.size() << " bytes, the first difference at "
                      << at;
    }
    closeApp();
}

TEST_F(KestrumSsh, LoginPromptsSaveTheUserAndAProtectedPasswordIntoTheSavedSession) {
    trustServer();
    writeConfig(
        "<Kestrum><View><SessionManager>true</SessionManager></View><Session><group "
        "name=\"Sessions\">"
        "<session name=\"box\"><protocol>SSH2</protocol><host>127.0.0.1</host><port>" +
        std::to_string(port_) + "</port></session></group></Session></Kestrum>");
    // Opens the saved session "box" as the pane's Connect does.
    auto connectSaved = [&] {
        HWND pane = app_->child(L"MySessionFrame");
        HWND tree = app_->child(WC_TREEVIEWW);
        ASSERT_NE(tree, nullptr);
        auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        auto box = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(root)));
        ASSERT_EQ(app_->treeItemText(tree, box), u"box");
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(box));
        PostMessageW(pane, WM_COMMAND, ID_SESSION_CONNECT, 0);
    };
    launch();
    connectSaved();
    HWND ask = waitForDialog(L"Enter SSH2 Username", IDC_LOGIN_USER);
    ASSERT_NE(ask, nullptr) << "no user-name prompt";
    EXPECT_TRUE(shown(ask, IDC_SAVE_SESSION)) << "a saved session offers Save session";
    setItemText(ask, IDC_LOGIN_USER, user_);
    SendMessageW(GetDlgItem(ask, IDC_SAVE_SESSION), BM_SETCHECK, BST_CHECKED, 0);
    click(ask, IDOK);
    ASSERT_TRUE(waitGone(ask));
    HWND prompt = waitForPasswordPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(shown(prompt, IDC_SAVE_SESSION));
    setItemText(prompt, IDC_LOGIN_PASSWORD, password_);
    SendMessageW(GetDlgItem(prompt, IDC_SAVE_SESSION), BM_SETCHECK, BST_CHECKED, 0);
    click(prompt, IDOK);
    ASSERT_TRUE(waitGone(prompt));
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    closeApp();

    // The password is in the file only in its protected form.
    const std::string saved = readConfig();
    EXPECT_NE(saved.find("<user>" + user_ + "</user>"), std::string::npos) << saved;
    const size_t at = saved.find("<password>");
    ASSERT_NE(at, std::string::npos) << saved;
    EXPECT_EQ(saved.find(password_), std::string::npos) << "the password in plain text";
    EXPECT_GT(saved.find("</password>", at) - at, 100u);
    EXPECT_NE(GetFileAttributesW(wz(configDir_ + u"\\kestrum.pem")), INVALID_FILE_ATTRIBUTES);

    // The next start logs in with what was saved, without asking.
    launch();
    connectSaved();
    ASSERT_TRUE(waitForIcon(0, kIconConnected));
    EXPECT_EQ(waitForPasswordPrompt(300), nullptr);
    closeApp();
}

}  // namespace
