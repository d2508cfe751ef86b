// Saving when the disk says no: a read-only folder, a file-size limit (as a
// full disk would), a blocked final rename, a missing or bogus folder. The
// previous file must stay intact and no half-written file may remain.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "ConfigTestUtil.h"
#include "config/ConfigFile.h"
#include "config/FileStore.h"

using namespace configtest;

namespace {
// Builds the context that both saveSettings and settingsDocument take, so a test can compare the
// file on disk with the text expected for the same folder and DPI.
ConfigContext contextFor(const std::string& folder) {
    ConfigContext c;
    c.folder = folder;
    c.dpiY = 96;
    return c;
}

// Puts one button with a text of the given length into the default category. Each x takes at least
// one byte in the file, so the argument sets a lower bound for the document's size.
GlobalSettings withScript(size_t bytes) {
    GlobalSettings s;
    s.buttonCategories[0].buttons.push_back({u"big", std::u16string(bytes, u'x'), u""});
    return s;
}

// Runs `body` in a child process (limits and identities stay there) and
// returns its exit status, or -1 when it did not exit normally.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // The child must leave through _exit: returning would let it run the remaining tests a second
    // time, and exit would run the parent's exit handlers and flush its copied output buffers.
    if (pid == 0) ::_exit(body());
    int status = 0;
    // A child killed by a signal has no exit status and yields -1, so it cannot pass for the 0
    // that callers expect.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    // Masks off the file type and keeps the permission bits. A path that cannot be examined yields
    // 0, which matches none of the modes expected below.
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}
}  // namespace

TEST(ConfigSave, CreatesAMissingFolderForItsOwnerOnly) {
    TempDir dir;
    const std::string folder = dir.file("Kestrum");
    ASSERT_TRUE(saveSettings(GlobalSettings(), contextFor(folder)));
    // Under a common umask of 022 the usual creation modes would end as 0755 and 0644, so the code
    // has to ask for the narrower modes itself. Session records carry a password field that other
    // accounts must not read.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/" + kConfigFileName), 0600u);
}

TEST(ConfigSave, FolderPathThatIsAFile) {
    TempDir dir;
    writeFile(dir.file("Kestrum"), "not a folder");
    EXPECT_FALSE(saveSettings(GlobalSettings(), contextFor(dir.file("Kestrum"))));
    // A file standing where the folder should be is left alone; the save fails instead of removing
    // it to make room.
    EXPECT_EQ(readFile(dir.file("Kestrum")), "not a folder");
    EXPECT_FALSE(saveSettings(GlobalSettings(), contextFor("")));  // no APPDATA: not saved
}

TEST(ConfigSave, ReadOnlyFolderKeepsThePreviousFile) {
    TempDir dir;
    // The child that gives up root still needs search permission on this outer folder to reach the
    // one inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("Kestrum");
    ASSERT_TRUE(saveSettings(GlobalSettings(), contextFor(folder)));
    const std::string before = readFile(folder + "/" + kConfigFileName);
    // Without the write bit no entry can be created, renamed or removed in the folder. This binds
    // the owner as well, so the chown below does not give the child write access.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // root ignores permissions: the child gives up its identity first.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    const int status = inChild([&] {
        // The group has to change first, because a process that has given up root may no longer
        // change it. Status 2 marks a failed setup, 1 a save that wrongly succeeded and 0 the
        // expected refusal.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
        return saveSettings(withScript(10), contextFor(folder)) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(folder + "/" + kConfigFileName), before);
    // An ordinary user cannot delete the folder's entries until the write bit is back. The checks
    // above are EXPECTs, so this line is reached even when they fail.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    // The list must hold the configuration file alone: a companion or temporary file left by the
    // refused save would show up here.
    EXPECT_EQ(left, std::vector<std::string>{kConfigFileName});
}

