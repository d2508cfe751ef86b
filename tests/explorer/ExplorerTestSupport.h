// Test support for the explorer engine: a recording explorer window whose
// login prompts answer from scripts, whose progress "dialog" is its flags
// (opened at once, closed by 2025, cancelled or paused by a test hook), and
// which applies each finished command at once, as the GUI thread does
// inside SendMessageW. The login prompts are SshTestSupport's scripts.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "explorer/ExplorerEngine.h"
#include "tests/ssh/SshTestSupport.h"

namespace explorertest {

class FakeExplorerWindow : public ExplorerWindow {
public:
    explicit FakeExplorerWindow(std::shared_ptr<ProgressFlags> flags = nullptr) : flags_(flags) {}

    // Set by the test once the engine exists; cleared before it goes.
    std::atomic<ExplorerEngine*> engine{nullptr};
    void attach(ExplorerEngine& e) {
        flags_ = e.progressFlags();
        engine.store(&e);
    }

    // ---- LoginPrompts: answered by the scripts of prompts ----
    bool askUserName(SessionInfo& session) override { return prompts.askUserName(session); }
    bool askPassword(SessionInfo& session, bool afterRefusal) override {
        return prompts.askPassword(session, afterRefusal);
    }
    bool reportLoginFailure(const SessionInfo& session) override {
        return prompts.reportLoginFailure(session);
    }
    HostKeyAnswer askHostKey(const HostKeyQuestion& question) override {
        return prompts.askHostKey(question);
    }

    // ---- ExplorerWindow ----
    void commandFinished() override {
        ExplorerEngine* e = engine.load();
        if (e == nullptr) return;
        ExplorerResult result;
        if (!e->takeResult(result)) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            results.push_back(std::move(result));
        }
        e->resultApplied();
        changed.notify_all();
    }
    void openProgress(bool download) override {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(download ? "open download" : "open upload");
        if (dialogComes) {
            flags_->paused.store(false);
            flags_->running.store(true);
        }
    }
    void updateProgress(const ProgressUpdate& u) override {
        std::function<void(const ProgressUpdate&)> hook;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (u.action) calls.push_back(std::string("action ") + u.action);
            if (u.totalText) calls.push_back(std::string("total ") + u.totalText);
            if (u.file) calls.push_back(std::string("file ") + u.file);
            if (u.percent) percents.push_back(u.percent);
            if (u.status) statuses.push_back(u.status);
            hook = onUpdate;
        }
        if (hook) hook(u);
    }
    // Answers in order; Rename (a free name) once they run out.
    ExistingReply askExisting(const ExistingQuestion& q) override {
        std::lock_guard<std::mutex> guard(lock);
        existingAsked.push_back(std::string(q.target) + (q.canResume ? " resumable" : ""));
        if (existingReplies.empty()) return ExistingReply();
        ExistingReply reply = existingReplies.front();
        existingReplies.pop_front();
        return reply;
    }
    void closeProgress() override {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back("close");
        flags_->running.store(false);
    }
    void setBusy() override {}
    void acceptDrops(bool) override {}

    // The user's buttons on the dialog.
    void cancel() { flags_->running.store(false); }
    void pause(bool on) { flags_->paused.store(on); }

    // Waits for the n-th finished command (bounded as a safety net).
    std::optional<ExplorerResult> result(size_t n, int timeoutMs = 60000) {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return results.size() >= n; }))
            return std::nullopt;
        return results[n - 1];
    }
    std::vector<std::string> callsSoFar() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }

    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<int32_t> percents;
    std::vector<std::string> statuses;
    std::deque<ExistingReply> existingReplies;
    std::vector<std::string> existingAsked;
    std::vector<ExplorerResult> results;
    std::function<void(const ProgressUpdate&)> onUpdate;  // runs on the worker, unlocked
    bool dialogComes = true;

    sshtest::ScriptedPrompts prompts;

private:
    std::shared_ptr<ProgressFlags> flags_;
};

}  // namespace explorertest
