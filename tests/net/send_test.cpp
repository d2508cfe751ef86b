// The send side: item forms, the 64-slot queue, pieces and pacing of the
// pump with a hand-moved clock, and the idle wait on queue and transport.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

#include "net/SendPump.h"
#include "net/SendQueue.h"
#include "tests/net/Fakes.h"

TEST(SendItem, CopyPicksTheCheapestForm) {
    struct Case {
        std::string bytes;
        int32_t kind;
    } cases[] = {
        {"\r", SendItem::kByte},
        {std::string(1, '\0'), SendItem::kByte},
        {"ab", SendItem::kText},
        {"12345678901", SendItem::kText},
        {"123456789012", SendItem::kBlock},
        {std::string("a\0b", 3), SendItem::kBlock},  // a NUL would end an inline string
        {"", SendItem::kNone},
    };
    for (const Case& c : cases) {
        SendItem item = SendItem::copyOf(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(item.kind, c.kind) << "bytes of length " << c.bytes.size();
        item.releaseBlock();
    }
}

TEST(SendQueue, RefusesThe65thItemAndKeepsOrderAcrossTheWrap) {
    SendQueue queue;
    for (int round = 0; round < 3; ++round) {  // the indices wrap past 64
        for (int i = 0; i < SendQueue::kSlots; ++i)
            ASSERT_TRUE(queue.enqueue(SendItem::ofByte(uint8_t(i))));
        SendItem extra = SendItem::copyOf("a block of more than eleven bytes", 33);
        EXPECT_FALSE(queue.enqueue(extra));
        extra.releaseBlock();  // refused: still the caller's (ASan checks the leak)
        for (int i = 0; i < SendQueue::kSlots; ++i) {
            SendItem out;
            ASSERT_TRUE(queue.take(out, 0));
            EXPECT_EQ(out.byte, uint8_t(i));
        }
        SendItem none;
        EXPECT_FALSE(queue.take(none, 0));
    }
}

// What is typed into a full queue joins its newest item, in order, up to
// the bound; past it the bytes are refused and the queue is unchanged.
TEST(SendQueue, CopiesIntoAFullQueueJoinTheNewestItemUpToTheBound) {
    SendQueue queue;
    for (int i = 0; i < SendQueue::kSlots - 1; ++i) ASSERT_TRUE(queue.enqueueCopy("k", 1));
    ASSERT_TRUE(queue.enqueueCopy("ab", 2));
    EXPECT_TRUE(queue.enqueueCopy("c", 1));
    EXPECT_TRUE(queue.enqueueCopy(std::string("\0de", 3).data(), 3));
    EXPECT_TRUE(queue.enqueueCopy(std::string(14, 'f').data(), 14));
    const std::string tooMuch(SendQueue::kJoinedMax, 'x');
    EXPECT_FALSE(queue.enqueueCopy(tooMuch.data(), int32_t(tooMuch.size())));
    EXPECT_EQ(queue.count(), SendQueue::kSlots);
    SendItem out;
    for (int i = 0; i < SendQueue::kSlots - 1; ++i) {
        ASSERT_TRUE(queue.take(out, 0));
        EXPECT_EQ(out.byte, uint8_t('k'));
    }
    ASSERT_TRUE(queue.take(out, 0));
    ASSERT_EQ(out.kind, SendItem::kBlock);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.block), size_t(out.length)),
              std::string("abc\0de", 6) + std::string(14, 'f'));
    out.releaseBlock();
    EXPECT_FALSE(queue.take(out, 0));
}

TEST(SendQueue, FreesBlocksStillWaitingWhenDestroyed) {
    SendQueue queue;
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf("a block of more than eleven bytes", 33)));
}

struct PumpFixture : ::testing::Test {
    FakeClock clock;
    SendQueue queue;
    SendPump pump{queue, clock};
    RecordingTransport transport;

    PumpFixture() { pump.setLine(0, true, true); }  // an SSH2 line without a limit
    bool step(PumpMode mode = PumpMode::NoWait) {
        return pump.pump(RecordingTransport::write, &transport, mode);
    }
};

// A line with TxBaudrate set (here a serial port, which is not paced):
// pieces of 64 bytes, one item at a time, as always.
TEST_F(PumpFixture, PasteLeavesInPiecesOf64) {
    pump.setLine(9600, false);
    std::string paste(1000, 'x');
    for (size_t i = 0; i < paste.size(); ++i) paste[i] = char('a' + i % 26);
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf(paste.data(), 1000)));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(step());
    ASSERT_EQ(transport.writes.size(), 16u);
    std::string joined;
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(transport.writes[i].size(), 64u);
    EXPECT_EQ(transport.writes[15].size(), 40u);
    for (const std::string& w : transport.writes) joined += w;
    EXPECT_EQ(joined, paste);
    EXPECT_FALSE(pump.busy());
}