TEST(ConfigSave, FullDiskKeepsTheFileAndTheOldCompanion) {
    TempDir dir;
    const ConfigContext ctx = contextFor(dir.path());
    ASSERT_TRUE(saveSettings(GlobalSettings(), ctx));
    const std::string before = readFile(dir.file(kConfigFileName));
    // The old companion is a complete document that differs from the main file, so damage to
    // either one, or a swap of the two, would be noticed.
    const std::string oldCompanion = settingsDocument(withScript(3), ctx);
    writeFile(dir.file(kConfigCompanionName), oldCompanion);
    // RLIMIT_FSIZE makes write(2) fail with EFBIG past 64 KiB, as ENOSPC
    // would; SIGXFSZ is ignored so the failure reaches the code.
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both lowered, and an ordinary process cannot raise a hard limit
        // again. Setting it in the child keeps later tests free of it.
        struct rlimit limit {64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        // The script has 1048576 characters, 16 times the limit, so the write breaks off after
        // part of the document is already on disk.
        return saveSettings(withScript(1 << 20), ctx) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(dir.file(kConfigFileName)), before);
    // An unchanged companion shows that the new text was not written straight over it: it must be
    // complete elsewhere before it may take the companion's name.
    EXPECT_EQ(readFile(dir.file(kConfigCompanionName)), oldCompanion);
    // The exact list also proves that the partly written file was removed after the failure.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{kConfigFileName, kConfigCompanionName}));
}

TEST(ConfigSave, BlockedReplacementLeavesACompleteCompanion) {
    TempDir dir;
    const ConfigContext ctx = contextFor(dir.path());
    // A non-empty folder where the file should be: rename(2) cannot replace it.
    ASSERT_EQ(::mkdir(dir.file(kConfigFileName).c_str(), 0700), 0);
    writeFile(dir.file(kConfigFileName) + "/keep", "x");
    GlobalSettings s;
    // Differs from the default of 10, so reading 77 back proves that the value came from the
    // companion.
    s.PasteLines = 77;
    EXPECT_FALSE(saveSettings(s, ctx));
    // The companion is complete before the last rename is tried. When only that rename fails,
    // saveSettings returns false, yet the new settings stay on disk under the companion's name.
    EXPECT_EQ(readFile(dir.file(kConfigCompanionName)), settingsDocument(s, ctx));
    EXPECT_EQ(readFile(dir.file(kConfigFileName) + "/keep"), "x");
    GlobalSettings back;
    loadSettings(back, ctx);  // the file cannot be read: the companion is
    EXPECT_EQ(back.PasteLines, 77);
}

// ---- a file that cannot be read is kept, never saved over -----------------

namespace {
// 2026-12-15 10:12:00 local time, the stamp of every move below.
std::time_t stampTime() {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = 10;
    t.tm_min = 12;
    // Lets mktime work out whether daylight saving time applies. A fixed 0 or 1 could shift the
    // result by an hour in some time zones and the stamp would no longer match kStamp.
    t.tm_isdst = -1;
    return std::mktime(&t);
}
// The suffix a file gets when it is moved aside: date, then time, in local time, so 10:12:00
// appears as 101200.
const std::string kStamp = ".unreadable-20261215-101200";

// A small complete document. Tests use it whole as a readable file and cut it at chosen places to
// make broken ones.
const std::string kGood =
    "<Kestrum><Terminal><PasteLines>3</PasteLines></Terminal><Session><group name=\"Sessions\">"
    "<session name=\"s\"><protocol>SSH2</protocol><host>h</host><port>22</port></session>"
    "</group></Session></Kestrum>";
}  // namespace

