// Explorer benchmark: the real program, driven from outside like the GUI
// tests, opens an explorer on a throw-away sshd (tests/servers/sshd.sh,
// root only) and enters a folder of 50,000 empty files.
//   listed    Enter on the folder until every row is in the list
//   first     Enter until the first rows are in the list
//   gap       the longest time the program's GUI thread took to answer a
//             sent WM_NULL while the folder was listed and filled (its
//             longest message gap as a user would feel it)
// Prints figures; --quick for a smoke run (5,000 files).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/DialogHelpers.h"
#include "tests/gui/driver/AppDriver.h"
#include "tests/gui/driver/DesktopHelpers.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace dialogs;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// True only for exit status 0: std::system returns a nonzero value when the command fails or
// cannot be started.
bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// An unset variable reads as an empty string, because a std::string must not be built from a null
// pointer.
std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A folder of count empty files in the user's home, made once per size.
bool makeBigFolder(const passwd& user, const std::string& folder, int count) {
    const std::string path = std::string(user.pw_dir) + "/" + folder;
    struct stat info {};
    const std::string complete = path + ".complete";  // beside it, not listed in it
    if (stat(complete.c_str(), &info) == 0) return true;
    // The result is ignored because the folder may be left from a run that stopped halfway; if it
    // is really missing, the chown below fails instead.
    mkdir(path.c_str(), 0755);
    if (chown(path.c_str(), user.pw_uid, user.pw_gid) != 0) return false;
    char name[32];
    for (int i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "/f%06d.txt", i);
        // Without O_EXCL or O_TRUNC a file that is already there is simply opened again, so a
        // half-made folder is filled up rather than refused.
        int fd = open((path + name).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) return false;
        close(fd);
    }
    // Written only after the loop, so the marker vouches for all count files. If it cannot be made
    // the folder is still usable, and the next run just goes through the loop again.
    int fd = open(complete.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
    return true;
}

// The list view inside the visible explorer window, or null while there is none. logIn polls
// through this until the window opens.
HWND explorerList(AppDriver& app) {
    for (HWND w : app.children(L"MyExplorer"))
        if (IsWindowVisible(w)) return FindWindowExW(w, nullptr, WC_LISTVIEWW, nullptr);
    return nullptr;
}

