#include "extras/PacedBlockThread.h"

#include <algorithm>
#include <stdexcept>

namespace Tessvar
{

std::chrono::nanoseconds SteadyBlockClock::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyBlockClock::waitUntil(std::chrono::nanoseconds deadline)
{
    const std::chrono::steady_clock::time_point until(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
    std::unique_lock<std::mutex> lock(mutex);
    woken.wait_until(lock, until, [this] { return wakeRequested || interruptRequested; });
    interruptRequested = false;
}

void SteadyBlockClock::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        wakeRequested = true;
    }
    woken.notify_all();
}

void SteadyBlockClock::interrupt()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        interruptRequested = true;
    }
    woken.notify_all();
}

BlockSchedule::BlockSchedule(std::uint64_t rate, std::uint64_t size, std::uint64_t maxCatchUp)
    : sampleRate(std::max<std::uint64_t>(rate, 1)),
      blockSize(std::max<std::uint64_t>(size, 1)),
      maxCatchUpBlocks(maxCatchUp)
{
}

std::chrono::nanoseconds BlockSchedule::sinceBase(std::int64_t samples) const
{
    if (samples <= 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::uint64_t(samples) * 1'000'000'000ull / sampleRate));
}

void BlockSchedule::start(std::chrono::nanoseconds now)
{
    base = now;
    samplesSinceBase = 0;
    blockFill = 0;
    deferredUntil = std::chrono::nanoseconds::min();
}

std::chrono::nanoseconds BlockSchedule::deadlineFor(std::uint64_t samples) const
{
    const auto end = std::int64_t(samplesSinceBase) + std::int64_t(std::min(samples, samplesLeftInBlock()));
    return base + sinceBase(end - std::int64_t(blockSize));
}

std::chrono::nanoseconds BlockSchedule::deadlineAfterBlocks(std::uint64_t blocks) const
{
    const std::uint64_t whole = blocks > 0 ? blocks - 1 : 0;
    const auto end = std::int64_t(samplesSinceBase + samplesLeftInBlock() + whole * blockSize);
    return base + sinceBase(end - std::int64_t(blockSize));
}

std::uint64_t BlockSchedule::samplesDueAt(std::chrono::nanoseconds now) const
{
    const std::uint64_t left = samplesLeftInBlock();
    if (now >= nextDeadline())
        return left;
    // Before that deadline less than a second and two blocks have passed since `base`. The
    // samples passed are the most whose time sinceBase does not exceed it.
    const auto elapsed = (now - base).count();
    if (elapsed < 0)
        return 0;
    const std::uint64_t passed = ((std::uint64_t(elapsed) + 1) * sampleRate - 1) / 1'000'000'000ull;
    const std::uint64_t dueEnd = passed + blockSize;
    return dueEnd > samplesSinceBase ? std::min(dueEnd - samplesSinceBase, left) : 0;
}

void BlockSchedule::advance(std::uint64_t samples, std::chrono::nanoseconds now)
{
    samples = std::min(samples, samplesLeftInBlock());
    samplesSinceBase += samples;
    blockFill = (blockFill + samples) % blockSize;
    // A block's worth stays on this side of `base`, so that no deadline falls before it.
    while (samplesSinceBase >= sampleRate + blockSize)
    {
        base += std::chrono::seconds(1);
        samplesSinceBase -= sampleRate;
    }
    const auto behind = now - std::max(nextDeadline(), deferredUntil);
    if (behind > blockDuration() * static_cast<std::int64_t>(maxCatchUpBlocks))
    {
        start(now);
        ++restarts;
    }
}

PacedBlockThread::PacedBlockThread(std::shared_ptr<IBlockClock> c) : PacedBlockThread(std::move(c), Settings {}) {}

PacedBlockThread::PacedBlockThread(std::shared_ptr<IBlockClock> c, Settings s)
    : clock(c != nullptr ? std::move(c) : std::make_shared<SteadyBlockClock>()),
      settings(s)
{
}

PacedBlockThread::~PacedBlockThread()
{
    stop();
}

void PacedBlockThread::start(std::function<void(std::uint64_t)> fn, std::function<bool()> restTest)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    // The clock's wake is for good, so a stopped thread cannot be started again.
    if (started)
        throw std::logic_error("PacedBlockThread: started twice");
    started = true;
    processBlock = std::move(fn);
    atRest = std::move(restTest);
    threadShouldRun.store(true);
    threadHasStopped.store(false);
    engineThread = std::thread([this] { run(); });
}

void PacedBlockThread::requestStop()
{
    threadShouldRun.store(false);
    clock->wake();
}

namespace
{
// The paced thread running on this thread, if any.
thread_local const PacedBlockThread* runningHere = nullptr;
} // namespace

void PacedBlockThread::requestEarlyBlock()
{
    if (runningHere == this)
        return;
    // Only the request that raises the flag interrupts the wait; the thread lowers it as it
    // begins a block, which reads whatever was written before.
    if (!earlyBlockRequested.exchange(true))
        clock->interrupt();
}

void PacedBlockThread::stop()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    requestStop();
    if (engineThread.joinable() && engineThread.get_id() != std::this_thread::get_id())
        engineThread.join();
}

void PacedBlockThread::run()
{
    runningHere = this;
    BlockSchedule schedule(settings.sampleRate, settings.blockSize, settings.maxCatchUpBlocks);
    const std::uint64_t minEarly = std::max<std::uint64_t>(settings.minEarlyBlock, 1);
    const std::uint64_t restBlocks = std::max<std::uint64_t>(settings.restBlocks, 1);
    bool resting = false;
    std::uint64_t blocksBeforeRest = 0;
    schedule.start(clock->now());
    while (threadShouldRun.load())
    {
        const std::uint64_t left = schedule.samplesLeftInBlock();
        const std::uint64_t smallest = std::min(minEarly, left);
        // While an early block is wanted, its smallest size is worth waiting for.
        const bool early = earlyBlockRequested.load();
        auto wakeAt = schedule.nextDeadline();
        if (early)
            wakeAt = schedule.deadlineFor(smallest);
        else if (resting)
            wakeAt = schedule.deadlineAfterBlocks(restBlocks);
        schedule.deferUntil(wakeAt);
        clock->waitUntil(wakeAt);
        if (!threadShouldRun.load())
            break;
        auto now = clock->now();
        std::uint64_t due = schedule.samplesDueAt(now);
        const bool requested = earlyBlockRequested.load();
        // Woken before the deadline with too little due for the early block asked for, or by
        // a request already served: wait on.
        if (due < left && (due < smallest || !requested))
            continue;
        earlyBlockRequested.store(false);
        // Then every whole block that came due (several after a rest, or after a late block)
        // runs at once, back to back.
        for (;;)
        {
            processBlock(due);
            now = clock->now();
            schedule.advance(due, now);
            due = schedule.samplesDueAt(now);
            if (due < schedule.samplesLeftInBlock() || !threadShouldRun.load())
                break;
        }
        if (requested)
            blocksBeforeRest = settings.blocksBeforeRest;
        else if (blocksBeforeRest > 0)
            --blocksBeforeRest;
        resting = restBlocks > 1 && blocksBeforeRest == 0 && atRest != nullptr && atRest();
    }
    scheduleRestarts.store(schedule.getRestarts());
    runningHere = nullptr;
    threadHasStopped.store(true);
}

} // namespace Tessvar
