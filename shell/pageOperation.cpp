// The Operation page: the selection's four check boxes and the exclude
// field, enabled only while "Customize splitter character exclude:" is
// ticked; then the exit question, tab titles and the session log's form.
#include "shell/pageOperation.h"

#include "config/ConfigFile.h"
#include "config/GlobalSettings.h"
#include "shell/dlgMasterPassword.h"
#include "ui/program.h"
#include "ui/wideText.h"
#include "res/resource.h"

namespace {

struct CheckRow {
    int id;
    bool GlobalSettings::*flag;
};
const CheckRow kChecks[] = {
    {IDC_COPY_ON_SELECT, &GlobalSettings::CopyOnSelect},
    {IDC_PASTE_ON_RBUTTON, &GlobalSettings::PasteOnRbutton},
    {IDC_SELECT_ON_DBCLICK, &GlobalSettings::SelectOnDbClick},
    {IDC_SPLITTER_CUSTOMIZE, &GlobalSettings::SelectSplitterCustomize},
    {IDC_CONFIRM_EXIT, &GlobalSettings::ConfirmExit},
    {IDC_KEEP_SESSION_TITLE, &GlobalSettings::KeepSessionTitle},
    {IDC_LOG_TIME_STAMP, &GlobalSettings::LogTimeStamp},
    {IDC_LOG_APPEND, &GlobalSettings::LogAppend},
};

}  // namespace

pageOperation::pageOperation() : prefPage(IDD_PAGE_OPERATION, L"Operation") {}

bool pageOperation::ticked(int id) const { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

INT_PTR pageOperation::onInit() {
    const GlobalSettings& s = settings();
    for (const CheckRow& row : kChecks) CheckDlgButton(dialog, row.id, s.*row.flag ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(dialog, IDC_SPLITTER_EXCLUDE, wz(s.SelectSplitterExclude));
    EnableWindow(item(IDC_SPLITTER_EXCLUDE), s.SelectSplitterCustomize);
    return TRUE;
}

INT_PTR pageOperation::onCommand(WORD id, WORD code, HWND) {
    if (id == IDC_SPLITTER_EXCLUDE && code == EN_CHANGE) {
        changed();
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    // Done at once, not at Apply: the key file is no setting.
    if (id == IDC_MASTER_PASSWORD_SET) {
        if (PasswordKeyPair* keys = configContext().keys) changeMasterPassword(GetAncestor(dialog, GA_ROOT), *keys);
        return TRUE;
    }
    for (const CheckRow& row : kChecks) {
        if (row.id != id) continue;
        // The field keeps its text while disabled; Apply stores it as it is.
        if (id == IDC_SPLITTER_CUSTOMIZE) EnableWindow(item(IDC_SPLITTER_EXCLUDE), ticked(id));
        changed();
        return TRUE;
    }
    return FALSE;
}

void pageOperation::apply() {
    GlobalSettings& s = settings();
    for (const CheckRow& row : kChecks) s.*row.flag = ticked(row.id);
    // Reading the text does not depend on the field being enabled, so the exclude text survives
    // while its box is unticked.
    s.SelectSplitterExclude = itemText(IDC_SPLITTER_EXCLUDE);
}
