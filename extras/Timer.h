#pragma once

#include <atomic>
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

    // Clears the running flag and waits for the thread to leave.
    void stop();

    // Stays set after a one-shot call or a failed interval function until the next stop.
    bool isRunning() const { return running.load(); }

private:
    static void sleepFor(std::int64_t ms);
    void _stopLocked();

    std::mutex controlMutex; // serialises starts and stops
    std::atomic<bool> running { false };
    std::thread thread;
    std::atomic<std::int64_t> interval { 0 };
    // The current thread's own go-on flag. The thread touches nothing of the timer but this
    // shared flag, so a thread that is stopped from its own function can be let go safely.
    std::shared_ptr<std::atomic<bool>> threadRunning;
};

} // namespace Tessvar
