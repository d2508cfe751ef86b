// StdThreadStarter: worker threads as std::thread, with an end flag that the
// thread sets as its last action so hasEnded() never blocks.
#include "net/ThreadStarter.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {

class StdStartedThread : public StartedThread {
public:
    bool hasEnded() const override { return ended_->load(std::memory_order_acquire); }
    void join() override {
        if (thread_.joinable()) thread_.join();
    }
    void detach() override {
        if (thread_.joinable()) thread_.detach();
    }

    // Shared with the thread itself, which may outlive this object when detached.
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

}  // namespace

std::unique_ptr<StartedThread> StdThreadStarter::start(std::function<void()> body) {
    auto started = std::make_unique<StdStartedThread>();
    try {
        started->thread_ = std::thread([ended = started->ended_, body = std::move(body)] {
            body();
            ended->store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return started;
}
