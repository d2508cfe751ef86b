// The explorer's Win32 side under Wine: the CreateFileW local-file seam
// (exclusive creation, reading back, listing with UTF-8 names, folders,
// removal) in a scratch folder of the prefix, and the modeless progress
// dialog 192 driven as the worker drives it - from a CreateThread thread
// that waits for the dialog, sends updates and reads the controls back -
// and ended by each way a user can end it, disabling only its pane.
#include <windows.h>
#include <commctrl.h>

#include <string>

#pragma push_macro("_WIN32")
#undef _WIN32
#include <gtest/gtest.h>
#pragma pop_macro("_WIN32")

#include "explorer/Win32LocalFiles.h"
#include "explorer/dlgProgress.h"
#include "res/resource.h"

namespace {

// A folder of its own on drive C: of the throw-away prefix.
std::string scratchFolder() {
    // The process id keeps two runs apart, and the trailing backslash lets callers append a name
    // directly.
    std::string folder = "C:\\kestrum-explorer-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

TEST(Win32LocalFilesTest, CreatesExclusivelyReadsListsAndRemoves) {
    std::unique_ptr<LocalFiles> files = makeWin32LocalFiles();
    std::string dir = scratchFolder();
    // Chinese, an emoji (a surrogate pair in UTF-16) and a combining accent.
    const std::string name = "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 cafe\xcc\x81 (1).txt";
    std::string path = dir + name;

    std::unique_ptr<LocalFile> file = files->createNew(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("hello", 5));
    EXPECT_TRUE(file->close());
    EXPECT_FALSE(files->createNew(path));  // never opens an existing name
    EXPECT_TRUE(files->exists(path));

    std::unique_ptr<LocalFile> back = files->openRead(path);
    ASSERT_TRUE(back);
    char bytes[16] = {};
    EXPECT_EQ(back->read(bytes, sizeof bytes), 5);
    EXPECT_EQ(std::string(bytes, 5), "hello");
    EXPECT_EQ(back->read(bytes, sizeof bytes), 0);
    back.reset();

    ASSERT_TRUE(files->makeFolder(dir + "sub"));
    EXPECT_FALSE(files->makeFolder(dir + "sub"));
    std::vector<LocalEntry> entries;
    ASSERT_TRUE(files->list(dir, entries, 100));
    ASSERT_EQ(entries.size(), 2u);
    for (const LocalEntry& e : entries) {
        if (e.folder) {
            EXPECT_EQ(e.name, "sub");
        } else {
            EXPECT_EQ(e.name, name);
            EXPECT_TRUE(e.regular);
            EXPECT_EQ(e.size, 5u);
        }
    }
    entries.clear();
    EXPECT_TRUE(files->list(dir, entries, 1));
    EXPECT_EQ(entries.size(), 1u);
    LocalEntry entry;
    ASSERT_TRUE(files->stat(path, entry));
    EXPECT_EQ(entry.size, 5u);
    // The name on disk is the UTF-16 of those bytes, with no ANSI step.
    std::u16string wide = u"C:\\kestrum-explorer-" + std::u16string(
        std::to_string(GetCurrentProcessId()).begin(), std::to_string(GetCurrentProcessId()).end()) +
        u"\\\u65e5\u672c \U0001F600 cafe\u0301 (1).txt";
    EXPECT_NE(GetFileAttributesW(reinterpret_cast<const WCHAR*>(wide.c_str())), INVALID_FILE_ATTRIBUTES);

    EXPECT_TRUE(files->removeFile(path));
    EXPECT_FALSE(files->exists(path));
    EXPECT_FALSE(files->openRead(path));
    EXPECT_FALSE(files->list(dir + "missing\\", entries, 100));
    RemoveDirectoryA((dir + "sub").c_str());
    RemoveDirectoryA(dir.c_str());
}

// The worker's side of one dialog run; ending is what the user does.
struct DialogScript {
    std::shared_ptr<ProgressFlags> flags;
    UINT endMessage;
    WPARAM endWParam;
    HWND pane, top;
    std::u16string caption, action, total, file, status, pauseText;
    int barPos = -1;
    bool pausedSeen = false, resumedSeen = false, runningAtEnd = true;
    bool paneEnabledMeanwhile = true, topEnabledMeanwhile = false;
};

std::u16string itemText(HWND dialog, int id) {
    WCHAR text[256] = {};
    UINT n = GetDlgItemTextW(dialog, id, text, 256);
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

DWORD WINAPI drive(void* arg) {
    auto* s = static_cast<DialogScript*>(arg);
    for (int i = 0; i < 3000 && !s->flags->running.load(); ++i) Sleep(10);
    HWND dialog = static_cast<HWND>(s->flags->dialog.load());
    if (!dialog) return 1;
    WCHAR caption[64] = {};
    int n = GetWindowTextW(dialog, caption, 64);
    s->caption.assign(reinterpret_cast<const char16_t*>(caption), size_t(n > 0 ? n : 0));
    ProgressUpdate update;
    update.action = "downloading...";
    update.totalText = "total size 42 Bytes";
    update.file = "/home/u/caf\xc3\xa9 \xff";  // UTF-8, one stray byte
    update.status = "1 of 2 files, 1.5 MB/s, 0:03 left";
    update.percent = 40;
    dlgProgress::sendUpdate(*s->flags, update);
    ProgressUpdate bar;  // texts unchanged
    bar.percent = 150;
    dlgProgress::sendUpdate(*s->flags, bar);
    s->action = itemText(dialog, IDC_PROGRESS_ACTION);
    s->total = itemText(dialog, IDC_PROGRESS_TOTAL);
    s->file = itemText(dialog, IDC_PROGRESS_FILE);
    s->status = itemText(dialog, IDC_PROGRESS_STATUS);
    s->barPos = int(SendMessageW(GetDlgItem(dialog, IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0));
    s->paneEnabledMeanwhile = IsWindowEnabled(s->pane) != FALSE;
    s->topEnabledMeanwhile = IsWindowEnabled(s->top) != FALSE;
    SendMessageW(dialog, WM_COMMAND, IDC_PROGRESS_PAUSE, 0);
    s->pausedSeen = s->flags->paused.load();
    s->pauseText = itemText(dialog, IDC_PROGRESS_PAUSE);
    SendMessageW(dialog, WM_COMMAND, IDC_PROGRESS_PAUSE, 0);
    s->resumedSeen = !s->flags->paused.load();
    if (s->endMessage == progressMsg::kClose)
        dlgProgress::sendClose(*s->flags);
    else
        PostMessageW(dialog, s->endMessage, s->endWParam, 0);
    for (int i = 0; i < 3000 && s->flags->running.load(); ++i) Sleep(10);
    s->runningAtEnd = s->flags->running.load();
    return 0;
}

TEST(ProgressDialogTest, ShowsUpdatesPausesAndEveryWayOfEndingClearsRunning) {
    InitCommonControls();
    struct End {
        UINT message;
        WPARAM wParam;
        INT_PTR result;
    } ends[] = {
        {progressMsg::kClose, 0, IDOK},  // the worker is done
        {WM_COMMAND, IDCANCEL, IDCANCEL},  // Cancel, Esc
        {WM_COMMAND, IDOK, IDOK},          // Enter
        {WM_CLOSE, 0, IDCANCEL},           // the close box
    };
    // A frame and a pane in it, as the explorer sits in the main window.
    HWND top = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
    HWND pane = CreateWindowExW(0, L"STATIC", L"pane", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, top, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(top && pane);
    int mode = 1;
    for (const End& end : ends) {
        auto flags = std::make_shared<ProgressFlags>();
        dlgProgress dlg(GetModuleHandleW(nullptr), pane, flags);
        dlg.setMode(mode);
        DialogScript script{flags, end.message, end.wParam, pane, top, {}, {}, {}, {}, {}, {}};
        HANDLE worker = CreateThread(nullptr, 0, drive, &script, 0, nullptr);
        ASSERT_TRUE(worker);
        // show() returns at once; the caller's own loop runs the dialog.
        ASSERT_TRUE(dlg.show());
        EXPECT_FALSE(dlg.show());  // one at a time
        while (MsgWaitForMultipleObjects(1, &worker, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        CloseHandle(worker);
        EXPECT_EQ(dlg.endedWith(), end.result) << end.message;
        EXPECT_FALSE(script.paneEnabledMeanwhile);
        EXPECT_TRUE(script.topEnabledMeanwhile);
        EXPECT_TRUE(IsWindowEnabled(pane));
        EXPECT_TRUE(script.caption == (mode == 1 ? u"Download" : u"Upload"));
        EXPECT_TRUE(script.action == u"downloading...");
        EXPECT_TRUE(script.total == u"total size 42 Bytes");
        EXPECT_TRUE(script.file == u"/home/u/caf\u00e9 \\xFF");
        EXPECT_TRUE(script.status == u"1 of 2 files, 1.5 MB/s, 0:03 left");
        EXPECT_EQ(script.barPos, 100);
        EXPECT_TRUE(script.pausedSeen);
        EXPECT_TRUE(script.pauseText == u"Resume");
        EXPECT_TRUE(script.resumedSeen);
        EXPECT_FALSE(script.runningAtEnd);
        EXPECT_EQ(flags->dialog.load(), nullptr);
        mode = 1 - mode;
    }
    DestroyWindow(top);
}

}  // namespace
