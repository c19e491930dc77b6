#include "extras/Timer.h"
#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using Tessvar::Timer;

namespace
{
using OvfTest::eventually;

// Gives a thread that should have left the chance to misbehave before an absence is checked.
void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Runs `fn` on a thread of its own and reports whether it returned; the bound lies far beyond
// any expected delay and only ends a failing test, whose thread is then left behind (so `fn`
// must own what it uses).
bool returnsInTheEnd(std::function<void()> fn)
{
    auto done = std::make_shared<std::promise<void>>();
    auto returned = done->get_future();
    std::thread([fn = std::move(fn), done] {
        fn();
        done->set_value();
    }).detach();
    return returned.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

constexpr int anHour = 60 * 60 * 1000;
} // namespace

TEST(Timer, IntervalStopsCallingOnceDestroyed)
{
    for (int ms : { 0, 1, 150 })
    {
        SCOPED_TRACE(ms);
        std::atomic<int> calls { 0 };
        std::atomic<bool> inside { false };
        std::atomic<bool> destroyed { false };
        std::atomic<bool> calledAfterDestruction { false };
        auto timer = std::make_unique<Timer>();
        timer->setInterval(
            [&] {
                if (destroyed.load())
                    calledAfterDestruction = true;
                inside = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++calls;
                inside = false;
            },
            ms);
        ASSERT_TRUE(eventually([&] { return calls.load() >= 2; }));
        EXPECT_TRUE(timer->isRunning());
        // With 0 ms the thread is usually inside a call here, with 150 ms asleep: the
        // destructor waits for the call or the sleep to end.
        timer.reset();
        destroyed = true;
        EXPECT_FALSE(inside.load());
        const int afterDestruction = calls.load();
        settle();
        EXPECT_EQ(calls.load(), afterDestruction);
        EXPECT_FALSE(calledAfterDestruction.load());
    }
}

// A stop must not wait out the period: owners stop and restart their timers on the message
// thread whenever an editor is rebuilt. With an hour to sleep, a stop that waits for the sleep
// to end never returns within the bound.
TEST(Timer, StopWakesASleepingThreadAndNothingIsCalled)
{
    struct Case
    {
        const char* name;
        std::function<void(Timer&, std::function<void()>)> start;
        std::function<void(std::unique_ptr<Timer>&)> stop;
    };
    const auto interval = [](Timer& t, std::function<void()> fn) { t.setInterval(fn, anHour); };
    const auto timeout = [](Timer& t, std::function<void()> fn) { t.setTimeout(std::move(fn), anHour); };
    // Never signalled: the thread sleeps without timeout.
    const auto signalled = [](Timer& t, std::function<void()> fn) { t.setSignalled(fn, anHour); };
    const Case cases[] = {
        { "signalled, stop", signalled, [](auto& t) { t->stop(); } },
        { "signalled, destructor", signalled, [](auto& t) { t.reset(); } },
        { "signalled, restart", signalled, [](auto& t) { t->setInterval([] {}, anHour); } },
        { "interval, stop", interval, [](auto& t) { t->stop(); } },
        { "interval, destructor", interval, [](auto& t) { t.reset(); } },
        { "interval, restart", interval, [](auto& t) { t->setTimeout([] {}, anHour); } },
        { "timeout, stop", timeout, [](auto& t) { t->stop(); } },
        { "timeout, destructor", timeout, [](auto& t) { t.reset(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto timer = std::make_shared<std::unique_ptr<Timer>>(std::make_unique<Timer>());
        c.start(**timer, [calls] { ++*calls; });
        EXPECT_TRUE(returnsInTheEnd([timer, stop = c.stop] {
            stop(*timer);
            timer->reset();
        }));
        settle();
        EXPECT_EQ(calls->load(), 0);
    }
}

TEST(Timer, RestartNeverRunsTwoFunctionsAtOnce)
{
    std::atomic<int> active { 0 };
    std::atomic<bool> overlap { false };
    std::atomic<bool> insideA { false };
    std::atomic<int> callsA { 0 }, callsB { 0 };
    auto body = [&](std::atomic<int>& calls, std::atomic<bool>* inside) {
        if (active.fetch_add(1) != 0)
            overlap = true;
        if (inside)
            *inside = true;
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (inside)
            *inside = false;
        active.fetch_sub(1);
    };

    Timer timer;
    timer.setInterval([&] { body(callsA, &insideA); }, 0);
    ASSERT_TRUE(eventually([&] { return insideA.load(); }));
    // The first function is in the middle of a call: the restart waits for it to finish.
    timer.setInterval([&] { body(callsB, nullptr); }, 1);
    EXPECT_FALSE(insideA.load());
    const int finalA = callsA.load();
    ASSERT_TRUE(eventually([&] { return callsB.load() >= 5; }));
    timer.setTimeout([&] { body(callsB, nullptr); }, 0);
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(callsA.load(), finalA);
    EXPECT_FALSE(overlap.load());
}

TEST(Timer, TimeoutCallsOnceAndStaysMarkedRunning)
{
    std::atomic<int> calls { 0 };
    Timer timer;
    timer.setTimeout([&] { ++calls; }, 1);
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    EXPECT_TRUE(timer.isRunning());
    settle();
    timer.stop();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(timer.isRunning());
}

TEST(Timer, PendingTimeoutIsCancelled)
{
    std::atomic<int> calls { 0 };
    {
        Timer timer;
        timer.setTimeout([&] { ++calls; }, 1000);
    } // cuts the delay short and leaves without calling
    EXPECT_EQ(calls.load(), 0);

    std::atomic<int> replacement { 0 };
    Timer timer;
    timer.setTimeout([&] { ++calls; }, 1000);
    timer.setTimeout([&] { ++replacement; }, 0);
    ASSERT_TRUE(eventually([&] { return replacement.load() == 1; }));
    timer.stop();
    EXPECT_EQ(calls.load(), 0);
}

TEST(Timer, FailingFunctionPrintsTimerError)
{
    struct Case
    {
        bool interval;
        std::function<void()> fn;
        std::string printed;
    };
    const Case cases[] = {
        { true, [] { throw std::runtime_error("device gone"); }, "Timer Error: device gone\n" },
        { true, std::function<void()>(), "Timer Error: bad_function_call\n" },
        { false, [] { throw std::logic_error("late"); }, "Timer Error: late\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.printed);
        std::atomic<int> calls { 0 };
        auto counted = [&calls, fn = c.fn] {
            ++calls;
            fn();
        };
        Timer timer;
        testing::internal::CaptureStdout();
        if (c.interval)
            timer.setInterval(counted, 0);
        else
            timer.setTimeout(counted, 0);
        const bool called = eventually([&] { return calls.load() == 1; });
        settle();
        // The thread has ended, but the timer counts as running until it is stopped.
        EXPECT_TRUE(timer.isRunning());
        timer.stop();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(called);
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(calls.load(), 1) << "the failing thread must end";
    }
}

TEST(Timer, StartedOrDestroyedFromItsOwnFunction)
{
    std::atomic<int> callsA { 0 }, callsB { 0 };
    {
        Timer timer;
        timer.setInterval(
            [&] {
                if (++callsA == 1)
                    timer.setInterval([&] { ++callsB; }, 0);
            },
            0);
        ASSERT_TRUE(eventually([&] { return callsB.load() >= 3; }));
        settle();
    }
    EXPECT_EQ(callsA.load(), 1) << "the restarted thread must leave after its call";

    std::atomic<bool> done { false };
    auto* timer = new Timer;
    timer->setTimeout(
        [&] {
            delete timer;
            done = true;
        },
        0);
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    settle();
}

namespace
{
// A function that counts its calls and can be held inside a call until released.
struct HeldFunction
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false };
    std::atomic<bool> hold { false };

    std::function<void()> fn()
    {
        return [this] {
            inside = true;
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++calls;
            inside = false;
        };
    }
};
} // namespace

TEST(Timer, SignalledRunsOncePerBurstAndAgainForASignalDuringItsRun)
{
    HeldFunction f;
    f.hold = true;
    Timer timer;
    // A burst before the start: one run after it.
    for (int i = 0; i < 5; ++i)
        timer.signal();
    timer.setSignalled(f.fn(), 1);
    ASSERT_TRUE(eventually([&] { return f.inside.load(); }));
    // A burst during the run: exactly one more run, after the interval.
    for (int i = 0; i < 5; ++i)
        timer.signal();
    f.hold = false;
    ASSERT_TRUE(eventually([&] { return f.calls.load() == 2; }));
    settle();
    EXPECT_EQ(f.calls.load(), 2) << "nothing signalled since the second run began";

    // Asleep without timeout now: a signal wakes it for one run.
    f.hold = true;
    timer.signal();
    ASSERT_TRUE(eventually([&] { return f.inside.load(); }));
    f.hold = false;
    ASSERT_TRUE(eventually([&] { return f.calls.load() == 3; }));
    settle();
    EXPECT_EQ(f.calls.load(), 3);
    EXPECT_TRUE(timer.isRunning());
}

// Owners stop their timers while the processing thread may still signal them.
TEST(Timer, SignalledNeverRunsAfterStop)
{
    HeldFunction f;
    Timer timer;
    timer.setSignalled(f.fn(), 1);
    f.hold = true;
    timer.signal();
    ASSERT_TRUE(eventually([&] { return f.inside.load(); }));
    timer.signal(); // pending when the stop comes
    std::thread stopper([&] { timer.stop(); });
    settle();
    f.hold = false;
    stopper.join();
    EXPECT_FALSE(f.inside.load());
    EXPECT_EQ(f.calls.load(), 1);
    for (int i = 0; i < 3; ++i)
        timer.signal();
    settle();
    EXPECT_EQ(f.calls.load(), 1);
    EXPECT_FALSE(timer.isRunning());

    // The signals given while stopped are one run of the next start; a start of another kind
    // ignores them.
    timer.setInterval([] {}, anHour);
    timer.setSignalled(f.fn(), anHour);
    ASSERT_TRUE(eventually([&] { return f.calls.load() == 2; }));

    // Stopped from its own function while signalled again: the thread leaves after the call.
    std::atomic<int> calls { 0 };
    timer.setSignalled(
        [&] {
            ++calls;
            timer.signal();
            timer.stop();
        },
        0);
    timer.signal();
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    settle();
    EXPECT_EQ(calls.load(), 1);
}
