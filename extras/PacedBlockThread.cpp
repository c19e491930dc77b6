#include "PacedBlockThread.h"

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
    woken.wait_until(lock, until, [this] { return wakeRequested; });
}

void SteadyBlockClock::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        wakeRequested = true;
    }
    woken.notify_all();
}

BlockSchedule::BlockSchedule(std::uint64_t rate, std::uint64_t size, std::uint64_t maxCatchUp)
    : sampleRate(std::max<std::uint64_t>(rate, 1)), blockSize(std::max<std::uint64_t>(size, 1)),
      maxCatchUpBlocks(maxCatchUp)
{
}

std::chrono::nanoseconds BlockSchedule::sinceBase(std::uint64_t samples) const
{
    return std::chrono::nanoseconds(static_cast<std::int64_t>(samples * 1'000'000'000ull / sampleRate));
}

void BlockSchedule::start(std::chrono::nanoseconds now)
{
    base = now;
    samplesSinceBase = 0;
}

void BlockSchedule::advance(std::chrono::nanoseconds now)
{
    samplesSinceBase += blockSize;
    while (samplesSinceBase >= sampleRate)
    {
        base += std::chrono::seconds(1);
        samplesSinceBase -= sampleRate;
    }
    const auto behind = now - nextDeadline();
    if (behind > blockDuration() * static_cast<std::int64_t>(maxCatchUpBlocks))
    {
        start(now);
        ++restarts;
    }
}

PacedBlockThread::PacedBlockThread(std::shared_ptr<IBlockClock> c) : PacedBlockThread(std::move(c), Settings {}) {}

PacedBlockThread::PacedBlockThread(std::shared_ptr<IBlockClock> c, Settings s)
    : clock(c != nullptr ? std::move(c) : std::make_shared<SteadyBlockClock>()), settings(s)
{
}

PacedBlockThread::~PacedBlockThread()
{
    stop();
}

void PacedBlockThread::start(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    // The clock's wake is for good, so a stopped thread cannot be started again.
    if (started)
        throw std::logic_error("PacedBlockThread: started twice");
    started = true;
    processBlock = std::move(fn);
    threadShouldRun.store(true);
    threadHasStopped.store(false);
    engineThread = std::thread([this] { run(); });
}

void PacedBlockThread::requestStop()
{
    threadShouldRun.store(false);
    clock->wake();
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
    BlockSchedule schedule(settings.sampleRate, settings.blockSize, settings.maxCatchUpBlocks);
    schedule.start(clock->now());
    while (threadShouldRun.load())
    {
        clock->waitUntil(schedule.nextDeadline());
        if (!threadShouldRun.load())
            break;
        processBlock();
        schedule.advance(clock->now());
    }
    scheduleRestarts.store(schedule.getRestarts());
    threadHasStopped.store(true);
}

} // namespace Tessvar
