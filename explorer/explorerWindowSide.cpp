// The explorer worker's messages to its window and progress dialog.
#include "explorer/explorerWindowSide.h"

#include "explorer/dlgProgress.h"

// Carries the worker's notices to the explorer window, sending the end of a command and posting
// the rest. Progress updates go through the shared flags instead, and are dropped until
// setProgressFlags has supplied them.
explorerWindowSide::explorerWindowSide(HWND window, UINT state, std::shared_ptr<std::atomic<bool>> busyMark)
    : target(window), stateMessage(state), prompts(window), busy(std::move(busyMark)) {}

void explorerWindowSide::commandFinished() {
    // SendMessageW returns only after the window has handled the message.
    if (IsWindow(target)) SendMessageW(target, explorerMsg::kFinished, 0, 0);
}

ExistingReply explorerWindowSide::askExisting(const ExistingQuestion& question) {
    // A window that is gone cannot answer: the transfer stops.
    ExistingReply reply{ExistingAnswer::Cancel, false};
    if (IsWindow(target))
        SendMessageW(target, explorerMsg::kAskExisting, reinterpret_cast<WPARAM>(&question),
                     reinterpret_cast<LPARAM>(&reply));
    return reply;
}

void explorerWindowSide::openProgress(bool download) {
    PostMessageW(target, explorerMsg::kOpenProgress, download ? 1 : 0, 0);
}

void explorerWindowSide::updateProgress(const ProgressUpdate& update) {
    if (progress) dlgProgress::sendUpdate(*progress, update);
}

void explorerWindowSide::closeProgress() {
    if (progress) dlgProgress::sendClose(*progress);
}

void explorerWindowSide::acceptDrops(bool) { PostMessageW(target, stateMessage, 0, 0); }
