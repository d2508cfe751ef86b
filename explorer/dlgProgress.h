// dlgProgress: the progress dialog of a download or upload (dialog 192):
// the action, the total size, the file being copied, a bar, Pause/Resume
// and Cancel. It is modeless: while the explorer's worker copies, only the
// explorer pane it belongs to is disabled, and every other tab, pane and
// menu of the program keeps working. The worker reads the dialog's flags
// (running, paused) and sends it 2024 (an update) and 2025 (the end).
// Ending it any other way - Cancel, Enter, Esc, the close box - clears
// running, which cancels the transfer.
#pragma once
#include <windows.h>

#include <memory>

#include "explorer/ExplorerWindow.h"
#include "ui/dlgBase.h"

class dlgProgress : public dlgBase {
public:
    // One per explorer, created and deleted with it; flags are the engine's.
    // pane is the explorer window, disabled while the dialog is up (null:
    // nothing is disabled).
    dlgProgress(HINSTANCE instance, HWND pane, std::shared_ptr<ProgressFlags> flags);
    // Destroys a dialog still up (the explorer closes mid-transfer).
    ~dlgProgress() override;

    // GUI thread, on the explorer's message 1029: wParam 1 download, 0 upload.
    void setMode(int32_t mode) { this->mode = mode; }
    // Creates and shows dialog 192 and returns at once; false when it
    // could not be made or one is still up. The dialog is owned by the
    // pane's top-level window (so it stays above it) but disables only the
    // pane, until it ends.
    bool show();
    // The id that ended the last dialog (IDOK, IDCANCEL); 0 while one is up.
    INT_PTR endedWith() const { return ended; }

    // Worker thread: 2024 and 2025 to the running dialog (nothing when none
    // runs). The update's texts are UTF-8 (bytes that are not are shown
    // escaped).
    static void sendUpdate(const ProgressFlags& flags, const ProgressUpdate& update);
    static void sendClose(const ProgressFlags& flags);

private:
    // Modeless only: show, never doModal.
    using dlgBase::doModal;
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onInit();
    void onPause();
    void onUpdate(const ProgressUpdate& update);
    void setText(int id, const char* text);
    void end(INT_PTR id);

    HWND pane;
    INT_PTR ended = 0;
    int32_t mode = 1;
    std::shared_ptr<ProgressFlags> flags;
};
