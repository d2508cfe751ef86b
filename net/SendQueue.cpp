// SendQueue: ring, lock and the eventfd that stands for the semaphore.
#include "net/SendQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

// Passes items from producers to one consumer through a mutex-guarded ring, with an eventfd to
// sleep on. The descriptor is signalled when the ring stops being empty or on wake(), not once per
// item, so the consumer has to look at the ring itself before it sleeps. The signalled_ and woken_
// flags change under the same lock as the ring, which keeps all three in step.
SendQueue::SendQueue() { wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

SendQueue::~SendQueue() {
    SendItem item;
    while (popLocked(item)) item.releaseBlock();
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool SendQueue::enqueue(const SendItem& item) {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ >= kSlots) return false;
    ring_[writeIndex_] = item;
    writeIndex_ = (writeIndex_ + 1) % kSlots;
    if (count_++ == 0) signal();
    return true;
}

bool SendQueue::popLocked(SendItem& out) {
    if (count_ == 0) return false;
    out = ring_[readIndex_];
    ring_[readIndex_] = SendItem();
    readIndex_ = (readIndex_ + 1) % kSlots;
    --count_;
    return true;
}

bool SendQueue::take(SendItem& out, int32_t waitMs) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (popLocked(out)) return true;
        if (waitMs <= 0 || woken_) {
            woken_ = false;
            return false;
        }
        // The ring is empty here, so a signal still pending belongs to an item already taken and
        // would end the poll at once. An enqueue after the unlock finds count_ at 0 and signals
        // afresh.
        drainSignal();
    }
    pollfd p{wakeFd_, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, waitMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    drainSignal();
    woken_ = false;
    return popLocked(out);
}

SendQueue::Readiness SendQueue::prepareToWait() {
    std::lock_guard<std::mutex> guard(lock_);
    drainSignal();
    if (woken_) {
        woken_ = false;
        return Readiness::Woken;
    }
    return count_ > 0 ? Readiness::Items : Readiness::Empty;
}

void SendQueue::wake() {
    std::lock_guard<std::mutex> guard(lock_);
    // The eventfd's counter cannot tell a wake from an item, so this flag records the request.
    woken_ = true;
    signal();
}

void SendQueue::signal() {
    if (wakeFd_ < 0 || signalled_) return;
    signalled_ = true;
    uint64_t one = 1;
    // A full counter (EAGAIN) is still a pending signal; nothing to do.
    ssize_t r;
    do {
        r = write(wakeFd_, &one, sizeof one);
    } while (r < 0 && errno == EINTR);
}

void SendQueue::drainSignal() {
    if (wakeFd_ < 0 || !signalled_) return;
    signalled_ = false;
    uint64_t value;
    ssize_t r;
    do {
        // One read returns the whole count and resets it to 0, so the descriptor stops being
        // readable.
        r = read(wakeFd_, &value, sizeof value);
    } while (r < 0 && errno == EINTR);
}

void SendQueue::acknowledge() {
    std::lock_guard<std::mutex> guard(lock_);
    drainSignal();
    woken_ = false;
}

int32_t SendQueue::count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}
