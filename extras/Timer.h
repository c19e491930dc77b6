#pragma once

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

// An interval or one-shot timer on a thread of its own. A new start and the destructor
// stop the running thread and join it, so the function never runs after they return.
class Timer
{
public:
    Timer() = default;
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setInterval(const std::function<void()>& fn, int ms);
    void setTimeout(std::function<void()> fn, int ms);

    // Clears the running flag, wakes the thread from its sleep and waits for it to leave
    // (for a call in progress to end, never for the rest of a period).
    void stop();

    // Stays set after a one-shot call or a failed interval function until the next stop.
    bool isRunning() const { return running.load(); }

private:
    // What one timer thread shares with the timer: its go-on flag and the wake-up of its
    // sleeps. The thread touches nothing else of the timer, so a thread that is stopped from
    // its own function can be let go safely.
    class ThreadControl
    {
    public:
        bool isLive() const { return live.load(); }
        // Sleeps `ms` milliseconds unless stopped first; returns whether the thread goes on.
        bool sleepFor(std::int64_t ms);
        void stop();

    private:
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> live { true };
    };

    void _stopLocked();

    std::mutex controlMutex; // serialises starts and stops
    std::atomic<bool> running { false };
    std::thread thread;
    std::atomic<std::int64_t> interval { 0 };
    std::shared_ptr<ThreadControl> threadControl;
};

} // namespace Tessvar
