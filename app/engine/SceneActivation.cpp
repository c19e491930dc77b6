/*
 * Moves a layer's scenes through their fades. A scene selection marks the current scene as fading
 * in, turns scenes that are fully on to fading out, and lists them as active; each later tick then
 * advances the progress of the listed scenes until they settle as on or off, and drops those that
 * are off. The scene states and the active list carry everything between the two steps, and the
 * list is changed only under its mutex.
 */
#include "SceneActivation.h"

#include <algorithm>
#include <cstdio>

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
} // namespace

ActiveScenesController::ActiveScenesController(ControllerData& d, std::shared_ptr<Layer> l, float seconds)
    : data(d), layer(std::move(l)), frameSeconds(seconds)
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
        // A scene already on or in a fade keeps its state and progress, so selecting it again does
        // not restart it.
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
            // A scene still fading in is left to finish; only one that is fully on begins to fade
            // out.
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
    // Performed after both locks are released, so listeners can take them without deadlocking.
    L.activeScenes.action.perform();
}

void ActiveScenesController::_transitionTickForLayer(Layer& L)
{
    // One time serves every fade of the layer: the first scene's, replaced by that of the last
    // listed scene fading in, and then by the session's override if it is on.
    float T = 0.0f;
    {
        std::lock_guard<std::mutex> scenesLock(L.scenes.mutex);
        if (!L.scenes.value.empty() && L.scenes.value.front() != nullptr)
            T = L.scenes.value.front()->transitionTime.get();
    }

    std::lock_guard<std::mutex> activeLock(L.activeScenes.mutex);
    auto& active = L.activeScenes.value;
    if (active.empty())
        return;

    for (const auto& scene : active)
    {
        if (scene == nullptr)
        {
            std::printf("nullptr: _transitionTickForLayer()\n");
            std::fflush(stdout);
            continue;
        }
        if (stateOf(*scene) == State::fadeIn)
            T = scene->transitionTime.get();
    }
    const auto& session = data.dataModel.main.session;
    if (session.overrideTransportTransition.get())
        T = session.overrideTransportTransitionTime.get();
    // Not-a-number passes through both clamps, since its comparisons are false, and is caught by
    // the check in the loop below.
    T = std::min(T, maxTransitionTime);
    T = std::max(T, 0.0f);

    const auto finish = [](Scene& scene) {
        setState(scene, stateOf(scene) == State::fadeIn ? State::on : State::off);
        scene.transitionProgress.set(0.0f);
    };

    for (const auto& scene : active)
    {
        if (scene == nullptr)
        {
            std::printf("nullptr: _transitionTickForLayer() 2\n");
            std::fflush(stdout);
            continue;
        }
        if (!isFading(*scene))
            continue;
        // A fade time that is not a number counts as none rather than freezing the fade.
        if (!(T > 0.0f))
        {
            finish(*scene);
            continue;
        }
        // With frameSeconds at 0.01 and T at 2, each tick adds 0.02 / 2 = 0.01, and the fade ends
        // once the sum exceeds 1.
        const float progress = scene->transitionProgress.get() + (frameSeconds + frameSeconds) / T;
        scene->transitionProgress.set(progress);
        if (progress > 1.0f)
            finish(*scene);
    }

    // Erasing releases no scene here that is still played: the layer player's scene players
    // hold theirs until its next rebuild.
    std::erase_if(active, [](const std::shared_ptr<Scene>& scene) {
        return scene == nullptr || stateOf(*scene) == State::off;
    });
}

} // namespace orvalund
