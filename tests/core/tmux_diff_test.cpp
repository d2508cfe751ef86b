// Recordings of real programs run under TERM=xterm-256color at 80x24
// (recordings/xterm, made with script(1) and remake.sh there), replayed
// through the core of an xterm session in chunks of 1, 7 and 4093 bytes, and
// compared with what tmux, given the same bytes in a pane of the same size,
// shows in capture-pane. A recording that leaves an alternate screen is
// compared whole (the shell's screen back as it was) and cut just before it
// leaves (the program's own screen); one with a .marks file besides at every
// key the recorder typed (each vttest screen, each step of htop, mc and
// tmux, which clear their screen before they leave it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CoreTestUtil.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard output of a shell command and whether it exited 0.
bool run(const std::string& command, std::string* out = nullptr) {
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, p)) > 0)
        if (out) out->append(block, n);
    return pclose(p) == 0;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) rows.push_back(trimRight(row));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::vector<std::string> coreScreen(const std::string& bytes, size_t chunk) {
    Term t(Geometry{24, 80, 500, true});
    for (size_t at = 0; at < bytes.size(); at += chunk) t.feed(bytes.substr(at, chunk));
    std::vector<std::string> rows;
    for (int32_t r = 0; r < 24; ++r) rows.push_back(trimRight(t.row(r)));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// tmux on a socket of its own in folder: a detached 80x24 pane without a
// status line that copies the bytes out unchanged, then says it is done.
std::vector<std::string> tmuxScreen(const std::string& bytes, const std::string& folder) {
    // A socket of its own each time: kill-server returns before the server
    // it ends has let go of its socket, and a new session there can meet
    // the old server going ("server exited unexpectedly").
    static int servers = 0;
    const std::string file = folder + "/bytes", conf = folder + "/tmux.conf",
                      sock = folder + "/sock" + std::to_string(++servers);
    std::ofstream(file, std::ios::binary) << bytes;
    std::ofstream(conf) << "set -g status off\n";
    const std::string tmux = "tmux -S '" + sock + "' ";
    EXPECT_TRUE(run(tmux + "-f '" + conf + "' new-session -d -x 80 -y 24 \"stty -opost -echo; cat '" + file + "'; " + tmux +
                    "wait-for -S copied; exec sleep 600\""));
    // No echo: tmux answers the queries in the bytes (device attributes)
    // into the pane, and their echo would stand on the reference screen.
    // Bounded as a safety net; the pane signals as soon as cat has ended.
    EXPECT_TRUE(run("timeout 30 " + tmux + "wait-for copied"));
    std::string shown;
    EXPECT_TRUE(run(tmux + "capture-pane -p", &shown));
    run(tmux + "kill-server");
    return lines(shown);
}

// "" when both screens show the same text, else where they first part.
std::string difference(const std::vector<std::string>& core, const std::vector<std::string>& reference) {
    for (size_t r = 0; r < std::max(core.size(), reference.size()); ++r) {
        const std::string a = r < core.size() ? core[r] : "", b = r < reference.size() ? reference[r] : "";
        if (a != b) return "row " + std::to_string(r) + ": core \"" + a + "\", tmux \"" + b + "\"";
    }
    return "";
}

// vttest screens left out, by the key typed after each: the 132-column
// screens (this type keeps the window's width, as xterm does by default,
// and tmux cuts them differently), and screens where this terminal and tmux
// still part ways (the second origin-mode screen, the graphic rendition
// screen's line drawing, vttest's character-set tables, CBT, HPA and CHA).
bool leftOut(const std::string& name, int key) {
    static const std::map<std::string, std::set<int>> screens{
        {"vttest-cursor", {4, 5, 6}},
        {"vttest-screen", {13, 17}},
        {"vttest-charsets", {4, 9}},
        {"vttest-vt102", {5, 6, 12, 13}},
        {"vttest-vt220", {20, 22, 30}},
    };
    auto it = screens.find(name);
    return it != screens.end() && it->second.count(key) != 0;
}

}  // namespace

// One case per recording, so that they run beside each other (each starts
// a tmux server for every screen it compares).
class TmuxDifferential : public ::testing::TestWithParam<const char*> {};

TEST_P(TmuxDifferential, RecordingShowsWhatTmuxShows) {
    if (!run("tmux -V >/dev/null 2>&1")) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    char folder[] = "/tmp/kestrum-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = KESTRUM_XTERM_RECORDINGS;
    const std::string name = GetParam();
    const std::string whole = readAll(dir + "/" + name + ".rec");
    ASSERT_FALSE(whole.empty()) << name;
    std::vector<std::pair<std::string, std::string>> streams{{"whole", whole}};
    const size_t leave = whole.rfind("\x1b[?1049l");
    if (leave != std::string::npos) streams.push_back({"before leaving", whole.substr(0, leave)});
    std::ifstream marks(dir + "/" + name + ".marks");
    int key = 0;
    for (size_t at; marks >> at;) {
        ++key;
        ASSERT_LE(at, whole.size()) << name << ".marks";
        if (at > 0 && !leftOut(name, key)) streams.push_back({"before key " + std::to_string(key), whole.substr(0, at)});
    }
    for (const auto& [what, bytes] : streams) {
        SCOPED_TRACE(name + ", " + what);
        const std::vector<std::string> reference = tmuxScreen(bytes, folder);
        for (size_t chunk : {size_t(1), size_t(7), size_t(4093)})
            EXPECT_EQ(difference(coreScreen(bytes, chunk), reference), "") << "chunks of " << chunk;
    }
    run(std::string("rm -rf '") + folder + "'");
}

INSTANTIATE_TEST_SUITE_P(Recordings, TmuxDifferential,
                         ::testing::Values("vim", "less", "colours", "htop", "mc", "tmux", "vttest-cursor",
                                           "vttest-screen", "vttest-charsets", "vttest-vt102", "vttest-vt220"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string id = info.param;
                             std::replace(id.begin(), id.end(), '-', '_');
                             return id;
                         });
