#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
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

    bool isRunning() const { return running.load(); }

private:
    static void sleepFor(std::int64_t ms);

    std::mutex controlMutex; // serialises starts and stops
    std::atomic<bool> running { false };
    std::thread thread;
    std::atomic<std::int64_t> interval { 0 };
};

} // namespace Tessvar
