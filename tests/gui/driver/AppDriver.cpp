// The GUI driver's implementation: Win32 calls only, so it runs wherever the
// program does (here under Wine, beside the program in one prefix).
#include "tests/gui/driver/AppDriver.h"

#include <cstddef>
#include <cstring>

#include <commctrl.h>

#include "tests/gui/driver/MenuAgentProtocol.h"

// Controls another process through window messages, memory allocated inside it and synthetic
// input. Two bindings carry the state: process_ and pid_, filled by start or by the first frame
// found, and frame_, set when waitForFrame or attach finds a ready frame. Commands, child lookups
// and menu queries go through frame_, so one of those two calls must succeed first. Messages that
// carry plain numbers are sent directly, control messages that carry pointers go through
// sendWithBlock, and menu questions are answered by a hook DLL through shared memory.
std::u16string toU16(const WCHAR* s) {
    std::u16string out;
    for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

std::string toUtf8(const std::u16string& s) {
    // The conversion call treats a length of zero as an error, so empty input returns early. The
    // explicit length below also keeps a terminator out of the result.
    if (s.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wz(s), static_cast<int>(s.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wz(s), static_cast<int>(s.size()), &out[0], n, nullptr,
                        nullptr);
    return out;
}

std::u16string fromUtf8(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string out(n, u'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                        reinterpret_cast<LPWSTR>(&out[0]), n);
    return out;
}

std::u16string dosPath(const std::string& unixPath) {
    std::u16string out = u"Z:" + fromUtf8(unixPath);
    for (char16_t& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

AppDriver::~AppDriver() {
    // The hook procedure lives in hookModule_, so the hook has to go before the library is freed.
    if (hook_) UnhookWindowsHookEx(hook_);
    if (hookModule_) FreeLibrary(hookModule_);
    if (process_.hProcess) CloseHandle(process_.hProcess);
    if (process_.hThread) CloseHandle(process_.hThread);
}

namespace {

// The ELF image of a Winelib launcher path: "...\kestrum.exe" -> "...\kestrum.exe.so".
std::u16string imagePath(const std::u16string& exePath) {
    std::u16string so = exePath + u".so";
    // Without an image beside the launcher the given path itself is run.
    if (GetFileAttributesW(wz(so)) != INVALID_FILE_ATTRIBUTES) return so;
    return exePath;
}

bool isAbsolute(const std::u16string& path) {
    // A drive letter, colon and backslash are required: "Z:\a" passes, while "Z:a", "a\b" and a
    // path starting with two backslashes do not.
    return path.size() > 2 && path[1] == u':' && path[2] == u'\\';
}

bool createProcess(const std::u16string& exePath, PROCESS_INFORMATION& pi) {
    if (!isAbsolute(exePath)) return false;
    // The quotes keep a path with spaces together as one argument. The string is a local, writable
    // copy because CreateProcessW may modify its command line buffer.
    std::u16string commandLine = u"\"" + imagePath(exePath) + u"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // The program's folder as working directory, as a shortcut would start it.
    std::u16string folder = exePath.substr(0, exePath.rfind(u'\\'));
    return CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(&commandLine[0]), nullptr, nullptr,
                          FALSE, 0, nullptr, wz(folder), &si, &pi) != 0;
}

struct ChildSearch {
    const WCHAR* className;
    std::vector<HWND>* found;
};

BOOL CALLBACK collectChild(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ChildSearch*>(param);
    // Matching ignores case, as window class names do. Returning TRUE below keeps the enumeration
    // going, so all matches are gathered, not just the first.
    WCHAR name[128];
    // "*" collects every descendant.
    if (lstrcmpW(search->className, L"*") == 0 ||
        (GetClassNameW(window, name, 128) && lstrcmpiW(name, search->className) == 0))
        search->found->push_back(window);
    return TRUE;
}

void sendMouse(DWORD flags, POINT at = {0, 0}) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // Example for x = 100 on a 1920 wide screen: (6553600 + 1919) / 1920 = 3414, and 3414 *
        // 1920 / 65536 gives 100 again. Rounding down would give 3413, which maps back to 99.
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        // Normalised 0..65535; rounded up so that Windows' x * w / 65536 gives x back.
        input.mi.dx = static_cast<LONG>((static_cast<LONGLONG>(at.x) * 65536 + w - 1) / w);
        input.mi.dy = static_cast<LONG>((static_cast<LONGLONG>(at.y) * 65536 + h - 1) / h);
    }
    SendInput(1, &input, sizeof(input));
}

// Button events sent by sendMouse carry no position and land wherever the cursor is, so this has
// to run before each press or release that needs a certain place.
void moveMouse(POINT to) {
    SetCursorPos(to.x, to.y);
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, to);
}

}  // namespace

bool AppDriver::start(const std::u16string& exePath) {
    if (!createProcess(exePath, process_)) {
        startError_ = GetLastError();
        return false;
    }
    pid_ = process_.dwProcessId;
    return true;
}

bool AppDriver::runToEnd(const std::u16string& exePath, DWORD timeout, DWORD& exitCode) {
    // A local structure, so the instance the driver is bound to stays untouched. exitCode is
    // written only if the process ended in time; otherwise the process is terminated and the
    // caller's value stays as it was.
    PROCESS_INFORMATION pi = {};
    if (!createProcess(exePath, pi)) return false;
    const bool ended = WaitForSingleObject(pi.hProcess, timeout) == WAIT_OBJECT_0;
    if (ended)
        GetExitCodeProcess(pi.hProcess, &exitCode);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ended;
}

bool AppDriver::bindFrame(HWND frame) {
    DWORD pid = 0;
    GetWindowThreadProcessId(frame, &pid);
    // After start, pid_ is known and only that process's frame is accepted. With pid_ still 0
    // (attach) the frame decides which process is driven, and its handle is opened below. If that
    // open fails the frame stays bound, but waitForExit returns false and sendWithBlock returns
    // -1.
    if (pid_ && pid != pid_) return false;  // another instance's frame
    frame_ = frame;
    if (!process_.hProcess) {
        pid_ = pid;
        process_.hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    }
    return true;
}

HWND AppDriver::waitForFrame(DWORD timeout) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            // The frame exists before WM_CREATE has built its children; a
            // visible frame with a status bar is ready for commands.
            for (HWND w = FindWindowExW(nullptr, nullptr, L"KestrumFrame", nullptr); w;
                 w = FindWindowExW(nullptr, w, L"KestrumFrame", nullptr)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                // With pid_ still 0 the first ready frame of any process is taken.
                if (pid_ && pid != pid_) continue;
                if (IsWindowVisible(w) && FindWindowExW(w, nullptr, STATUSCLASSNAMEW, nullptr)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    if (found && !bindFrame(found)) found = nullptr;
    return found;
}

bool AppDriver::attach(DWORD timeout) { return waitForFrame(timeout) != nullptr; }

// The program's "... connected. Close them and exit?" box, when it shows.
static HWND exitQuestion(DWORD pid) {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", L"Kestrum"); w;
         w = FindWindowExW(nullptr, w, L"#32770", L"Kestrum")) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner != pid || !IsWindowVisible(w)) continue;
        // Starts zeroed, so a box that does not answer within the second leaves an empty text and
        // is not taken for the question.
        WCHAR text[256] = {};
        DWORD_PTR got = 0;
        SendMessageTimeoutW(GetDlgItem(w, 0xFFFF), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text),
                            SMTO_NORMAL, 1000, &got);
        text[255] = 0;
        if (std::u16string(reinterpret_cast<const char16_t*>(text)).find(u"and exit?") !=
            std::u16string::npos)
            return w;
    }
    return nullptr;
}

