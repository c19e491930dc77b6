/*
 * Steps timed animations from a worker thread, or from direct calls of tick() in manual mode.
 * start() stores an entry in a map under `mutex` and wakes the thread if it sleeps; a tick passes
 * the time to the entries, which call their frame function and at the end their done function, and
 * then erases the finished ones. `wakeMutex` covers sleeping and waking, and is never held
 * together with `mutex`. Entries are stored only while the controller runs, between init() and
 * shutdown().
 */
#include "framework/core/AnimationController.h"

#include <chrono>
#include <vector>

namespace Vantaform
{

namespace
{
constexpr auto tickPeriod = std::chrono::nanoseconds(16000000);
}

std::atomic<std::uint64_t> AnimationController::Action::tokenCounter { 0 };

AnimationController::Action AnimationController::Action::Make(const std::function<void(const double&)>& fn,
                                                              const float& durationMs,
                                                              const std::function<void()>& onDone,
                                                              const double& startTime)
{
    Action a;
    a.fn = fn;
    a.onDone = onDone;
    // fetch_add returns the old value, so tokens begin at 0 and are unique across all controllers
    // of the process.
    a.token = tokenCounter.fetch_add(1);
    // The floor of 0.1 ms keeps action() from dividing by zero; a zero, negative or NaN duration
    // ends up at it.
    a.duration = durationMs > 0.1f ? durationMs : 0.1f;
    a.startTime = startTime;
    a.state = 0;
    return a;
}

void AnimationController::Action::action(const double& t)
{
    if (t < startTime)
        return;
    // For a start at 1000 and a duration of 200, a tick at 1050 gives 0.25. A tick at exactly 1200
    // gives 1.0 as ordinary progress, and a later one finishes the animation.
    double p = (t - startTime) / static_cast<double>(duration);
    if (p < 0.0)
        p = 0.0;
    // The first step only marks the animation running, so even one that is already over
    // gets a progress call before its final 1.0.
    if (t > startTime + static_cast<double>(duration) && state == 1)
    {
        state = 2;
        fn(1.0);
        onDone();
    }
    else
    {
        state = 1;
        fn(p);
    }
}

// ---------------------------------------------------------------------------------------------

AnimationController::AnimationController(Ticking t) : ticking(t) {}

AnimationController::~AnimationController()
{
    // No thread may outlive the controller (or the module that holds it).
    shutdown();
}

AnimationController& AnimationController::instance()
{
    static AnimationController controller;
    return controller;
}

double AnimationController::clockMs()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void AnimationController::init()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    // A second init() without a shutdown() in between must stop here: assigning to a std::thread
    // that is still joinable terminates the program.
    if (running.load())
        return;
    // An animation started before the first tick must not take a stale start time.
    if (ticking == Ticking::Thread)
        now.store(clockMs());
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        stopping.store(false);
    }
    running.store(true);
    if (ticking == Ticking::Thread)
    {
        // Counted before the thread is created, so liveThreadCount() cannot miss one that has not
        // begun to run.
        liveThreads.fetch_add(1);
        thread = std::thread([this] { _run(); });
    }
}

void AnimationController::shutdown()
{
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex);
    {
        // Wait for a tick in progress to end.
        std::lock_guard<std::mutex> lock(mutex);
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        // Set under wakeMutex, so the thread cannot find the flag false and then fall asleep just
        // after the notification has passed.
        stopping.store(true);
    }
    running.store(false);
    wake.notify_all();
    // There is nothing to join in manual mode, before init() or after an earlier shutdown().
    if (thread.joinable())
        thread.join();
}

void AnimationController::_run()
{
    for (;;)
    {
        {
            // Nothing to step: no tick until start() stores an animation.
            std::unique_lock<std::mutex> lock(wakeMutex);
            if (!stopping.load() && !anyStored.load())
            {
                waitingForAnimation.store(true);
                wake.wait(lock, [this] { return stopping.load() || anyStored.load(); });
                waitingForAnimation.store(false);
            }
        }
        if (stopping.load())
            break;
        tick(clockMs());
        std::unique_lock<std::mutex> lock(wakeMutex);
        // Only `stopping` ends this pause early. A notification for a new animation leaves the
        // predicate false, so the pace stays at 16 ms plus the time of the tick.
        wake.wait_for(lock, tickPeriod, [this] { return stopping.load(); });
    }
    liveThreads.fetch_sub(1);
}

