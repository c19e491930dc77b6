#pragma once

// The performer's hold on the cross-fades: "jump" finishes every running fade, "cancel"
// reverts them and reselects the previous scene, and a switch with its slider replaces every
// scene's fade time by one. While a fade runs the controls that would start another are off.

#include "app/engine/ControllerData.h"
#include "app/model/DataModel.h"
#include "framework/core/Action.h"
#include "framework/core/Binders.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace orvalund
{

class TransitionsController
{
public:
    explicit TransitionsController(ControllerData& data);
    ~TransitionsController() = default;

    TransitionsController(const TransitionsController&) = delete;
    TransitionsController& operator=(const TransitionsController&) = delete;

    // The override slider's caption for a fade time of `seconds`: "" below 0, whole
    // milliseconds below 1, else seconds with two truncated decimals.
    static std::string overrideTimeCaption(float seconds);

private:
    void _updateOverrideTimeSlider();
    void _updatePreviousScene();
    void _jump();
    void _cancel();
    void _updateHasActiveTransition();

    ControllerData& data;
    Vantaform::Bind_ToggleButtonAtomic bind_overrideTransition;
    Vantaform::ViewModel::Bind_SliderAtomic bind_overrideTime;
    Vantaform::SubscribeActionFunction update_overrideTimeSlider;
    // Written on whichever thread performs the current scene's action, read by cancel on the
    // message thread.
    std::atomic<std::uint64_t> previousScene { 0 };
    std::atomic<std::uint64_t> lastScene { 0 };
    Vantaform::SubscribeActionFunction update_previousScene;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_jump;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_cancel;
    Vantaform::SubscribeActionFunction update_hasActiveTransition;
};

// Finishes every running fade of every layer at once: fading in becomes on, fading out off,
// progress 0. The progress actions of the changed scenes are performed after every list lock
// is released. Returns whether any fade was running. The owner calls it once after start-up.
bool finishRunningTransitions(Main& main);

// Reverts every running fade: fading in becomes off, fading out on, progress 0; the progress
// actions follow as above. Returns whether any fade was running.
bool revertRunningTransitions(Main& main);

} // namespace orvalund
