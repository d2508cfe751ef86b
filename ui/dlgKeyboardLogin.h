// dlgKeyboardLogin: one keyboard-interactive round of an SSH2 login
// (message 5141): the server's name and instruction, and up to four prompts,
// each answer shown as typed only where the server allows it. The answers
// are never saved.
#pragma once
#include <string>
#include <vector>

#include "net/ssh/LoginPrompts.h"
#include "ui/dlgBase.h"

class dlgKeyboardLogin : public dlgBase {
public:
    static constexpr size_t kMaxPrompts = 4;
    dlgKeyboardLogin(HINSTANCE instance, HWND owner, const KeyboardQuestion& question);
    ~dlgKeyboardLogin() override;
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Valid after IDOK: one answer per prompt in UTF-8, erased when the
    // dialog object dies.
    std::vector<std::string> answers;

private:
    const KeyboardQuestion& question;
};

// Peer text for a label: UTF-8 to UTF-16 with control characters but line
// breaks made blanks.
std::u16string printablePeerText(const std::string& text);
