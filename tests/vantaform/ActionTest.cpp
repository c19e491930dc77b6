/*
 * Checks the subscription link between actions and functions from both ends: performing an action
 * calls its subscribers newest first, and destroying, copying or moving either side must leave no
 * stale link. The tests observe this through side effects, namely a shared call log or a counter
 * captured by the subscribed lambdas, and through subscriberCount(). Expected counts depend on
 * which operations call a function at once (subscribeTo, SubscribeActionFunction, copying or
 * moving an action) and which merely register it (the WithoutUpdate forms). The last test repeats
 * the checks with several threads performing one action while subscribers come and go.
 */
#include "framework/core/Action.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Vantaform::Action;
using Vantaform::ActionFunction;
using Vantaform::SubscribeActionFunction;
using Vantaform::SubscribeWithoutUpdateToActionFunction;

namespace
{
// Functions that write their name into a shared log when called.
struct CallLog
{
    std::vector<std::string> calls;

    std::function<void()> recorder(const std::string& name)
    {
        // The lambda keeps a pointer to this log, so the log must outlive every function built
        // from it and must not move. The tests declare it before their functions, which are
        // therefore destroyed first. The name is copied because the argument is usually a
        // temporary.
        return [this, name] { calls.push_back(name); };
    }
    void clear() { calls.clear(); }
};
} // namespace

TEST(Action, PerformWithoutFunctionsPrintsNothing)
{
    // Capture starts before the action is built, so output from its constructor would fail the
    // test too.
    testing::internal::CaptureStdout();
    Action a;
    a.perform();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Action, CallsMostRecentlySubscribedFirst)
{
    CallLog log;
    Action a;
    ActionFunction f1(log.recorder("f1")), f2(log.recorder("f2")), f3(log.recorder("f3"));
    f1.subscribeWithoutUpdateTo(a);
    f2.subscribeWithoutUpdateTo(a);
    f3.subscribeWithoutUpdateTo(a);
    EXPECT_TRUE(log.calls.empty());

    a.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "f3", "f2", "f1" }));

    // Subscribing again neither adds a second call nor moves the function.
    log.clear();
    f1.subscribeWithoutUpdateTo(a);
    a.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "f3", "f2", "f1" }));

    // One unsubscribe is enough to remove a function subscribed twice.
    log.clear();
    f1.unsubscribeFrom(a);
    a.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "f3", "f2" }));

    // Unsubscribing from an action the function is not subscribed to changes nothing.
    Action other;
    f2.unsubscribeFrom(other);
    log.clear();
    a.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "f3", "f2" }));
}

TEST(Action, SubscribeToCallsOnceAfterLocksAreReleased)
{
    Action a;
    int calls = 0;
    ActionFunction f;
    // Subscribing another function to the same action from inside fn needs the action's
    // mutex and the function's own one; it would deadlock if either were still held.
    ActionFunction other([] {});
    // fn is assigned after construction because the lambda subscribes f itself. That inner call
    // finds f already subscribed, so it adds no entry.
    f.fn = [&] {
        ++calls;
        other.subscribeWithoutUpdateTo(a);
        other.unsubscribeFrom(a);
        f.subscribeWithoutUpdateTo(a);
    };
    f.subscribeTo(a);
    EXPECT_EQ(calls, 1);

    ActionFunction g([&] { ++calls; });
    g.subscribeWithoutUpdateTo(a);
    EXPECT_EQ(calls, 1);

    // Constructing s calls its own function and not the earlier subscribers: the count goes from 1
    // to 2, although f and g are also subscribed to a and would raise it further.
    SubscribeActionFunction s(a, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    SubscribeWithoutUpdateToActionFunction w(a, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST(Action, SubscribeToVectorSkipsNullEntries)
{
    Action a, b;
    int calls = 0;
    ActionFunction f([&] { ++calls; });
    // One call per non-null entry gives 2. The performs below add one call each, which shows that
    // f really was registered with both actions.
    f.subscribeTo(std::vector<Action*> { &a, nullptr, &b, nullptr });
    EXPECT_EQ(calls, 2);

    calls = 0;
    a.perform();
    b.perform();
    EXPECT_EQ(calls, 2);

    ActionFunction g([&] { ++calls; });
    g.subscribeTo(std::vector<Action*> { nullptr });
    g.subscribeTo(std::vector<Action*> {});
    EXPECT_EQ(calls, 2);
}

TEST(Action, DestroyingAFunctionUnsubscribesItEverywhere)
{
    CallLog log;
    Action a, b;
    ActionFunction keep(log.recorder("keep"));
    keep.subscribeWithoutUpdateTo(a);
    keep.subscribeWithoutUpdateTo(b);
    {
        ActionFunction gone(log.recorder("gone"));
        gone.subscribeWithoutUpdateTo(a);
        gone.subscribeWithoutUpdateTo(b);
    }
    a.perform();
    b.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "keep", "keep" }));
    EXPECT_EQ(a.subscriberCount(), 1u);
    EXPECT_EQ(b.subscriberCount(), 1u);
}