TEST(ConfigUnreadable, BrokenFileIsKeptBesideTheNewOne) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first 30 characters end in "<PasteLines" without its bracket, the second cut leaves "SS"
    // of "SSH2", and the third ends in "</Kestr". The noise is built with an explicit length
    // because it begins with a zero byte, which would otherwise end the string at once.
    const Case cases[] = {
        {"cut in a tag", kGood.substr(0, 30)},
        {"cut in a text", kGood.substr(0, kGood.find("SSH2") + 2)},
        {"cut before the last end tag", kGood.substr(0, kGood.size() - 3)},
        {"binary noise", std::string("\x00\x9c\xff\x01<\x80\x7f", 7) + std::string(300, '\xa5')},
        {"wrong root", "<Settings><Terminal><PasteLines>3</PasteLines></Terminal></Settings>"},
        {"UTF-16 byte-order mark over 8-bit text", "\xff\xfe" + kGood},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own folder: all use the same stamp, so a second kept file in one
        // folder would get a numbered name instead.
        TempDir dir;
        const ConfigContext ctx = contextFor(dir.path());
        writeFile(dir.file(kConfigFileName), c.bytes);
        GlobalSettings s;
        const LoadReport report = loadSettings(s, ctx, stampTime());
        EXPECT_FALSE(report.read);
        ASSERT_EQ(report.unreadable.size(), 1u);
        EXPECT_EQ(report.unreadable[0].path, dir.file(kConfigFileName));
        EXPECT_EQ(report.unreadable[0].keptAs, dir.file(kConfigFileName + kStamp));
        // Writing is allowed because the unreadable file has already been moved away, so the
        // coming save has nothing to overwrite.
        EXPECT_TRUE(report.mayWrite());
        ASSERT_TRUE(saveSettings(s, ctx));
        EXPECT_EQ(readFile(dir.file(kConfigFileName + kStamp)), c.bytes);
        // The next start reads the new file and has nothing to report.
        GlobalSettings again;
        const LoadReport next = loadSettings(again, ctx, stampTime());
        EXPECT_TRUE(next.read);
        EXPECT_TRUE(next.unreadable.empty());
        // Two entries are left: the fresh file and the kept one. The second load, though given the
        // same stamp, moved nothing.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{kConfigFileName, kConfigFileName + kStamp}));
    }
}

TEST(ConfigUnreadable, FolderInThePlaceOfTheFileMovesWithItsContents) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file(kConfigFileName).c_str(), 0700), 0);
    writeFile(dir.file(kConfigFileName) + "/inside", "x");
    GlobalSettings s;
    // Renaming works on a folder as on a file, so what lies inside goes along. Once the name is
    // free the save below succeeds, unlike in BlockedReplacementLeavesACompleteCompanion, where
    // the folder still holds the name.
    const LoadReport report = loadSettings(s, contextFor(dir.path()), stampTime());
    ASSERT_EQ(report.unreadable.size(), 1u);
    EXPECT_EQ(readFile(dir.file(kConfigFileName + kStamp) + "/inside"), "x");
    EXPECT_TRUE(saveSettings(s, contextFor(dir.path())));
}

TEST(ConfigUnreadable, EarlierKeptFilesAreNeverReplaced) {
    TempDir dir;
    const ConfigContext ctx = contextFor(dir.path());
    writeFile(dir.file(kConfigFileName + kStamp), "first");
    writeFile(dir.file(kConfigFileName + kStamp + "-2"), "second");
    writeFile(dir.file(kConfigFileName), "third");
    GlobalSettings s;
    // Moves with the same stamp compete for one name. rename(2) would silently replace an existing
    // file, so a free name has to be found first: the bare stamp and -2 are taken here, which
    // leads to -3.
    const LoadReport report = loadSettings(s, ctx, stampTime());
    ASSERT_EQ(report.unreadable.size(), 1u);
    EXPECT_EQ(report.unreadable[0].keptAs, dir.file(kConfigFileName + kStamp + "-3"));
    EXPECT_EQ(readFile(dir.file(kConfigFileName + kStamp)), "first");
    EXPECT_EQ(readFile(dir.file(kConfigFileName + kStamp + "-2")), "second");
    EXPECT_EQ(readFile(dir.file(kConfigFileName + kStamp + "-3")), "third");
}

