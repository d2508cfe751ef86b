// The keyboard-interactive prompts of an SSH2 login.
#include "ui/dlgKeyboardLogin.h"

#include "res/resource.h"
#include "ui/dialogText.h"
#include "ui/wideText.h"

// Shows a server's prompts in a template with a fixed number of rows and collects the typed
// answers. WM_INITDIALOG fills the rows in use and hides the rest, passing the server's text
// through printablePeerText; IDOK copies the edits into answers before the base ends the dialog.
// In that filter CR is dropped and LF becomes CR LF, so a CR LF pair stays one line break, while a
// tab or 0x85 turns into a blank.
std::u16string printablePeerText(const std::string& text) {
    std::u16string wide = toWide(text, CP_UTF8);
    std::u16string shown;
    for (char16_t c : wide) {
        if (c == u'\n') {
            shown += u"\r\n";
        } else if (c != u'\r') {
            shown += (c < 0x20 || (c >= 0x7F && c < 0xA0)) ? u' ' : c;
        }
    }
    return shown;
}

dlgKeyboardLogin::dlgKeyboardLogin(HINSTANCE inst, HWND ownerWindow, const KeyboardQuestion& asked)
    : dlgBase(inst, ownerWindow, IDD_KEYBOARD_LOGIN), question(asked) {}

dlgKeyboardLogin::~dlgKeyboardLogin() {
    for (std::string& answer : answers) eraseText(answer);
}

INT_PTR dlgKeyboardLogin::dialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        std::u16string text = toWide(question.host, CP_THREAD_ACP);
        if (!question.name.empty()) text += u": " + printablePeerText(question.name);
        if (!question.instruction.empty()) text += u"\r\n" + printablePeerText(question.instruction);
        SetDlgItemTextW(dialog, IDC_KEYBOARD_TEXT, wz(text));
        for (size_t i = 0; i < kMaxPrompts; ++i) {
            const bool used = i < question.prompts.size();
            // Row i = 2 uses IDC_KEYBOARD_PROMPT1 + 2 and IDC_KEYBOARD_ANSWER1 + 2, so each group
            // of resource ids must stay consecutive.
            const int prompt = IDC_KEYBOARD_PROMPT1 + int(i), answer = IDC_KEYBOARD_ANSWER1 + int(i);
            ShowWindow(GetDlgItem(dialog, prompt), used ? SW_SHOW : SW_HIDE);
            ShowWindow(GetDlgItem(dialog, answer), used ? SW_SHOW : SW_HIDE);
            if (!used) continue;
            SetDlgItemTextW(dialog, prompt, wz(printablePeerText(question.prompts[i].text)));
            // Password character 0 makes the edit show what is typed; without echo the template's
            // own setting stays.
            if (question.prompts[i].echo) SendDlgItemMessageW(dialog, answer, EM_SETPASSWORDCHAR, 0, 0);
        }
        SetFocus(GetDlgItem(dialog, IDC_KEYBOARD_ANSWER1));
        return 0;  // the focus is set
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // Starts from an empty list, so that answers[i] belongs to prompts[i].
        answers.clear();
        for (size_t i = 0; i < question.prompts.size() && i < kMaxPrompts; ++i) {
            std::u16string typed = itemText(dialog, IDC_KEYBOARD_ANSWER1 + int(i));
            answers.push_back(toNarrow(typed, CP_UTF8));
            eraseText(typed);
        }
    }
    return dlgBase::dialogProc(message, wParam, lParam);
}
