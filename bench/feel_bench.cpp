// What a user feels of the window, measured side by side with Debian's
// xterm on the same Xvfb display in the same run. The real program is
// driven from outside as the GUI tests drive it; what is on the screen is
// read by xfeel (XGetImage, XTest), which treats both terminals alike.
//   --only=memory  RSS of the program with 1, 20 and 100 Local tabs (the
//                  test plug-in's command), and per tab beyond the first;
//                  then with each of the 100 brought to the front once
//   --only=flood   `cat` of the 64 MB mixed corpus over SSH2 from the test
//                  server, Enter until the end mark fills the window,
//                  Kestrum against `xterm -e ssh ...` at the same rows and
//                  columns; median of 5; and Kestrum's longest
//                  message-loop gap meanwhile (WM_NULL round trips)
//   --only=keys    key press to the echoed cell's pixels, 300 samples,
//                  median and p99, Kestrum against xterm
// Prints figures only; the load average goes with each table (other builds
// share the machine).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/test/testPluginCommands.h"
#include "res/resource.h"
#include "tests/gui/DialogHelpers.h"
#include "tests/gui/driver/AppDriver.h"
#include "tests/gui/driver/DesktopHelpers.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace dialogs;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string envText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string unixFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string loadAverage()
{
    std::string l = unixFile("/proc/loadavg");
    int spaces = 0;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == ' ' && ++spaces == 3)
            return l.substr(0, i);
    return l;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

HWND tabControl(AppDriver& app) { return app.child(WC_TABCONTROLW); }
int tabCount(AppDriver& app) { return int(SendMessageW(tabControl(app), TCM_GETITEMCOUNT, 0, 0)); }
int tabIcon(AppDriver& app, int index)
{
    TCITEMW item{};
    item.mask = TCIF_IMAGE;
    item.iImage = -1;
    app.sendWithBlock(tabControl(app), TCM_GETITEMW, index, &item, sizeof item);
    return item.iImage;
}

HWND visibleTerminal(AppDriver& app)
{
    for (HWND w : app.children(L"MyShellConsole"))
        if (IsWindowVisible(w))
            return w;
    return nullptr;
}

// ---- memory ----

double rssMb(AppDriver& app)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, app.processId());
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const BOOL ok = h && GetProcessMemoryInfo(h, &counters, sizeof counters);
    if (h)
        CloseHandle(h);
    return ok ? double(counters.WorkingSetSize) / (1024.0 * 1024.0) : -1;
}

// The RSS once the newest tab is connected and the program has stood
// still for a moment (its paints and the Local shells' first output done).
double settledRss(AppDriver& app, int tabs)
{
    waitUntil([&] { return tabCount(app) == tabs && tabIcon(app, tabs - 1) == IDI_STATE_CONNECTED; }, 60000);
    double last = -1;
    for (int i = 0; i < 20; ++i) {
        Sleep(250);
        const double now = rssMb(app);
        if (now == last)
            break;
        last = now;
    }
    return last;
}

