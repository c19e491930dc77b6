#include "Timer.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace Tessvar
{

namespace
{
void reportError(const std::exception& e)
{
    std::printf("Timer Error: %s\n", e.what());
    std::fflush(stdout);
}
} // namespace

Timer::~Timer()
{
    stop();
}

void Timer::sleepFor(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::seconds(ms / 1000) + std::chrono::nanoseconds((ms % 1000) * 1000000));
}

void Timer::stop()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    _stopLocked();
}

void Timer::_stopLocked()
{
    running.store(false);
    if (threadRunning)
        threadRunning->store(false);
    threadRunning.reset();
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // stopped from its own function: it leaves after that call returns
    else
        thread.join();
}

void Timer::setInterval(const std::function<void()>& fn, int ms)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    interval.store(ms);
    _stopLocked();
    running.store(true);
    auto live = std::make_shared<std::atomic<bool>>(true);
    threadRunning = live;
    // The period is fixed for this thread; a later setInterval starts a new one.
    const std::int64_t period = interval.load();
    thread = std::thread([live, fn, period] {
        try
        {
            if (period <= 0)
            {
                while (live->load())
                    fn();
            }
            else
            {
                sleepFor(period);
                while (live->load())
                {
                    fn();
                    sleepFor(period);
                }
            }
        }
        catch (const std::exception& e)
        {
            reportError(e);
        }
    });
}

void Timer::setTimeout(std::function<void()> fn, int ms)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    _stopLocked();
    running.store(true);
    auto live = std::make_shared<std::atomic<bool>>(true);
    threadRunning = live;
    thread = std::thread([live, fn = std::move(fn), ms] {
        if (ms > 0)
            sleepFor(ms);
        if (!live->load())
            return;
        try
        {
            fn();
        }
        catch (const std::exception& e)
        {
            reportError(e);
        }
    });
}

} // namespace Tessvar