bool AppDriver::waitForExit(DWORD timeout, DWORD* exitCode) {
    if (!process_.hProcess) return false;
    // A close with connected sessions asks first; the cases that close the
    // program mean it, so the question is answered OK on their behalf (the
    // exit cases read it themselves before the program ends).
    const DWORD start = GetTickCount();
    DWORD waited;
    // Waiting in 50 ms slices leaves room to look for the question between them. The process is
    // checked before the clock, so even a timeout of 0 gets one slice, and the unsigned tick
    // difference stays right when the tick counter wraps.
    while ((waited = WaitForSingleObject(process_.hProcess, 50)) == WAIT_TIMEOUT &&
           GetTickCount() - start < timeout) {
        if (!answerExitQuestion_) continue;
        // Posted rather than sent, so this loop is not held up while the program handles the
        // answer. It is repeated each round while the box still shows.
        if (HWND box = exitQuestion(pid_)) PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    if (waited != WAIT_OBJECT_0) return false;
    if (exitCode) GetExitCodeProcess(process_.hProcess, exitCode);
    return true;
}

bool AppDriver::close(DWORD timeout, DWORD* exitCode) {
    // With no frame bound nothing is posted and the call only waits for the process to end.
    if (frame_) PostMessageW(frame_, WM_CLOSE, 0, 0);
    return waitForExit(timeout, exitCode);
}

void AppDriver::kill() {
    // Termination is only requested here; waitForExit tells when the process has really gone.
    if (process_.hProcess) TerminateProcess(process_.hProcess, 1);
}

std::vector<HWND> AppDriver::children(const WCHAR* className) const {
    std::vector<HWND> found;
    ChildSearch search{className, &found};
    if (frame_) EnumChildWindows(frame_, collectChild, reinterpret_cast<LPARAM>(&search));
    return found;
}

HWND AppDriver::child(const WCHAR* className) const {
    std::vector<HWND> found = children(className);
    return found.empty() ? nullptr : found.front();
}

HWND AppDriver::waitForWindow(const WCHAR* className, const WCHAR* title, DWORD timeout) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            // There is no process filter, so a window of the same class and title in another
            // program matches too. Hidden windows are passed over and the search goes on behind
            // them.
            for (HWND w = FindWindowExW(nullptr, nullptr, className, title); w;
                 w = FindWindowExW(nullptr, w, className, title))
                if (IsWindowVisible(w)) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

RECT AppDriver::screenRect(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

RECT AppDriver::clientOnScreen(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    // A count of 2 maps the rectangle as two points, left/top and right/bottom. GetClientRect
    // starts at 0,0, so the result is the client area's place on the screen.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::u16string AppDriver::text(HWND window) {
    WCHAR buffer[1024] = {};
    // Holds up to 1023 characters; a longer text is cut there.
    GetWindowTextW(window, buffer, 1024);
    return toU16(buffer);
}

std::u16string AppDriver::className(HWND window) {
    WCHAR buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return toU16(buffer);
}

LRESULT AppDriver::command(UINT id) {
    // The zero high word marks the command as a menu choice. Only the low 16 bits of id are
    // carried.
    return SendMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void AppDriver::postCommand(UINT id) { PostMessageW(frame_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

bool AppDriver::hasMenuBar() const {
    // For a top-level window GetMenu reads a window field, which Wine keeps
    // in the server: this works across processes (the menu contents do not).
    return GetMenu(frame_) != nullptr;
}

bool AppDriver::installMenuHook() {
    if (hook_) return true;
    WCHAR self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::u16string path = toU16(self).substr(0, n);
    // The agent DLL is looked for in the folder of the driver's own executable: "Z:\t\driver.exe"
    // leads to "Z:\t\kdriverhook.dll".
    path = path.substr(0, path.rfind(u'\\') + 1) + toU16(menuagent::kDllName);
    hookModule_ = LoadLibraryW(wz(path));
    if (!hookModule_) return false;
    auto proc = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(GetProcAddress(hookModule_, menuagent::kHookExport)));
    // The hook is limited to the thread that owns the frame, so frame_ must be bound before this
    // runs.
    const DWORD thread = GetWindowThreadProcessId(frame_, nullptr);
    // Wine loads the DLL into the program's process by the path it was loaded from here.
    hook_ = proc ? SetWindowsHookExW(WH_CALLWNDPROC, proc, hookModule_, thread) : nullptr;
    return hook_ != nullptr;
}

LONG AppDriver::menuState(UINT id) {
    if (!frame_ || !installMenuHook()) return -1;
    // Registering the same string gives the same message number in both processes, so the agent
    // recognises the query.
    static const UINT query = RegisterWindowMessageW(menuagent::kQueryMessage);
    WCHAR name[64];
    const DWORD self = GetCurrentProcessId();
    // The agent rebuilds this name from the process id passed in lParam, so the mapping must exist
    // under it before the query is sent.
    menuagent::replyName(self, name, 64);
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    sizeof(menuagent::Reply), name);
    if (!map) return -1;
    auto* reply = static_cast<volatile menuagent::Reply*>(
        MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(menuagent::Reply)));
    LONG state = -1;
    // The first query also loads the agent into the program; ask again
    // while it goes unanswered (on a busy machine the load can take seconds,
    // and a program that seems hung makes the send give up at once).
    const DWORD start = GetTickCount();
    // The first flag guarantees one attempt; after that kTimeout limits when a new one may begin.
    // A view that could not be mapped skips the loop and leaves -1.
    for (bool first = true; reply && (first || GetTickCount() - start < kTimeout); first = false) {
        // Cleared before each send, so the magic seen afterwards can only come from an agent that
        // has filled in the other fields first.
        reply->magic = 0;
        DWORD_PTR ignored = 0;
        // The hook runs before the frame's own procedure gets the message, so once the send
        // completes the reply is already written. The frame's return value means nothing here.
        SendMessageTimeoutW(frame_, query, id, static_cast<LPARAM>(self), SMTO_ABORTIFHUNG, 5000,
                            &ignored);
        if (reply->magic == menuagent::kMagic) {
            state = reply->hasMenuBar ? reply->state : -1;
            break;
        }
        Sleep(50);
    }
    if (reply) UnmapViewOfFile(const_cast<menuagent::Reply*>(reply));
    CloseHandle(map);
    return state;
}

LRESULT AppDriver::toolbarState(UINT id) {
    HWND bar = child(TOOLBARCLASSNAMEW);
    return bar ? SendMessageW(bar, TB_GETSTATE, id, 0) : -1;
}

std::u16string AppDriver::statusText(int part) {
    HWND bar = child(STATUSCLASSNAMEW);
    if (!bar) return {};
    // The low word is the length in characters; the high word holds the part's drawing style and
    // must not be counted.
    const LRESULT length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0));
    // One extra element for the terminator: a text of 5 characters needs 6 elements, and so 12
    // bytes in the other process.
    std::vector<WCHAR> local(length + 1, 0);
    if (sendWithBlock(bar, SB_GETTEXTW, part, local.data(), local.size() * sizeof(WCHAR)) == -1)
        return {};
    local.back() = 0;
    return toU16(local.data());
}

