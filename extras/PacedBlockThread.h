#pragma once

// A thread that processes fixed blocks of samples in real time at the sample rate it was
// given: block k is due at start + k * blockSize / sampleRate on a steady clock. Deadlines
// are computed exactly (no rounding adds up), a late block is caught up without drift, and
// after a stall of more than a few blocks the schedule starts afresh instead of bursting.
// The application drives its engine with it when no audio device does.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Tessvar
{

// The steady clock the thread reads and waits on. A seam: tests step time themselves.
class IBlockClock
{
public:
    virtual ~IBlockClock() = default;
    // Time since a fixed, arbitrary start.
    virtual std::chrono::nanoseconds now() = 0;
    // Returns once `deadline` has come, or at once after wake() was called (for good).
    virtual void waitUntil(std::chrono::nanoseconds deadline) = 0;
    virtual void wake() = 0;
};

// std::chrono::steady_clock, with waits that wake() cuts short.
class SteadyBlockClock final : public IBlockClock
{
public:
    std::chrono::nanoseconds now() override;
    void waitUntil(std::chrono::nanoseconds deadline) override;
    void wake() override;

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool wakeRequested = false;
};

// The deadlines of a stream of blocks. Not thread-safe: the paced thread owns it.
class BlockSchedule
{
public:
    BlockSchedule(std::uint64_t sampleRate, std::uint64_t blockSize, std::uint64_t maxCatchUpBlocks);

    // The first block is due at `now`.
    void start(std::chrono::nanoseconds now);
    std::chrono::nanoseconds nextDeadline() const { return base + sinceBase(samplesSinceBase); }
    // After a block ran, the next one is due one block later. When `now` is already more
    // than maxCatchUpBlocks blocks past that, the schedule starts afresh at `now`: a stalled
    // thread loses that time rather than running a burst of blocks to make it up.
    void advance(std::chrono::nanoseconds now);

    std::uint64_t getRestarts() const { return restarts; }
    std::chrono::nanoseconds blockDuration() const { return sinceBase(blockSize); }

private:
    std::chrono::nanoseconds sinceBase(std::uint64_t samples) const;

    const std::uint64_t sampleRate;
    const std::uint64_t blockSize;
    const std::uint64_t maxCatchUpBlocks;
    // Whole seconds move into `base`, so the sample count stays below one second's worth and
    // the division is exact at any age.
    std::chrono::nanoseconds base { 0 };
    std::uint64_t samplesSinceBase = 0;
    std::uint64_t restarts = 0;
};

class PacedBlockThread
{
public:
    struct Settings
    {
        std::uint64_t sampleRate = 44100;
        std::uint64_t blockSize = 512;
        std::uint64_t maxCatchUpBlocks = 4;
    };

    // With no clock, the steady one.
    explicit PacedBlockThread(std::shared_ptr<IBlockClock> clock = nullptr);
    PacedBlockThread(std::shared_ptr<IBlockClock> clock, Settings settings);
    // Stops and joins the thread.
    ~PacedBlockThread();

    PacedBlockThread(const PacedBlockThread&) = delete;
    PacedBlockThread& operator=(const PacedBlockThread&) = delete;

    // Starts the thread, which calls `processBlock` once per block until stopped. Only once.
    void start(std::function<void()> processBlock);
    // Clears the run flag and wakes the thread without waiting for it; the block function
    // may call this.
    void requestStop();
    // requestStop, then waits until the thread has left. Never from the block function.
    void stop();

    bool isRunning() const { return threadShouldRun.load(); }
    bool hasStopped() const { return threadHasStopped.load(); }
    const Settings& getSettings() const { return settings; }
    // Restarts of the schedule after a stall (diagnostics); read once the thread has stopped.
    std::uint64_t getScheduleRestarts() const { return scheduleRestarts.load(); }

private:
    void run();

    const std::shared_ptr<IBlockClock> clock;
    const Settings settings;
    std::function<void()> processBlock;
    std::thread engineThread;
    std::atomic<bool> threadShouldRun { false };
    std::atomic<bool> threadHasStopped { true };
    std::atomic<std::uint64_t> scheduleRestarts { 0 };
    std::mutex controlMutex; // serialises start and stop
    bool started = false;    // under controlMutex
};

} // namespace Tessvar