void AnimationController::tick(double nowMs)
{
    ticks.fetch_add(1);
    now.store(nowMs);
    std::vector<std::uint64_t> finished;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [token, a] : animations)
    {
        Action* action = &a;
        // The performer has to finish the step before it returns: a.state is read right
        // afterwards, and the pointer leads into the map. `mutex` is held meanwhile, so frame and
        // done functions must not call start(), stop() or another method of this controller that
        // locks it.
        mainThreadPerformer([action, nowMs] { action->action(nowMs); });
        if (a.state == 2)
            finished.push_back(token);
    }
    // Erasing waits until the loop is over, because removing the current entry inside it would
    // invalidate the loop's iterator.
    for (std::uint64_t token : finished)
        animations.erase(token);
    anyStored.store(!animations.empty());
}

std::uint64_t AnimationController::start(const std::function<void(const double&)>& fnOnFrame, const float& duration,
                                         const std::function<void()>& fnOnDone)
{
    bool added = false;
    return start(fnOnFrame, duration, fnOnDone, added);
}

std::uint64_t AnimationController::start(const std::function<void(const double&)>& fnOnFrame, const float& duration,
                                         const std::function<void()>& fnOnDone, bool& added)
{
    added = false;
    if (!running.load())
    {
        // The caller still gets its done function, without a frame call before it. The returned 0
        // can also be a real token, so `added` tells the two cases apart.
        fnOnDone();
        return 0;
    }
    // The thread's last tick may lie long ago: its own clock starts the animation.
    const double startTime = ticking == Ticking::Thread ? clockMs() : now.load();
    // `duration` is in seconds while Make() takes milliseconds: 0.25 becomes 250.
    Action a = Action::Make(fnOnFrame, 1000.0f * duration, fnOnDone, startTime);
    const std::uint64_t token = a.token;
    {
        std::lock_guard<std::mutex> lock(mutex);
        animations[token] = std::move(a);
        anyStored.store(true);
    }
    {
        // Under wakeMutex, so that a thread about to sleep cannot miss the wake-up; a thread
        // between ticks is left to its tick.
        std::lock_guard<std::mutex> lock(wakeMutex);
        if (waitingForAnimation.load())
            wake.notify_all();
    }
    added = true;
    return token;
}

void AnimationController::stop(std::uint64_t token)
{
    // Waits for a tick in progress. A token that is unknown or already finished erases nothing.
    std::lock_guard<std::mutex> lock(mutex);
    animations.erase(token);
    anyStored.store(!animations.empty());
}

double AnimationController::startTimeOf(std::uint64_t token)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = animations.find(token);
    return it == animations.end() ? -1.0 : it->second.startTime;
}

std::size_t AnimationController::animationCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return animations.size();
}

// ---------------------------------------------------------------------------------------------

AnimationBuilder::AnimationBuilder(const Build::Result& result, AnimationController& c)
    : fnOnFrame(result.fnOnFrame),
      fnOnDone(result.fnOnDone),
      duration(result.duration),
      controller(&c)
{
}

AnimationBuilder::~AnimationBuilder()
{
    stop();
}

void AnimationBuilder::start()
{
    bool added = false;
    // If the controller is not running, fnOnDone is called inside this call and `started` becomes
    // false, so stop() will have nothing to remove.
    token = controller->start(fnOnFrame, duration, fnOnDone, added);
    started = added;
}

void AnimationBuilder::stop()
{
    // `started` stays set after the animation has ended; tokens are not handed out twice, so a
    // repeated stop() does not hit another animation.
    if (started)
        controller->stop(token);
}

void AnimationBuilder::jump()
{
    fnOnDone();
}

} // namespace Vantaform
