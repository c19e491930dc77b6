// The paced thread's timing, on a clock the test steps: block k of 512 samples runs at
// start + k * 512 / 44100 s, a late block is caught up without drift, and a long stall starts
// the schedule afresh instead of a burst. An early block asked for runs the samples already
// due and the block's deadline the rest, to the sample. While its owner says the blocks change
// nothing it rests: eight blocks at once, back to back, still to the sample, and a request ends
// the rest. Plus: stop wakes a waiting thread at once.

#include "extras/PacedBlockThread.h"
#include "tests/support/FakeBlockClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using std::chrono::nanoseconds;
using Tessvar::PacedBlockThread;

constexpr std::int64_t startNs = 7'000'000'000'123;
constexpr std::uint64_t maxCatchUp = PacedBlockThread::Settings {}.maxCatchUpBlocks;

// Where sample s falls on an exact 44.1 kHz schedule begun at `origin`.
nanoseconds sampleTime(nanoseconds origin, std::uint64_t s)
{
    return origin + nanoseconds(static_cast<std::int64_t>(s * 1'000'000'000ull / 44100ull));
}

// Where block k falls.
nanoseconds grid(nanoseconds origin, std::uint64_t k)
{
    return sampleTime(origin, k * 512ull);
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
    thread.start([&](std::uint64_t samples) {
        EXPECT_EQ(samples, 512u);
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
    thread.start([&](std::uint64_t) { blocks.fetch_add(1); });
    // The first block is due at once; after it the thread waits for the second.
    while (blocks.load() == 0)
        std::this_thread::yield();
    thread.stop();
    EXPECT_TRUE(thread.hasStopped());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(blocks.load(), 1);
    // Its clock stays woken, so a second run would never wait.
    EXPECT_THROW(thread.start([](std::uint64_t) {}), std::logic_error);
}

TEST(PacedBlockThread, DestroyingItEndsAWaitForTimeThatNeverComes)
{
    auto clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs), false);
    std::atomic<int> blocks { 0 };
    {
        PacedBlockThread thread(clock);
        // The first block is due at once; the second waits for time that never comes.
        thread.start([&](std::uint64_t) { blocks.fetch_add(1); });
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

// Samples whose time has come `elapsed` after the start: the most whose sampleTime is not later.
std::uint64_t samplesPassed(nanoseconds elapsed)
{
    const nanoseconds origin(0);
    auto s = static_cast<std::uint64_t>(double(elapsed.count()) * 44100.0 / 1e9);
    while (sampleTime(origin, s + 1) <= elapsed)
        ++s;
    while (s > 0 && sampleTime(origin, s) > elapsed)
        --s;
    return s;
}

TEST(BlockSchedule, EarlyBlocksKeepThePaceToTheSample)
{
    // A simulated minute in which blocks run at their deadline or at random moments before it,
    // as touches would ask. The thread works one block ahead of the clock: a block may end
    // a block's worth of samples after those whose time has come, and never later, nor past
    // the end of its block on the grid.
    const nanoseconds origin(startNs);
    Tessvar::BlockSchedule schedule(44100, 512, maxCatchUp);
    schedule.start(origin);
    std::mt19937_64 random(24);
    std::uint64_t processed = 0;
    std::uint64_t earlyBlocks = 0;
    nanoseconds now = origin;
    while (now < origin + std::chrono::seconds(60))
    {
        const nanoseconds deadline = schedule.nextDeadline();
        if (deadline > now && random() % 2 == 0)
            now += nanoseconds(std::int64_t(random() % std::uint64_t((deadline - now).count())));
        else
            now = std::max(now, deadline);

        // No part runs past the block's end on the grid.
        const std::uint64_t allowed = samplesPassed(now - origin) + 512;
        const std::uint64_t left = 512 - processed % 512;
        const std::uint64_t expected = std::min(left, allowed > processed ? allowed - processed : 0);
        const std::uint64_t due = schedule.samplesDueAt(now);
        ASSERT_EQ(due, expected) << "at " << (now - origin).count() << " ns, " << processed << " samples processed";

        // The moment a given number of samples falls due is exact to the nanosecond.
        const std::uint64_t wanted = 1 + random() % left;
        const nanoseconds dueAt = schedule.deadlineFor(wanted);
        if (dueAt > now)
        {
            EXPECT_GE(schedule.samplesDueAt(dueAt), wanted);
            EXPECT_LT(schedule.samplesDueAt(dueAt - nanoseconds(1)), wanted);
        }

        if (due < left)
            ++earlyBlocks;
        processed += due;
        schedule.advance(due, now);
    }
    EXPECT_EQ(schedule.getRestarts(), 0u);
    EXPECT_GT(earlyBlocks, 0u);
    // Over the minute the blocks ran exactly as many samples as the clock allowed.
    EXPECT_EQ(processed, samplesPassed(now - origin) + 512);
}

// A paced thread on a clock that moves only when the test moves it, and the blocks it ran.
class SteppedThread
{
public:
    explicit SteppedThread(std::function<bool()> atRest = nullptr)
    {
        thread.start(
            [this](std::uint64_t samples) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    blocks.push_back({ clock->now(), samples });
                }
                std::unique_lock<std::mutex> lock(mutex);
                gateChanged.wait(lock, [this] { return !holdBlocks; });
            },
            std::move(atRest));
        // The first block ran at once; the thread now waits for the second.
        waitForWaits(2);
    }

    struct Block
    {
        nanoseconds began;
        std::uint64_t samples;
    };

    void waitForWaits(std::uint64_t n)
    {
        while (clock->getWaits() < n)
            std::this_thread::yield();
    }
    void waitForBlocks(std::size_t n)
    {
        while (getBlocks().size() < n)
            std::this_thread::yield();
    }
    std::vector<Block> getBlocks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks;
    }
    // While held, a block that began does not end.
    void hold(bool h)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holdBlocks = h;
        }
        gateChanged.notify_all();
    }

    std::shared_ptr<OvfTest::FakeBlockClock> clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs),
                                                                                               false);
    PacedBlockThread thread { clock };

