#include "framework/core/AnimationController.h"
#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using Vantaform::AnimationBuilder;
using Vantaform::AnimationController;

namespace
{

// Records what an animation reported.
struct Recorder
{
    std::vector<double> progress;
    int done = 0;

    std::function<void(const double&)> frame()
    {
        return [this](const double& p) { progress.push_back(p); };
    }
    std::function<void()> onDone()
    {
        return [this] { ++done; };
    }
};

// A controller ticked by hand at exact times; `t0` is the clock when animations start.
class ManualAnimation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.init();
        controller.tick(t0);
    }

    AnimationController controller { AnimationController::Ticking::Manual };
    const double t0 = 100000.0;
};

} // namespace

TEST_F(ManualAnimation, QuarterSecondRisesBySixteenMsStepsThenEndsWithOneAndDone)
{
    Recorder r;
    controller.start(r.frame(), 0.25f, r.onDone());
    EXPECT_EQ(controller.animationCount(), 1u);

    int k = 0;
    while (controller.animationCount() > 0 && k < 100)
        controller.tick(t0 + 16.0 * k++);

    // Ticks at 0, 16, ..., 240 ms give progress 16k / 250; the tick at 256 ms finishes it.
    ASSERT_EQ(r.progress.size(), 17u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(r.progress[i], 16.0 * static_cast<double>(i) / 250.0) << "tick " << i;
    EXPECT_EQ(r.progress.back(), 1.0);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(k, 17);
}

TEST_F(ManualAnimation, StepTable)
{
    struct Step
    {
        double at;                    // ms after t0
        std::vector<double> progress; // frame calls in this tick
        int done;                     // done calls in this tick
        bool stillRunning;            // after the tick
    };
    struct Case
    {
        const char* name;
        float duration; // seconds
        std::vector<Step> steps;
    };
    const double zeroStep = 16.0 / static_cast<double>(0.1f);
    const std::vector<Case> cases = {
        // 0 s becomes 0.1 ms: a first call only marks it running, with progress far above 1.
        { "duration 0", 0.0f, { { 16, { zeroStep }, 0, true }, { 32, { 1.0 }, 1, false } } },
        { "negative duration", -3.0f, { { 16, { zeroStep }, 0, true }, { 32, { 1.0 }, 1, false } } },
        // A tick exactly at the end is not past it.
        { "end reached exactly",
          0.0625f,
          { { 31.25, { 0.5 }, 0, true }, { 62.5, { 1.0 }, 0, true }, { 63, { 1.0 }, 1, false } } },
        // A clock earlier than the start leaves the animation untouched.
        { "clock before start", 0.1f, { { -16, {}, 0, true }, { 0, { 0.0 }, 0, true }, { 200, { 1.0 }, 1, false } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller.tick(t0);
        Recorder r;
        controller.start(r.frame(), c.duration, r.onDone());
        for (const Step& s : c.steps)
        {
            SCOPED_TRACE(::testing::Message() << "at " << s.at);
            r.progress.clear();
            r.done = 0;
            controller.tick(t0 + s.at);
            ASSERT_EQ(r.progress.size(), s.progress.size());
            for (std::size_t i = 0; i < s.progress.size(); ++i)
                EXPECT_DOUBLE_EQ(r.progress[i], s.progress[i]);
            EXPECT_EQ(r.done, s.done);
            EXPECT_EQ(controller.animationCount(), s.stillRunning ? 1u : 0u);
        }
        controller.tick(t0 + 10000.0); // clear anything left by a failed case
    }
}

TEST_F(ManualAnimation, StopEndsWithoutDoneAndLeavesOthersRunning)
{
    Recorder stopped, other;
    const auto token = controller.start(stopped.frame(), 1.0f, stopped.onDone());
    controller.start(other.frame(), 1.0f, other.onDone());
    controller.tick(t0 + 16);
    controller.stop(token);
    controller.stop(token + 1000); // unknown token: nothing
    controller.tick(t0 + 32);
    controller.tick(t0 + 2000);
    EXPECT_EQ(stopped.progress.size(), 1u);
    EXPECT_EQ(stopped.done, 0);
    EXPECT_EQ(other.progress.size(), 3u);
    EXPECT_EQ(other.done, 1);
}

TEST_F(ManualAnimation, AnimationsStepInTokenOrderThroughThePerformer)
{
    std::vector<int> order;
    int performed = 0;
    controller.mainThreadPerformer = [&](const std::function<void()>& f) {
        ++performed;
        f();
    };
    const auto first = controller.start([&](const double&) { order.push_back(1); }, 1.0f, [] {});
    const auto second = controller.start([&](const double&) { order.push_back(2); }, 1.0f, [] {});
    EXPECT_LT(first, second);
    controller.tick(t0 + 16);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(performed, 2);
}

TEST(AnimationControllerNotRunning, StartCompletesAtOnce)
{
    AnimationController c { AnimationController::Ticking::Manual };
    for (int phase = 0; phase < 2; ++phase)
    {
        SCOPED_TRACE(phase == 0 ? "before init" : "after shutdown");
        Recorder r;
        EXPECT_EQ(c.start(r.frame(), 0.25f, r.onDone()), 0u);
        EXPECT_EQ(r.done, 1);
        c.tick(1000.0);
        c.tick(5000.0);
        EXPECT_TRUE(r.progress.empty());
        EXPECT_EQ(r.done, 1);
        EXPECT_EQ(c.animationCount(), 0u);
        c.init();
        c.shutdown();
        EXPECT_FALSE(c.isRunning());
    }
}

TEST_F(ManualAnimation, BuilderStartStopJumpAndDestruction)
{
    Recorder r;
    AnimationBuilder::Build::Result desc;
    desc.fnOnFrame = r.frame();
    desc.fnOnDone = r.onDone();
    desc.duration = 0.1f;

    {
        AnimationBuilder b(desc, controller);
        // Never started: destroying or stopping it removes nobody else's animation.
        Recorder bystander;
        controller.start(bystander.frame(), 1.0f, bystander.onDone());
        b.stop();
        EXPECT_EQ(controller.animationCount(), 1u);
        controller.tick(t0 + 5000);
        controller.tick(t0 + 5016);
        EXPECT_EQ(bystander.done, 1);
    }
    controller.tick(t0);

    {
        AnimationBuilder b(desc, controller);
        b.start();
        EXPECT_EQ(controller.animationCount(), 1u);
        b.jump(); // done now, but the animation goes on
        EXPECT_EQ(r.done, 1);
        controller.tick(t0 + 16);
        controller.tick(t0 + 112);
        EXPECT_EQ(r.progress.back(), 1.0);
        EXPECT_EQ(r.done, 2);
        EXPECT_EQ(controller.animationCount(), 0u);

        r = Recorder {};
        b.start();
        controller.tick(t0 + 128);
        b.stop();
        controller.tick(t0 + 1000);
        EXPECT_EQ(r.progress.size(), 1u);
        EXPECT_EQ(r.done, 0);

        b.start();
        EXPECT_EQ(controller.animationCount(), 1u);
    }
    // Destroying the builder removed its running animation without a done call.
    EXPECT_EQ(controller.animationCount(), 0u);
    EXPECT_EQ(r.done, 0);
}

TEST(AnimationThread, QuickShutdownAndInitLeaveExactlyOneThread)
{
    ASSERT_EQ(AnimationController::liveThreadCount(), 0);
    {
        AnimationController c;
        c.init();
        c.init(); // already running: no second thread
        EXPECT_EQ(AnimationController::liveThreadCount(), 1);
        for (int i = 0; i < 50; ++i)
        {
            c.shutdown();
            EXPECT_EQ(AnimationController::liveThreadCount(), 0) << "cycle " << i;
            EXPECT_FALSE(c.isRunning());
            c.init();
            EXPECT_EQ(AnimationController::liveThreadCount(), 1) << "cycle " << i;
            EXPECT_TRUE(c.isRunning());
        }
    }
    // The destructor ends the run and its thread.
    EXPECT_EQ(AnimationController::liveThreadCount(), 0);
}

TEST(AnimationThread, RunsAnAnimationToItsEnd)
{
    AnimationController c;
    c.init();

    std::mutex m;
    std::condition_variable cv;
    std::vector<double> progress;
    std::thread::id frameThread;
    bool done = false;
    c.start(
        [&](const double& p) {
            std::lock_guard<std::mutex> lock(m);
            progress.push_back(p);
            frameThread = std::this_thread::get_id();
        },
        0.05f,
        [&] {
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });

    {
        std::unique_lock<std::mutex> lock(m);
        // A liveness bound only, not a timing check.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_GE(progress.size(), 2u);
        EXPECT_NE(frameThread, std::this_thread::get_id());
    }
    // Removed in the tick that finished it, which ran before the done call returned.
    EXPECT_EQ(c.animationCount(), 0u);
    EXPECT_GT(c.getNow(), 0.0);
    c.shutdown();
}

TEST(AnimationThread, StartRightAfterInitTakesTheCurrentClock)
{
    AnimationController c;
    const double before = AnimationController::clockMs();
    c.init();
    EXPECT_GE(c.getNow(), before);
    c.shutdown();
}

// With nothing to animate the thread sleeps without ticking (an idle application wakes for
// nothing); start() wakes it, and the animation starts from the clock as it stands then, not
// from the last tick long ago.
TEST(AnimationThread, SleepsWithoutAnimationsAndStartsFromTheClockNow)
{
    AnimationController c;
    c.init();
    ASSERT_TRUE(OvfTest::eventually([&] { return c.isWaitingForAnimation(); }));
    EXPECT_EQ(c.tickCount(), 0u);

    // The clock moves on while it sleeps.
    const double slept = c.getNow();
    ASSERT_TRUE(OvfTest::eventually([&] { return AnimationController::clockMs() > slept + 2.0; }));
    const double before = AnimationController::clockMs();
    const std::uint64_t token = c.start([](const double&) {}, 3600.0f, [] {});
    EXPECT_GE(c.startTimeOf(token), before);
    ASSERT_TRUE(OvfTest::eventually([&] { return c.tickCount() > 0; }));

    // Stopped: asleep again, and it stays so until the shutdown wakes it.
    c.stop(token);
    ASSERT_TRUE(OvfTest::eventually([&] { return c.isWaitingForAnimation(); }));
    const std::uint64_t ticks = c.tickCount();
    std::atomic<bool> done { false };
    c.start([](const double&) {}, 0.01f, [&] { done = true; });
    ASSERT_TRUE(OvfTest::eventually([&] { return c.animationCount() == 0 && c.isWaitingForAnimation(); }));
    EXPECT_TRUE(done);
    EXPECT_GT(c.tickCount(), ticks);
    c.shutdown();
    EXPECT_EQ(AnimationController::liveThreadCount(), 0);
}
