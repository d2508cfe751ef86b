// terminal: construction and destruction, the window class, the message
// switch, the connection glue (WindowSide, plug-in messages 2024-2031,
// timer 123) and the texts the tab area shows.
#include "view/terminal.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/GlobalSettings.h"
#include "config/TextConvert.h"
#include "ext/pluginHost.h"
#include "ext/pluginMessages.h"
#include "ui/UiState.h"
#include "ui/loginPrompts.h"
#include "ui/program.h"
#include "ui/wideText.h"
#include "view/TerminalHost.h"
#include "view/connectionEnv.h"
#include "view/terminalWindowSide.h"

// ---------------------------------------------------------------- WindowSide

terminalWindowSide::terminalWindowSide(terminal& o) : owner(o), prompts(o) {}

// Worker thread. The line count is stored before the notice is marked
// unseen, and the GUI thread clears posted before it takes notices: a
// notice is either taken by the paint under way or posts a new 1025.
void terminalWindowSide::notifyReceived(int32_t lines) {
    if (lines != -1) latestLines.store(lines);
    unseen.store(true);
    if (!posted.exchange(true)) PostMessageW(owner.handle, terminal::kRepaint, WPARAM(-1), 1);
}

bool terminalWindowSide::takeNotices(int32_t& lines) {
    if (!unseen.exchange(false)) return false;
    lines = latestLines.exchange(-1);
    return true;
}

// Through the terminal's own window: the host is told on the GUI thread,
// and a worker never reads anything of the host.
void terminalWindowSide::notifyState(ConnectionState state) {
    SendMessageW(owner.handle, terminal::kConnectionState, 0, LPARAM(state));
}

void terminalWindowSide::notifyTitle() { PostMessageW(owner.handle, terminal::kHostTitle, 0, 0); }

void terminalWindowSide::notifyForwards() { PostMessageW(owner.handle, terminal::kForwardsChanged, 0, 0); }

void terminalWindowSide::setTimer(uint32_t id, uint32_t ms) { SetTimer(owner.handle, id, ms, nullptr); }

void terminalWindowSide::killTimer(uint32_t id) { KillTimer(owner.handle, id); }

void terminalWindowSide::destroyTerminal() { delete &owner; }

void* terminalWindowSide::windowHandle() const { return owner.handle; }

// ------------------------------------------------------------------ terminal

namespace {
// Every terminal object alive, for the exit (GUI thread only).
std::set<terminal*>& liveTerminals() {
    static std::set<terminal*> live;
    return live;
}
}  // namespace