private:
    std::mutex mutex;
    std::condition_variable gateChanged;
    bool holdBlocks = false;
    std::vector<Block> blocks;
};

TEST(PacedBlockThread, EarlyBlockRunsWhatIsDueAndTheDeadlineTheRest)
{
    const nanoseconds origin(startNs);
    struct Case
    {
        const char* name;
        std::uint64_t askedAfter; // samples' time after the first block
        std::uint64_t early;      // samples of the early block
    };
    // An early block waits until 32 samples are due.
    const Case cases[] = {
        { "right after a block", 0, 32 },
        { "a few samples in", 10, 32 },
        { "a third of the way", 170, 170 },
        { "a sample before the deadline", 511, 511 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SteppedThread t;
        t.clock->advance(sampleTime(origin, c.askedAfter) - origin);
        t.thread.requestEarlyBlock();
        if (c.askedAfter < 32)
        {
            // Not enough is due yet: the thread waits for the smallest early block.
            t.waitForWaits(3);
            ASSERT_EQ(t.clock->getDeadlines().back(), sampleTime(origin, 32));
            EXPECT_EQ(t.getBlocks().size(), 1u);
            t.clock->reachLastDeadline();
        }
        t.waitForBlocks(2);
        const auto early = t.getBlocks()[1];
        EXPECT_EQ(early.samples, c.early);
        EXPECT_EQ(early.began, sampleTime(origin, std::max<std::uint64_t>(c.askedAfter, 32)));

        // The rest of the block runs at the block's own deadline, and the grid goes on.
        const std::uint64_t waitsSoFar = c.askedAfter < 32 ? 3 : 2;
        t.waitForWaits(waitsSoFar + 1);
        EXPECT_EQ(t.clock->getDeadlines().back(), grid(origin, 1));
        t.clock->reachLastDeadline();
        t.waitForWaits(waitsSoFar + 2);
        EXPECT_EQ(t.clock->getDeadlines().back(), grid(origin, 2));
        t.clock->reachLastDeadline();
        t.waitForBlocks(4);
        const auto blocks = t.getBlocks();
        EXPECT_EQ(blocks[2].samples, 512 - c.early);
        EXPECT_EQ(blocks[2].began, grid(origin, 1));
        EXPECT_EQ(blocks[3].samples, 512u);
        EXPECT_EQ(blocks[3].began, grid(origin, 2));
        t.thread.stop();
    }
}

TEST(PacedBlockThread, RequestsCoalesceUntilABlockBegins)
{
    const nanoseconds origin(startNs);
    SteppedThread t;
    t.clock->advance(sampleTime(origin, 100) - origin);
    t.hold(true);
    t.thread.requestEarlyBlock();
    t.waitForBlocks(2);

    // The early block is under way: whatever it read, what comes now needs another one. Any
    // number of requests asks for it once.
    for (int i = 0; i < 5; ++i)
        t.thread.requestEarlyBlock();
    EXPECT_EQ(t.clock->getInterrupts(), 2u);
    t.clock->advance(sampleTime(origin, 150) - sampleTime(origin, 100));
    t.hold(false);
    t.waitForBlocks(3);

    // Then it waits for the block's deadline again.
    t.waitForWaits(4);
    EXPECT_EQ(t.clock->getDeadlines().back(), grid(origin, 1));
    const auto blocks = t.getBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].samples, 100u);
    EXPECT_EQ(blocks[2].samples, 50u);
    EXPECT_EQ(blocks[2].began, sampleTime(origin, 150));
    EXPECT_EQ(t.clock->getInterrupts(), 2u);
    t.thread.stop();
}

