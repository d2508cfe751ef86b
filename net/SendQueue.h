// SendQueue: the bounded queue of a terminal's outgoing bytes, a ring of 64
// SendItem slots. Producers on any thread (keys, pastes, interpreter
// replies, scripts, plug-in text); the one consumer is the worker's send
// pump. The semaphore of the classic design is an eventfd here, so that a
// worker can wait on the queue and its socket in one poll().
#pragma once
#include <cstdint>
#include <mutex>

#include "net/SendItem.h"

class SendQueue {
public:
    static constexpr int32_t kSlots = 64;

    SendQueue();
    // Frees the heap blocks of items still waiting.
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Any thread. Copies the item into the ring; false when 64 items are
    // waiting (the item, and its heap block, then stay the caller's).
    // Signals the wake handle when the queue was empty.
    [[nodiscard]] bool enqueue(const SendItem& item);

    // Any thread. A copy of bytes as one more item; on a full queue the
    // bytes join the newest item instead, while the two together stay
    // within kJoinedMax. Keys typed while nothing takes items (a login
    // under way, a stalled link) are thus kept in order rather than lost
    // after the 64th. False: nothing was queued.
    static constexpr int32_t kJoinedMax = 4096;
    [[nodiscard]] bool enqueueCopy(const void* bytes, int32_t length);

    // Worker. Moves the oldest item into out. With waitMs 0 it never waits;
    // otherwise, on an empty queue, it consumes a stale signal and waits up
    // to waitMs for one (the classic semaphore wait), or returns at once
    // after a wake(). False: nothing taken.
    bool take(SendItem& out, int32_t waitMs);

    enum class Readiness { Empty, Items, Woken };
    // Worker, before it sleeps: consumes a pending signal under the lock and
    // says what is there. Woken: wake() was called since the last check (the
    // request is consumed). Empty: any later enqueue or wake makes wakeFd
    // readable again.
    Readiness prepareToWait();

    // Any thread: makes the worker's current or next wait return without an
    // item (disconnect uses it so the worker sees running cleared at once).
    void wake();

    // Readable while a signal is pending; -1 if no eventfd could be made
    // (waits then run to their timeout). Worker-side only; never closed
    // before the queue is destroyed.
    int wakeFd() const { return wakeFd_; }

    // Worker, after its wait ended on wakeFd: consumes the signal and a
    // pending wake request.
    void acknowledge();

    int32_t count() const;

private:
    void signal();       // lock held
    void drainSignal();  // lock held
    bool popLocked(SendItem& out);
    void pushLocked(const SendItem& item);  // room checked by the caller

    mutable std::mutex lock_;  // guards ring_, readIndex_, writeIndex_, count_
    SendItem ring_[kSlots];
    int32_t readIndex_ = 0;
    int32_t writeIndex_ = 0;
    int32_t count_ = 0;
    bool woken_ = false;     // wake() not yet seen by the worker
    bool signalled_ = false;  // wakeFd_ holds a count: spares a read() per pass
    int wakeFd_ = -1;  // eventfd, counter semantics used as a 0/1 semaphore
};