TEST(Action, DestroyingAnActionLeavesItsFunctionsOnTheOtherActions)
{
    int calls = 0;
    Action kept;
    // Heap allocation lets the test choose the order of destruction: the action gone first, then
    // the functions, while kept and later still exist to be counted.
    auto f1 = std::make_unique<ActionFunction>([&] { ++calls; });
    auto f2 = std::make_unique<ActionFunction>([&] { ++calls; });
    {
        auto gone = std::make_unique<Action>();
        f1->subscribeWithoutUpdateTo(*gone);
        f1->subscribeWithoutUpdateTo(kept);
        f2->subscribeWithoutUpdateTo(*gone);
        gone.reset();
    }
    kept.perform();
    EXPECT_EQ(calls, 1);

    // Neither the later subscriptions nor the destructors may touch the destroyed action
    // (AddressSanitizer reports it if they do).
    Action later;
    f2->subscribeWithoutUpdateTo(later);
    later.perform();
    EXPECT_EQ(calls, 2);
    f1.reset();
    f2.reset();
    EXPECT_EQ(kept.subscriberCount(), 0u);
    EXPECT_EQ(later.subscriberCount(), 0u);
}

TEST(Action, ThrowingFunctionLeavesPerformAndReleasesTheMutex)
{
    CallLog log;
    Action a;
    ActionFunction first(log.recorder("first"));
    first.subscribeWithoutUpdateTo(a);
    bool fail = true;
    // Subscribed last, so called first; its exception therefore prevents the call to first.
    ActionFunction thrower([&] {
        log.calls.push_back("thrower");
        if (fail)
            throw std::runtime_error("boom");
    });
    thrower.subscribeWithoutUpdateTo(a);

    EXPECT_THROW(a.perform(), std::runtime_error);
    // The earlier subscribed function, called after the thrower, was skipped.
    EXPECT_EQ(log.calls, (std::vector<std::string> { "thrower" }));

    fail = false;
    log.clear();
    // This second perform would block or fail if the exception had left the mutex locked.
    a.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "thrower", "first" }));

    ActionFunction empty(nullptr);
    EXPECT_THROW(empty._update(), std::bad_function_call);
    // Registering without an update does not call the empty function, so nothing throws until
    // perform reaches it. As the newest subscriber it throws before the other two can log.
    empty.subscribeWithoutUpdateTo(a);
    EXPECT_THROW(a.perform(), std::bad_function_call);
    empty.unsubscribeFrom(a);
    log.clear();
    a.perform();
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(Action, ThrowingFirstCallDestroysTheHalfBuiltFunction)
{
    Action a;
    // The destructor of a class does not run when its constructor throws, so the subscription made
    // before the first call has to be undone some other way.
    EXPECT_THROW(SubscribeActionFunction(a, [] { throw std::runtime_error("first call"); }), std::runtime_error);
    EXPECT_EQ(a.subscriberCount(), 0u);
    a.perform(); // would call into the destroyed function otherwise
}

TEST(Action, CopyConstructionSubscribesEveryFunctionToBoth)
{
    int c1 = 0, c2 = 0;
    Action source;
    ActionFunction f1([&] { ++c1; }), f2([&] { ++c2; });
    f1.subscribeWithoutUpdateTo(source);
    f2.subscribeWithoutUpdateTo(source);

    // Copying calls each function once, so both counters go from 0 to 1. One perform on each
    // action then brings them to 3.
    auto copy = std::make_unique<Action>(source);
    EXPECT_EQ(c1, 1);
    EXPECT_EQ(c2, 1);
    source.perform();
    copy->perform();
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(c2, 3);

    // Both actions stay independent: destroying the copy leaves the source's subscriptions.
    copy.reset();
    source.perform();
    EXPECT_EQ(c1, 4);
    EXPECT_EQ(c2, 4);
}