int memory(const std::string& exe, const std::string& plugins)
{
    const std::u16string folder = u"C:\\kestrum-feel";
    CreateDirectoryW(wz(folder), nullptr);
    const std::u16string from = dosPath(exe);
    for (const auto& [src, name] : std::vector<std::pair<std::u16string, std::u16string>>{
             {from, u"kestrum.exe"}, {from + u".so", u"kestrum.exe.so"},
             {dosPath(plugins + "/ktest_tool.dll"), u"ktest_tool.dll"}})
        if (!CopyFileW(wz(src), wz(folder + u"\\" + name), FALSE)) {
            std::printf("feel_bench memory: cannot copy %s\n", toUtf8(src).c_str());
            return 1;
        }
    AppDriver app;
    if (!app.start(folder + u"\\kestrum.exe") || !app.waitForFrame(AppDriver::kStartTimeout)) {
        std::puts("feel_bench memory: the program did not start");
        app.kill();
        return 1;
    }
    const std::string load0 = loadAverage();
    Sleep(1000);
    const double none = rssMb(app);
    std::vector<std::pair<int, double>> rows;
    for (int n = 1; n <= 100; ++n) {
        app.command(testPlugin::kOpenLocal);
        if (n == 1 || n == 20 || n == 100)
            rows.push_back({n, settledRss(app, n)});
    }
    const int shown = tabCount(app);
    const int current = int(SendMessageW(tabControl(app), TCM_GETCURSEL, 0, 0));
    // Every tab brought to the front once, as a user going through them:
    // each then has painted its window.
    for (int i = 0; i < shown; ++i) {
        app.command(ID_NEXT_TAB);
        UpdateWindow(visibleTerminal(app));
    }
    const double everyShown = settledRss(app, shown);
    std::printf("feel_bench: memory per Local tab (RSS of the program's process, the shells not counted)\n");
    std::printf("load average before: %s, after: %s; tabs open at the end: %d, the newest current: %s\n\n",
                load0.c_str(), loadAverage().c_str(), shown, current == shown - 1 ? "yes" : "no");
    std::printf("| tabs | RSS MB | per tab beyond the first |\n|---:|---:|---:|\n");
    std::printf("| 0 | %.1f | |\n", none);
    for (const auto& [n, mb] : rows) {
        if (n == 1)
            std::printf("| 1 | %.1f | |\n", mb);
        else
            std::printf("| %d | %.1f | %.2f MB |\n", n, mb, (mb - rows[0].second) / (n - 1));
    }
    std::printf("| %d, each shown once | %.1f | %.2f MB |\n", shown, everyShown, (everyShown - rows[0].second) / (shown - 1));
    app.kill();
    return 0;
}

// ---- the SSH2 server and what it serves ----

struct Server {
    std::string script, state, user, password, home;
    int port = 0;
    bool up = false;
    ~Server()
    {
        if (up)
            sh("'" + script + "' stop '" + state + "' " + std::to_string(port) + " >/dev/null");
    }
    std::string knownHosts() const { return state + "/port-" + std::to_string(port) + "/known_hosts"; }
    // The OpenSSH client's command line for the remote command (xterm's).
    std::string ssh(const std::string& remote) const
    {
        return "ssh -F /dev/null -tt -p " + std::to_string(port) + " -i '" + state +
               "/client_key' -o IdentitiesOnly=yes -o BatchMode=yes -o LogLevel=ERROR -o UserKnownHostsFile='" +
               knownHosts() + "' -o StrictHostKeyChecking=yes " + user + "@127.0.0.1 \"" + remote + "\"";
    }
};

bool startServer(Server& s)
{
    s.script = KESTRUM_SSHD_SCRIPT;
    s.state = KESTRUM_BENCH_FEEL_STATE;
    s.port = KESTRUM_BENCH_FEEL_PORT;
    if (!sh("'" + s.script + "' start '" + s.state + "' " + std::to_string(s.port) + " >/dev/null"))
        return false;
    s.up = true;
    struct stat info {};
    if (stat((s.state + "/port-" + std::to_string(s.port) + "/ready").c_str(), &info) != 0)
        return false;
    std::istringstream credentials(unixFile(s.state + "/credentials"));
    std::getline(credentials, s.user);
    std::getline(credentials, s.password);
    const passwd* pw = getpwnam(s.user.c_str());
    if (!pw)
        return false;
    s.home = pw->pw_dir;
    return true;
}