TEST(PacedBlockThread, RequestsFromItsOwnBlocksAreIgnored)
{
    // The engine's own writes reach whoever asks for early blocks; a block must not ask for
    // the next one.
    auto clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs), true);
    PacedBlockThread thread(clock);
    std::vector<std::uint64_t> sizes;
    thread.start([&](std::uint64_t samples) {
        sizes.push_back(samples);
        thread.requestEarlyBlock();
        if (sizes.size() == 100)
            thread.requestStop();
    });
    while (!thread.hasStopped())
        std::this_thread::yield();
    thread.stop();
    EXPECT_EQ(clock->getInterrupts(), 0u);
    EXPECT_EQ(sizes, std::vector<std::uint64_t>(100, 512));
    const auto deadlines = clock->getDeadlines();
    ASSERT_EQ(deadlines.size(), 100u);
    for (std::uint64_t k = 0; k < deadlines.size(); ++k)
        EXPECT_EQ(deadlines[k], grid(nanoseconds(startNs), k)) << "wait " << k;
}

TEST(PacedBlockThread, RestsKeepThePaceToTheSample)
{
    // A simulated minute in which the owner says now and then, for stretches, that the blocks
    // change nothing. After such an answer the thread waits until eight blocks are due and runs
    // them back to back; otherwise each block runs at its own deadline. No block is ever run
    // before its time, none is counted as a stall, and the samples match the clock exactly.
    const nanoseconds origin(startNs);
    const std::uint64_t blocks = 44100 * 60 / 512;
    auto clock = std::make_shared<OvfTest::FakeBlockClock>(origin, true);
    std::vector<nanoseconds> began;
    began.reserve(blocks + 8);
    std::vector<bool> answers;
    std::mt19937_64 random(24);
    bool atRest = false;
    PacedBlockThread thread(clock);
    thread.start(
        [&](std::uint64_t samples) {
            EXPECT_EQ(samples, 512u);
            began.push_back(clock->now());
            if (began.size() >= blocks)
                thread.requestStop();
        },
        [&] {
            if (random() % 16 == 0)
                atRest = !atRest;
            answers.push_back(atRest);
            return atRest;
        });
    while (!thread.hasStopped())
        std::this_thread::yield();
    thread.stop();
    EXPECT_EQ(thread.getScheduleRestarts(), 0u);

    std::uint64_t rests = 0;
    std::uint64_t k = 0;
    for (std::size_t run = 0; k < began.size(); ++run)
    {
        const bool rested = run > 0 && answers.at(run - 1);
        const std::uint64_t runBlocks = rested ? 8 : 1;
        // A rest ends when the last of its blocks is due; its blocks run at once.
        const nanoseconds expected = grid(origin, k + runBlocks - 1);
        for (std::uint64_t b = k; b < k + runBlocks && b < began.size(); ++b)
            ASSERT_EQ(began[b], expected) << "block " << b << " in run " << run;
        rests += rested ? 1 : 0;
        k += runBlocks;
    }
    EXPECT_GT(rests, 10u);
    EXPECT_LT(rests, began.size() / 8);
    // Every wait of a rest ended exactly when its eight blocks were due, every other wait at
    // the coming block's deadline: the deadlines asked for are those of the runs above.
    const auto deadlines = clock->getDeadlines();
    ASSERT_GE(deadlines.size(), answers.size());
    std::uint64_t next = 0;
    for (std::size_t run = 0; run < answers.size(); ++run)
    {
        const std::uint64_t runBlocks = run > 0 && answers[run - 1] ? 8 : 1;
        ASSERT_EQ(deadlines[run], grid(origin, next + runBlocks - 1)) << "wait " << run;
        next += runBlocks;
    }
}

