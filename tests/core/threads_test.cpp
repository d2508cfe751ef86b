// The buffer lock as the program uses it: a worker feeds chunks under the
// lock while another thread paints (reads under the lock), selects, copies,
// searches and resizes through the operations that lock by themselves.
// Run under ThreadSanitizer by the "threads" label.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CoreTestUtil.h"

TEST(Threads, WorkerFeedsWhileTheGuiReadsSelectsAndSearches) {
    Term t({25, 80, 300});
    std::atomic<bool> done{false};
    std::thread worker([&] {
        Prng rng(42);
        std::string chunk;
        for (int i = 0; i < 400; ++i) {
            chunk = "\e[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + " find me\e[0m\e[K\r\n";
            if (rng.below(8) == 0) chunk += "\e[5;20r\e[20;1H\n\eM\e[2L\e[r\e[25;1H";
            t.feed(chunk);  // takes the lock for the chunk
        }
        done = true;
    });
    int32_t line = -1, offset = -1;
    uint64_t painted = 0;
    for (int pass = 0; !done || pass < 20; ++pass) {
        {
            std::lock_guard<BufferMutex> lock(t.b().mutex());  // paint
            for (int32_t r = 0; r < t.b().rows(); ++r) {
                if (const ScreenLine* l = t.b().peekLine(t.b().screenTop() + r)) painted += static_cast<uint64_t>(l->length);
            }
            t.b().resize(25, painted % 2 ? 80 : 100);
        }
        std::u16string text;
        if (pass % 2 != 0) {
            // Select All: the whole buffer in one locked section.
            t.b().selectAll();
            t.b().selectionText(text);
        }
        t.b().selectRange(0, 0, 3, -1);
        t.b().selectionText(text);
        t.b().find(u"find", false, true, false, line, offset);
        t.b().clearSelection();
        t.b().setRingSize(painted % 3 ? 300 : 200);
    }
    worker.join();
    std::lock_guard<BufferMutex> lock(t.b().mutex());
    EXPECT_EQ(t.b().invariantViolation(), nullptr);
    bool lastLineShown = false;
    for (int32_t r = 0; r < t.b().rows(); ++r) lastLineShown |= t.row(r).find("line 399") != std::string::npos;
    EXPECT_TRUE(lastLineShown) << painted;
}
