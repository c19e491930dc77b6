#pragma once

// A stand-in for the paced thread's steady clock. Time moves only when the test says so:
// either every wait jumps straight to its deadline (`jumpToDeadlines`), or waits block until
// the test advances the time past their deadline. An interrupt ends a wait without moving time.

#include "extras/PacedBlockThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace OvfTest
{

class FakeBlockClock final : public Tessvar::IBlockClock
{
public:
    explicit FakeBlockClock(std::chrono::nanoseconds start, bool jumpToDeadlines) : t(start), jump(jumpToDeadlines) {}

    std::chrono::nanoseconds now() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return t;
    }

    void waitUntil(std::chrono::nanoseconds deadline) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        deadlines.push_back(deadline);
        ++waits;
        if (jump)
        {
            if (!woken && !interrupted && deadline > t)
                t = deadline;
            interrupted = false;
            return;
        }
        changed.wait(lock, [&] { return woken || interrupted || t >= deadline; });
        interrupted = false;
    }

    void wake() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        woken = true;
        ++wakes;
        changed.notify_all();
    }

    void interrupt() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        interrupted = true;
        ++interrupts;
        changed.notify_all();
    }

    // The block being processed takes this long.
    void advance(std::chrono::nanoseconds by)
    {
        std::lock_guard<std::mutex> lock(mutex);
        t += by;
        changed.notify_all();
    }

    // Lets the wait in progress end: time moves to its deadline.
    void reachLastDeadline()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!deadlines.empty() && deadlines.back() > t)
            t = deadlines.back();
        changed.notify_all();
    }

    std::vector<std::chrono::nanoseconds> getDeadlines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return deadlines;
    }
    std::uint64_t getWaits()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waits;
    }
    bool wasWoken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return woken;
    }
    std::uint64_t getInterrupts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return interrupts;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::nanoseconds t;
    const bool jump;
    bool woken = false;
    bool interrupted = false;
    std::uint64_t waits = 0;
    std::uint64_t interrupts = 0;
    std::uint64_t wakes = 0;
    std::vector<std::chrono::nanoseconds> deadlines;
};

} // namespace OvfTest