LRESULT AppDriver::sendWithBlock(HWND window, UINT message, WPARAM wParam, void* data, SIZE_T bytes,
                                 const std::function<void(char* remote)>& fixup) {
    if (!process_.hProcess) return -1;
    void* remote = VirtualAllocEx(process_.hProcess, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return -1;
    // Must run before the write below, because the pointers it sets have to be part of the bytes
    // copied over.
    if (fixup) fixup(static_cast<char*>(remote));
    SIZE_T moved = 0;
    LRESULT result = -1;
    if (WriteProcessMemory(process_.hProcess, remote, data, bytes, &moved)) {
        // Sent synchronously, so the control has finished with the block before it is read back
        // and freed. A posted message could arrive after the release.
        result = SendMessageW(window, message, wParam, reinterpret_cast<LPARAM>(remote));
        // The whole block comes back, including pointers set by fixup. Those still hold addresses
        // of the other process and must not be followed here.
        ReadProcessMemory(process_.hProcess, remote, data, bytes, &moved);
    }
    VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
    return result;
}

std::u16string AppDriver::treeItemText(HWND tree, HTREEITEM item) {
    // Item and text buffer share one block, so a single allocation serves both.
    struct Block {
        TVITEMW item;
        WCHAR text[4096];
    } block{};
    block.item.mask = TVIF_TEXT;
    block.item.hItem = item;
    block.item.cchTextMax = 4096;
    const LRESULT ok =
        sendWithBlock(tree, TVM_GETITEMW, 0, &block, sizeof block, [&](char* remote) {
            // The text is read from block.text after the call, since pszText then points into the
            // other process.
            block.item.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
        });
    if (ok != TRUE) return {};
    block.text[4095] = 0;
    return toU16(block.text);
}

RECT AppDriver::treeItemRect(HWND tree, HTREEITEM item) {
    // TVM_GETITEMRECT takes the item in the rectangle's first bytes.
    RECT r{};
    memcpy(&r, &item, sizeof item);
    // The wParam of TRUE asks for the label only, not the whole line. The control also refuses an
    // item that is not currently visible, which gives an all-zero rectangle.
    if (sendWithBlock(tree, TVM_GETITEMRECT, TRUE, &r, sizeof r) != TRUE) return {};
    return r;
}

int AppDriver::statusParts() {
    HWND bar = child(STATUSCLASSNAMEW);
    // With a count of 0 and no array the control only returns the number of parts, so no remote
    // block is needed.
    return bar ? static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0)) : 0;
}

