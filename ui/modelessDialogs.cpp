// The registry of modeless dialogs that the message loop consults.
#include "ui/modelessDialogs.h"

#include <algorithm>
#include <vector>

namespace {
// Keeps the modeless dialogs in one list, without null handles or duplicates, and offers each
// message to the dialog that contains its target window.
std::vector<HWND>& dialogs() {
    static std::vector<HWND> open;
    return open;
}
}  // namespace

void addModelessDialog(HWND dialog) {
    if (dialog && std::find(dialogs().begin(), dialogs().end(), dialog) == dialogs().end())
        dialogs().push_back(dialog);
}

void removeModelessDialog(HWND dialog) {
    dialogs().erase(std::remove(dialogs().begin(), dialogs().end(), dialog), dialogs().end());
}

// Returns at the first match, so the loop does not touch the list again after a dialog's handler
// may have changed it. Handles of destroyed windows are skipped.
bool routeModelessDialogMessage(MSG& msg) {
    for (HWND dialog : dialogs())
        if (IsWindow(dialog) && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)))
            return IsDialogMessageW(dialog, &msg) != FALSE;
    return false;
}
