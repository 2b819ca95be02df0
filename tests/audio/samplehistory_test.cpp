// The lock-free history of the last output frames: what a reader copies while one writer
// appends, and what it copies before the history has filled.
#include "audio/samplehistory.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{

// Frame n carries n in both halves (left n, right -n), so a copy is good exactly when its
// frames count up by one.
void fillCounting(std::vector<int16_t> &block, int first)
{
    for (size_t i = 0; i < block.size() / 2; ++i) {
        block[2 * i] = int16_t(first + int(i));
        block[2 * i + 1] = int16_t(-(first + int(i)));
    }
}

TEST(SampleHistory, CopiesTheNewestFramesOldestFirstWithSilenceBeforeTheFirstWrite)
{
    SampleHistory<8> history;
    std::vector<int16_t> block(2 * 3);
    fillCounting(block, 1);
    history.write(block.data(), 3); // frames 1, 2, 3

    struct Case {
        int written; // frames written in all before the copy
        int frames;  // asked for
        std::vector<int16_t> left;
    };
    // Each case writes on to `written` frames, counting on from the last.
    const std::vector<Case> cases = {
        {3, 2, {2, 3}},
        {3, 5, {0, 0, 1, 2, 3}},             // two frames were never written
        {10, 8, {3, 4, 5, 6, 7, 8, 9, 10}},  // wrapped: the oldest eight are gone
        {10, 20, {3, 4, 5, 6, 7, 8, 9, 10}}, // clamped to the capacity
        {30, 3, {28, 29, 30}},               // a write longer than the capacity keeps its end
    };
    int written = 3;
    for (const Case &c : cases) {
        if (c.written > written) {
            block.assign(size_t(2 * (c.written - written)), 0);
            fillCounting(block, written + 1);
            history.write(block.data(), c.written - written);
            written = c.written;
        }
        std::vector<int16_t> out(size_t(2 * c.frames), 99);
        ASSERT_TRUE(history.copyLatest(out.data(), c.frames));
        const size_t n = c.left.size();
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[2 * i], c.left[i]) << c.written << "/" << c.frames << " at " << i;
            EXPECT_EQ(out[2 * i + 1], int16_t(-c.left[i])) << c.written << " at " << i;
        }
        for (size_t i = 2 * n; i < out.size(); ++i)
            EXPECT_EQ(out[i], 99) << "written beyond the capacity";
    }
    history.writeSilence(2);
    std::vector<int16_t> out(2 * 3);
    ASSERT_TRUE(history.copyLatest(out.data(), 3));
    EXPECT_EQ(out, (std::vector<int16_t>{30, -30, 0, 0, 0, 0}));
}

// One writer appends counting frames as fast as it can; every copy the reader makes meanwhile
// counts up by one from its first frame to its last.
TEST(SampleHistory, CopiesMadeWhileTheWriterRunsAreNeverTorn)
{
    SampleHistory<256> history;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<int16_t> block(2 * 37); // not a divisor of the capacity: writes wrap anywhere
        int next = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            fillCounting(block, next);
            history.write(block.data(), 37);
            next = (next + 37) % 30000;
            if (next < 37) // the count restarts at 0 far from where the reader looks
                next = 0;
        }
    });
    int good = 0;
    std::vector<int16_t> out(2 * 200);
    while (history.written() < 256)
        std::this_thread::yield();
    // A loaded machine preempts the reader mid-copy often (an overrun, rightly refused): it
    // reads on until it has its good copies.
    for (int read = 0; read < 2000000 && good < 1000; ++read) {
        if (!history.copyLatest(out.data(), 200))
            continue; // overrun on every try: reported, not handed out as good
        bool counting = true;
        for (int i = 1; i < 200 && counting; ++i) {
            const int step = out[2 * i] - out[2 * (i - 1)];
            counting = (step == 1 || out[2 * i] == 0) && out[2 * i + 1] == int16_t(-out[2 * i]);
        }
        EXPECT_TRUE(counting) << "torn copy at read " << read;
        if (!counting)
            break;
        ++good;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(good, 1000);
}

} // namespace
