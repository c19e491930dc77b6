#pragma once

// The performer's hold on the cross-fades: "jump" finishes every running fade, "cancel"
// reverts them and reselects the previous scene, and a switch with its slider replaces every
// scene's fade time by one. While a fade runs the controls that would start another are off.

#include "app/engine/ControllerData.h"
#include "app/model/DataModel.h"
#include "app/ui/IMessageThread.h"
#include "app/ui/PageRelay.h"
#include "framework/core/Action.h"
#include "framework/core/Binders.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvalund
{

// The engine reports a fade's start and end on the processing thread, while the page is read
// and its scene steps are written on the message thread: the controls that follow the fade are
// written there, flagged by the processing thread and handed over through a relay, one task
// per batch of changes.
class TransitionsController
{
public:
    explicit TransitionsController(ControllerData& data,
                                   std::shared_ptr<IMessageThread> messageThread = getDefaultMessageThread());
    ~TransitionsController();

    TransitionsController(const TransitionsController&) = delete;
    TransitionsController& operator=(const TransitionsController&) = delete;

    // The override slider's caption for a fade time of `seconds`: "" below 0, whole
    // milliseconds below 1, else seconds with two truncated decimals.
    static std::string overrideTimeCaption(float seconds);

    // Returns once the controls that follow the fade have been handed to the message thread
    // (or, without one, written) as the engine last reported it.
    void flushPageWrites();

private:
    // Set from the start (the first write is requested while the controller is built) and
    // cleared first thing in the destructor: writes queued on the message thread then find the
    // controller gone.
    struct Liveness
    {
        explicit Liveness(TransitionsController* c) : controller(c) {}
        std::mutex mutex;
        TransitionsController* controller;
    };

    void _updateOverrideTimeSlider();
    void _updatePreviousScene();
    void _jump();
    void _cancel();
    void _updateHasActiveTransition();
    void _dispatchFadeControls();
    void _writeFadeControls();

    ControllerData& data;
    const std::shared_ptr<IMessageThread> messageThread;
    const std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>(this);
    // Only with a message thread to hand over to. Before every function that can reach it, so
    // that it stops only once none of them runs any more.
    std::optional<PageRelay> relay;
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

// The "<<", "-" and "+" buttons step through the scenes: they take input while the current
// layer has more than one scene and no fade runs. Writes their enabled flags and performs no
// action. On the message thread, the one writer of the page.
void setSceneStepsEnabled(ControllerData& data);

// Finishes every running fade of every layer at once: fading in becomes on, fading out off,
// progress 0. The progress actions of the changed scenes are performed after every list lock
// is released. Returns whether any fade was running. The owner calls it once after start-up.
bool finishRunningTransitions(Main& main);

// Reverts every running fade: fading in becomes off, fading out on, progress 0; the progress
// actions follow as above. Returns whether any fade was running.
bool revertRunningTransitions(Main& main);

} // namespace orvalund
