// LoginPrompts: the questions an SSH2 worker asks its window while it logs
// in: the user name, the password and the failed login (messages 1026, 1027
// and 1028 of the terminal and of the explorer), and the host-key question.
// The worker asks on its own thread and waits for the answer; the Win32
// windows answer with SendMessageW to their GUI thread, tests with a
// scripted fake. Plain types only: both compilers include this header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SessionInfo;

// What the worker knows about a host key that is not on file, or differs
// from the one on file.
struct HostKeyQuestion {
    enum Kind : int32_t {
        kUnknown = 0,  // no key of this type is on file for the host
        kChanged = 1,  // the key on file differs: refused unless replaced
        // Keys are on file for the host, none of the offered type: refused
        // unless the user adds the offered key beside them.
        kOtherType = 2,
    };
    struct StoredKey {
        std::string keyType, fingerprint;
    };
    int32_t kind = kUnknown;
    std::string host;               // as in the session (8-bit, ANSI code page)
    uint16_t port = 22;
    std::string keyType;            // OpenSSH's name: "ssh-ed25519", "ssh-rsa", ...
    std::string fingerprint;        // of the offered key: "SHA256:" + base64
    std::string storedFingerprint;  // kChanged: of the key on file
    std::vector<StoredKey> storedKeys;  // kOtherType: the keys on file for the host
    bool canRemember = true;        // false: no known-hosts file to write to
};

enum class HostKeyAnswer : int32_t {
    Cancel = 0,       // do not connect
    ConnectOnce = 1,  // kUnknown: connect, remember nothing
    Remember = 2,     // kUnknown, kOtherType: add the key to the known-hosts file, connect
    Replace = 3,      // kChanged: replace the key on file, connect
};

// The question as one text for a message box, lines separated by "\r\n",
// ending with what Yes, No and Cancel do (kChanged, kOtherType: Yes and No
// only). Host
// and fingerprints are 8-bit like the session's host.
std::string hostKeyQuestionText(const HostKeyQuestion& question);

// One round of keyboard-interactive authentication (RFC 4256): the
// server's name, instruction and prompts, unchecked peer text as sent.
struct KeyboardQuestion {
    struct Prompt {
        std::string text;
        bool echo = false;  // the answer may be shown as it is typed
    };
    std::string host;
    std::string name, instruction;
    std::vector<Prompt> prompts;
};

class LoginPrompts {
public:
    virtual ~LoginPrompts() = default;

    // Worker thread, message 1026 (dlgUsername); the worker waits. session is
    // the record the worker logs in with (the terminal's or the explorer's
    // copy). True: the user confirmed a user name, which the GUI thread has
    // stored in session.user (and, with "Save session", in the saved
    // session). False: Cancel.
    virtual bool askUserName(SessionInfo& session) = 0;

    // Worker thread, message 1027 (dlgPassword). afterRefusal: the server
    // refused the last password of this login (the prompt says so); false
    // for the first prompt. True: the typed password is in
    // session.password. False: Cancel.
    virtual bool askPassword(SessionInfo& session, bool afterRefusal) = 0;

    // Worker thread, message 1028 (dlgAuthFail): the server refused the user
    // name and password. True: OK, try again; false: Cancel, give up.
    virtual bool reportLoginFailure(const SessionInfo& session) = 0;

    // Worker thread, before anything of the user's is sent: the server's
    // host key is unknown or has changed. The question stays valid for the
    // duration of the call. Any answer that does not fit the kind counts as
    // Cancel, except Replace to an unknown key or one of another type, which
    // counts as Remember.
    virtual HostKeyAnswer askHostKey(const HostKeyQuestion& question) = 0;

    // Worker thread: the passphrase of the private key in keyFile (a native
    // path); again: the last one given was wrong. True: the passphrase is in
    // passphrase, which the worker erases after use. False: Cancel, the
    // next key or method is tried. A window without the question cancels.
    // Worker thread: the prompts of one keyboard-interactive round. True:
    // answers holds one answer per prompt (erased by the worker after use);
    // false: Cancel, the next method is tried. A window without the
    // question cancels.
    virtual bool askKeyboard(const KeyboardQuestion& question, std::vector<std::string>& answers) {
        (void)question;
        (void)answers;
        return false;
    }

    virtual bool askPassphrase(const std::string& keyFile, bool again, std::string& passphrase) {
        (void)keyFile;
        (void)again;
        (void)passphrase;
        return false;
    }
};