bool AppDriver::bringToFront() {
    // The request can be refused or take effect late, so the actual foreground window is polled
    // instead of trusting the return value. pressKeys needs this, as its input goes to whichever
    // window has the focus.
    SetForegroundWindow(frame_);
    return waitUntil([&] { return GetForegroundWindow() == frame_; }, kTimeout);
}

void AppDriver::typeText(HWND target, const std::u16string& text) {
    // One message per UTF-16 unit, so a surrogate pair arrives as two. The target needs no focus,
    // and the call returns before the text has been handled.
    for (char16_t c : text) PostMessageW(target, WM_CHAR, c, 1);
}

void AppDriver::pressKeys(std::initializer_list<WORD> virtualKeys) {
    std::vector<INPUT> inputs;
    for (WORD vk : virtualKeys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        inputs.push_back(in);
    }
    // Walks the list backwards: Ctrl and C give Ctrl down, C down, C up, Ctrl up, so the modifier
    // is held around the key.
    for (auto it = virtualKeys.end(); it != virtualKeys.begin();) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *--it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    // One call for the whole sequence keeps other input from slipping in between the keys.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void AppDriver::rightClick(POINT screen) {
    moveMouse(screen);
    sendMouse(MOUSEEVENTF_RIGHTDOWN);
    sendMouse(MOUSEEVENTF_RIGHTUP);
}

void AppDriver::leftDrag(POINT from, POINT to) {
    moveMouse(from);
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    Sleep(50);
    // A few steps, as a hand would move: the bar draws its feedback on each.
    for (int i = 1; i <= 4; ++i) {
        // Multiplying before dividing keeps the steps even and the end exact: from 10 to 20 the x
        // values are 12, 15, 17 and 20, so the button is released precisely at the target.
        moveMouse({from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
        Sleep(20);
    }
    sendMouse(MOUSEEVENTF_LEFTUP);
}

HWND AppDriver::waitForPopupMenu(DWORD timeout) {
    // Looks across all processes, so a popup menu open in another program would be returned as
    // well.
    return waitForWindow(L"#32768", nullptr, timeout);
}
