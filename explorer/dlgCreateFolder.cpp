// The Create Folder dialog of the explorer.
#include "explorer/dlgCreateFolder.h"

#include <cstdio>

#include "explorer/dlgRename.h"
#include "res/resource.h"
#include "ui/wideText.h"

namespace {

// Runs a form that collects a folder name and nine permission bits. One table ties each check box
// to its mode bit and starting tick, and the code that fills, enables and reads the boxes loops
// over it. A click on a box rebuilds the mode and shows it in octal. OK reads the name and the
// boxes once more before the dialog ends, so both public fields are current when the caller sees
// IDOK.
struct ModeBox {
    int control;
    uint32_t bit;
    bool initially;
};

// The starting ticks add up to 0755: 0700 for the owner, 050 for the group and 05 for others.
const ModeBox kBoxes[] = {
    {IDC_MODE_OWNER_R, 0400, true},  {IDC_MODE_OWNER_W, 0200, true},  {IDC_MODE_OWNER_X, 0100, true},
    {IDC_MODE_GROUP_R, 040, true},   {IDC_MODE_GROUP_W, 020, false},  {IDC_MODE_GROUP_X, 010, true},
    {IDC_MODE_OTHERS_R, 04, true},   {IDC_MODE_OTHERS_W, 02, false},  {IDC_MODE_OTHERS_X, 01, true},
};

}  // namespace

dlgCreateFolder::dlgCreateFolder(HINSTANCE instance, HWND owner) : dlgBase(instance, owner, IDD_CREATE_FOLDER) {}

void dlgCreateFolder::onInit() {
    SetDlgItemTextW(dialog, IDC_FOLDER_NAME, L"New Folder");
    for (const ModeBox& box : kBoxes) CheckDlgButton(dialog, box.control, box.initially ? BST_CHECKED : BST_UNCHECKED);
    // Setting a check from code sends no click, so the octal text has to be filled in here.
    showMode();
    enableBoxes(false);
}

void dlgCreateFolder::enableBoxes(bool on) {
    for (const ModeBox& box : kBoxes) EnableWindow(GetDlgItem(dialog, box.control), on);
}

void dlgCreateFolder::showMode() {
    // Rebuilt from zero, so a box that was cleared drops its bit.
    mode = 0;
    for (const ModeBox& box : kBoxes)
        if (IsDlgButtonChecked(dialog, box.control) == BST_CHECKED) mode |= box.bit;
    char text[16];
    snprintf(text, sizeof text, "%04o", unsigned(mode));
    SetDlgItemTextW(dialog, IDC_FOLDER_OCTAL, wz(toWide(text, CP_ACP)));
}

INT_PTR dlgCreateFolder::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        onInit();
        return 1;
    }
    if (message != WM_COMMAND) return dlgBase::dialogProc(message, wParam, lParam);
    const int id = LOWORD(wParam);
    if (id == IDC_FOLDER_NAME) {
        if (HIWORD(wParam) == EN_CHANGE)
            EnableWindow(GetDlgItem(dialog, IDOK),
                         usableRemoteName(trimText(readWindowText(GetDlgItem(dialog, IDC_FOLDER_NAME)))));
        return 1;
    }
    if (id == IDOK) {
        std::u16string typed = trimText(readWindowText(GetDlgItem(dialog, IDC_FOLDER_NAME)));
        // Tested again here, so an unusable name keeps the dialog open however IDOK arrived.
        if (!usableRemoteName(typed)) return 1;
        showMode();
        name = typed;
        EndDialog(dialog, IDOK);
        return 1;
    }
    if (id == IDCANCEL) return dlgBase::dialogProc(message, wParam, lParam);
    if (id == IDC_FOLDER_SET_MODE) {
        enableBoxes(IsDlgButtonChecked(dialog, IDC_FOLDER_SET_MODE) == BST_CHECKED);
        return 1;
    }
    if (HIWORD(wParam) == BN_CLICKED) showMode();
    return 1;
}