TEST_F(PumpFixture, ShortItemsGoWholeAndAreDroppedWhenNotTaken) {
    pump.setLine(9600, false);
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('k')));
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf("\x1b[A", 3)));
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('z')));
    transport.answers = {1, 3, 0};  // the transport refuses the last byte
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step());
    ASSERT_EQ(transport.writes.size(), 3u);  // 'z' was offered once, then lost
    EXPECT_EQ(transport.writes[0], "k");
    EXPECT_EQ(transport.writes[1], "\x1b[A");
    EXPECT_FALSE(pump.busy());
}

// Without TxBaudrate: what is ready goes out in one write of up to 32 KiB,
// in queue order; what the transport does not take goes first next time.
TEST_F(PumpFixture, UnpacedLinesWriteWhatIsReadyTogether) {
    std::string paste(100000, 'x');
    for (size_t i = 0; i < paste.size(); ++i) paste[i] = char('a' + i % 26);
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('[')));
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf(paste.data(), int32_t(paste.size()))));
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf("\x1b[A", 3)));
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte(']')));
    transport.answers = {32768, 0, 1000};  // then a stall, then a short write
    while (pump.busy() || transport.writes.empty() || transport.writes.size() < 4) {
        ASSERT_TRUE(step());
        ASSERT_LT(transport.writes.size(), 20u);
    }
    std::vector<size_t> sizes;
    for (const std::string& w : transport.writes) sizes.push_back(w.size());
    // 100,005 bytes: the stalled write is offered again whole, then what
    // follows the 1,000 bytes it took fills the next writes.
    ASSERT_EQ(sizes, (std::vector<size_t>{32768, 32768, 32768, 32768, 32768, 701}));
    EXPECT_TRUE(transport.writes[1] == transport.writes[2]);
    std::string joined = transport.writes[0] + transport.writes[2].substr(0, 1000) + transport.writes[3] +
                         transport.writes[4] + transport.writes[5];
    EXPECT_TRUE(joined == "[" + paste + "\x1b[A]") << "the bytes differ from what was queued";
    EXPECT_FALSE(pump.busy());
    // Keys typed alone still go at once, a refused one is not lost.
    transport.writes.clear();
    transport.answers = {0};
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('k')));
    ASSERT_TRUE(step());
    EXPECT_TRUE(pump.busy());
    ASSERT_TRUE(step());
    EXPECT_EQ(transport.writes, (std::vector<std::string>{"k", "k"}));
    EXPECT_FALSE(pump.busy());
}

TEST_F(PumpFixture, PartialBlockWritesResumeWhereTheyStopped) {
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf("0123456789abcdefghij", 20)));
    transport.answers = {5, 0, 15};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(step());
    ASSERT_EQ(transport.writes.size(), 3u);
    EXPECT_EQ(transport.writes[1], "56789abcdefghij");
    EXPECT_EQ(transport.writes[2], "56789abcdefghij");
    EXPECT_FALSE(pump.busy());
}

TEST_F(PumpFixture, FailedWriteOrBadItemEndsTheLoop) {
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('a')));
    transport.answers = {-1};
    EXPECT_FALSE(step());

    SendQueue otherQueue;
    SendPump otherPump(otherQueue, clock);
    SendItem bad;
    bad.kind = 7;
    ASSERT_TRUE(otherQueue.enqueue(bad));
    EXPECT_FALSE(otherPump.pump(RecordingTransport::write, &transport, PumpMode::NoWait));
    EXPECT_EQ(transport.writes.size(), 1u);
}

TEST_F(PumpFixture, PacingAt9600BaudHolds64BytesFor67Ms) {
    pump.setLine(9600, true);
    std::string paste(128, 'p');
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf(paste.data(), 128)));
    int64_t start = clock.now;
    ASSERT_TRUE(step());
    EXPECT_EQ(pump.nextSendTime(), start + 64 * 10000 / 9600 + 1);
    EXPECT_EQ(pump.nextSendTime() - start, 67);
    clock.now = start + 66;
    ASSERT_TRUE(step());
    EXPECT_EQ(transport.writes.size(), 1u);
    EXPECT_EQ(clock.now, start + 66);  // NoWait never sleeps
    ASSERT_TRUE(step(PumpMode::Wait));
    EXPECT_EQ(clock.now, start + 67);  // Wait mode sleeps 1 ms and returns
    EXPECT_EQ(transport.writes.size(), 1u);
    ASSERT_TRUE(step());
    EXPECT_EQ(transport.writes.size(), 2u);
    // A single key: 1 * 10000 / 9600 + 1 = 2 ms.
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('k')));
    clock.now += 67;
    ASSERT_TRUE(step());
    EXPECT_EQ(pump.nextSendTime(), clock.now + 2);
}