// Two marks that fill any screen up to 300 x 100 cells with one colour
// without scrolling it (no auto-wrap while they draw), and the corpus.
bool writeServedFiles(const Server& s, const std::string& corpusTool, int mb)
{
    for (const auto& [name, sgr] : std::vector<std::pair<std::string, std::string>>{{"feel-ready", "41"}, {"feel-end", "44"}}) {
        std::string mark = "\x1b[0m\x1b[?7l\x1b[" + sgr + "m";
        for (int row = 1; row <= 100; ++row)
            mark += "\x1b[" + std::to_string(row) + ";1H" + std::string(300, ' ');
        mark += "\x1b[0m\x1b[?7h\x1b[1;1H";
        std::ofstream(s.home + "/" + name, std::ios::binary) << mark;
    }
    // Every key redraws the first cell with itself, so each key press
    // changes the same pixels, and nothing else there does (the cursor is
    // hidden: a blinking caret would change them too); "q" ends it.
    std::ofstream(s.home + "/feel-echo.pl")
        << "system('stty raw -echo'); $| = 1; print \"\\e[0m\\e[?25l\\e[H\\e[2J\";\n"
           "while (sysread(STDIN, $c, 1)) { last if $c eq 'q'; print \"\\e[H$c\"; }\n"
           "print \"\\e[?25h\"; system('stty sane');\n";
    struct stat info {};
    const std::string corpus = s.home + "/feel-corpus-" + std::to_string(mb);
    return (stat(corpus.c_str(), &info) == 0 && info.st_size >= ((mb << 20) / 3) * 3) ||
           sh("'" + corpusTool + "' '" + corpus + "' " + std::to_string(mb));
}

bool logIn(AppDriver& app, const Server& s)
{
    app.postCommand(ID_CONNECT);
    HWND dialog = waitForDialog(L"Quick Connect", IDC_PROTOCOL);
    if (!dialog)
        return false;
    setItemText(dialog, IDC_HOST, "127.0.0.1");
    setItemText(dialog, IDC_PORT, std::to_string(s.port));
    setItemText(dialog, IDC_USER, s.user);
    click(dialog, IDOK);
    HWND prompt = waitForDialog(nullptr, IDC_LOGIN_PASSWORD);
    if (!prompt)
        return false;
    setItemText(prompt, IDC_LOGIN_PASSWORD, s.password);
    click(prompt, IDOK);
    return waitUntil([&] { return visibleTerminal(app) && tabIcon(app, 0) == IDI_STATE_CONNECTED; }, 30000);
}

// Kestrum, logged in to the server, its terminal's rows and columns asked
// from the remote shell.
struct KestrumSide {
    AppDriver app;
    HWND terminal = nullptr;
    int rows = 0, cols = 0;
};

bool startKestrum(KestrumSide& k, const std::string& exe, const Server& s)
{
    WCHAR appData[MAX_PATH] = {};
    GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    const std::u16string config = toU16(appData) + u"\\Kestrum";
    CreateDirectoryW(wz(config), nullptr);
    CopyFileW(wz(dosPath(s.knownHosts())), wz(config + u"\\known_hosts"), FALSE);
    if (!k.app.start(dosPath(exe)) || !k.app.waitForFrame(AppDriver::kStartTimeout) || !logIn(k.app, s))
        return false;
    k.terminal = visibleTerminal(k.app);
    const std::string sizeFile = s.home + "/feel-size";
    unlink(sizeFile.c_str());
    k.app.typeText(k.terminal, u"stty size > ~/feel-size; clear\r");
    if (!waitUntil([&] { return std::sscanf(unixFile(sizeFile).c_str(), "%d %d", &k.rows, &k.cols) == 2; }, 30000))
        return false;
    return true;
}

// The terminal's client area on the root window, as "X Y W H".
std::string area(HWND terminal)
{
    const RECT r = AppDriver::clientOnScreen(terminal);
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
           std::to_string(r.bottom - r.top);
}

