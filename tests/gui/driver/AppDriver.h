// AppDriver: drives the Win32 program from outside, as a second Wine
// process in the same prefix and on the same display: starts it, finds its
// windows, sends commands, reads menu, tool bar and status bar state across
// the process boundary and plays mouse and keyboard input. Used by the GUI
// tests and by the kdriver command line.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

inline LPCWSTR wz(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }
std::u16string toU16(const WCHAR* s);
std::string toUtf8(const std::u16string& s);
std::u16string fromUtf8(const std::string& s);
// "/abs/unix/path" -> "Z:\abs\unix\path" (Wine maps Z: to the root).
std::u16string dosPath(const std::string& unixPath);

class AppDriver {
public:
    static constexpr DWORD kTimeout = 20000;  // ms; generous for a loaded CI machine
    // The first start in a fresh prefix also boots Wine's own services.
    static constexpr DWORD kStartTimeout = 60000;

    AppDriver() = default;
    ~AppDriver();  // removes the menu hook and closes handles; the program keeps running
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    // ---- the program's process ----
    // Starts the program named by the absolute Windows path of its launcher
    // ("Z:\...\kestrum.exe"). The ELF image beside it (kestrum.exe.so) is
    // what CreateProcessW runs: the launcher is a Unix shell script, and
    // the handle Wine returns for a script can be neither waited on nor
    // asked for an exit code. A relative path is refused (with one, the
    // program's DLL search path breaks).
    bool start(const std::u16string& exePath);
    // GetLastError of a start that failed.
    DWORD startError() const { return startError_; }
    // Starts one more instance and waits for it to end (no window is
    // expected). False when it could not start or did not end in time.
    static bool runToEnd(const std::u16string& exePath, DWORD timeout, DWORD& exitCode);
    // Binds to an already running program by its frame window.
    bool attach(DWORD timeout = kTimeout);
    // Waits until the frame exists, is visible and has built its status bar.
    HWND waitForFrame(DWORD timeout = kTimeout);
    // Answers the program's exit question OK while it waits (see
    // answerExitQuestion).
    bool waitForExit(DWORD timeout, DWORD* exitCode = nullptr);
    // Off: waitForExit leaves the exit question to the case.
    void answerExitQuestion(bool on) { answerExitQuestion_ = on; }
    // WM_CLOSE to the frame, then waitForExit.
    bool close(DWORD timeout = kTimeout, DWORD* exitCode = nullptr);
    void kill();
    HWND frame() const { return frame_; }
    DWORD processId() const { return pid_; }

    // ---- windows ----
    // Descendants of the frame with the class name, in EnumChildWindows order.
    std::vector<HWND> children(const WCHAR* className) const;
    HWND child(const WCHAR* className) const;
    // A top-level window of any process by class (may be null) and title.
    static HWND waitForWindow(const WCHAR* className, const WCHAR* title, DWORD timeout);
    static RECT screenRect(HWND window);      // GetWindowRect
    static RECT clientOnScreen(HWND window);  // client area in screen coordinates
    static std::u16string text(HWND window);  // WM_GETTEXT (marshalled by Wine)
    static std::u16string className(HWND window);

    // ---- commands and menus ----
    LRESULT command(UINT id);   // SendMessageW(WM_COMMAND): returns once it ran
    void postCommand(UINT id);  // for commands that open a modal window
    bool hasMenuBar() const;    // GetMenu(frame) != NULL
    // GetMenuState(menu bar, id, MF_BYCOMMAND) asked inside the program
    // (menuAgent.cpp); -1 without a menu bar, for an unknown id or on failure.
    LONG menuState(UINT id);

    // ---- common controls ----
    LRESULT toolbarState(UINT id);        // TB_GETSTATE; -1 when no such button
    std::u16string statusText(int part);  // SB_GETTEXTW through the program's memory
    // For messages whose lParam points to a buffer that Wine does not
    // marshal between processes: a copy of data[0..bytes) goes into the
    // program's memory, the message is sent with lParam pointing there, and
    // the block is copied back into data. fixup, when given, runs on the
    // local copy first with the block's address in the program, to point
    // fields of data at other parts of the block. -1 when the block cannot
    // be had.
    LRESULT sendWithBlock(HWND window, UINT message, WPARAM wParam, void* data, SIZE_T bytes,
                          const std::function<void(char* remote)>& fixup = {});
    int statusParts();  // SB_GETPARTS count
    // A tree view item's text (TVM_GETITEMW, up to 4095 characters) and
    // its label rectangle in the tree's client coordinates
    // (TVM_GETITEMRECT); empty when the item is not there.
    std::u16string treeItemText(HWND tree, HTREEITEM item);
    RECT treeItemRect(HWND tree, HTREEITEM item);

    // ---- input ----
    bool bringToFront();
    void typeText(HWND target, const std::u16string& text);  // PostMessageW(WM_CHAR)
    void pressKeys(
        std::initializer_list<WORD> virtualKeys);  // SendInput: down in order, up reversed
    void rightClick(POINT screen);
    void leftDrag(POINT from, POINT to);
    // The popup menu window ("#32768") once it is visible.
    static HWND waitForPopupMenu(DWORD timeout);

private:
    bool bindFrame(HWND frame);
    bool installMenuHook();

    bool answerExitQuestion_ = true;
    PROCESS_INFORMATION process_ = {};
    HWND frame_ = nullptr;
    DWORD pid_ = 0;
    DWORD startError_ = 0;
    HHOOK hook_ = nullptr;
    HMODULE hookModule_ = nullptr;
};

// Polls cond every 20 ms until it holds or timeout ms passed.
template <typename Cond>
bool waitUntil(Cond cond, DWORD timeout) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (cond()) return true;
        if (GetTickCount() - start >= timeout) return false;
        Sleep(20);
    }
}
