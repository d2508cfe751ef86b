// The transfer progress dialog (192).
#include "explorer/dlgProgress.h"

#include <commctrl.h>

#include <string>

#include "explorer/RemoteText.h"
#include "res/resource.h"
#include "ui/modelessDialogs.h"

namespace {

// Shows a transfer's progress in a modeless dialog that shares its state with the worker thread
// through ProgressFlags. show() creates the dialog, WM_INITDIALOG publishes its window handle and
// sets running, and the worker's updates then arrive as window messages. Buttons, the close box,
// the worker's end message and the destructor all lead to WM_DESTROY, which withdraws the handle,
// clears running and enables the pane again.
const WCHAR* w(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }

}  // namespace

dlgProgress::dlgProgress(HINSTANCE inst, HWND paneWindow, std::shared_ptr<ProgressFlags> f)
    : dlgBase(inst, nullptr, IDD_PROGRESS), pane(paneWindow), flags(std::move(f)) {}

// Destroys the window while the members and this class's dialogProc() are still in place, as
// WM_DESTROY uses both.
dlgProgress::~dlgProgress() {
    if (dialog) DestroyWindow(dialog);
}

bool dlgProgress::show() {
    if (dialog) return false;
    ended = 0;
    // A dialog given a child window as its parent is owned by that child's
    // top-level window; owning it there without a modal loop leaves the
    // frame, its other tabs and its menus working.
    HWND top = pane ? GetAncestor(pane, GA_ROOT) : nullptr;
    HWND made = createModeless(top);
    if (!made) return false;
    addModelessDialog(made);
    // Disabled only once the dialog exists, so a failed creation leaves the pane usable.
    if (pane) EnableWindow(pane, FALSE);
    ShowWindow(made, SW_SHOW);
    return true;
}

void dlgProgress::end(INT_PTR id) {
    // Must be set before DestroyWindow, because WM_DESTROY turns a remaining 0 into IDCANCEL.
    ended = id;
    if (dialog) DestroyWindow(dialog);
}

void dlgProgress::sendUpdate(const ProgressFlags& f, const ProgressUpdate& update) {
    HWND target = static_cast<HWND>(f.dialog.load());
    // SendMessageW returns only after the GUI thread has handled the update, so the caller's
    // object can be passed by address.
    if (target) SendMessageW(target, progressMsg::kUpdate, reinterpret_cast<WPARAM>(&update), 0);
}

void dlgProgress::sendClose(const ProgressFlags& f) {
    HWND target = static_cast<HWND>(f.dialog.load());
    if (target) SendMessageW(target, progressMsg::kClose, 0, 0);
}

INT_PTR dlgProgress::dialogProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        onInit();
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_PROGRESS_PAUSE:
            onPause();
            return 1;
        case IDOK:
        case IDCANCEL:  // also Esc and the close box
            end(LOWORD(wParam));
            return 1;
        }
        return 0;
    case progressMsg::kUpdate:
        if (wParam) onUpdate(*reinterpret_cast<const ProgressUpdate*>(wParam));
        return 1;
    case progressMsg::kClose:
        end(IDOK);
        return 1;
    case WM_CLOSE:  // the close box
        end(IDCANCEL);
        return 1;
    case WM_DESTROY:
        if (ended == 0) ended = IDCANCEL;
        flags->dialog.store(nullptr);
        flags->running.store(false);
        removeModelessDialog(dialog);
        // The pane may already be gone when the explorer itself is closing.
        if (pane && IsWindow(pane)) EnableWindow(pane, TRUE);
        return 0;
    }
    return 0;
}

void dlgProgress::onInit() {
    SetWindowTextW(dialog, w(mode == 1 ? u"Download" : u"Upload"));
    SetDlgItemTextW(dialog, IDC_PROGRESS_ACTION, w(u"calculating..."));
    SetDlgItemTextW(dialog, IDC_PROGRESS_TOTAL, w(u""));
    SetDlgItemTextW(dialog, IDC_PROGRESS_FILE, w(u"--"));
    SetDlgItemTextW(dialog, IDC_PROGRESS_STATUS, w(u""));
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(bar, PBM_SETSTEP, 1, 0);
    flags->paused.store(false);
    flags->dialog.store(dialog);
    // Set last, when the handle is published and an old pause is cleared.
    flags->running.store(true);
}

void dlgProgress::onPause() {
    bool paused = !flags->paused.load();
    flags->paused.store(paused);
    SetDlgItemTextW(dialog, IDC_PROGRESS_PAUSE, w(paused ? u"Resume" : u"Pause"));
}

void dlgProgress::onUpdate(const ProgressUpdate& update) {
    setText(IDC_PROGRESS_ACTION, update.action);
    setText(IDC_PROGRESS_TOTAL, update.totalText);
    setText(IDC_PROGRESS_FILE, update.file);
    setText(IDC_PROGRESS_STATUS, update.status);
    // A percent of 0 or less leaves the bar where it is, and 130 is shown as 100.
    if (update.percent > 0)
        SendMessageW(GetDlgItem(dialog, IDC_PROGRESS_BAR), PBM_SETPOS,
                     WPARAM(update.percent > 100 ? 100 : update.percent), 0);
}

void dlgProgress::setText(int id, const char* text) {
    // A null text keeps what the control already shows.
    if (text) SetDlgItemTextW(dialog, id, w(remoteText(text).c_str()));
}
