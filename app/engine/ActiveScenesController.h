#pragma once

// Cross-fades between scenes: which scenes of a layer are active, and how far each fade is.

#include "app/engine/ControllerData.h"
#include "app/model/DataModel.h"

#include <cstdint>
#include <memory>

namespace orvalund
{

// Weight of a scene in its layer's mix, from its fade state and progress. A progress that is
// not a number counts as none.
inline float transitionWeight(const Scene& scene)
{
    const auto clamped = [](float p) { return p >= 1.0f ? 1.0f : (p > 0.0f ? p : 0.0f); };
    switch (static_cast<TransitionState>(scene.transitionState.get()))
    {
        case TransitionState::fadeIn: return clamped(scene.transitionProgress.get());
        case TransitionState::on: return 1.0f;
        case TransitionState::fadeOut: return 1.0f - clamped(scene.transitionProgress.get());
        default: return 0.0f;
    }
}

// The longest fade time; longer ones are cut to it.
inline constexpr float maxTransitionTime = 60.0f;

struct FadeAdvance
{
    float progress;
    std::uint64_t steps;
};

// A fade's progress after `steps` steps of `progress + increment`, each rounded to float as a
// step on its own is, or after fewer: the first step that takes it beyond 1 is the last. The
// result is exactly that of the steps one by one, but the time grows with the powers of two
// crossed, not with the steps: with many layers a fade takes thousands of steps in one frame.
FadeAdvance advanceFadeProgress(float progress, float increment, std::uint64_t steps);

class ActiveScenesController
{
public:
    ActiveScenesController(ControllerData& data, std::shared_ptr<Layer> layer, float frameSeconds);

    // Starts the fades of this controller's layer towards the current scene, then performs
    // the layer's active-list action.
    void _updateScenesForLayer();
    // Advances the fades of `layer` by one control frame, finishes those that are done and
    // drops the scenes that are off from its active list.
    void _transitionTickForLayer(Layer& layer);
    // The same for `frames` control frames in one go, with the result of as many calls of
    // _transitionTickForLayer. A scene's progress action is performed once for the frames
    // together (and once more when its fade ends), not once for each.
    void _transitionTicksForLayer(Layer& layer, std::uint64_t frames);

    ControllerData& data;
    std::shared_ptr<Layer> layer;
    std::uint64_t frameCounter = 0;
    float frameSeconds;
};

// Whether a scene of the layer's active list is fading in or out (a null entry prints
// "nullptr: transitionTick()"). Takes the active list's lock.
bool hasRunningFade(Layer& layer);

} // namespace orvalund
