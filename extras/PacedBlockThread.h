#pragma once

// A thread that processes blocks of samples in real time at the sample rate it was given:
// block k is due at start + k * blockSize / sampleRate on a steady clock. Deadlines are
// computed exactly (no rounding adds up), a late block is caught up without drift, and after
// a stall of more than a few blocks the schedule starts afresh instead of bursting.
// Input that should be heard at once can ask for an early block: the thread then processes
// the part of the coming block that is already due, and the rest at the block's deadline, so
// the samples processed keep pace with the clock.
// While its owner says the blocks would change nothing, the thread rests: it waits for several
// blocks at once and then runs those that came due back to back, each at most a block long, so
// the samples processed still keep pace; a request ends the rest at once.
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
    // Returns once `deadline` has come, at once after wake() was called (for good), or early
    // once after interrupt().
    virtual void waitUntil(std::chrono::nanoseconds deadline) = 0;
    virtual void wake() = 0;
    // Ends the wait in progress early, or the next one when none is in progress; once.
    virtual void interrupt() = 0;
};

// std::chrono::steady_clock, with waits that wake() cuts short.
class SteadyBlockClock final : public IBlockClock
{
public:
    std::chrono::nanoseconds now() override;
    void waitUntil(std::chrono::nanoseconds deadline) override;
    void wake() override;
    void interrupt() override;

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool wakeRequested = false;
    bool interruptRequested = false;
};

// The deadlines of a stream of samples processed in blocks on a grid of whole blocks, each
// block one block ahead of the clock: the block that ends at sample s is due when s - blockSize
// samples have passed since the start. A block may be split into early parts; no part crosses
// the grid. Not thread-safe: the paced thread owns it.
class BlockSchedule
{
public:
    BlockSchedule(std::uint64_t sampleRate, std::uint64_t blockSize, std::uint64_t maxCatchUpBlocks);

    // The first block is due at `now`.
    void start(std::chrono::nanoseconds now);
    // The samples of the current block not processed yet: the block size unless early parts ran.
    std::uint64_t samplesLeftInBlock() const { return blockSize - blockFill; }
    // The current block's deadline, when all its samples are due.
    std::chrono::nanoseconds nextDeadline() const { return deadlineFor(samplesLeftInBlock()); }
    // When the next `samples` samples are due (at most the samples left in the block).
    std::chrono::nanoseconds deadlineFor(std::uint64_t samples) const;
    // How many of the current block's remaining samples are due at `now`: all of them once its
    // deadline has come (or long passed), fewer before.
    std::uint64_t samplesDueAt(std::chrono::nanoseconds now) const;
    // When the current block and the `blocks - 1` whole blocks after it are all due (at least
    // the current block's deadline).
    std::chrono::nanoseconds deadlineAfterBlocks(std::uint64_t blocks) const;
    // After `samples` samples ran (the rest of the block, or what samplesDueAt gave), the rest
    // follows. When `now` is already more than maxCatchUpBlocks blocks past the next deadline
    // (or past the time blocks were deferred to, if later), the schedule starts afresh at `now`:
    // a stalled thread loses that time rather than running a burst of blocks to make it up.
    void advance(std::uint64_t samples, std::chrono::nanoseconds now);
    // Blocks due before `until` are put off to `until` on purpose (a rest): running them then,
    // back to back, is no stall.
    void deferUntil(std::chrono::nanoseconds until) { deferredUntil = until; }

    std::uint64_t getRestarts() const { return restarts; }
    std::chrono::nanoseconds blockDuration() const { return sinceBase(std::int64_t(blockSize)); }

private:
    // Time from `base` to sample `samples` after it; a sample before `base` is due at `base`.
    std::chrono::nanoseconds sinceBase(std::int64_t samples) const;

    const std::uint64_t sampleRate;
    const std::uint64_t blockSize;
    const std::uint64_t maxCatchUpBlocks;
    // Whole seconds move into `base`, so the sample count stays below one second and a block's
    // worth and the division is exact at any age. It counts the samples processed.
    std::chrono::nanoseconds base { 0 };
    std::uint64_t samplesSinceBase = 0;
    // Samples of the current block processed by its early parts.
    std::uint64_t blockFill = 0;
    std::uint64_t restarts = 0;
    std::chrono::nanoseconds deferredUntil = std::chrono::nanoseconds::min();
};

class PacedBlockThread
{
public:
    struct Settings
    {
        std::uint64_t sampleRate = 44100;
        std::uint64_t blockSize = 512;
        std::uint64_t maxCatchUpBlocks = 4;
        // An early block waits until at least this many samples are due, which bounds how
        // often a stream of requests can run a block.
        std::uint64_t minEarlyBlock = 32;
        // A rest waits this many blocks at once (8: 93 ms at 44.1 kHz); 1 never rests.
        std::uint64_t restBlocks = 8;
        // After a requested block the thread keeps to single blocks this many times before it
        // may rest again: what the request's sender writes after asking (other listeners of the
        // same change) is seen within them rather than a rest later.
        std::uint64_t blocksBeforeRest = 2;
    };

    // With no clock, the steady one.
    explicit PacedBlockThread(std::shared_ptr<IBlockClock> clock = nullptr);
    PacedBlockThread(std::shared_ptr<IBlockClock> clock, Settings settings);
    // Stops and joins the thread.
    ~PacedBlockThread();

    PacedBlockThread(const PacedBlockThread&) = delete;
    PacedBlockThread& operator=(const PacedBlockThread&) = delete;

    // Starts the thread, which calls `processBlock` with the number of samples of each block
    // until stopped: the block size, or fewer for an early block. Only once.
    // `atRest`, if given, is asked on the thread after each run of blocks whether the coming
    // blocks would change nothing unless a request comes; while it says so, the thread rests.
    void start(std::function<void(std::uint64_t)> processBlock, std::function<bool()> atRest = nullptr);
    // Asks for the samples already due to be processed now (once at least minEarlyBlock are)
    // instead of at the next block's deadline, and ends a rest: the whole blocks that came due
    // during it run first. Any thread; cheap. Requests coalesce until the thread begins its
    // next block, and those made on the thread itself (its blocks' own writes) are ignored.
    void requestEarlyBlock();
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
    std::function<void(std::uint64_t)> processBlock;
    std::function<bool()> atRest;
    std::thread engineThread;
    std::atomic<bool> earlyBlockRequested { false };
    std::atomic<bool> threadShouldRun { false };
    std::atomic<bool> threadHasStopped { true };
    std::atomic<std::uint64_t> scheduleRestarts { 0 };
    std::mutex controlMutex; // serialises start and stop
    bool started = false;    // under controlMutex
};

} // namespace Tessvar
