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

// An interval, signalled or one-shot timer on a thread of its own. A new start and the
// destructor stop the running thread and join it, so the function never runs after they return.
class Timer
{
public:
    Timer();
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setInterval(const std::function<void()>& fn, int ms);
    void setTimeout(std::function<void()> fn, int ms);
    // Runs `fn` once after signal(), then waits `ms` (the ceiling of its rate) and runs it
    // again only if signalled meanwhile; otherwise the thread sleeps until the next signal,
    // with no timeout. A signal given before the start is run once after it.
    void setSignalled(const std::function<void()>& fn, int ms);

    // Any thread, the processing thread included: no lock, no allocation, and a system call
    // only when the thread sleeps waiting for a signal. Harmless while not running.
    void signal()
    {
        const std::uint32_t before = signalWord.fetch_or(signalledBit);
        if ((before & sleepingBit) != 0 && (before & signalledBit) == 0)
            _wakeSleeper();
    }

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
    // Stops the running thread and runs `body` on a new one with a control of its own; an
    // exception leaving `body` is reported. Under controlMutex.
    void _startLocked(std::function<void(ThreadControl&)> body);
    // The signalled thread's sleep: returns false once stopped.
    bool _waitForSignal(const ThreadControl& control);
    // The thread sleeps while the word still reads `word`, and is woken by _wakeSleeper after
    // a change: the word's own wait, a futex on Linux. On Windows the C++ runtime's atomic wait
    // (MinGW's GCC 12) sleeps on a shared condition variable that misses a notify given between
    // its check and its sleep: a stopped thread never left, and signals were lost. There the
    // thread sleeps on an auto-reset event of the system's own, which keeps a wake-up given
    // before the sleep.
    void _sleepWhile(std::uint32_t word);
    void _wakeSleeper();

    // Signalled mode: `signalledBit` is set by signal() and cleared by the thread before each
    // run; `sleepingBit` is set while the thread waits without timeout, so a signal that
    // finds it clear makes no system call; `stoppedBit` wakes the thread for a stop. Kept by
    // the timer, not by one thread, so that a signal never races a restart's allocation.
    static constexpr std::uint32_t signalledBit = 1;
    static constexpr std::uint32_t sleepingBit = 2;
    static constexpr std::uint32_t stoppedBit = 4;
    std::atomic<std::uint32_t> signalWord { 0 };
#ifdef _WIN32
    void* wakeEvent = nullptr;
#endif

    std::mutex controlMutex; // serialises starts and stops
    std::atomic<bool> running { false };
    std::thread thread;
    std::atomic<std::int64_t> interval { 0 };
    std::shared_ptr<ThreadControl> threadControl;
};

} // namespace Tessvar
