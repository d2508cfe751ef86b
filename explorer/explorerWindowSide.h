// explorerWindowSide: the explorer window as its worker sees it
// (ExplorerWindow). It keeps only the window handle and blocks shared with
// the view, never the explorer object: the engine's worker may outlive the
// window, and a message to a window that is gone simply fails. Prompts and
// results are sent (the worker waits for the answer), the progress dialog
// and connection-state changes are posted (the worker goes on, and a worker
// ending while the GUI thread waits for it never blocks).
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>

#include "explorer/ExplorerWindow.h"
#include "ui/loginPrompts.h"

class explorerWindowSide final : public ExplorerWindow {
public:
    explorerWindowSide(HWND window, UINT stateMessage, std::shared_ptr<std::atomic<bool>> busy);
    // GUI thread, before the worker starts.
    void setProgressFlags(std::shared_ptr<ProgressFlags> flags) { progress = std::move(flags); }

    bool askUserName(SessionInfo& session) override { return prompts.askUserName(session); }
    bool askPassword(SessionInfo& session, bool afterRefusal) override {
        return prompts.askPassword(session, afterRefusal);
    }
    bool reportLoginFailure(const SessionInfo& session) override { return prompts.reportLoginFailure(session); }
    HostKeyAnswer askHostKey(const HostKeyQuestion& question) override { return prompts.askHostKey(question); }
    bool askKeyboard(const KeyboardQuestion& question, std::vector<std::string>& answers) override {
        return prompts.askKeyboard(question, answers);
    }
    bool askPassphrase(const std::string& keyFile, bool again, std::string& passphrase) override {
        return prompts.askPassphrase(keyFile, again, passphrase);
    }

    void commandFinished() override;
    ExistingReply askExisting(const ExistingQuestion& question) override;
    void openProgress(bool download) override;
    void updateProgress(const ProgressUpdate& update) override;
    void closeProgress() override;
    void setBusy() override { busy->store(true); }
    // The window calls DragAcceptFiles itself when the posted notice comes,
    // with the state it reads from the engine then.
    void acceptDrops(bool accept) override;

private:
    HWND target;
    UINT stateMessage;
    windowLoginPrompts prompts;
    std::shared_ptr<std::atomic<bool>> busy;
    std::shared_ptr<ProgressFlags> progress;
};
