// ProgramFixture: the base of every GUI test that drives the real program.
// It launches the program (from its build folder or from a program folder
// of the test's own with plug-in DLLs beside it), closes it as a user does
// and expects a clean end, kills whatever a failed case left running, and
// reads and writes the files a case looks at: the configuration folder,
// a plug-in's report, screenshots. Command and control ids come from
// res/resource.h, the test plug-in's from plugins/test/testPluginCommands.h.
//
// Environment: KESTRUM_EXE (Unix path of kestrum.exe, set by
// run-gui-test.sh), KESTRUM_TEST_PLUGINS (folder of the test plug-ins, for
// programFolder), KDRIVER_SHOTS (where screenshots go).
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "res/resource.h"
#include "tests/gui/DialogHelpers.h"
#include "tests/gui/driver/AppDriver.h"
#include "tests/gui/driver/DesktopHelpers.h"
#include "tests/gui/driver/Screenshot.h"

namespace gui {

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline std::u16string fileName(const std::u16string& path) {
    return path.substr(path.rfind(u'\\') + 1);
}

// Writes (replaces) a whole file; false when it could not be written.
inline bool writeFile(const std::u16string& path, const std::string& text) {
    HANDLE h = CreateFileW(wz(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(h);
    return written == text.size();
}

// The lines of text, without their line ends.
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace gui

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        exe_ = gui::env("KESTRUM_EXE");
        plugins_ = gui::env("KESTRUM_TEST_PLUGINS");
        ASSERT_FALSE(exe_.empty()) << "KESTRUM_EXE names the program (Unix path of kestrum.exe)";
        exePath_ = dosPath(exe_);
        WCHAR appData[MAX_PATH];
        ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
        configDir_ = toU16(appData) + u"\\Kestrum";
    }

    // Whatever a failed case left running; the wrapper's wineserver -k is
    // the backstop.
    void TearDown() override {
        if (app_ && !app_->waitForExit(0)) app_->kill();
    }

    // ---- the program ----
    // Starts the program (exe: a launcher path, default the build's) and
    // waits for its main window; the driver stays bound to it until the
    // next launch.
    AppDriver& launch(const std::u16string& exe = {}) {
        app_.reset(new AppDriver);
        EXPECT_TRUE(app_->start(exe.empty() ? exePath_ : exe))
            << "CreateProcess error " << app_->startError();
        EXPECT_NE(app_->waitForFrame(AppDriver::kStartTimeout), nullptr) << "no main window";
        return *app_;
    }
    // launch() from a program folder.
    AppDriver& launchIn(const std::u16string& folder) { return launch(folder + u"\\kestrum.exe"); }

    // Closes the main window as its close button does (or File > Exit)
    // and expects the program to end with exit code 0.
    void closeApp(UINT how = WM_CLOSE) {
        DWORD code = 1;
        if (how == WM_CLOSE)
            PostMessageW(app_->frame(), WM_CLOSE, 0, 0);
        else
            app_->postCommand(IDM_EXIT);
        ASSERT_TRUE(app_->waitForExit(AppDriver::kTimeout, &code)) << "the program did not end";
        EXPECT_EQ(code, 0u);
    }

    // Ends the program as a crash or a forced end would: by its process id,
    // without a word to its windows, and waits until it is gone.
    void killByPid() {
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, app_->processId());
        ASSERT_NE(h, nullptr) << "no process " << app_->processId();
        EXPECT_TRUE(TerminateProcess(h, 9));
        EXPECT_EQ(WaitForSingleObject(h, AppDriver::kTimeout), WAIT_OBJECT_0);
        CloseHandle(h);
        ASSERT_TRUE(app_->waitForExit(AppDriver::kTimeout));
    }

    // A program folder of this test: kestrum.exe, its image and the named
    // test plug-ins ("ktest_tool") or DLL paths beside it.
    std::u16string programFolder(const std::vector<std::u16string>& dlls) {
        static int serial = 0;
        const std::u16string folder = u"C:\\kestrum-" + fromUtf8(std::to_string(++serial));
        EXPECT_TRUE(CreateDirectoryW(wz(folder), nullptr));
        for (const std::u16string& part : {exePath_, exePath_ + u".so"}) {
            const std::u16string to = folder + u"\\" + gui::fileName(part);
            if (!CreateHardLinkW(wz(to), wz(part), nullptr)) {
                EXPECT_TRUE(CopyFileW(wz(part), wz(to), FALSE)) << toUtf8(part);
            }
        }
        for (const std::u16string& dll : dlls)
            EXPECT_TRUE(CopyFileW(wz(dll), wz(folder + u"\\" + gui::fileName(dll)), FALSE))
                << toUtf8(dll);
        return folder;
    }
    // The Windows path of a test plug-in by name ("ktest_tool").
    std::u16string testPlugin(const char* name) {
        EXPECT_FALSE(plugins_.empty())
            << "KESTRUM_TEST_PLUGINS names the folder of the test plug-ins";
        return dosPath(plugins_ + "/" + name + ".dll");
    }

