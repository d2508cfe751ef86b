// Explorer benchmark: the real program, driven from outside like the GUI
// tests, opens an explorer on a throw-away sshd (tests/servers/sshd.sh,
// root only) and enters a folder of 50,000 empty files.
//   listed    Enter on the folder until every row is in the list
//   first     Enter until the first rows are in the list
//   gap       the longest time the program's GUI thread took to answer a
//             sent WM_NULL while the folder was listed and filled (its
//             longest message gap as a user would feel it)
//   download  then a 256 MB file downloaded into a local folder: the
//             longest WM_NULL round trip to the main window and to the
//             explorer while it runs (its progress dialog open)
// Prints figures; --quick for a smoke run (5,000 files, 64 MB).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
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

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// An unset variable comes back as an empty string, so run() treats unset and empty KESTRUM_EXE
// alike.
std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A folder of count empty files in the user's home, made once per size.
bool makeBigFolder(const passwd& user, const std::string& folder, int count) {
    const std::string path = std::string(user.pw_dir) + "/" + folder;
    struct stat info {};
    const std::string complete = path + ".complete";  // beside it, not listed in it
    // The marker is written only after the last file, so an interrupted run leaves none and the
    // next one goes through all the names again. That is harmless: mkdir's failure on an existing
    // folder is ignored, and O_CREAT simply opens a file that is already there.
    if (stat(complete.c_str(), &info) == 0) return true;
    mkdir(path.c_str(), 0755);
    // This also catches a failed mkdir, since chown fails when the folder does not exist.
    if (chown(path.c_str(), user.pw_uid, user.pw_gid) != 0) return false;
    char name[32];
    for (int i = 0; i < count; ++i) {
        // The leading slash joins the name to path: i = 42 gives "/f000042.txt".
        snprintf(name, sizeof name, "/f%06d.txt", i);
        int fd = open((path + name).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) return false;
        close(fd);
    }
    int fd = open(complete.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
    return true;
}

// Null when no explorer is visible, or when the visible one has no list view yet; logIn polls
// until this is no longer so.
HWND explorerList(AppDriver& app) {
    for (HWND w : app.children(L"MyExplorer"))
        if (IsWindowVisible(w)) return FindWindowExW(w, nullptr, WC_LISTVIEWW, nullptr);
    return nullptr;
}

int rowCount(HWND list) { return int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

std::string cell(AppDriver& app, HWND list, int row) {
    struct Block {
        LVITEMW item;
        WCHAR text[256];
    } block{};
    // The list belongs to another process and writes the text through pszText, so that pointer
    // must hold an address valid over there. The text buffer therefore travels in the same block
    // as the item, and the callback points pszText at it once the block's remote address is known.
    // iSubItem stays 0, the first column.
    block.item.cchTextMax = 256;
    app.sendWithBlock(list, LVM_GETITEMTEXTW, WPARAM(row), &block, sizeof block, [&](char* remote) {
        block.item.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
    });
    block.text[255] = 0;
    return toUtf8(toU16(block.text));
}

// Exact match on the first column, -1 if absent. Each row costs a message to the other process, so
// a search through a long list is slow; the searches here are for names in the home folder.
int rowOf(AppDriver& app, HWND list, const std::string& name) {
    for (int i = 0, n = rowCount(list); i < n; ++i)
        if (cell(app, list, i) == name) return i;
    return -1;
}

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
    // A visible list is not enough, as it may still be empty. A row for .bashrc shows that the
    // home folder's listing has arrived, so the test account needs that file.
    return waitUntil([&] { return explorerList(app) && rowOf(app, explorerList(app), ".bashrc") >= 0; }, 20000);
}

struct Figures {
    // -1 means the point was never reached, and run() turns a negative listed into exit code 1.
    // gap is a running maximum and so starts at 0.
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
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    app.sendWithBlock(list, LVM_SETITEMSTATE, WPARAM(row), &item, sizeof item);
    // The home folder's row count, needed below to tell the old list from the new one.
    const int before = rowCount(list);
    const auto t0 = Clock::now();
    // Posted, not sent: a sent key would return only after the program had handled it, and the
    // stall to be measured would be over before the first WM_NULL.
    PostMessageW(list, WM_KEYDOWN, VK_RETURN, 1);
    while (msSince(t0) < 300000) {
        const auto ask = Clock::now();
        DWORD_PTR answer = 0;
        // Returns only when the explorer's GUI thread gets round to its messages, so the time
        // waited is how long that thread was busy, up to the 60 s limit.
        SendMessageTimeoutW(explorerWindow, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
        f.gap = std::max(f.gap, msSince(ask));
        const int rows = rowCount(list);
        // With 12 rows in the home folder, 12 is still the old list and 0 or 1 is a list without
        // files yet; the first other count, say 300, sets the figure.
        if (f.first < 0 && rows != before && rows > 1) f.first = msSince(t0);
        // The full list has one row more than the files made: 5,001 for 5,000 files.
        if (rows == count + 1) {
            f.listed = msSince(t0);
            break;
        }
        Sleep(2);
    }
    return f;
}

// The 1, 5 and 15 minute load averages.
std::string loadAverage() {
    std::string text = readFileBytes(dosPath("/proc/loadavg"));
    // Cuts before the third space: "0.52 0.58 0.59 1/389 4242" gives "0.52 0.58 0.59". Text with
    // fewer spaces is returned whole.
    for (int fields = 0, i = 0; i < int(text.size()); ++i)
        if (text[size_t(i)] == ' ' && ++fields == 3) return text.substr(0, size_t(i));
    return text;
}

// A file of random bytes in the user's home, owned by the user.
bool makeBigFile(const passwd& user, const std::string& name, int megabytes) {
    const std::string path = std::string(user.pw_dir) + "/" + name;
    // head's M is 1024 * 1024 bytes, so 64 means 67,108,864. The file is written afresh in each
    // run, unlike the big folder.
    return sh("head -c " + std::to_string(megabytes) + "M /dev/urandom > '" + path + "' && chown " +
              std::to_string(user.pw_uid) + " '" + path + "'");
}

struct Gaps {
    // seconds stays -1 on every early return of downloadAndMeasure, which run() reports as
    // failure.
    double seconds = -1, frame = 0, explorer = 0;
    int asked = 0, slow = 0;  // round trips, and those over 100 ms
    std::vector<double> frameAnswers;
};

// Backspace back to the home folder, then a download of the file into
// local; round trips to the frame and the explorer until the progress
// dialog has closed.
Gaps downloadAndMeasure(AppDriver& app, const std::string& file, const std::u16string& local) {
    Gaps g;
    HWND list = explorerList(app);
    PostMessageW(list, WM_KEYDOWN, VK_BACK, 1);
    // The key is only posted, so wait until the file's row shows that the home folder is listed
    // again.
    if (!waitUntil([&] { return rowOf(app, list, file) >= 0; }, AppDriver::kTimeout)) return g;
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    // Row -1 addresses all rows: with state 0 under the LVIS_SELECTED mask this clears the whole
    // selection. It must come before the file is selected, or other rows still selected would be
    // part of the download.
    app.sendWithBlock(list, LVM_SETITEMSTATE, WPARAM(-1), &none, sizeof none);
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    app.sendWithBlock(list, LVM_SETITEMSTATE, WPARAM(rowOf(app, list, file)), &item, sizeof item);
    app.postCommand(ID_DOWNLOAD);
    if (!chooseFolder(app, local)) return g;
    HWND progress = waitForDialog(L"Download", IDC_PROGRESS_PAUSE);
    if (!progress) return g;
    const auto t0 = Clock::now();  // the download time counts from its dialog
    HWND explorerWindow = GetParent(list);
    // A dialog that is destroyed and one that is merely hidden both end the loop.
    while (IsWindow(progress) && IsWindowVisible(progress) && msSince(t0) < 600000) {
        for (HWND target : {app.frame(), explorerWindow}) {
            const auto ask = Clock::now();
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
            const double took = msSince(ask);
            double& longest = target == app.frame() ? g.frame : g.explorer;
            longest = std::max(longest, took);
            if (took > 100) ++g.slow;
            if (target == app.frame()) g.frameAnswers.push_back(took);
        }
        // Counts turns, each of which asks both windows, so it equals the number of frameAnswers,
        // while slow counts both windows' answers and can reach twice this.
        ++g.asked;
        Sleep(2);
    }
    g.seconds = msSince(t0) / 1000;
    return g;
}

}  // namespace

namespace {

// Exit codes: 2 without KESTRUM_EXE, 0 when there is no test server or when both measurements
// finished, 1 for anything else.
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
    // Splits the file into lines, user name first and password second; a last line without a
    // newline counts too.
    for (const std::string& line : {readFileBytes(dosPath(state + "/credentials"))}) {
        size_t start = 0;
        while (start < line.size()) {
            size_t end = line.find('\n', start);
            if (end == std::string::npos) end = line.size();
            credentials.push_back(line.substr(start, end - start));
            start = end + 1;
        }
    }
    // A non-null user implies at least two credentials, which the login below relies on when it
    // reads credentials[1].
    const passwd* user = credentials.size() >= 2 ? getpwnam(credentials[0].c_str()) : nullptr;
    const std::string folder = "bench-" + std::to_string(count);
    const int megabytes = quick ? 64 : 256;
    const std::string big = "bench-" + std::to_string(megabytes) + "M.bin";
    if (user && makeBigFolder(*user, folder, count) && makeBigFile(*user, big, megabytes)) {
        WCHAR appData[MAX_PATH] = {};
        GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
        const std::u16string config = toU16(appData) + u"\\Kestrum";
        CreateDirectoryW(wz(config), nullptr);
        const std::string keys = readFileBytes(dosPath(state + "/port-" + std::to_string(port) + "/known_hosts"));
        // Must be in place before the program starts: logIn expects the password prompt straight
        // after Quick Connect, with no question about the server's key between them. CREATE_ALWAYS
        // replaces an existing known_hosts.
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
            // The tick count keeps the folder name apart from one an earlier run left behind.
            const std::u16string local = u"C:\\bench-download-" + fromUtf8(std::to_string(GetTickCount()));
            CreateDirectoryW(wz(local), nullptr);
            const std::string loadBefore = loadAverage();
            Gaps g = downloadAndMeasure(app, big, local);
            std::printf("explorer_bench: download of a %d MB file, progress dialog open\n", megabytes);
            std::printf("  download time                      %10.2f s\n", g.seconds);
            std::sort(g.frameAnswers.begin(), g.frameAnswers.end());
            // For an even number of answers this is the upper of the two middle ones: index 2 of
            // 4.
            const double median = g.frameAnswers.empty() ? 0 : g.frameAnswers[g.frameAnswers.size() / 2];
            std::printf("  longest main-window answer (WM_NULL) %8.1f ms (median %.1f ms, %d asked)\n", g.frame,
                        median, g.asked);
            std::printf("  longest explorer answer (WM_NULL)    %8.1f ms\n", g.explorer);
            std::printf("  answers over 100 ms                  %8d\n", g.slow);
            std::printf("  load average before, after the download: %s, %s\n", loadBefore.c_str(),
                        loadAverage().c_str());
            // The file goes first, because RemoveDirectoryW removes only an empty folder.
            DeleteFileW(wz(local + u"\\" + fromUtf8(big)));
            RemoveDirectoryW(wz(local));
            rc = f.listed >= 0 && g.seconds >= 0 ? 0 : 1;
            app.close();
        } else {
            std::puts("explorer_bench: the explorer did not open");
            app.kill();
        }
    } else {
        std::puts("explorer_bench: could not prepare the folder");
    }
    // Also reached when preparation or login failed; -f accepts a missing file. The big folder and
    // its marker stay for the next run.
    if (user) sh("rm -f '" + std::string(user->pw_dir) + "/" + big + "'");
    sh("'" + script + "' stop '" + state + "' " + std::to_string(port) + " >/dev/null");
    return rc;
}

}  // namespace

extern "C" int wmain(int argc, WCHAR** argv) { return run(argc > 1 && lstrcmpW(argv[1], L"--quick") == 0); }
