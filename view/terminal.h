// terminal: one terminal session pane, the window of class "MyShellConsole"
// together with its connection half (TerminalConnection: buffer,
// interpreter, send queue, worker). The window draws the screen buffer,
// turns keys and mouse into bytes and selections, and runs copy, paste,
// search and the session log; the tab area creates it, places it and
// releases it, the main frame calls its commands.
//
// Threads: every member function runs on the GUI thread. The connection's
// worker reaches this window only through SendMessageW (1025, 11026) and
// never while it holds the buffer lock. The window that holds the terminal
// is reached only through its TerminalHost.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/SessionInfo.h"
#include "core/TerminalKeys.h"
#include "ext/pluginApi.h"
#include "net/TerminalConnection.h"
#include "ui/pane.h"

class TerminalHost;
class terminalWindowSide;

class terminal : public pane {
public:
    // ---- messages the terminal window answers (numbers are fixed) ----
    // Repaint: wParam the number of used lines (or -1 for "unchanged"),
    // lParam non-zero scrolls to the bottom. Sent by the receive path and
    // by the selection code (-1, 0). Result 1.
    static constexpr UINT kRepaint = 1025;
    // The worker's connection-state notice (wParam ignored, lParam the
    // state 0/1/2), answered on the GUI thread by telling the host. The
    // plug-in's requests 2024-2031 are in ext/pluginMessages.h.
    static constexpr UINT kConnectionState = 11026;
    // Posted by the receive path when the host set a window title; answered
    // by telling the host (TerminalHost::hostTitleChanged).
    static constexpr UINT kHostTitle = 5100;
    // Posted by the SSH2 worker when its forwards' counts changed; the
    // active pane's status text is refreshed.
    static constexpr UINT kForwardsChanged = 5240;
    // Defers a repaint that comes sooner than kMinPaintIntervalMs after the
    // last one (see onRepaint).
    static constexpr UINT_PTR kRepaintTimer = 124;
    static constexpr DWORD kMinPaintIntervalMs = 15;
    // After a paint of this many rows or fewer (an echoed key, a cursor
    // move) the next one may follow sooner, and is made at once.
    static constexpr int kSmallPaintRows = 4;
    static constexpr DWORD kSmallPaintIntervalMs = 2;

    // The terminal keeps its own copy of the session. Nothing is created
    // before create(); the connection is started by connect(). host must
    // outlive the terminal's window.
    terminal(const SessionInfo& session, TerminalHost& host);
    // Calls the close notification, closes the session log, destroys the
    // window, the GDI objects and the connection half. Reached through
    // release() (possibly later, from timer 123) or from the owner when the
    // terminal never connected.
    ~terminal() override;

    // ---- window operations (slots of window) ----
    // Registers "MyShellConsole" if needed and creates the child window
    // (WS_CHILD | WS_VISIBLE | WS_VSCROLL, size 0) under parent.
    void create(HINSTANCE instance, HWND parent) override;
    // Closes the session: the window is hidden at once, the worker is asked
    // to stop, and the object deletes itself once the worker has ended
    // (immediately when none runs, else from timer 123, at least 2.1 s
    // later). The caller must forget the pointer.
    void release() override;
    // MoveWindow with repaint, then the grid is recomputed (rows and columns
    // handed to the buffer) and the main window's status bar refreshed.
    void moveTo(const RECT& r) override;
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    ATOM registerClass() override;
    const WCHAR* className() override;

    // At exit, once every pane was released: answers the workers' messages
    // and destroys each released terminal as soon as its worker has ended
    // (without timer 123's wait), until none is left or timeoutMs passed.
    static void endReleased(DWORD timeoutMs);

    // ---- the connection half ----
    TerminalConnection& connection() { return *conn; }
    // Starts the worker for the session's protocol: 1 when a worker was
    // started or none was needed, 0 when one is already running.
    int connect();
    void start() override { connect(); }
    void disconnect();
    ConnectionState connState() const override { return conn->connState(); }
    const SessionInfo& session() const { return conn->session(); }
    // A copy with the password as the last login left it (for a clone, or
    // the plug-in's active-session record).
    SessionInfo sessionCopy() const override { return conn->sessionCopy(); }
    // Copies a session in (the session view, before connect). Message 2027
    // is the plug-in's way and also marks the session as set by it.
    void setSession(const SessionInfo& session) { conn->setSession(session, false); }
    // A copy of bytes[0..length-1] into the send queue (one item); false,
    // and nothing kept, when the queue is full.
    bool sendBytes(const char* bytes, int length) { return conn->sendBytes(bytes, length); }
    // Text with "\n" line ends (a button's) sent with the session's line
    // ends, as a paste is; false when the queue is full.
    bool sendLines(const char* text);
    // Another terminal's typed bytes, sent while connected (send to all).
    void receiveTyped(const std::string& bytes);
    // Text with "\n" line ends sent as this session pastes (its line ends,
    // bracketed when its host asked), without asking.
    void pasteText(std::string text);
    // Send Break on a serial line (ignored by other workers).
    void sendBreak() { conn->requestBreak(); }
    // Message 2029's function, stored and never called here.
    void* pluginHook() const { return hook; }

