#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Vantaform
{

// Runs timed animations: each gets progress values from 0 to 1 as time passes, then exactly 1.0
// and its done function. One controller serves the process (instance()); between init() and
// shutdown() its thread ticks every 16 ms while an animation is stored and sleeps without
// timeout otherwise, until start() wakes it.
class AnimationController
{
public:
    struct Action
    {
        std::function<void(const double&)> fn = [](const double&) {};
        std::function<void()> onDone = [] {};
        std::uint64_t token = 0;
        float duration = 0.1f;  // ms
        double startTime = 0.0; // ms, controller clock
        std::int32_t state = 0; // 0 made, 1 running, 2 finished

        static std::atomic<std::uint64_t> tokenCounter;

        static Action Make(const std::function<void(const double&)>& fn, const float& durationMs,
                           const std::function<void()>& onDone, const double& startTime);

        void action(const double& now);
    };

    // Thread: init() starts a ticking thread. Manual: no thread; ticks come from tick().
    enum class Ticking
    {
        Thread,
        Manual
    };

    explicit AnimationController(Ticking ticking = Ticking::Thread);
    ~AnimationController();

    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    static AnimationController& instance();

    void init();
    // Stops the run and waits for its thread to leave. Do not call from a frame function.
    void shutdown();

    std::uint64_t start(const std::function<void(const double&)>& fnOnFrame, const float& duration,
                        const std::function<void()>& fnOnDone);
    // As start(); `added` tells whether the animation was stored (the controller was running).
    std::uint64_t start(const std::function<void(const double&)>& fnOnFrame, const float& duration,
                        const std::function<void()>& fnOnDone, bool& added);
    void stop(std::uint64_t token);

    // One tick at `nowMs`: steps every animation in token order and drops the finished ones.
    void tick(double nowMs);

    bool isRunning() const { return running.load(); }
    double getNow() const { return now.load(); }
    std::size_t animationCount();
    // For diagnostics and tests: how many ticks ran, whether the thread sleeps for want of
    // an animation, and the start time of a stored animation (-1 when there is none).
    std::uint64_t tickCount() const { return ticks.load(); }
    bool isWaitingForAnimation() const { return waitingForAnimation.load(); }
    double startTimeOf(std::uint64_t token);
    // Animation threads of all controllers that have been started and have not yet ended.
    static int liveThreadCount() { return liveThreads.load(); }

    // Milliseconds of a steady clock, whole.
    static double clockMs();

    // Runs one animation step; by default at once on the animation thread.
    std::function<void(const std::function<void()>&)> mainThreadPerformer = [](const std::function<void()>& f) { f(); };

private:
    void _run();

    std::map<std::uint64_t, Action> animations;
    std::mutex mutex;
    std::atomic<bool> stopping { false };
    std::atomic<bool> running { false };
    std::atomic<double> now { 0.0 };
    std::atomic<std::uint64_t> ticks { 0 };
    // Changed under `mutex` with `animations`, read by the thread under wakeMutex.
    std::atomic<bool> anyStored { false };
    std::atomic<bool> waitingForAnimation { false };

    const Ticking ticking;
    std::mutex lifecycleMutex; // serialises init and shutdown, owns `thread`
    std::thread thread;
    std::mutex wakeMutex;
    std::condition_variable wake;
    static inline std::atomic<int> liveThreads { 0 };
};

// The handle of one animation, usually a view's member: destroying it removes the animation.
class AnimationBuilder
{
public:
    struct Build
    {
        struct Result
        {
            std::function<void(const double&)> fnOnFrame = [](const double&) {};
            std::function<void()> fnOnDone = [] {};
            float duration = 0.0f; // seconds
        };
    };

    explicit AnimationBuilder(const Build::Result& result,
                              AnimationController& controller = AnimationController::instance());
    ~AnimationBuilder();

    AnimationBuilder(const AnimationBuilder&) = delete;
    AnimationBuilder& operator=(const AnimationBuilder&) = delete;

    void start();
    void stop();
    // Calls the done function now; the animation keeps running and calls it again at its end.
    void jump();

    std::uint64_t token = 0;
    std::function<void(const double&)> fnOnFrame;
    std::function<void()> fnOnDone;
    float duration = 0.0f;

private:
    AnimationController* controller;
    // Token 0 is also a real token, so an unstarted builder must not remove anything.
    bool started = false;
};

} // namespace Vantaform
