// The host-key question as a message box.
#include "ui/dlgHostKey.h"

#include "ui/wideText.h"

// Asks the host-key question in one modal message box and maps the button to an answer. A changed
// key or another key type gets Yes and No with No as the default; Yes then gives Replace or
// Remember. Otherwise Cancel is the default, and Yes without canRemember gives ConnectOnce.
HostKeyAnswer askHostKeyQuestion(HWND owner, const HostKeyQuestion& question) {
    std::u16string text = toWide(hostKeyQuestionText(question), CP_THREAD_ACP);
    if (question.kind == HostKeyQuestion::kChanged || question.kind == HostKeyQuestion::kOtherType) {
        int r = MessageBoxW(owner, wz(text), L"Kestrum", MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2);
        if (r != IDYES) return HostKeyAnswer::Cancel;
        return question.kind == HostKeyQuestion::kChanged ? HostKeyAnswer::Replace : HostKeyAnswer::Remember;
    }
    int r = MessageBoxW(owner, wz(text), L"Kestrum", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3);
    if (r == IDYES) return question.canRemember ? HostKeyAnswer::Remember : HostKeyAnswer::ConnectOnce;
    if (r == IDNO) return HostKeyAnswer::ConnectOnce;
    return HostKeyAnswer::Cancel;
}