    // ---- what the tab area and the main frame show ----
    int rows() const { return gridRows; }
    int cols() const { return gridCols; }
    bool hasSelection() override;   // at least one cell selected
    bool logging() const { return conn->sessionLog() != nullptr; }
    // Pane description: "SSH2: host" (then, while forwards run, "  L:<n>
    // C:<m>": listeners open, connections now), "Telnet: host", "Serial: COM1 9600",
    // "Local Session".
    std::u16string description() const override;
    // Tab title without a session-manager item: the session's name, else the
    // host (with ":port" when it is not 22 for SSH2 or 23 for Telnet),
    // "COM%d" or "Local Terminal".
    std::u16string title() const override;
    // The window title the host set since the last connect, control
    // characters as blanks; empty when it set none.
    std::u16string titleFromHost() const;
    // Why the last connection attempt failed or ended, as the line written
    // into the terminal; empty when none failed since the last connect.
    std::u16string failure() const;
    // After the preferences changed: scrollback size, font, brush, grid.
    void applySettings() override;
    // With the protocol, the grid and whether a session log is open.
    void describe(PaneInfo& out) override;

    // ---- commands of the main window on the active terminal ----
    void copy();        // the selection to the clipboard as Unicode text
    void paste();       // the clipboard into the send queue, confirmed when long
    void selectAll();   // every line selected and copied
    // The modal "Search" dialog (228) owned by owner.
    void openSearch(HWND owner);
    // Log to file...: asks to stop a running log, or asks for a file and
    // starts one. owner owns the question and the save dialog.
    void toggleSessionLog(HWND owner);
    // One search step of the Search dialog: ScreenBuffer::find from the
    // position (line, offset), which it advances. A hit is selected and
    // scrolled to the middle of the window; false on a miss.
    bool find(const std::u16string& pattern, bool reverse, bool wholeWord, bool matchCase, int32_t& line,
              int32_t& offset);

private:
    friend class terminalWindowSide;
    // Rendering (terminalPaint.cpp).
    void createFont();
    void deleteFont();
    void recomputeGrid();
    LRESULT onPaint();
    HDC paintSurface(HDC screen, int w, int h);  // the double buffer, at least w x h
    void deletePaintSurface();                   // this terminal's use of it ends
    LRESULT onRepaint(WPARAM wParam, LPARAM lParam);
    // The scroll range becomes lines (-1: unchanged), the position the
    // bottom when toBottom; the scroll bar is drawn with the next paint.
    void updateScroll(int lines, bool toBottom);
    void takeNotices();
    LRESULT onVScroll(WPARAM wParam);
    LRESULT onMouseWheel(WPARAM wParam, LPARAM lParam);
    void scrollTo(int position);  // clamped; repaints when it changed
    // The whole client area is invalidated now, or, when the last paint is
    // less than kMinPaintIntervalMs old, by timer 124 once that has passed.
    void invalidateSoon();
    void onRepaintTimer();
    // The rows changed since they were drawn, and the scroll bar when it
    // changed; a small change is painted before this returns.
    void invalidateAll();
    // What each visible row would draw now (caller holds the buffer lock):
    // one word per row, from its cells, their marks and the cursor on it.
    void rowStates(const ScreenBuffer& b, int position, int right, std::vector<uint64_t>& out) const;
    RECT rowRect(int row, int right) const;
    // Invalidates the rows whose state differs from the one drawn, all of
    // them when none is known for this width; returns how many.
    int invalidateRows(const std::vector<uint64_t>& now, int right);
    void onSetFocus();
    void onKillFocus();
    // Input (terminalInput.cpp).
    LRESULT onKeyDown(WPARAM key, LPARAM lParam);
    LRESULT onChar(WPARAM ch);
    // Alt as Meta: ESC before the key's bytes.
    // F10 without Alt is a plain key (no Meta, no menu).
    LRESULT onSysKeyDown(WPARAM key, LPARAM lParam);
    LRESULT onSysKeyUp(WPARAM key, LPARAM lParam);
    LRESULT onSysChar(WPARAM ch);
    // Typed text is queued while connecting (sent once the shell is open)
    // and connected.
    bool acceptsTyping() const;
    // Backspace, Ctrl+Backspace, Shift+Tab, Ctrl+Space: their bytes come
    // from the key, and their WM_CHAR is dropped (dropNextChar).
    bool composedKeyBytes(WPARAM key, std::string& bytes) const;
    // The bytes of an editing or function key of the linux entry; false for
    // other keys.
    bool linuxKeyBytes(WPARAM key, std::string& bytes) const;
    // Under the xterm-256color type: the bytes of a cursor, editing or
    // function key with xterm's modifier forms (Shift and Ctrl from the
    // keyboard state, Alt as given); false for other keys or the linux type.
    bool xtermKeyBytes(WPARAM key, bool alt, std::string& bytes) const;
    // Under the xterm-256color type in application keypad mode: the bytes
    // of a numeric keypad key (Enter there by its extended flag in lParam).
    bool keypadBytes(WPARAM key, LPARAM lParam, std::string& bytes) const;
    // Typed key bytes into the queue, and to the host for send to all.
    void sendTyped(const std::string& bytes);
    // Mouse reports while the host of an xterm session asks for them (a
    // new press only with Shift up: Shift+click and drag still select, and
    // Shift+right pastes). False: the event is the window's own.
    bool reportMouse(int button, bool release, bool motion, LPARAM lParam);
    // A press (button 0-2) reported to the host, which then holds it until
    // releaseMouse; false: the window handles it.
    bool pressMouse(int button, LPARAM lParam);
    // The release of a button pressMouse reported; false for another.
    bool releaseMouse(int button, LPARAM lParam);
    LRESULT onLButtonDown(LPARAM lParam);
    LRESULT onMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT onLButtonUp(LPARAM lParam);
    LRESULT onLButtonDblClk(LPARAM lParam);
    LRESULT onRButtonDown(LPARAM lParam);
    bool hitTest(int x, int y, int& lineNo, int& col);
    // Makes the system caret the shape the host of an xterm session asked
    // for (a linux session's is a block); true when it was made anew.
    bool shapeCaret();
    void repaintSelection();  // message 1025 (-1, 0)
    void refreshHost();       // the host refreshes its command states
    // Plug-in messages (terminal.cpp).
    LRESULT onSendText(WPARAM wParam, LPARAM lParam);
    LRESULT onSetSession(WPARAM wParam);
    LRESULT onSetReceiveFilter(WPARAM wParam);
    LRESULT onTimer(WPARAM id);