TEST(PacedBlockThread, ARequestFromAnotherThreadEndsARest)
{
    const nanoseconds origin(startNs);
    SteppedThread t([] { return true; });
    // At rest after the first block: the thread waits until blocks 1 to 8 are due.
    EXPECT_EQ(t.clock->getDeadlines().back(), grid(origin, 8));

    // Three and a half blocks into the rest a request comes from this thread (block k is due
    // when it begins). The three whole blocks that came due run at once, back to back; the half
    // block waits for its deadline.
    const nanoseconds askedAt = sampleTime(origin, 512 * 3 + 256);
    t.clock->advance(askedAt - origin);
    t.thread.requestEarlyBlock();
    t.waitForBlocks(4);
    t.waitForWaits(3);
    auto blocks = t.getBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    for (std::size_t b = 1; b < 4; ++b)
    {
        EXPECT_EQ(blocks[b].samples, 512u);
        EXPECT_EQ(blocks[b].began, askedAt);
    }
    // What the request's sender writes after asking is read within the next two blocks, so
    // the thread takes them one at a time before it rests again.
    EXPECT_EQ(t.clock->getDeadlines().back(), grid(origin, 4));
    t.clock->reachLastDeadline();
    t.waitForWaits(4);
    EXPECT_EQ(t.clock->getDeadlines().back(), grid(origin, 5));
    t.clock->reachLastDeadline();
    t.waitForWaits(5);
    EXPECT_EQ(t.clock->getDeadlines().back(), grid(origin, 13));
    blocks = t.getBlocks();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[4].began, grid(origin, 4));
    EXPECT_EQ(blocks[5].began, grid(origin, 5));

    // Early in a rest less than a block is due: the request runs that part, as without a rest.
    const nanoseconds secondAt = sampleTime(origin, 512 * 5 + 100);
    t.clock->advance(secondAt - grid(origin, 5));
    t.thread.requestEarlyBlock();
    t.waitForBlocks(7);
    blocks = t.getBlocks();
    EXPECT_EQ(blocks[6].began, secondAt);
    EXPECT_EQ(blocks[6].samples, 100u);
    t.thread.stop();
    EXPECT_EQ(t.thread.getScheduleRestarts(), 0u);
}

} // namespace
