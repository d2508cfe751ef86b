// The SSH2 login prompts between a worker thread and its window.
#include "ui/loginPrompts.h"

#include "config/SessionInfo.h"
#include "ui/dialogText.h"
#include "ui/dlgAuthFail.h"
#include "ui/dlgHostKey.h"
#include "ui/dlgKeyboardLogin.h"
#include "ui/dlgPassphrase.h"
#include "ui/dlgPassword.h"
#include "ui/dlgUsername.h"
#include "ui/program.h"
#include "ui/window.h"

namespace {

// Carries login questions from a worker to the GUI thread and the answers back. Each
// windowLoginPrompts method sends one message whose lParam points at the caller's record. On the
// receiving side answerLoginPrompt picks the handler, which runs a modal dialog and, after OK,
// writes the input through that pointer. The writer kept here is shared by the handlers without a
// lock; while it is null, nothing is written back to the saved session.
CredentialsWriter gCredentialsWriter = nullptr;

// Needs both an item to write to and an installed writer; if either is missing, the dialogs get
// false and do not offer the check box.
bool canSave(const SessionInfo& s) { return s.treeItem != nullptr && gCredentialsWriter != nullptr; }

// The top-level window that owns the dialogs of a pane.
HWND ownerOf(HWND pane) {
    HWND root = GetAncestor(pane, GA_ROOT);
    return root ? root : pane;
}

LRESULT onUserName(HWND pane, SessionInfo& session) {
    dlgUsername dlg(programInstance(), ownerOf(pane), session.sshHost, canSave(session));
    if (dlg.doModal() != IDOK) return 0;
    session.user = dlg.user;
    // Passes null for the password because this dialog learned only the name.
    if (dlg.saveSession && gCredentialsWriter) gCredentialsWriter(session.treeItem, &session.user, nullptr);
    return 1;
}

LRESULT onPassword(HWND pane, SessionInfo& session, bool afterRefusal) {
    dlgPassword dlg(programInstance(), ownerOf(pane), session.user, session.sshHost, canSave(session),
                    afterRefusal);
    if (dlg.doModal() != IDOK) return 0;
    // Reached only after OK, so Cancel leaves the session's previous password in place.
    eraseText(session.password);
    session.password = dlg.password;
    if (dlg.saveSession && gCredentialsWriter) gCredentialsWriter(session.treeItem, &session.user, &session.password);
    return 1;
}

LRESULT onPassphrase(HWND pane, const PassphraseQuestion& question) {
    if (question.keyFile == nullptr || question.passphrase == nullptr) return 0;
    dlgPassphrase dlg(programInstance(), ownerOf(pane), *question.keyFile, question.again);
    if (dlg.doModal() != IDOK) return 0;
    eraseText(*question.passphrase);
    *question.passphrase = dlg.passphrase;
    return 1;
}

// More prompts than the dialog has room for count as cancelled.
LRESULT onKeyboard(HWND pane, const KeyboardRecord& record) {
    if (record.question == nullptr || record.answers == nullptr) return 0;
    if (record.question->prompts.size() > dlgKeyboardLogin::kMaxPrompts) return 0;
    dlgKeyboardLogin dlg(programInstance(), ownerOf(pane), *record.question);
    if (dlg.doModal() != IDOK) return 0;
    *record.answers = dlg.answers;
    return 1;
}

LRESULT onAuthFail(HWND pane, const SessionInfo& session) {
    dlgAuthFail dlg(programInstance(), ownerOf(pane), session.user, session.sshHost);
    return dlg.doModal() == IDOK ? 1 : 0;
}

}  // namespace

void setCredentialsWriter(CredentialsWriter writer) { gCredentialsWriter = writer; }

// The record is const only in this signature: the user-name and password handlers cast lParam back
// to SessionInfo* and write to it, so those questions need a modifiable session.
LRESULT windowLoginPrompts::ask(UINT message, const void* record, WPARAM wParam) {
    HWND w = target ? target->hwnd() : fixed;
    if (!w || !IsWindow(w)) return 0;
    return SendMessageW(w, message, wParam, reinterpret_cast<LPARAM>(record));
}

bool windowLoginPrompts::askUserName(SessionInfo& session) {
    return ask(loginPromptMessage::kUserName, &session) != 0;
}

bool windowLoginPrompts::askPassword(SessionInfo& session, bool afterRefusal) {
    // The refusal travels in wParam: 1 makes the dialog say that the login failed, 0 gives the
    // first-time prompt.
    return ask(loginPromptMessage::kPassword, &session, afterRefusal ? 1 : 0) != 0;
}

bool windowLoginPrompts::reportLoginFailure(const SessionInfo& session) {
    return ask(loginPromptMessage::kAuthFail, &session) != 0;
}

bool windowLoginPrompts::askPassphrase(const std::string& keyFile, bool again, std::string& passphrase) {
    // A local record is enough, because SendMessageW returns only after the window has answered.
    PassphraseQuestion question{&keyFile, again, &passphrase};
    return ask(loginPromptMessage::kPassphrase, &question) != 0;
}

bool windowLoginPrompts::askKeyboard(const KeyboardQuestion& question, std::vector<std::string>& answers) {
    KeyboardRecord record{&question, &answers};
    return ask(loginPromptMessage::kKeyboard, &record) != 0;
}

HostKeyAnswer windowLoginPrompts::askHostKey(const HostKeyQuestion& question) {
    LRESULT r = ask(loginPromptMessage::kHostKey, &question);
    // Only these three values pass; a number that matches none of them becomes Cancel, so an
    // unexpected result cannot accept a key.
    switch (r) {
    case LRESULT(HostKeyAnswer::ConnectOnce):
    case LRESULT(HostKeyAnswer::Remember):
    case LRESULT(HostKeyAnswer::Replace):
        return HostKeyAnswer(r);
    default:
        return HostKeyAnswer::Cancel;
    }
}

// The return value says whether the message was a login prompt, and the answer goes into result.
// With lParam 0 the message still counts as handled, but no dialog runs and result stays 0.
bool answerLoginPrompt(HWND pane, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    namespace m = loginPromptMessage;
    // Keep this list in step with the switch: its default branch reads lParam as a
    // HostKeyQuestion, so a number added here without its own case would be cast to the wrong
    // type.
    if (message != m::kUserName && message != m::kPassword && message != m::kAuthFail && message != m::kHostKey &&
        message != m::kPassphrase && message != m::kKeyboard)
        return false;
    result = 0;
    if (lParam == 0) return true;
    // Handlers allocate strings and may throw; an exception must not unwind through the window
    // procedure that called this.
    try {
        switch (message) {
        case m::kUserName:
            result = onUserName(pane, *reinterpret_cast<SessionInfo*>(lParam));
            break;
        case m::kPassword:
            result = onPassword(pane, *reinterpret_cast<SessionInfo*>(lParam), wParam != 0);
            break;
        case m::kAuthFail:
            result = onAuthFail(pane, *reinterpret_cast<const SessionInfo*>(lParam));
            break;
        case m::kKeyboard:
            result = onKeyboard(pane, *reinterpret_cast<const KeyboardRecord*>(lParam));
            break;
        case m::kPassphrase:
            result = onPassphrase(pane, *reinterpret_cast<const PassphraseQuestion*>(lParam));
            break;
        default:
            result = LRESULT(askHostKeyQuestion(ownerOf(pane), *reinterpret_cast<const HostKeyQuestion*>(lParam)));
            break;
        }
    } catch (...) {
        result = 0;  // a failed prompt counts as Cancel
    }
    return true;
}
