// The paced thread's timing, on a clock the test steps: block k of 512 samples runs at
// start + k * 512 / 44100 s, a late block is caught up without drift, and a long stall starts
// the schedule afresh instead of a burst. Plus: stop wakes a waiting thread at once.

#include "extras/PacedBlockThread.h"
#include "support/FakeBlockClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using std::chrono::nanoseconds;
using Tessvar::PacedBlockThread;

constexpr std::int64_t startNs = 7'000'000'000'123;
constexpr std::uint64_t maxCatchUp = PacedBlockThread::Settings {}.maxCatchUpBlocks;

// Where block k falls on an exact 44.1 kHz schedule begun at `origin`.
nanoseconds grid(nanoseconds origin, std::uint64_t k)
{
    return origin + nanoseconds(static_cast<std::int64_t>(k * 512ull * 1'000'000'000ull / 44100ull));
}

// Runs `blocks` blocks on a clock whose waits jump to their deadlines and returns the time at
// which each block began. `duringBlock(k, clock)` may let block k take time.
std::vector<nanoseconds> runBlocks(std::uint64_t blocks,
                                   const std::function<void(std::uint64_t, OvfTest::FakeBlockClock&)>& duringBlock = {})
{
    auto clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs), true);
    std::vector<nanoseconds> began;
    began.reserve(blocks);
    PacedBlockThread thread(clock);
    thread.start([&] {
        began.push_back(clock->now());
        if (duringBlock)
            duringBlock(began.size() - 1, *clock);
        if (began.size() == blocks)
            thread.requestStop();
    });
    // The block function stops the thread after the last block.
    while (!thread.hasStopped())
        std::this_thread::yield();
    thread.stop();
    return began;
}

TEST(PacedBlockThread, BlocksFollowTheSampleRateWithoutDrift)
{
    // 100000 blocks: about 19 minutes of simulated time.
    const std::uint64_t blocks = 100000;
    const auto began = runBlocks(blocks);
    ASSERT_EQ(began.size(), blocks);
    const nanoseconds origin(startNs);
    for (std::uint64_t k = 0; k < blocks; ++k)
    {
        ASSERT_EQ(began[k], grid(origin, k)) << "block " << k;
        if (k > 0)
        {
            const auto gap = (began[k] - began[k - 1]).count();
            ASSERT_TRUE(gap == 11'609'977 || gap == 11'609'978) << "block " << k << " gap " << gap;
        }
    }
    // 44100 blocks of 512 samples are exactly 512 seconds.
    EXPECT_EQ(began[44100] - began[0], std::chrono::seconds(512));
}

TEST(PacedBlockThread, LateBlockIsCaughtUpOrTheScheduleStartsAfresh)
{
    const nanoseconds block(11'609'977);
    struct Case
    {
        const char* name;
        double blockTakes; // in blocks
        bool startsAfresh;
    };
    // Block 100 ends `blockTakes` blocks after it began. Up to four blocks behind, the thread
    // runs the missed blocks at once and is back on the old schedule; beyond that it drops them.
    const Case cases[] = {
        { "a little late", 1.5, false },
        { "three blocks behind", 3.5, false },
        { "just over four behind", 5.2, true },
        { "a long stall", 40.0, true },
    };
    const std::uint64_t late = 100;
    const std::uint64_t blocks = 200;
    const nanoseconds origin(startNs);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto takes = nanoseconds(static_cast<std::int64_t>(c.blockTakes * double(block.count())));
        const auto began = runBlocks(blocks, [&](std::uint64_t k, OvfTest::FakeBlockClock& clock) {
            if (k == late)
                clock.advance(takes);
        });
        ASSERT_EQ(began.size(), blocks);
        const nanoseconds lateEnd = grid(origin, late) + takes;

        std::uint64_t behindSchedule = 0;
        for (std::uint64_t k = late + 1; k < blocks; ++k)
        {
            nanoseconds expected;
            if (c.startsAfresh)
                expected = grid(lateEnd, k - late - 1);
            else
                expected = std::max(grid(origin, k), lateEnd);
            ASSERT_EQ(began[k], expected) << "block " << k;
            if (!c.startsAfresh && began[k] > grid(origin, k))
                ++behindSchedule;
        }
        EXPECT_LE(behindSchedule, maxCatchUp);
    }
}

TEST(PacedBlockThread, StopWakesAWaitingThreadAndItRunsOnlyOnce)
{
    // One block every 512000 s of the real steady clock: only a wake ends the wait.
    PacedBlockThread::Settings slow;
    slow.sampleRate = 1;
    slow.blockSize = 512000;
    PacedBlockThread thread(nullptr, slow);
    std::atomic<int> blocks { 0 };
    thread.start([&] { blocks.fetch_add(1); });
    // The first block is due at once; after it the thread waits for the second.
    while (blocks.load() == 0)
        std::this_thread::yield();
    thread.stop();
    EXPECT_TRUE(thread.hasStopped());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(blocks.load(), 1);
    // Its clock stays woken, so a second run would never wait.
    EXPECT_THROW(thread.start([] {}), std::logic_error);
}

TEST(PacedBlockThread, DestroyingItEndsAWaitForTimeThatNeverComes)
{
    auto clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs), false);
    std::atomic<int> blocks { 0 };
    {
        PacedBlockThread thread(clock);
        // The first block is due at once; the second waits for time that never comes.
        thread.start([&] { blocks.fetch_add(1); });
        while (clock->getWaits() < 2)
            std::this_thread::yield();
        // The destructor stops and joins.
    }
    EXPECT_TRUE(clock->wasWoken());
    EXPECT_EQ(blocks.load(), 1);
    const auto deadlines = clock->getDeadlines();
    ASSERT_EQ(deadlines.size(), 2u);
    EXPECT_EQ(deadlines[0], nanoseconds(startNs));
    EXPECT_EQ(deadlines[1], grid(nanoseconds(startNs), 1));
}

} // namespace