// xterm's window on the root window, from xwininfo, as "X Y W H".
std::string xtermArea(const std::string& title)
{
    std::string id;
    waitUntil([&] {
        FILE* p = popen(("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").c_str(), "r");
        char line[64] = {};
        id = p && std::fgets(line, sizeof line, p) ? std::string(line) : "";
        if (p)
            pclose(p);
        return !id.empty();
    }, 30000);
    if (id.empty())
        return "";
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
        id.pop_back();
    sh("xdotool windowfocus --sync " + id + " 2>/dev/null");
    FILE* p = popen(("xwininfo -id " + id).c_str(), "r");
    int x = 0, y = 0, w = 0, h = 0;
    char line[256];
    while (p && std::fgets(line, sizeof line, p)) {
        std::sscanf(line, " Absolute upper-left X: %d", &x);
        std::sscanf(line, " Absolute upper-left Y: %d", &y);
        std::sscanf(line, " Width: %d", &w);
        std::sscanf(line, " Height: %d", &h);
    }
    if (p)
        pclose(p);
    sh("xdotool mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2));
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

// xfeel's figures, one a line.
struct Probe {
    FILE* pipe = nullptr;
    explicit Probe(const std::string& command) : pipe(popen(command.c_str(), "r")) {}
    ~Probe()
    {
        if (pipe)
            pclose(pipe);
    }
    // The next figure; what is not one is xfeel's message, printed.
    bool next(double& value)
    {
        char line[256];
        while (pipe && std::fgets(line, sizeof line, pipe)) {
            char* end = nullptr;
            value = std::strtod(line, &end);
            if (end != line)
                return true;
            std::printf("xfeel: %s", line);
        }
        return false;
    }
};

// The longest time the frame took to answer WM_NULL while `running`.
struct GapProbe {
    HWND frame;
    std::atomic<bool> running{true};
    double longest = 0;
    HANDLE thread = nullptr;
    explicit GapProbe(HWND f) : frame(f) { thread = CreateThread(nullptr, 0, &GapProbe::loop, this, 0, nullptr); }
    static DWORD WINAPI loop(LPVOID self)
    {
        auto* g = static_cast<GapProbe*>(self);
        while (g->running) {
            const auto ask = Clock::now();
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(g->frame, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer);
            g->longest = std::max(g->longest, msSince(ask));
            Sleep(2);
        }
        return 0;
    }
    double stop()
    {
        running = false;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return longest;
    }
};

std::string floodCommand(int mb)
{
    return "cat ~/feel-ready; read x; cat ~/feel-corpus-" + std::to_string(mb) + "; cat ~/feel-end; read y";
}
const char* kEchoCommand = "cat ~/feel-ready; perl ~/feel-echo.pl";

std::string xtermCommand(const Server& s, const KestrumSide& k, const std::string& title, const std::string& remote)
{
    return "xterm -T " + title + " -geometry " + std::to_string(k.cols) + "x" + std::to_string(k.rows) +
           "+0+0 -e " + s.ssh(remote);
}

// One xterm run: xfeel watches first, then xterm starts; its figures.
std::vector<double> xtermRun(const Server& s, const KestrumSide& k, const std::string& remote, const std::string& mode,
                             const std::string& arg)
{
    std::vector<double> out;
    const std::string title = "feel-xterm";
    // The window's place is known only once it is mapped, so xfeel watches
    // the whole screen's top left, where xterm is put (+0+0).
    const std::string command = xtermCommand(s, k, title, remote);
    FILE* xterm = popen((command + " >/dev/null 2>&1 & echo $!").c_str(), "r");
    char pidLine[32] = {};
    if (!xterm || !std::fgets(pidLine, sizeof pidLine, xterm)) {
        if (xterm)
            pclose(xterm);
        return out;
    }
    pclose(xterm);
    const std::string where = xtermArea(title);
    if (!where.empty()) {
        Probe probe(std::string(KESTRUM_XFEEL) + " " + mode + " " + where + " " + arg);
        double v;
        while (probe.next(v))
            out.push_back(v);
    }
    sh("kill " + std::to_string(std::atoi(pidLine)) + " 2>/dev/null");
    return out;
}

int flood(const std::string& exe, const std::string& corpusTool, bool keys, bool quick)
{
    Server s;
    if (!startServer(s)) {
        std::puts("feel_bench: no test sshd (needs root); nothing measured");
        return 0;
    }
    const int mb = quick ? 6 : 64;
    const std::string command = keys ? kEchoCommand : floodCommand(mb);
    if (!writeServedFiles(s, corpusTool, mb)) {
        std::puts("feel_bench: the served files could not be written");
        return 1;
    }
    KestrumSide k;
    if (!startKestrum(k, exe, s)) {
        std::puts("feel_bench: Kestrum did not log in");
        k.app.kill();
        return 1;
    }
    const std::string load0 = loadAverage();
    std::vector<double> kestrum, xterm, gaps;
    const int runs = keys || quick ? 1 : 5;
    for (int run = 0; run < runs; ++run) {
        k.app.bringToFront();
        const RECT r = AppDriver::clientOnScreen(k.terminal);
        sh("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
        {
            Probe probe(std::string(KESTRUM_XFEEL) + " " + (keys ? "keys " : "flood ") + area(k.terminal) +
                        (keys ? " 300" : " 600"));
            GapProbe gap(k.app.frame());
            k.app.typeText(k.terminal, fromUtf8(command + "\r"));
            double v;
            while (probe.next(v))
                kestrum.push_back(v);
            gaps.push_back(gap.stop());
        }
        k.app.typeText(k.terminal, keys ? u"q" : u"\r");
        if (kestrum.size() != size_t(keys ? 300 : run + 1))
            break;
        // The Wine window would stay above xterm's: out of the way meanwhile.
        SendMessageW(k.app.frame(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        for (double v : xtermRun(s, k, command, keys ? "keys" : "flood", keys ? "300" : "600"))
            xterm.push_back(v);
        SendMessageW(k.app.frame(), WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    std::printf("feel_bench: %s over SSH2 from the test server, %d x %d cells, Kestrum against xterm (%s)\n",
                keys ? "key press (XTest) to the echoed cell's pixels (XGetImage), 300 samples"
                     : quick ? "`cat` of the 6 MB mixed corpus, Enter until the end mark fills the window, one run"
                             : "`cat` of the 64 MB mixed corpus, Enter until the end mark fills the window, median of 5",
                k.cols, k.rows, "Debian's, `xterm -e ssh -tt ...`");
    std::printf("load average before: %s, after: %s\n\n", load0.c_str(), loadAverage().c_str());
    if (keys) {
        std::printf("| terminal | samples | median µs | p99 µs |\n|---|---:|---:|---:|\n");
        std::printf("| Kestrum | %zu | %.0f | %.0f |\n", kestrum.size(), median(kestrum), percentile(kestrum, 0.99));
        std::printf("| xterm | %zu | %.0f | %.0f |\n", xterm.size(), median(xterm), percentile(xterm, 0.99));
        std::printf("\nKestrum's longest message-loop gap meanwhile: %.1f ms\n", gaps.empty() ? -1.0 : gaps[0]);
    } else {
        std::printf("| terminal | runs | median s | MB/s | each run s |\n|---|---:|---:|---:|---|\n");
        for (const auto& [name, v] : std::vector<std::pair<const char*, std::vector<double>>>{{"Kestrum", kestrum}, {"xterm", xterm}}) {
            std::string each;
            for (double x : v)
                each += (each.empty() ? "" : " ") + std::to_string(x / 1000.0).substr(0, 5);
            std::printf("| %s | %zu | %.2f | %.1f | %s |\n", name, v.size(), median(v) / 1000.0,
                        mb * 1000.0 / median(v), each.c_str());
        }
        std::printf("\nxterm / Kestrum time: %.2fx\n", median(xterm) / median(kestrum));
        std::string each;
        for (double g : gaps)
            each += (each.empty() ? "" : " ") + std::to_string(int(g + 0.5));
        std::printf("Kestrum's longest message-loop gap (WM_NULL round trip) per run: %s ms\n", each.c_str());
    }
    k.app.kill();
    return kestrum.empty() || xterm.empty() ? 1 : 0;
}

}  // namespace

extern "C" int wmain(int argc, WCHAR** argv)
{
    std::string only = "memory";
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = toUtf8(toU16(argv[i]));
        if (arg.rfind("--only=", 0) == 0)
            only = arg.substr(7);
        quick = quick || arg == "--quick";
    }
    const std::string exe = envText("KESTRUM_EXE");
    if (exe.empty()) {
        std::puts("feel_bench: KESTRUM_EXE names kestrum.exe");
        return 2;
    }
    if (only == "memory")
        return memory(exe, KESTRUM_TEST_PLUGIN_FOLDER);
    if (only == "flood" || only == "keys")
        return flood(exe, KESTRUM_FEEL_CORPUS, only == "keys", quick);
    std::puts("feel_bench: --only=memory, flood or keys");
    return 2;
}
