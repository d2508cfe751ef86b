// SendPump: pieces, pacing and the combined wait on queue and transport.
#include "net/SendPump.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/Clock.h"
#include "net/SendQueue.h"

// Moves queued items to a transport one piece per call and works out how long an idle worker may
// sleep. The item in progress stays in current_ between calls, so a large block is finished before
// the next item is taken. Pumping sets two deadlines, nextSendTime_ for pacing and retryAt_ after
// a write that took nothing, and the wait is cut to end when they pass.
SendPump::SendPump(SendQueue& queue, Clock& clock) : queue_(queue), clock_(clock) {}

SendPump::~SendPump() { current_.releaseBlock(); }

void SendPump::setLine(int32_t txBaudrate, bool paced, bool batched) {
    txBaudrate_.store(txBaudrate < 0 ? 0 : txBaudrate);
    paced_.store(paced);
    batched_.store(batched);
}

bool SendPump::pump(TransportWrite write, void* handle, PumpMode mode) {
    if (clock_.nowMs() < nextSendTime_) {
        if (mode == PumpMode::Wait) clock_.sleepMs(1);
        return true;
    }
    // Gathered bytes left from a paced step cannot be here: the line's pace
    // is read at each step, and a change to pacing starts after them.
    if ((batched_.load() && txBaudrate_.load() == 0) || !batch_.empty()) return pumpTogether(write, handle, mode);
    if (current_.kind == SendItem::kNone &&
        !queue_.take(current_, mode == PumpMode::Wait ? kQueueWaitMs : 0))
        return true;

    const uint8_t* bytes;
    int32_t length;
    switch (current_.kind) {
    case SendItem::kByte:
        bytes = &current_.byte;
        length = 1;
        break;
    case SendItem::kText:
        bytes = reinterpret_cast<const uint8_t*>(current_.text);
        length = int32_t(strnlen(current_.text, SendItem::kTextMax));
        break;
    case SendItem::kBlock:
        bytes = current_.block + current_.sent;
        length = std::min(kPieceBytes, current_.length - current_.sent);
        break;
    default:
        return false;
    }

    int32_t written = 0;
    if (length > 0) {
        written = write(handle, bytes, length);
        if (written < 0) return false;
        written = std::min(written, length);
    }
    if (current_.kind == SendItem::kBlock) {
        current_.sent += written;
        if (current_.sent >= current_.length) current_.releaseBlock();
    } else {
        current_ = SendItem();  // a byte the transport did not take is lost
    }
    if (length > 0 && written == 0) retryAt_ = clock_.nowMs() + kStallRetryMs;

    int32_t baud = txBaudrate_.load();
    // 10 bits per byte on the emulated line, plus 1 ms.
    if (length > 0 && baud != 0 && paced_.load())
        nextSendTime_ = clock_.nowMs() + int64_t(length) * 10000 / baud + 1;
    return true;
}

bool SendPump::gather(size_t room) {
    switch (current_.kind) {
    case SendItem::kByte:
        batch_.push_back(current_.byte);
        current_ = SendItem();
        return true;
    case SendItem::kText: {
        const size_t n = strnlen(current_.text, SendItem::kTextMax);
        batch_.insert(batch_.end(), current_.text, current_.text + n);
        current_ = SendItem();
        return true;
    }
    case SendItem::kBlock: {
        const size_t n = std::min(room, size_t(std::max(current_.length - current_.sent, 0)));
        const uint8_t* from = current_.block + current_.sent;
        batch_.insert(batch_.end(), from, from + n);
        current_.sent += int32_t(n);
        if (current_.sent >= current_.length) current_.releaseBlock();
        return true;
    }
    default:
        return false;
    }
}

bool SendPump::pumpTogether(TransportWrite write, void* handle, PumpMode mode) {
    if (batchSent_ > 0) {
        batch_.erase(batch_.begin(), batch_.begin() + std::ptrdiff_t(batchSent_));
        batchSent_ = 0;
    }
    // An inline text holds at most kTextMax bytes, so a byte or a text always
    // fits once the batch has that much room; a block is cut to the room.
    while (batch_.size() + SendItem::kTextMax <= size_t(kBatchBytes)) {
        if (current_.kind == SendItem::kNone &&
            !queue_.take(current_, mode == PumpMode::Wait && batch_.empty() ? kQueueWaitMs : 0))
            break;
        if (!gather(size_t(kBatchBytes) - batch_.size())) return false;
    }
    if (batch_.empty()) return true;

    const int32_t length = int32_t(batch_.size());
    int32_t written = write(handle, batch_.data(), length);
    if (written < 0) return false;
    written = std::min(written, length);
    batchSent_ = size_t(written);
    if (batchSent_ == batch_.size()) {
        batch_.clear();
        batchSent_ = 0;
    } else if (written == 0) {
        retryAt_ = clock_.nowMs() + kStallRetryMs;
    }
    return true;
}

WakeReason SendPump::waitForWork(int transportFd, int32_t timeoutMs, std::vector<pollfd>* extra) {
    SendQueue::Readiness queue = queue_.prepareToWait();
    if (queue == SendQueue::Readiness::Woken) return WakeReason::Queue;
    int64_t now = clock_.nowMs();  // read after the queue check, never before
    if (busy() || queue == SendQueue::Readiness::Items) {
        int64_t readyAt = std::max(nextSendTime_, busy() ? retryAt_ : 0);
        if (readyAt <= now) return WakeReason::SendReady;
        // The queue's signal was consumed above, so only a wake() or data
        // on the transport cut this wait short.
        timeoutMs = int32_t(std::min<int64_t>(timeoutMs, readyAt - now));
    }
    pollfd own[2] = {{queue_.wakeFd(), POLLIN, 0}, {transportFd, POLLIN, 0}};
    pollfd* fds = own;
    size_t count = 2;
    if (extra != nullptr && !extra->empty()) {
        extra->insert(extra->begin(), own, own + 2);
        fds = extra->data();
        count = extra->size();
    }
    int r;
    do {
        r = poll(fds, nfds_t(count), timeoutMs);
    } while (r < 0 && errno == EINTR);
    bool transport = false;
    for (size_t i = 1; i < count; ++i) transport = transport || fds[i].revents != 0;
    if (fds != own) extra->erase(extra->begin(), extra->begin() + 2);
    if (r <= 0) return WakeReason::Timeout;
    if (transport) return WakeReason::Transport;
    queue_.acknowledge();
    return WakeReason::Queue;
}