void terminal::endReleased(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        std::vector<terminal*> released;
        for (terminal* t : liveTerminals())
            if (t->released) released.push_back(t);
        if (released.empty()) return;
        for (terminal* t : released) t->conn->finishClose();  // may delete t
        if (GetTickCount() - start >= timeoutMs) return;
        // Only the workers' sent messages (repaints, prompts, states) are
        // answered here; posted ones wait for the message loop.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

terminal::terminal(const SessionInfo& session, TerminalHost& h)
    : host(h),
      side(std::make_unique<terminalWindowSide>(*this)),
      conn(std::make_unique<TerminalConnection>(settings(), *side, connectionEnv())) {
    conn->setSession(session, false);
    liveTerminals().insert(this);
}

terminal::~terminal() {
    liveTerminals().erase(this);
    if (closeNotify) closeNotify(handle, 1);
    conn->stopSessionLog();
    if (handle) DestroyWindow(handle);
    deleteFont();
    conn.reset();
}

void terminal::create(HINSTANCE inst, HWND parentWindow) {
    window::create(inst, parentWindow);
    createChild(L"", WS_VISIBLE | WS_VSCROLL);
}

ATOM terminal::registerClass() {
    return registerWindowClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_IBEAM),
                               reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

const WCHAR* terminal::className() { return L"MyShellConsole"; }

void terminal::release() {
    if (released) return;
    released = true;
    if (handle) ShowWindow(handle, SW_HIDE);
    conn->close();  // may delete this object
}

int terminal::connect() { return conn->connect(); }

void terminal::disconnect() { conn->disconnect(); }

std::u16string terminal::description() const {
    const SessionInfo& s = session();
    char text[64];
    char text8[48];
    switch (s.protocol) {
    case ProtocolKind::SSH2: {
        std::u16string text = u"SSH2: " + toWide(s.sshHost, CP_ACP);
        // Short: the status bar's part is narrow.
        if (conn->forwardListeners() >= 0) {
            snprintf(text8, sizeof text8, "  L:%d C:%d", int(conn->forwardListeners()), int(conn->forwardConnections()));
            text += toWide(text8, CP_ACP);
        }
        return text;
    }
    case ProtocolKind::Telnet:
        return u"Telnet: " + toWide(s.telnetHost, CP_ACP);
    case ProtocolKind::Serial:
        snprintf(text, sizeof text, "COM%d %u", int(s.com), unsigned(s.baudrate));
        return u"Serial: " + toWide(text, CP_ACP);
    default:
        return u"Local Session";
    }
}

namespace {

// "host", or "host:port" when the port is not the protocol's usual one, so
// that sessions to one host on different ports tell their tabs apart.
std::u16string hostTitle(const std::string& host, uint16_t port, uint16_t usualPort) {
    std::u16string title = toWide(host, CP_THREAD_ACP);
    if (port == usualPort) return title;
    std::string digits = ":" + std::to_string(unsigned(port));
    return title + toWide(digits, CP_THREAD_ACP);
}

}  // namespace

std::u16string terminal::titleFromHost() const {
    std::u16string title = utf8ToUtf16(conn->hostTitle());
    // Control characters would draw as boxes or break the tab's line.
    for (char16_t& c : title)
        if (c < 0x20 || c == 0x7F) c = u' ';
    return title;
}

std::u16string terminal::title() const {
    const SessionInfo& s = session();
    if (!s.name.empty()) return s.name;
    switch (s.protocol) {
    case ProtocolKind::SSH2:
        return hostTitle(s.sshHost, s.sshPort, 22);
    case ProtocolKind::Telnet:
        return hostTitle(s.telnetHost, s.telnetPort, 23);
    case ProtocolKind::Serial: {
        char text[16];
        snprintf(text, sizeof text, "COM%d", int(s.com));
        return toWide(text, CP_THREAD_ACP);
    }
    default:
        return u"Local Terminal";
    }
}

std::u16string terminal::failure() const { return toWide(conn->failure(), CP_ACP); }

LRESULT terminal::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        createFont();
        return -1;
    case WM_SETFOCUS:
        onSetFocus();
        return -1;
    case WM_KILLFOCUS:
        onKillFocus();
        return -1;
    case WM_PAINT:
        return onPaint();
    case WM_ERASEBKGND:
        return 1;
    case WM_VSCROLL:
        return onVScroll(wParam);
    case WM_MOUSEWHEEL:
        return onMouseWheel(wParam, lParam);
    case WM_CONTEXTMENU:
        return 0;
    case WM_KEYDOWN:
        return onKeyDown(wParam, lParam);
    case WM_CHAR:
        return onChar(wParam);
    case WM_SYSKEYDOWN:
        return onSysKeyDown(wParam, lParam);
    case WM_SYSKEYUP:
        return onSysKeyUp(wParam, lParam);
    case WM_SYSCHAR:
        return onSysChar(wParam);
    case WM_LBUTTONDOWN:
        return onLButtonDown(lParam);
    case WM_MOUSEMOVE:
        return onMouseMove(wParam, lParam);
    case WM_LBUTTONUP:
        return onLButtonUp(lParam);
    case WM_LBUTTONDBLCLK:
        return onLButtonDblClk(lParam);
    case WM_RBUTTONDOWN:
        return onRButtonDown(lParam);
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return pressMouse(message == WM_RBUTTONDBLCLK ? 2 : 1, lParam) ? 0 : -1;
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        return releaseMouse(message == WM_RBUTTONUP ? 2 : 1, lParam) ? 0 : -1;
    case WM_TIMER:
        return onTimer(wParam);
    case kRepaint:
        // The rows may be drawn by a paint of this notice's own or by none
        // (nothing visible changed): either way a later notice must post
        // again.
        side->painting();
        takeNotices();
        // A new caret shape alone changes no row: the paint puts the caret
        // made anew in place.
        if (focused && shapeCaret()) InvalidateRect(handle, nullptr, FALSE);
        return onRepaint(wParam, lParam);
    case kHostTitle:
        host.hostTitleChanged(*this);
        return 0;
    case kForwardsChanged:
        if (host.isActivePane(*this)) host.refreshCommands(kUiDisconnect | kUiDescription);
        return 0;
    case kConnectionState:
        // Only the state values mean anything; another sender's other
        // values are ignored.
        if (lParam >= LPARAM(ConnectionState::Idle) && lParam <= LPARAM(ConnectionState::Connected))
            host.connectionStateChanged(*this, ConnectionState(lParam));
        return 0;
    case pluginMessage::kSendText:
        return onSendText(wParam, lParam);
    case pluginMessage::kDisconnect:
        disconnect();
        return 1;
    case pluginMessage::kConnect:
        return connect();
    case pluginMessage::kSetSession:
        return onSetSession(wParam);
    case pluginMessage::kSetReceiveFilter:
        return onSetReceiveFilter(wParam);
    case pluginMessage::kSetHook:
        hook = reinterpret_cast<void*>(wParam);
        return 1;
    case pluginMessage::kSetCloseNotify:
        closeNotify = reinterpret_cast<KestrumCloseNotify>(wParam);
        return 1;
    case pluginMessage::kErasePassword:
        conn->erasePassword();
        return 1;
    default: {
        LRESULT answer;  // 1026-1028 and the host-key question of the SSH2 worker
        if (!answerLoginPrompt(handle, message, wParam, lParam, answer)) return -1;
        // Closing the prompt reactivated the frame; typing goes on in the
        // active pane, not wherever the frame put the focus.
        host.modalWindowClosed(*this);
        return answer;
    }
    }
}

