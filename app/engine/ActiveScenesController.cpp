#include "app/engine/ActiveScenesController.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvalund
{

namespace
{
using State = TransitionState;

State stateOf(const Scene& scene)
{
    return static_cast<State>(scene.transitionState.get());
}

void setState(Scene& scene, State s)
{
    scene.transitionState.value.store(static_cast<std::uint64_t>(s));
}

bool isFading(const Scene& scene)
{
    const State s = stateOf(scene);
    return s == State::fadeIn || s == State::fadeOut;
}

// Whether a frame would change the layer's active list at all: a fade to advance, or a scene
// that is off or a null entry to drop. Mostly there is none, and the active list's lock alone
// tells, without the scene list's.
bool hasFadeWork(Layer& L)
{
    std::lock_guard<std::mutex> activeLock(L.activeScenes.mutex);
    for (const auto& scene : L.activeScenes.value)
        if (scene == nullptr || isFading(*scene) || stateOf(*scene) == State::off)
            return true;
    return false;
}
} // namespace

ActiveScenesController::ActiveScenesController(ControllerData& d, std::shared_ptr<Layer> l, float seconds)
    : data(d),
      layer(std::move(l)),
      frameSeconds(seconds)
{
}

void ActiveScenesController::_updateScenesForLayer()
{
    Layer& L = *layer;
    {
        std::lock_guard<std::mutex> scenesLock(L.scenes.mutex);
        std::lock_guard<std::mutex> activeLock(L.activeScenes.mutex);

        // A layer with fewer scenes than the current index starts no fade and keeps its list.
        const std::uint64_t index = data.dataModel.main.currentScene.get();
        if (index >= L.scenes.value.size() || L.scenes.value[index] == nullptr)
            return;
        const std::shared_ptr<Scene>& current = L.scenes.value[index];

        current->automationData.settings.play.value.exchange(true);
        const State state = stateOf(*current);
        if (state == State::off || state == State::initialized)
        {
            setState(*current, State::fadeIn);
            current->transitionProgress.set(0.0f);
        }

        auto& active = L.activeScenes.value;
        bool listed = false;
        for (const auto& scene : active)
        {
            if (scene == nullptr)
            {
                std::printf("nullptr: updateScenesForLayer()\n");
                std::fflush(stdout);
                continue;
            }
            if (scene == current)
            {
                listed = true;
                continue;
            }
            if (stateOf(*scene) == State::on)
            {
                scene->transitionProgress.set(0.0f);
                setState(*scene, State::fadeOut);
            }
        }
        if (!listed)
            active.push_back(current);
        std::erase(active, nullptr);
    }
    L.activeScenes.action.perform();
}

void ActiveScenesController::_transitionTickForLayer(Layer& L)
{
    _transitionTicksForLayer(L, 1);
}

void ActiveScenesController::_transitionTicksForLayer(Layer& L, std::uint64_t frames)
{
    if (frames == 0 || !hasFadeWork(L))
        return;
    float firstSceneTime = 0.0f;
    {
        std::lock_guard<std::mutex> scenesLock(L.scenes.mutex);
        if (!L.scenes.value.empty() && L.scenes.value.front() != nullptr)
            firstSceneTime = L.scenes.value.front()->transitionTime.get();
    }

    std::lock_guard<std::mutex> activeLock(L.activeScenes.mutex);
    auto& active = L.activeScenes.value;
    if (active.empty())
        return;

    // The first frame reports the null entries, twice each, and drops them.
    const auto nulls = std::count(active.begin(), active.end(), nullptr);
    for (const char* line : { "nullptr: _transitionTickForLayer()", "nullptr: _transitionTickForLayer() 2" })
        for (std::ptrdiff_t i = 0; i < nulls; ++i)
        {
            std::printf("%s\n", line);
            std::fflush(stdout);
        }
    std::erase(active, nullptr);

    const auto finish = [](Scene& scene) {
        setState(scene, stateOf(scene) == State::fadeIn ? State::on : State::off);
        scene.transitionProgress.set(0.0f);
    };

    const auto& session = data.dataModel.main.session;
    for (std::uint64_t left = frames; left > 0;)
    {
        // The fade time: the first scene's, unless a scene fades in (the last one wins), unless
        // it is overridden.
        float T = firstSceneTime;
        bool fading = false;
        for (const auto& scene : active)
        {
            if (stateOf(*scene) == State::fadeIn)
                T = scene->transitionTime.get();
            fading = fading || isFading(*scene);
        }
        if (!fading)
            break;
        if (session.overrideTransportTransition.get())
            T = session.overrideTransportTransitionTime.get();
        T = std::min(T, maxTransitionTime);
        T = std::max(T, 0.0f);

        // A fade time that is not a number counts as none rather than freezing the fade.
        if (!(T > 0.0f))
        {
            for (const auto& scene : active)
                if (isFading(*scene))
                    finish(*scene);
            --left;
            continue;
        }

        // All fades step together until the first of them ends, which may change the fade time.
        const float increment = (frameSeconds + frameSeconds) / T;
        std::uint64_t together = left;
        for (const auto& scene : active)
            if (isFading(*scene))
                together = advanceFadeProgress(scene->transitionProgress.get(), increment, together).steps;
        for (const auto& scene : active)
        {
            if (!isFading(*scene))
                continue;
            const float progress = advanceFadeProgress(scene->transitionProgress.get(), increment, together).progress;
            scene->transitionProgress.set(progress);
            if (progress > 1.0f)
                finish(*scene);
        }
        left -= together;
    }

    // Erasing releases no scene here that is still played: the layer player's scene players
    // hold theirs until its next rebuild.
    std::erase_if(active, [](const std::shared_ptr<Scene>& scene) { return stateOf(*scene) == State::off; });
}

bool hasRunningFade(Layer& layer)
{
    bool running = false;
    std::lock_guard<std::mutex> activeLock(layer.activeScenes.mutex);
    for (const auto& scene : layer.activeScenes.value)
    {
        if (scene == nullptr)
        {
            std::printf("nullptr: transitionTick()\n");
            std::fflush(stdout);
            continue;
        }
        running = running || isFading(*scene);
    }
    return running;
}

namespace
{
// The exponent field of a positive float: the same for all floats in one [2^(e-1), 2^e).
std::uint32_t exponentOf(float v)
{
    return std::bit_cast<std::uint32_t>(v) >> 23;
}

// Steps of `p + increment` from a `p` in [2^(e-1), 2^e) that a step inside that range produced.
// The floats there are the multiples of one unit, 2^(e-24), and their bit patterns count the
// units, so every step rounds to the same number of units as long as the exact sum stays below
// 2^e. (An increment ending in exactly half a unit is the one case where rounding depends on `p`:
// rounding to even left `p` an even multiple, and every step keeps it even.) Takes up to `steps`
// of them at once; returns how many.
std::uint64_t addWithinBinade(float& p, float increment, std::uint64_t steps)
{
    const float next = p + increment;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(p);
    const std::int64_t unitsPerStep = std::int64_t(std::bit_cast<std::uint32_t>(next)) - bits;
    // The increment lies within half a unit of a step: its whole units (next - p is exact).
    const std::int64_t wholeUnits = unitsPerStep - (increment < next - p ? 1 : 0);
    const std::int64_t units = (bits & 0x7FFFFF) | 0x800000;
    // Step i stays inside while units + i * unitsPerStep + increment < 2^24 units.
    const std::int64_t room = 0xFFFFFF - units - wholeUnits;
    if (unitsPerStep <= 0 || room < 0)
        return 0;
    const auto run = std::min<std::uint64_t>(std::uint64_t(room / unitsPerStep) + 1, steps);
    p = std::bit_cast<float>(std::uint32_t(bits + run * std::uint64_t(unitsPerStep)));
    return run;
}
} // namespace

FadeAdvance advanceFadeProgress(float progress, float increment, std::uint64_t steps)
{
    float p = progress;
    std::uint64_t done = 0;
    while (done < steps)
    {
        const float next = p + increment;
        ++done;
        if (next > 1.0f)
            return { next, done };
        // What a step no longer changes (or what is not a number) stays so for every step left.
        if (next == p || std::isnan(next))
            return { next, steps };
        const bool settled = increment > 0.0f && p >= std::numeric_limits<float>::min() && next < 1.0f &&
                             exponentOf(p) == exponentOf(next);
        p = next;
        if (settled && done < steps)
            done += addWithinBinade(p, increment, steps - done);
    }
    return { p, done };
}

} // namespace orvalund