    TerminalHost& host;
    // Declared before the connection, which holds a reference to it.
    std::unique_ptr<terminalWindowSide> side;
    std::unique_ptr<TerminalConnection> conn;

    // Window fields.
    int gridRows = 25;
    int gridCols = 80;
    int margin = 3;
    RECT clientRect = {};
    // Plain, bold, italic, bold italic; the last three only where the face
    // has them at the plain one's cell size, else empty.
    HFONT fonts[4] = {};
    HBRUSH backgroundBrush = nullptr;
    bool usesPaintSurface = false;  // counted among the shared double buffer's users
    int charWidth = 0;
    int charHeight = 0;
    int charAscent = 0;
    int lineHeight = 0;
    int focused = 0;
    int caretShown = 0;
    int caretShape = 0;             // what the system caret was made as: 0 block, 1 underline, 2 bar
    bool released = false;
    DWORD lastPaint = 0;            // GetTickCount at the end of the last paint
    bool repaintPending = false;    // timer 124 is set
    bool scrollBarStale = false;    // scroll range or position changed, not yet drawn
    // The state of each row as the last paint drew it (rowStates), for the
    // width paintedRight; empty: not known, the next paint draws them all.
    std::vector<uint64_t> paintedRows;
    int paintedRight = -1;
    int lastPaintRows = 0;          // rows the last paint drew
    std::vector<uint64_t> rowScratch;

    // Selection fields.
    POINT anchor = {0, 0};
    int anchorLine = -1;
    int anchorCol = -1;
    int selecting = 0;
    int heldButtons = 0;                 // reported presses waiting for their release: 1 left, 2 middle, 4 right
    int lastMouseCol = -1, lastMouseRow = -1;  // the cell of the last motion reported
    // Typed UTF-16 units to UTF-8 (a high surrogate waits for its pair).
    terminalkeys::Utf8Typist typist;
    // The character TranslateMessage makes of a composed key is not sent.
    bool dropNextChar = false;

    // Plug-in functions.
    KestrumReceiveFilter recvFilter = nullptr;
    void* hook = nullptr;
    KestrumCloseNotify closeNotify = nullptr;
};
