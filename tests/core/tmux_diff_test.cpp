// Recordings of real programs run under TERM=xterm-256color at 80x24
// (recordings/xterm, made with script(1)), replayed through the core of an
// xterm session in chunks of 1, 7 and 4093 bytes, and compared with what
// tmux, given the same bytes in a pane of the same size, shows in
// capture-pane. A recording that leaves an alternate screen is compared
// twice: whole (the shell's screen back as it was) and cut just before it
// leaves (the program's own screen).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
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
    EXPECT_TRUE(run(tmux + "-f '" + conf + "' new-session -d -x 80 -y 24 \"stty -opost; cat '" + file + "'; " + tmux +
                    "wait-for -S copied; exec sleep 600\""));
    // Bounded as a safety net; the pane signals as soon as cat has ended.
    EXPECT_TRUE(run("timeout 30 " + tmux + "wait-for copied"));
    std::string shown;
    EXPECT_TRUE(run(tmux + "capture-pane -p", &shown));
    run(tmux + "kill-server");
    return lines(shown);
}

}  // namespace

TEST(TmuxDifferential, RecordingsShowWhatTmuxShows) {
    if (!run("tmux -V >/dev/null 2>&1")) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    char folder[] = "/tmp/kestrum-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = KESTRUM_XTERM_RECORDINGS;
    for (const char* name : {"vim", "less", "colours"}) {
        const std::string whole = readAll(dir + "/" + name + ".rec");
        ASSERT_FALSE(whole.empty()) << name;
        std::vector<std::pair<std::string, std::string>> streams{{"whole", whole}};
        const size_t leave = whole.rfind("\x1b[?1049l");
        if (leave != std::string::npos) streams.push_back({"before leaving", whole.substr(0, leave)});
        for (const auto& [what, bytes] : streams) {
            SCOPED_TRACE(std::string(name) + ", " + what);
            const std::vector<std::string> reference = tmuxScreen(bytes, folder);
            EXPECT_FALSE(reference.empty());
            for (size_t chunk : {size_t(1), size_t(7), size_t(4093)})
                EXPECT_EQ(coreScreen(bytes, chunk), reference) << "chunks of " << chunk;
        }
    }
    run(std::string("rm -rf '") + folder + "'");
}
