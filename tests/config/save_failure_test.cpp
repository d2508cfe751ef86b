// Saving when the disk says no: a read-only folder, a file-size limit (as a
// full disk would), a blocked final rename, a missing or bogus folder. The
// previous file must stay intact and no half-written file may remain.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "ConfigTestUtil.h"
#include "config/ConfigFile.h"

using namespace configtest;

namespace {
ConfigContext contextFor(const std::string& folder) {
    ConfigContext c;
    c.folder = folder;
    c.dpiY = 96;
    return c;
}

GlobalSettings withScript(size_t bytes) {
    GlobalSettings s;
    s.buttonCategories[0].buttons.push_back({u"big", std::u16string(bytes, u'x'), u""});
    return s;
}

// Runs `body` in a child process (limits and identities stay there) and
// returns its exit status, or -1 when it did not exit normally.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}
}  // namespace

TEST(ConfigSave, CreatesAMissingFolderForItsOwnerOnly) {
    TempDir dir;
    const std::string folder = dir.file("Kestrum");
    ASSERT_TRUE(saveSettings(GlobalSettings(), contextFor(folder)));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/" + kConfigFileName), 0600u);
}

TEST(ConfigSave, FolderPathThatIsAFile) {
    TempDir dir;
    writeFile(dir.file("Kestrum"), "not a folder");
    EXPECT_FALSE(saveSettings(GlobalSettings(), contextFor(dir.file("Kestrum"))));
    EXPECT_EQ(readFile(dir.file("Kestrum")), "not a folder");
    EXPECT_FALSE(saveSettings(GlobalSettings(), contextFor("")));  // no APPDATA: not saved
}

TEST(ConfigSave, ReadOnlyFolderKeepsThePreviousFile) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("Kestrum");
    ASSERT_TRUE(saveSettings(GlobalSettings(), contextFor(folder)));
    const std::string before = readFile(folder + "/" + kConfigFileName);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // root ignores permissions: the child gives up its identity first.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    const int status = inChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
        return saveSettings(withScript(10), contextFor(folder)) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(folder + "/" + kConfigFileName), before);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{kConfigFileName});
}

TEST(ConfigSave, FullDiskKeepsTheFileAndTheOldCompanion) {
    TempDir dir;
    const ConfigContext ctx = contextFor(dir.path());
    ASSERT_TRUE(saveSettings(GlobalSettings(), ctx));
    const std::string before = readFile(dir.file(kConfigFileName));
    const std::string oldCompanion = settingsDocument(withScript(3), ctx);
    writeFile(dir.file(kConfigCompanionName), oldCompanion);
    // RLIMIT_FSIZE makes write(2) fail with EFBIG past 64 KiB, as ENOSPC
    // would; SIGXFSZ is ignored so the failure reaches the code.
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return saveSettings(withScript(1 << 20), ctx) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir.file(kConfigFileName)), before);
    EXPECT_EQ(readFile(dir.file(kConfigCompanionName)), oldCompanion);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{kConfigFileName, kConfigCompanionName}));
}

TEST(ConfigSave, BlockedReplacementLeavesACompleteCompanion) {
    TempDir dir;
    const ConfigContext ctx = contextFor(dir.path());
    // A non-empty folder where the file should be: rename(2) cannot replace it.
    ASSERT_EQ(::mkdir(dir.file(kConfigFileName).c_str(), 0700), 0);
    writeFile(dir.file(kConfigFileName) + "/keep", "x");
    GlobalSettings s;
    s.PasteLines = 77;
    EXPECT_FALSE(saveSettings(s, ctx));
    EXPECT_EQ(readFile(dir.file(kConfigCompanionName)), settingsDocument(s, ctx));
    EXPECT_EQ(readFile(dir.file(kConfigFileName) + "/keep"), "x");
    GlobalSettings back;
    loadSettings(back, ctx);  // the file cannot be read: the companion is
    EXPECT_EQ(back.PasteLines, 77);
}