TEST_F(PumpFixture, SerialAndNoLimitAreNotPaced) {
    struct Case {
        int32_t baud;
        bool paced, batched;
        size_t writes;  // a serial line keeps its pieces; SSH2 without a limit writes at once
    } cases[] = {{9600, false, false, 4}, {0, true, true, 1}, {0, true, false, 4}};
    for (const Case& c : cases) {
        pump.setLine(c.baud, c.paced, c.batched);
        std::string paste(256, 's');
        ASSERT_TRUE(queue.enqueue(SendItem::copyOf(paste.data(), 256)));
        transport.writes.clear();
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(step());
        EXPECT_EQ(transport.writes.size(), c.writes);
        EXPECT_EQ(pump.nextSendTime(), 0);
    }
}

// A clock that also tells when it was read: waitForWork reads it after its
// queue check, so once it has been read an enqueue must wake the wait.
class ReadSignallingClock : public FakeClock {
public:
    int64_t nowMs() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++reads_;
        read_.notify_all();
        return now;
    }
    void waitForRead() {
        std::unique_lock<std::mutex> lk(lock_);
        read_.wait(lk, [&] { return reads_ > 0; });
        reads_ = 0;
    }

private:
    std::mutex lock_;
    std::condition_variable read_;
    int reads_ = 0;
};

// The idle wait returns by event: every wait below has a timeout far beyond
// the test's run time, so only the expected event can end it.
TEST(IdleWait, WakesOnEnqueueOnTransportDataAndOnWake) {
    constexpr int32_t kForever = 600000;
    ReadSignallingClock clock;
    SendQueue queue;
    SendPump pump(queue, clock);

    auto waiter = std::async(std::launch::async, [&] { return pump.waitForWork(-1, kForever); });
    clock.waitForRead();
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('q')));
    EXPECT_EQ(waiter.get(), WakeReason::Queue);
    SendItem taken;
    ASSERT_TRUE(queue.take(taken, 0));

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    waiter = std::async(std::launch::async, [&] { return pump.waitForWork(pipeFds[0], kForever); });
    clock.waitForRead();
    ASSERT_EQ(write(pipeFds[1], "d", 1), 1);
    EXPECT_EQ(waiter.get(), WakeReason::Transport);
    char c;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);

    // wake() (disconnect) ends the wait whether it comes before or during it.
    queue.wake();
    EXPECT_EQ(pump.waitForWork(pipeFds[0], kForever), WakeReason::Queue);
    waiter = std::async(std::launch::async, [&] { return pump.waitForWork(pipeFds[0], kForever); });
    clock.waitForRead();
    queue.wake();
    EXPECT_EQ(waiter.get(), WakeReason::Queue);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(PumpFixture, NoWaitWhileSendWorkIsReady) {
    pump.setLine(9600, false);  // pieces, unpaced
    ASSERT_TRUE(queue.enqueue(SendItem::copyOf("0123456789abcdef0123456789abcdef0123456789abcdef"
                                               "0123456789abcdef0123456789abcdef", 80)));
    EXPECT_EQ(pump.waitForWork(-1, 60000), WakeReason::SendReady);  // queued item
    ASSERT_TRUE(step());
    EXPECT_EQ(pump.waitForWork(-1, 60000), WakeReason::SendReady);  // rest of the paste
    // Paced: the wait is cut to the pacing delay (the fake clock stands still,
    // so a zero timeout shows that it waits instead of reporting ready).
    pump.setLine(2400, true);
    ASSERT_TRUE(step());
    EXPECT_FALSE(pump.busy());
    ASSERT_TRUE(queue.enqueue(SendItem::ofByte('x')));
    EXPECT_EQ(pump.waitForWork(-1, 0), WakeReason::Timeout);
    clock.now = pump.nextSendTime();
    EXPECT_EQ(pump.waitForWork(-1, 0), WakeReason::SendReady);
}
