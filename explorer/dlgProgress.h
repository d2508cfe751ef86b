// dlgProgress: the progress dialog of a download or upload (dialog 192):
// the action, the total size, the file being copied, a bar, Pause/Resume
// and Cancel. It runs modally on the GUI thread while the explorer's worker
// copies; the worker reads the dialog's flags (running, paused) and sends it
// 2024 (an update) and 2025 (the end). Ending it any other way - Cancel,
// Enter, Esc, the close box - clears running, which cancels the transfer.
#pragma once
#include <windows.h>

#include <memory>

#include "explorer/ExplorerWindow.h"

class dlgProgress {
public:
    // One per explorer, created and deleted with it; flags are the engine's.
    dlgProgress(HINSTANCE instance, HWND owner, std::shared_ptr<ProgressFlags> flags);
    dlgProgress(const dlgProgress&) = delete;
    dlgProgress& operator=(const dlgProgress&) = delete;

    // GUI thread, on the explorer's message 1029: wParam 1 download, 0 upload.
    void setMode(int32_t mode) { this->mode = mode; }
    // DialogBoxParamW(dialog 192); the id that ended it, -1 when it could not
    // be shown.
    INT_PTR doModal();

    // Worker thread: 2024 and 2025 to the running dialog (nothing when none
    // runs). The update's texts are 8-bit in the ANSI code page.
    static void sendUpdate(const ProgressFlags& flags, const ProgressUpdate& update);
    static void sendClose(const ProgressFlags& flags);

private:
    // The one dialog procedure of this class: explorer/ builds without the
    // shell's dialog base, so it routes its own messages.
    static INT_PTR CALLBACK router(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    void onInit();
    void onPause();
    void onUpdate(const ProgressUpdate& update);
    void setText(int id, const char* ansiText);

    HINSTANCE instance;
    HWND owner;
    HWND dialog = nullptr;
    int32_t mode = 1;
    std::shared_ptr<ProgressFlags> flags;
};