// This message carries no pointer, so it can be sent to another process as it is; reading a cell
// needs memory in that process.
int rowCount(HWND list) { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// The item and its text buffer travel as one block. pszText has to be an address that is valid in
// the program, not here, so it is worked out from the block's remote base plus the offset of text.
std::string cell(AppDriver& app, HWND list, int row) {
    struct Block {
        LVITEMW item;
        WCHAR text[256];
    } block{};
    block.item.cchTextMax = 256;
    app.sendWithBlock(list, LVM_GETITEMTEXTW, WPARAM(row), &block, sizeof block, [&](char* remote) {
        block.item.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
    });
    // The last character is forced to zero, so the conversion below stops inside the buffer
    // whatever came back. Names are cut at 255 characters.
    block.text[255] = 0;
    return toUtf8(toU16(block.text));
}

// Asks for one cell after another, a message to the other process each time, so it belongs outside
// the timed part. Gives -1 when no row has the name.
int rowOf(AppDriver& app, HWND list, const std::string& name) {
    for (int i = 0, n = rowCount(list); i < n; ++i)
        if (cell(app, list, i) == name) return i;
    return -1;
}

// Goes through the connect dialog and the password prompt as a user would. There is no step for a
// host key question, so run() writes known_hosts before the program starts.
bool logIn(AppDriver& app, int port, const std::string& user, const std::string& password) {
    app.postCommand(ID_CONNECT);
    HWND dialog = waitForDialog(L"Quick Connect", IDC_PROTOCOL);
    if (!dialog) return false;
    setItemText(dialog, IDC_HOST, "127.0.0.1");
    setItemText(dialog, IDC_PORT, std::to_string(port));
    setItemText(dialog, IDC_USER, user);
    SendMessageW(GetDlgItem(dialog, IDC_OPEN_AS_EXPLORER), BM_SETCHECK, BST_CHECKED, 0);
    click(dialog, IDOK);
    HWND prompt = waitForDialog(nullptr, IDC_LOGIN_PASSWORD);
    if (!prompt) return false;
    setItemText(prompt, IDC_LOGIN_PASSWORD, password);
    click(prompt, IDOK);
    // A .bashrc row shows that the home folder's listing has arrived, not merely that the window
    // is open. The list is looked up anew at each poll, and tested first because it may not exist
    // yet.
    return waitUntil([&] { return explorerList(app) && rowOf(app, explorerList(app), ".bashrc") >= 0; }, 20000);
}

// Times in ms since Enter; -1 means the point was never reached. gap is a running maximum and so
// starts at 0.
struct Figures {
    double first = -1, listed = -1, gap = 0;
};

// Enter on the folder's row; polls the list and WM_NULL round trips.
Figures enterAndMeasure(AppDriver& app, const std::string& folder, int count) {
    Figures f;
    HWND list = explorerList(app);
    HWND explorerWindow = GetParent(list);
    const int row = rowOf(app, list, folder);
    if (row < 0) return f;
    LVITEMW item{};
    // stateMask names the bits that state may change, so both get the same value. The folder's row
    // needs the focus as well as the selection for Enter to act on it.
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    app.sendWithBlock(list, LVM_SETITEMSTATE, WPARAM(row), &item, sizeof item);
    const int before = rowCount(list);
    const auto t0 = Clock::now();
    // Posted, not sent: the call returns at once and the loop below can watch the list while the
    // program works.
    PostMessageW(list, WM_KEYDOWN, VK_RETURN, 1);
    while (msSince(t0) < 300000) {
        const auto ask = Clock::now();
        DWORD_PTR answer = 0;
        // WM_NULL asks for no work, so the round trip is the time the GUI thread needed to get to
        // its messages. If it is busy for 40 ms when asked, the answer takes about that long.
        SendMessageTimeoutW(explorerWindow, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
        f.gap = std::max(f.gap, msSince(ask));
        const int rows = rowCount(list);
        // The old listing stays up for a while after Enter, so the count must differ from before;
        // more than one row rules out a list that was just emptied or holds a single entry.
        if (f.first < 0 && rows != before && rows > 1) f.first = msSince(t0);
        // The full list has one row more than there are files: 50,001 for 50,000.
        if (rows == count + 1) {
            f.listed = msSince(t0);
            break;
        }
        // Leaves the GUI thread time between questions, and limits how finely first and listed can
        // be resolved.
        Sleep(2);
    }
    return f;
}

}  // namespace

namespace {

// Returns 2 without KESTRUM_EXE, 0 when there is no server to measure against, 1 when a step fails
// or the list never fills, and 0 after a full measurement.
int run(bool quick) {
    const int count = quick ? 5000 : 50000;
    const std::string script = KESTRUM_SSHD_SCRIPT, state = KESTRUM_BENCH_EXPLORER_STATE;
    const int port = KESTRUM_BENCH_EXPLORER_PORT;
    const std::string exe = envText("KESTRUM_EXE");
    if (exe.empty()) {
        std::puts("explorer_bench: KESTRUM_EXE names kestrum.exe");
        return 2;
    }
    if (!sh("'" + script + "' start '" + state + "' " + std::to_string(port) + " >/dev/null") ||
        GetFileAttributesW(wz(dosPath(state + "/port-" + std::to_string(port) + "/ready"))) == INVALID_FILE_ATTRIBUTES) {
        std::puts("explorer_bench: no test sshd (needs root); nothing measured");
        return 0;
    }
    int rc = 1;
    std::vector<std::string> credentials;
    // Runs once, over the whole text of the file, and cuts it at the newlines. "a\nb\n" gives two
    // entries: start is then past the end, so the last newline adds no empty one.
    for (const std::string& line : {readFileBytes(dosPath(state + "/credentials"))}) {
        size_t start = 0;
        while (start < line.size()) {
            size_t end = line.find('\n', start);
            if (end == std::string::npos) end = line.size();
            credentials.push_back(line.substr(start, end - start));
            start = end + 1;
        }
    }
    // The first line is the user, the second the password. A short file or an unknown user leaves
    // this null, and the folder step is skipped.
    const passwd* user = credentials.size() >= 2 ? getpwnam(credentials[0].c_str()) : nullptr;
    const std::string folder = "bench-" + std::to_string(count);
    if (user && makeBigFolder(*user, folder, count)) {
        WCHAR appData[MAX_PATH] = {};
        GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
        const std::u16string config = toU16(appData) + u"\\Kestrum";
        CreateDirectoryW(wz(config), nullptr);
        const std::string keys = readFileBytes(dosPath(state + "/port-" + std::to_string(port) + "/known_hosts"));
        // CREATE_ALWAYS replaces a known_hosts that is already in this APPDATA with the test
        // server's keys.
        HANDLE h = CreateFileW(wz(config + u"\\known_hosts"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, keys.data(), DWORD(keys.size()), &written, nullptr);
        CloseHandle(h);
        AppDriver app;
        if (app.start(dosPath(exe)) && app.waitForFrame() && logIn(app, port, credentials[0], credentials[1])) {
            Figures f = enterAndMeasure(app, folder, count);
            std::printf("explorer_bench: folder of %d entries\n", count);
            std::printf("  Enter to first rows in the list   %10.1f ms\n", f.first);
            std::printf("  Enter to every row in the list    %10.1f ms\n", f.listed);
            std::printf("  longest GUI-thread answer (WM_NULL) %8.1f ms\n", f.gap);
            rc = f.listed >= 0 ? 0 : 1;
            app.close();
        } else {
            std::puts("explorer_bench: the explorer did not open");
            // The program may be stuck at any step of the login, with a dialog open, so it is
            // ended without being asked to close.
            app.kill();
        }
    } else {
        std::puts("explorer_bench: could not prepare the folder");
    }
    // Reached on success and on failure alike, so the server started above does not outlive the
    // run.
    sh("'" + script + "' stop '" + state + "' " + std::to_string(port) + " >/dev/null");
    return rc;
}

}  // namespace

extern "C" int wmain(int argc, WCHAR** argv) { return run(argc > 1 && lstrcmpW(argv[1], L"--quick") == 0); }
