#include "extras/Timer.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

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

bool Timer::ThreadControl::sleepFor(std::int64_t ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_until(lock, until, [this] { return !live.load(); });
    return live.load();
}

void Timer::ThreadControl::stop()
{
    {
        // Under the lock, so that a thread about to sleep cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex);
        live.store(false);
    }
    wake.notify_all();
}

Timer::Timer()
{
#ifdef _WIN32
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wakeEvent == nullptr)
        throw std::runtime_error("Timer: no wake-up event");
#endif
}

Timer::~Timer()
{
    stop();
#ifdef _WIN32
    CloseHandle(wakeEvent);
#endif
}

void Timer::_sleepWhile(std::uint32_t word)
{
#ifdef _WIN32
    // A wake-up given since the word was read is kept by the event; a stale one only makes
    // the caller read the word once more.
    if (signalWord.load() == word)
        WaitForSingleObject(wakeEvent, INFINITE);
#else
    signalWord.wait(word);
#endif
}

void Timer::_wakeSleeper()
{
#ifdef _WIN32
    SetEvent(wakeEvent);
#else
    signalWord.notify_all();
#endif
}

void Timer::stop()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    _stopLocked();
}

void Timer::_stopLocked()
{
    running.store(false);
    if (threadControl)
        threadControl->stop();
    // A signalled thread sleeping on the word: the stop bit wakes it.
    if ((signalWord.fetch_or(stoppedBit) & sleepingBit) != 0)
        _wakeSleeper();
    threadControl.reset();
    if (thread.joinable())
    {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // stopped from its own function: it leaves after that call returns
        else
            thread.join();
    }
    // The thread has left or never touches the word again (it sees its control stopped after
    // the call); a signal given meanwhile is kept for the next start.
    signalWord.fetch_and(signalledBit);
}

bool Timer::_waitForSignal(const ThreadControl& control)
{
    std::uint32_t word = signalWord.load();
    for (;;)
    {
        if ((word & stoppedBit) != 0 || !control.isLive())
            return false;
        if ((word & signalledBit) != 0)
        {
            // Cleared before the run, so a signal during it runs the function again.
            signalWord.fetch_and(~(signalledBit | sleepingBit));
            return true;
        }
        if ((word & sleepingBit) == 0)
        {
            if (!signalWord.compare_exchange_weak(word, word | sleepingBit))
                continue;
            word |= sleepingBit;
        }
        _sleepWhile(word);
        word = signalWord.load();
    }
}

void Timer::_startLocked(std::function<void(ThreadControl&)> body)
{
    _stopLocked();
    running.store(true);
    auto control = std::make_shared<ThreadControl>();
    threadControl = control;
    thread = std::thread([control, body = std::move(body)] {
        try
        {
            body(*control);
        }
        catch (const std::exception& e)
        {
            reportError(e);
        }
    });
}

void Timer::setInterval(const std::function<void()>& fn, int ms)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    interval.store(ms);
    // The period is fixed for this thread; a later setInterval starts a new one.
    const std::int64_t period = ms;
    _startLocked([fn, period](ThreadControl& control) {
        if (period <= 0)
        {
            while (control.isLive())
                fn();
        }
        else
        {
            while (control.sleepFor(period))
                fn();
        }
    });
}

void Timer::setSignalled(const std::function<void()>& fn, int ms)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    interval.store(ms);
    const std::int64_t period = ms;
    // The thread touches the timer's signal word only while its control is live: a stop from
    // its own function lets it go without it, and any other stop joins it first.
    _startLocked([this, fn, period](ThreadControl& control) {
        while (_waitForSignal(control))
        {
            fn();
            if (!control.isLive() || (period > 0 && !control.sleepFor(period)))
                break;
        }
    });
}

void Timer::setTimeout(std::function<void()> fn, int ms)
{
    std::lock_guard<std::mutex> lock(controlMutex);
    _startLocked([fn = std::move(fn), ms](ThreadControl& control) {
        if (ms > 0 ? !control.sleepFor(ms) : !control.isLive())
            return;
        fn();
    });
}

} // namespace Tessvar
