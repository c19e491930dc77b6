/*
 * Runs one worker thread that collects part flags from other threads and hands them to a callback
 * in batches, merging the end of a timed flash into the same batch. Callers change the flags, the
 * flash end or the manual clock and wake the worker; _run() takes what is due, dispatches it and
 * publishes `doneSerial`, for which advance() waits. The mutex guards the clock, the flash end,
 * the serials and the stop flag.
 */
#include "app/ui/PageRelay.h"

#include <chrono>

namespace orvalund
{

PageRelay::PageRelay(TickSource c, std::function<void(std::uint32_t)> d, std::uint32_t flash,
                     std::function<void()> cancelled)
    : clock(c),
      dispatch(std::move(d)),
      flashPart(flash),
      cancelledFlash(std::move(cancelled)),
      thread([this] { _run(); })
{
}

PageRelay::~PageRelay()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    // A flash that can no longer end would leave the trigger buttons lit.
    if (lit.exchange(false) && cancelledFlash)
        cancelledFlash();
}

std::int64_t PageRelay::_nowLocked() const
{
    if (clock == TickSource::manual)
        return manualNow;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PageRelay::request(std::uint32_t parts)
{
    pending.fetch_or(parts);
    {
        // Taken so that the worker cannot miss the request between its check and its wait.
        std::lock_guard<std::mutex> lock(mutex);
    }
    wake.notify_one();
}

void PageRelay::light()
{
    std::lock_guard<std::mutex> lock(mutex);
    lit.store(true);
    flashEnd = -1;
}

void PageRelay::arm(int milliseconds)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        flashEnd = _nowLocked() + milliseconds;
    }
    wake.notify_one();
}

void PageRelay::advance(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    manualNow += milliseconds;
    const std::uint64_t serial = ++wakeSerial;
    wake.notify_one();
    done.wait(lock, [&] { return doneSerial >= serial || stopping; });
}

void PageRelay::flush()
{
    advance(0);
}

void PageRelay::_run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        if (stopping)
            return;
        // Copied before the flags are taken: if advance() raises the serial from 4 to 5 during
        // this round, the round publishes 4 and another one must follow.
        const std::uint64_t serial = wakeSerial;
        std::uint32_t parts = pending.exchange(0);
        if (flashEnd >= 0 && _nowLocked() >= flashEnd)
        {
            flashEnd = -1;
            lit.store(false);
            parts |= flashPart;
        }
        if (parts != 0)
        {
            // Released because request(), light() and arm() take this mutex and must not wait for
            // a slow dispatch.
            lock.unlock();
            dispatch(parts);
            lock.lock();
        }
        if (serial > doneSerial)
        {
            doneSerial = serial;
            done.notify_all();
        }
        if (stopping || pending.load() != 0 || wakeSerial != doneSerial)
            continue;
        if (flashEnd >= 0 && clock == TickSource::timer)
        {
            using namespace std::chrono;
            wake.wait_until(lock, steady_clock::time_point(milliseconds(flashEnd)));
        }
        else if (!(flashEnd >= 0 && _nowLocked() >= flashEnd))
        {
            // No timeout is needed on the manual clock, as advance() notifies. An end already
            // reached skips the wait, since a wake sent during the dispatch is lost.
            wake.wait(lock);
        }
    }
}

} // namespace orvalund
