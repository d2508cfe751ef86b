// loginPrompts: the Win32 answers to an SSH2 worker's login questions. The
// worker side (windowLoginPrompts) sends one message per question to its
// window with SendMessageW and waits; the window's procedure hands the
// message to answerLoginPrompt, which runs the dialog on the GUI thread and
// stores what the user typed in the worker's session record. Used by the
// terminal and by the explorer, which receive the same numbers.
#pragma once
#include <string>
#include <vector>

#include <windows.h>

#include "net/ssh/LoginPrompts.h"

class window;
struct SessionInfo;

namespace loginPromptMessage {
constexpr UINT kUserName = 1026;  // lParam SessionInfo*: dlgUsername; 1 confirmed, 0 Cancel
constexpr UINT kPassword = 1027;  // lParam SessionInfo*, wParam 1 after a refusal: dlgPassword; 1 confirmed, 0 Cancel
constexpr UINT kAuthFail = 1028;  // lParam const SessionInfo*: dlgAuthFail; 1 OK (retry), 0 Cancel
constexpr UINT kHostKey = 1030;   // lParam const HostKeyQuestion*: the HostKeyAnswer
constexpr UINT kPassphrase = 5140;  // lParam PassphraseQuestion*: dlgPassphrase; 1 confirmed, 0 Cancel
constexpr UINT kKeyboard = 5141;    // lParam KeyboardRecord*: dlgKeyboardLogin; 1 confirmed, 0 Cancel
}  // namespace loginPromptMessage

// The record of message kKeyboard.
struct KeyboardRecord {
    const KeyboardQuestion* question;
    std::vector<std::string>* answers;
};

// The record of message kPassphrase.
struct PassphraseQuestion {
    const std::string* keyFile;
    bool again;
    std::string* passphrase;
};

// The worker's LoginPrompts for one window. The window handle is read at
// each question, so the object may be made before the window exists (no
// window: every question counts as cancelled).
class windowLoginPrompts final : public LoginPrompts {
public:
    explicit windowLoginPrompts(const window& target) : target(&target) {}
    // A fixed window handle, for a worker that may outlive the window
    // object (the explorer's): a question to a window that is gone counts as
    // cancelled.
    explicit windowLoginPrompts(HWND fixed) : fixed(fixed) {}
    bool askUserName(SessionInfo& session) override;
    bool askPassword(SessionInfo& session, bool afterRefusal) override;
    bool reportLoginFailure(const SessionInfo& session) override;
    HostKeyAnswer askHostKey(const HostKeyQuestion& question) override;
    bool askPassphrase(const std::string& keyFile, bool again, std::string& passphrase) override;
    bool askKeyboard(const KeyboardQuestion& question, std::vector<std::string>& answers) override;

private:
    LRESULT ask(UINT message, const void* record, WPARAM wParam = 0);
    const window* target = nullptr;
    HWND fixed = nullptr;
};

// GUI thread, from a window procedure: true when message is one of the
// six above; result is then the answer. Never throws.
bool answerLoginPrompt(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The session manager's write-back of a user name or password learned at
// login into the saved session behind treeItem (updateCredentials; a null
// user or password is left as it is), called when the user ticked "Save
// session". Installed by the main frame; without it the box is never
// offered.
using CredentialsWriter = void (*)(const void* treeItem, const std::string* user, const std::string* password);
void setCredentialsWriter(CredentialsWriter writer);
