// SendPump: the worker's side of the send queue: the item being sent, the
// pacing of a network line to TxBaudrate, and the wait of an idle worker on
// the queue and its transport together. Everything here runs on the worker
// thread except setLine.
//
// Each step writes one piece of at most kPieceBytes, except on a batched
// line (SSH2) without TxBaudrate: there each step gathers what is ready -
// the rest of the item being sent and the items queued behind it, in order -
// into one write of up to kBatchBytes, so the channel sends one packet where
// it sent one per 64-byte piece. What the transport does not take is
// written first next time. Other lines keep their pieces: a serial line's
// per-line delay and a plug-in's receive filter see the items as before.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct pollfd;  // <poll.h>: these headers also reach the Win32 side

#include "net/SendItem.h"

class Clock;
class SendQueue;

// The transport write function: write(handle, bytes, length) -> bytes
// taken (0 when the transport cannot take any now), negative on failure.
using TransportWrite = int32_t (*)(void* handle, const uint8_t* bytes, int32_t length);

enum class PumpMode {
    Wait,    // the classic step: on an empty queue wait up to 10 ms for an item
    NoWait,  // never waits; idle time is spent in waitForWork instead
};

enum class WakeReason {
    SendReady,  // send work can go out now; waitForWork did not wait
    Queue,      // the queue was signalled (an item, or a wake from disconnect)
    Transport,  // the transport fd became readable (or reported an error)
    Timeout,
};

class SendPump {
public:
    static constexpr int32_t kPieceBytes = 64;   // largest single write when paced
    static constexpr int32_t kBatchBytes = 32768;  // largest single write unpaced
    static constexpr int32_t kQueueWaitMs = 10;  // PumpMode::Wait on an empty queue
    static constexpr int32_t kStallRetryMs = 1;  // after a write that took nothing

    SendPump(SendQueue& queue, Clock& clock);
    // Frees the block of a partly sent item.
    ~SendPump();
    SendPump(const SendPump&) = delete;
    SendPump& operator=(const SendPump&) = delete;

    // Any thread. txBaudrate 0 = no pacing; paced false (a serial port, which
    // has a real line speed) ignores txBaudrate.
    void setLine(int32_t txBaudrate, bool paced, bool batched = false);

    // One step of the send side: paced, writes at most one piece
    // (kPieceBytes) of the current item; unpaced, one write of what is
    // ready. False when the transport failed or the item was malformed; the
    // worker then ends its loop.
    bool pump(TransportWrite write, void* handle, PumpMode mode);

    // Called by an idle worker (its last read found nothing). Returns at once
    // with SendReady when send work may go out now; otherwise waits until an
    // item is queued, wake() is called, transportFd (-1: none) is readable,
    // the pacing delay ends, or timeoutMs passes.
    // extra (may be null): more descriptors to wake for, with their own
    // events; their revents are filled in. A wake by one of them counts
    // as Transport.
    WakeReason waitForWork(int transportFd, int32_t timeoutMs, std::vector<pollfd>* extra = nullptr);

    // True while an item is being sent or gathered bytes wait (worker thread).
    bool busy() const { return current_.kind != SendItem::kNone || batchSent_ < batch_.size(); }
    // Earliest time of the next paced write, in the clock's milliseconds.
    int64_t nextSendTime() const { return nextSendTime_; }

private:
    bool pumpTogether(TransportWrite write, void* handle, PumpMode mode);
    // Appends what the current item still holds, up to room bytes, to batch_;
    // the item is done (kNone) once all of it is in. False: malformed.
    bool gather(size_t room);

    SendQueue& queue_;
    Clock& clock_;
    std::atomic<int32_t> txBaudrate_{0};
    std::atomic<bool> paced_{true};
    std::atomic<bool> batched_{false};
    // Worker thread only:
    SendItem current_;
    int64_t nextSendTime_ = 0;
    int64_t retryAt_ = 0;  // a write that took nothing is retried no sooner
    std::vector<uint8_t> batch_;  // gathered bytes; those from batchSent_ on are not written yet
    size_t batchSent_ = 0;
};