TEST(ConfigUnreadable, WhichFilesAreKept) {
    const std::string companionName = kConfigCompanionName;
    struct Case {
        const char* what;
        const char* file;       // null: absent
        const char* companion;  // null: absent
        bool read;
        std::vector<std::string> after;  // folder entries after load and save
    };
    // When neither file is readable, each one present is kept under a stamped name. When the
    // companion is complete, its settings are used and the broken main file is not kept. A file
    // counts as readable if its markup is whole and its root fits; unknown elements or a
    // PasteLines of "x" do not spoil it.
    const Case cases[] = {
        {"only a broken companion", nullptr, "<Kest", false,
         {kConfigFileName, companionName + kStamp}},
        {"both broken", "<Kes", "\x01", false,
         {kConfigFileName, companionName + kStamp, kConfigFileName + kStamp}},
        {"companion rescues the file", "<Kes", kGood.c_str(), true, {kConfigFileName}},
        {"unknown elements and odd values are read", "<Kestrum><Odd/><Terminal><PasteLines>x</PasteLines>"
                                                     "</Terminal></Kestrum>", nullptr, true, {kConfigFileName}},
        {"nothing at all", nullptr, nullptr, false, {kConfigFileName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ConfigContext ctx = contextFor(dir.path());
        if (c.file) writeFile(dir.file(kConfigFileName), c.file);
        if (c.companion) writeFile(dir.file(kConfigCompanionName), c.companion);
        GlobalSettings s;
        const LoadReport report = loadSettings(s, ctx, stampTime());
        EXPECT_EQ(report.read, c.read);
        EXPECT_TRUE(report.mayWrite());
        ASSERT_TRUE(saveSettings(s, ctx));
        EXPECT_EQ(dir.entries(), c.after);
        // Applies to the two cases with a broken companion. In the rescue case the companion was
        // read and no stamped copy of it exists.
        if (c.companion && !c.read) {
            EXPECT_EQ(readFile(dir.file(companionName + kStamp)), c.companion);
        }
    }
}

TEST(ConfigUnreadable, ReadOnlyFolderKeepsTheFileWhereItIs) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("Kestrum");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeFile(folder + "/" + kConfigFileName, "<Kestrum><Ter");
    // root ignores permissions: the child gives up its identity first.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    // Moving a file needs write permission on its folder, not on the file, so this is what makes
    // the move fail. It has to come after the file is written and the owner is changed.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // Exit status: 0 when the file could not be moved and saving is refused.
    const int status = inChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
        GlobalSettings s;
        const LoadReport report = loadSettings(s, contextFor(folder), stampTime());
        // An empty keptAs means the file is still under its old name, and error then holds the
        // errno of the failed move. mayWrite() must be false in that state, since a later save
        // would replace the only copy.
        if (report.unreadable.size() != 1 || !report.unreadable[0].keptAs.empty()) return 3;
        if (report.unreadable[0].error != EACCES || report.mayWrite()) return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(folder + "/" + kConfigFileName), "<Kestrum><Ter");
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), kConfigFileName);
}

// A process killed at any moment of a save (a crash, a forced end at
// logoff) leaves "kestrum.conf" whole: the old settings or the new ones.
TEST(ConfigSave, KillDuringSavesLeavesTheOldOrTheNewFileWhole) {
    TempDir dir;
    const ConfigContext context = contextFor(dir.path());
    GlobalSettings before = withScript(1 << 20);
    before.ScrollbackSize = 1111;
    GlobalSettings after = withScript(1 << 20);
    after.ScrollbackSize = 2222;
    ASSERT_TRUE(saveSettings(before, context));
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) (void)saveSettings(i % 2 ? before : after, context);
        }
        // Moments spread over one save and beyond; every one must be safe.
        ::usleep(useconds_t(500 + round * 997 % 20000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::string data;
        ASSERT_TRUE(readWholeFile(dir.file(kConfigFileName), data));
        GlobalSettings read;
        ASSERT_TRUE(loadSettingsFromMemory(read, data.data(), data.size(), context)) << "round " << round;
        EXPECT_TRUE(read.ScrollbackSize == 1111 || read.ScrollbackSize == 2222) << read.ScrollbackSize;
        EXPECT_EQ(read.buttonCategories[0].buttons.at(0).script.size(), size_t(1) << 20);
    }
}
