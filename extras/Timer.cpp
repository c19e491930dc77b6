#include "Timer.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace Tessvar
{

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
    running.store(false);
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // stopped from its own function: it leaves after returning
    else
        thread.join();
}

void Timer::setInterval(const std::function<void()>& fn, int ms)
{
    interval.store(ms);
    stop();
    std::lock_guard<std::mutex> lock(controlMutex);
    running.store(true);
    thread = std::thread([this, fn] {
        const std::int64_t period = interval.load();
        try
        {
            if (period <= 0)
            {
                while (running.load())
                    fn();
            }
            else
            {
                sleepFor(period);
                while (running.load())
                {
                    fn();
                    sleepFor(period);
                }
            }
        }
        catch (const std::exception& e)
        {
            std::printf("Timer Error: %s\n", e.what());
            std::fflush(stdout);
        }
    });
}

void Timer::setTimeout(std::function<void()> fn, int ms)
{
    stop();
    std::lock_guard<std::mutex> lock(controlMutex);
    running.store(true);
    thread = std::thread([this, fn = std::move(fn), ms] {
        if (ms > 0)
            sleepFor(ms);
        if (!running.load())
            return;
        try
        {
            fn();
        }
        catch (const std::exception& e)
        {
            std::printf("Timer Error: %s\n", e.what());
            std::fflush(stdout);
        }
    });
}

} // namespace Tessvar
