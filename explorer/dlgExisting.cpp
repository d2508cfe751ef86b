// The File Exists dialog of the transfers.
#include "explorer/dlgExisting.h"

#include <cstdio>
#include <string>

#include "explorer/RemoteText.h"
#include "explorer/explorer.h"
#include "res/resource.h"
#include "ui/wideText.h"

namespace {

// Asks what to do when a copied item meets one of the same name at the target. existingText()
// builds the message from the question, dialogProc() adapts the controls for a file or a folder,
// and each answer button stores its choice in reply and ends the dialog. Commands that are not
// answers go to the base class and leave reply at Cancel. The question is held by reference, so it
// must outlive the dialog.
std::u16string sideText(const char16_t* label, uint64_t size, uint32_t time) {
    char bytes[32];
    snprintf(bytes, sizeof bytes, "%llu", static_cast<unsigned long long>(size));
    std::u16string text = label + remoteText(bytes) + u" Bytes";
    // A time of 0 is left out: size 1200 then reads "1200 Bytes" with no date after it.
    if (time != 0) text += u", " + formatFileTime(time);
    return text;
}

}  // namespace

std::u16string existingText(const ExistingQuestion& q) {
    // A folder question shows no sizes or times. A null target becomes an empty name in both
    // forms.
    if (q.folder)
        return remoteText(q.target ? q.target : "") +
               u"\r\nalready exists.\r\nMerge copies into it; files of the same names there are asked "
               u"about one by one.";
    return remoteText(q.target ? q.target : "") + u"\r\nalready exists.\r\n" +
           sideText(u"Existing: ", q.targetSize, q.targetTime) + u"\r\n" +
           sideText(u"New: ", q.sourceSize, q.sourceTime);
}

dlgExisting::dlgExisting(HINSTANCE instance, HWND owner, const ExistingQuestion& q)
    : dlgBase(instance, owner, IDD_EXISTING), question(q) {}

INT_PTR dlgExisting::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(dialog, IDC_EXISTING_TEXT, wz(existingText(question)));
        EnableWindow(GetDlgItem(dialog, IDC_EXISTING_RESUME), question.canResume);
        if (question.folder) {
            // The same dialog asks about a folder: Overwrite becomes Merge.
            SetWindowTextW(dialog, wz(u"Folder Exists"));
            SetDlgItemTextW(dialog, IDC_EXISTING_OVERWRITE, wz(u"Merge"));
            SetDlgItemTextW(dialog, IDC_EXISTING_ALL, wz(u"For all remaining folders"));
            ShowWindow(GetDlgItem(dialog, IDC_EXISTING_RESUME), SW_HIDE);
        }
        return 1;
    }
    if (message != WM_COMMAND) return dlgBase::dialogProc(message, wParam, lParam);
    // Set by each answer case; the default case returns before it is read.
    ExistingAnswer answer;
    switch (LOWORD(wParam)) {
    case IDC_EXISTING_OVERWRITE:
        answer = question.folder ? ExistingAnswer::Merge : ExistingAnswer::Overwrite;
        break;
    case IDC_EXISTING_SKIP: answer = ExistingAnswer::Skip; break;
    case IDC_EXISTING_RENAME: answer = ExistingAnswer::Rename; break;
    case IDC_EXISTING_RESUME: answer = ExistingAnswer::Resume; break;
    case IDOK:  // Enter: the default button
        answer = question.folder ? ExistingAnswer::Merge : ExistingAnswer::Overwrite;
        break;
    default: return dlgBase::dialogProc(message, wParam, lParam);
    }
    reply.answer = answer;
    reply.forAll = IsDlgButtonChecked(dialog, IDC_EXISTING_ALL) == BST_CHECKED;
    // Skip, Rename and Resume end with IDOK too, because the caller copies reply only on that
    // result.
    EndDialog(dialog, IDOK);
    return 1;
}