    // ---- files ----
    std::u16string configFile() const { return configDir_ + u"\\kestrum.conf"; }
    // A file in the configuration folder (created if needed).
    void writeConfig(const std::string& text, const char16_t* name = u"kestrum.conf") {
        CreateDirectoryW(wz(configDir_), nullptr);
        ASSERT_TRUE(gui::writeFile(configDir_ + u"\\" + name, text));
    }
    std::string readConfig() const { return readFileBytes(configFile()); }

    // The lines a test plug-in wrote beside itself ("<name>.txt").
    static std::vector<std::string> report(const std::u16string& folder, const char* plugin) {
        return gui::splitLines(readFileBytes(folder + u"\\" + fromUtf8(plugin) + u".txt"));
    }
    static bool reported(const std::u16string& folder, const char* plugin,
                         const std::string& line) {
        for (const std::string& l : report(folder, plugin))
            if (l == line) return true;
        return false;
    }
    static bool waitForReport(const std::u16string& folder, const char* plugin,
                              const std::string& line) {
        return waitUntil([&] { return reported(folder, plugin, line); }, AppDriver::kTimeout);
    }

    // Message 11027 (a button's text) to the frame, with the text copied
    // into the program's memory.
    void sendTextToFrame(const std::string& text) {
        constexpr UINT kSendTextToFrame = 11027;
        HANDLE process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, app_->processId());
        ASSERT_NE(process, nullptr);
        void* remote =
            VirtualAllocEx(process, nullptr, text.size() + 1, MEM_COMMIT, PAGE_READWRITE);
        ASSERT_NE(remote, nullptr);
        ASSERT_TRUE(WriteProcessMemory(process, remote, text.c_str(), text.size() + 1, nullptr));
        SendMessageW(app_->frame(), kSendTextToFrame, reinterpret_cast<WPARAM>(remote), 0);
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        CloseHandle(process);
    }

    // A screenshot of the display beside the test log, for a person to
    // look at (KDRIVER_SHOTS/<name>.png).
    Screenshot shoot(const char* name) {
        Screenshot shot;
        EXPECT_TRUE(shot.capture());
        keepScreenshot(shot, name);
        return shot;
    }
    static void keepScreenshot(const Screenshot& shot, const char* name) {
        const std::string dir = gui::env("KDRIVER_SHOTS");
        if (!dir.empty()) shot.saveBmp(wz(dosPath(dir + "/" + name + ".bmp")));
    }

    // Everything the sessions of this run received, from the data dumps.
    std::string dumps() {
        std::string all;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(wz(configDir_ + u"\\Debug_*.log"), &found);
        if (h == INVALID_HANDLE_VALUE) return all;
        do all += readFileBytes(configDir_ + u"\\" + toU16(found.cFileName));
        while (FindNextFileW(h, &found));
        FindClose(h);
        return all;
    }
    bool waitForDump(const std::string& text, size_t count = 1,
                     DWORD timeout = AppDriver::kTimeout) {
        return waitUntil([&] { return dialogs::countOf(dumps(), text) >= count; }, timeout);
    }

    // ---- the tab area, read across the process boundary ----
    HWND tabs() { return app_->child(WC_TABCONTROLW); }
    int tabCount() { return int(SendMessageW(tabs(), TCM_GETITEMCOUNT, 0, 0)); }
    int currentTab() { return int(SendMessageW(tabs(), TCM_GETCURSEL, 0, 0)); }
    int tabIcon(int index) {
        TCITEMW item{};
        item.mask = TCIF_IMAGE;
        item.iImage = -1;
        app_->sendWithBlock(tabs(), TCM_GETITEMW, index, &item, sizeof item);
        return item.iImage;
    }
    // A tab's item text: its title and four spaces.
    std::u16string tabText(int index) {
        struct Block {
            TCITEMW item;
            WCHAR text[128];
        } block{};
        block.item.mask = TCIF_TEXT;
        block.item.cchTextMax = 128;
        app_->sendWithBlock(tabs(), TCM_GETITEMW, index, &block, sizeof block, [&](char* remote) {
            block.item.pszText = reinterpret_cast<WCHAR*>(remote + offsetof(Block, text));
        });
        block.text[127] = 0;
        return toU16(block.text);
    }
    bool waitForIcon(int index, int icon, DWORD timeout = AppDriver::kTimeout) {
        const bool ok = waitUntil([&] { return tabIcon(index) == icon; }, timeout);
        if (!ok)
            ADD_FAILURE() << "tab " << index << " shows icon " << tabIcon(index) << ", not "
                          << icon;
        return ok;
    }
    // Visible descendants of the main window of a class, in z order.
    std::vector<HWND> visible(const WCHAR* className) {
        std::vector<HWND> out;
        for (HWND w : app_->children(className))
            if (IsWindowVisible(w)) out.push_back(w);
        return out;
    }
    std::vector<HWND> terminals() { return visible(L"MyShellConsole"); }

    std::string exe_, plugins_;
    std::u16string exePath_;
    std::u16string configDir_;
    std::unique_ptr<AppDriver> app_;
};