TEST(Action, CopyAssignmentAddsTheSourceFunctions)
{
    CallLog log;
    Action source, target;
    ActionFunction s(log.recorder("s")), t(log.recorder("t"));
    s.subscribeWithoutUpdateTo(source);
    t.subscribeWithoutUpdateTo(target);

    // Only the function added by the assignment is called; t, already on the target, is not. Since
    // s joined the target later than t, it runs first there.
    target = source;
    EXPECT_EQ(log.calls, (std::vector<std::string> { "s" }));
    log.clear();
    target.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "s", "t" }));
    log.clear();
    source.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "s" }));

    log.clear();
    target = target;
    EXPECT_TRUE(log.calls.empty());
}

TEST(Action, MoveTransfersFunctionsAndEmptiesTheSource)
{
    CallLog log;
    auto source = std::make_unique<Action>();
    ActionFunction f1(log.recorder("f1")), f2(log.recorder("f2"));
    f1.subscribeWithoutUpdateTo(*source);
    f2.subscribeWithoutUpdateTo(*source);

    // The transfer calls both functions once, hence two log entries. The later perform must still
    // give f2 before f1, so moving may not reverse the order.
    Action moved(std::move(*source));
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(source->subscriberCount(), 0u);
    log.clear();
    source->perform();
    EXPECT_TRUE(log.calls.empty());
    moved.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "f2", "f1" }));

    // Move assignment keeps the target's own functions.
    Action target;
    ActionFunction own(log.recorder("own"));
    own.subscribeWithoutUpdateTo(target);
    log.clear();
    // Two functions arrive and are called; own stays without being called, giving 2 + 1 = 3
    // subscribers.
    target = std::move(moved);
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(moved.subscriberCount(), 0u);
    EXPECT_EQ(target.subscriberCount(), 3u);

    // The functions no longer refer to the sources: destroying those first is safe.
    source.reset();
    log.clear();
    target.perform();
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST(Action, FunctionMayPerformOtherActions)
{
    CallLog log;
    Action outer, inner;
    ActionFunction innerFn(log.recorder("inner"));
    innerFn.subscribeWithoutUpdateTo(inner);
    ActionFunction outerFn([&] {
        log.calls.push_back("outer");
        inner.perform();
    });
    outerFn.subscribeWithoutUpdateTo(outer);
    outer.perform();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "outer", "inner" }));
}

// Performers on several threads take turns; subscribers come and go meanwhile.
TEST(Action, ConcurrentPerformersTakeTurns)
{
    Action a;
    std::atomic<int> active { 0 };
    std::atomic<bool> overlap { false };
    std::atomic<int> calls { 0 };
    ActionFunction permanent([&] {
        // fetch_add returns the previous value, so anything but 0 means another thread is inside
        // the function. The counters are atomic so that the check itself stays valid if calls do
        // overlap.
        if (active.fetch_add(1) != 0)
            overlap = true;
        ++calls;
        active.fetch_sub(1);
    });
    permanent.subscribeWithoutUpdateTo(a);

    constexpr int performsPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < performsPerThread; ++i)
                a.perform();
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 500; ++i)
        {
            SubscribeActionFunction passing(a, [] {});
            // Declared after passing, so destroyed before it: each round removes an action while
            // its function lives, then a function while a lives.
            Action other;
            passing.subscribeWithoutUpdateTo(other);
            other.perform();
        }
    });
    // Joining first makes the final values complete and keeps the captured locals alive while the
    // threads use them.
    for (auto& t : threads)
        t.join();

    EXPECT_FALSE(overlap.load());
    // The fourth thread never performs a, and building passing calls only its own function, so the
    // total is exactly 3 * 2000 = 6000.
    EXPECT_EQ(calls.load(), 3 * performsPerThread);
    EXPECT_EQ(a.subscriberCount(), 1u);
}
