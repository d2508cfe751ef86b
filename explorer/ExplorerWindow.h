// ExplorerWindow: what the explorer's worker needs from the explorer window
// and its progress dialog. The Win32 explorer implements it with
// SendMessageW/PostMessageW to its window handle (which stays safe to use
// after the window is gone: the call then fails); tests use a recording
// fake. Plain types only: both compilers include this header. Texts are
// UTF-8 (remote names as the server sent them); the window shows bytes that
// are not UTF-8 escaped.
#pragma once
#include <atomic>
#include <cstdint>

#include "net/ssh/LoginPrompts.h"

// Message numbers of the explorer window and of its progress dialog. The
// window takes the login prompts' messages as well (1026-1028, 1030, 5140
// and 5141, named by loginPromptMessage where they are answered).
namespace explorerMsg {
constexpr uint32_t kOpenProgress = 1029;  // posted; wParam 1 download, 0 upload
constexpr uint32_t kFinished = 1124;      // the command is finished
constexpr uint32_t kAskExisting = 5160;   // sent; wParam the question, lParam the reply
}  // namespace explorerMsg
namespace progressMsg {
constexpr uint32_t kUpdate = 2024;  // wParam: const ProgressUpdate*
constexpr uint32_t kClose = 2025;   // ends the dialog with IDOK
}  // namespace progressMsg

// One update of the progress dialog; a null text or a zero percent leaves
// that part unchanged.
struct ProgressUpdate {
    const char* action = nullptr;     // control 1069
    const char* totalText = nullptr;  // control 1070
    const char* file = nullptr;       // control 1071
    const char* status = nullptr;     // files done of total, rate, time left
    int32_t percent = 0;              // bar 1067, 0..100
};

// The dialog's flags. Written by the GUI thread only (the dialog: running
// from WM_INITDIALOG to WM_DESTROY, paused by its Pause button), read by the
// worker. dialog is the dialog's window handle while it runs, for 2024/2025.
struct ProgressFlags {
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<void*> dialog{nullptr};
};

// A file to copy meets a file of the same name at the target, or a selected
// folder a folder (then Merge, Skip, Rename or Cancel: the files inside meet
// the file question one by one).
enum class ExistingAnswer : int32_t { Overwrite = 1, Skip = 2, Rename = 3, Resume = 4, Cancel = 5, Merge = 6 };
struct ExistingQuestion {
    const char* target = nullptr;  // the existing file's path (UTF-8)
    uint64_t sourceSize = 0, targetSize = 0;
    uint32_t sourceTime = 0, targetTime = 0;  // seconds since 1970; 0 unknown
    bool canResume = false;  // the target is smaller and not newer
    bool folder = false;     // a folder question: no sizes, times or Resume
};
struct ExistingReply {
    ExistingAnswer answer = ExistingAnswer::Rename;
    bool forAll = false;  // the same for all remaining files of the transfer
};

class ExplorerWindow : public LoginPrompts {
public:
    // Worker thread, sent (1124): the mailbox holds a finished command. The
    // GUI thread applies it (ExplorerEngine::takeResult, then
    // resultApplied) before this returns.
    virtual void commandFinished() = 0;

    // Worker thread, posted (1029): open the progress dialog for a download
    // (true) or an upload. The worker then waits for flags.running.
    virtual void openProgress(bool download) = 0;

    // Worker thread, sent to the dialog (2024): applied before it returns.
    virtual void updateProgress(const ProgressUpdate& update) = 0;

    // Worker thread, sent to the dialog (2025): the dialog ends with IDOK.
    virtual void closeProgress() = 0;

    // Worker thread: a command starts (the wait cursor and the list's busy
    // mark); the GUI thread clears both after applying the result.
    virtual void setBusy() = 0;

    // Worker thread: DragAcceptFiles on the explorer window.
    virtual void acceptDrops(bool accept) = 0;

    // Worker thread, sent: what to do with a file that exists at the
    // target. Resume is taken for Rename unless question.canResume.
    virtual ExistingReply askExisting(const ExistingQuestion& question) = 0;
};
