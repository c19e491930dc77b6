#pragma once

#include "app/ui/TickSource.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace orvalund
{

// Hands page writes on from any thread, the processing thread included: a request only flags
// the parts to write (a short lock, no allocation, no waiting) and wakes the relay's own
// thread, which passes everything flagged since its last run to `dispatch` in one call. Its
// owner's dispatch posts that to the message thread, once per batch.
//
// It can also time one flash: light() flags it lit, arm() sets its end, and when the end has
// come the relay clears it and dispatches `flashPart`. The clock is steady time, or with
// TickSource::manual one that only advance() moves.
class PageRelay
{
public:
    PageRelay(TickSource clock, std::function<void(std::uint32_t)> dispatch, std::uint32_t flashPart = 0,
              std::function<void()> cancelledFlash = {});
    // Stops the thread; a flash still lit calls `cancelledFlash`, since nothing ends it now.
    ~PageRelay();

    PageRelay(const PageRelay&) = delete;
    PageRelay& operator=(const PageRelay&) = delete;

    // Any thread; never waits beyond a short lock, never allocates.
    void request(std::uint32_t parts);
    // Lights the flash and cancels its end until arm() sets it.
    void light();
    void arm(int milliseconds);
    bool isLit() const { return lit.load(); }

    // Moves the manual clock on and returns once the relay has handled everything due.
    void advance(int milliseconds);
    // Returns once everything requested so far has been dispatched.
    void flush();

private:
    std::int64_t _nowLocked() const;
    void _run();

    const TickSource clock;
    const std::function<void(std::uint32_t)> dispatch;
    const std::uint32_t flashPart;
    const std::function<void()> cancelledFlash;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::atomic<std::uint32_t> pending { 0 };
    std::atomic<bool> lit { false };
    // Milliseconds of the clock; -1 while no flash is timed.
    std::int64_t flashEnd = -1;
    std::int64_t manualNow = 0;
    std::uint64_t wakeSerial = 0;
    std::uint64_t doneSerial = 0;
    bool stopping = false;
    // Last: started once everything above exists.
    std::thread thread;
};

} // namespace orvalund
