// The passphrase prompt of a private key.
#include "ui/dlgPassphrase.h"

#include "res/resource.h"
#include "ui/dialogText.h"
#include "ui/wideText.h"

// Asks for a key file's passphrase through the shared one-edit prompt. onInit names the file and
// opens differently after a wrong try; onOk stores the edit's text. The base gets false for
// canSave, so saveSession stays false.
dlgPassphrase::dlgPassphrase(HINSTANCE inst, HWND ownerWindow, const std::string& file, bool wrongBefore)
    : dlgLoginPrompt(inst, ownerWindow, IDD_PASSPHRASE, IDC_PASSPHRASE, false, false),
      keyFile(file),
      again(wrongBefore) {}

dlgPassphrase::~dlgPassphrase() { eraseText(passphrase); }

void dlgPassphrase::onInit() {
    std::u16string prompt = again ? u"Wrong passphrase. Passphrase for key " : u"Passphrase for key ";
    prompt += toWide(keyFile, CP_UTF8) + u":";
    SetDlgItemTextW(dialog, IDC_PASSPHRASE_PROMPT, wz(prompt));
}

void dlgPassphrase::onOk() {
    std::u16string typed = itemText(dialog, IDC_PASSPHRASE);
    // Erased before the assignment, which may release the old buffer.
    eraseText(passphrase);
    passphrase = toNarrow(typed, CP_UTF8);
    eraseText(typed);
}