LRESULT terminal::onTimer(WPARAM id) {
    if (id == kRepaintTimer) {
        onRepaintTimer();
        return 0;
    }
    if (id != terminalTimer::kDisconnect) return -1;
    conn->onDisconnectTick();  // may delete this object: nothing after it
    return 0;
}

LRESULT terminal::onSendText(WPARAM wParam, LPARAM lParam) {
    auto* format = reinterpret_cast<const char*>(wParam);
    if (!format) return 0;
    // Formatted like vsprintf, floating point included, from the plug-in's
    // Windows argument list; an over-long text is cut, never dropped.
    std::string text = formatPluginText(format, reinterpret_cast<KestrumArgs>(lParam),
                                        pluginMessage::kMaxSendText);
    const int n = int(text.size());
    if (n <= 0) return 0;
    uint8_t* block = SendItem::allocBlock(n);
    if (!block) return n;
    std::memcpy(block, text.data(), size_t(n));
    SendItem item = SendItem::ofBlock(block, n);
    if (!conn->enqueue(item)) item.releaseBlock();
    return n;
}

LRESULT terminal::onSetSession(WPARAM wParam) {
    auto* s = reinterpret_cast<const SessionInfo*>(wParam);
    if (s) conn->setSession(*s, true);
    return 1;
}

LRESULT terminal::onSetReceiveFilter(WPARAM wParam) {
    recvFilter = reinterpret_cast<KestrumReceiveFilter>(wParam);
    // The host's adapter calls the plug-in's (ms_abi) function and checks
    // the replacement it answers before the engine reads it.
    if (recvFilter)
        conn->setReceiveFilter(pluginReceiveFilter, reinterpret_cast<void*>(recvFilter));
    else
        conn->setReceiveFilter(nullptr, nullptr);
    return 1;
}

void terminal::describe(PaneInfo& out) {
    pane::describe(out);
    out.kind = PaneInfo::Terminal;
    out.pane = this;
    out.protocol = session().protocol;
    out.rows = uint16_t(rows());
    out.cols = uint16_t(cols());
    out.logging = logging();
}
