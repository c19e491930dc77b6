#pragma once

#include "app/engine/ControllerData.h"
#include "app/ui/IMessageThread.h"
#include "app/ui/PageRelay.h"
#include "app/ui/TickSource.h"
#include "app/ui/TimingController.h"
#include "app/ui/VisualisationController.h"
#include "framework/core/Action.h"
#include "framework/core/Binders.h"
#include "framework/core/Values.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvalund
{

// Keeps two values in step: a change of either is copied into the other, whose action is then
// performed. Building it copies nothing. The busy flag is tested and set in one exchange, so
// a copy never echoes back, and of two threads changing the two sides at once one copies and
// the other returns at once instead of waiting for the other side's action crosswise.
template <typename Value>
class BindValues
{
public:
    BindValues(Value& first, Value& second)
        : a(first),
          b(second),
          updateAtoB(a.action, [this] { _copy(a, b); }),
          updateBtoA(b.action, [this] { _copy(b, a); })
    {
    }

    BindValues(const BindValues&) = delete;
    BindValues& operator=(const BindValues&) = delete;

private:
    void _copy(Value& from, Value& to)
    {
        if (busy.exchange(true))
            return;
        to.value.exchange(from.value.load());
        to.action.perform();
        busy.store(false);
    }

    Value& a;
    Value& b;
    std::atomic<bool> busy { false };
    Vantaform::SubscribeWithoutUpdateToActionFunction updateAtoB;
    Vantaform::SubscribeWithoutUpdateToActionFunction updateBtoA;
};

// Eight of the performer's values (of which the plug-in's host parameters are made) kept in
// step with one scene.
class PerformanceParameters
{
public:
    // `scene` must not be null.
    PerformanceParameters(ControllerData& data, std::shared_ptr<Scene> scene, std::shared_ptr<Layer> layer);

    PerformanceParameters(const PerformanceParameters&) = delete;
    PerformanceParameters& operator=(const PerformanceParameters&) = delete;

private:
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Layer> layer;
    BindValues<Vantaform::AtomicSizeTValue> holdMode;
    BindValues<Vantaform::AtomicBoolValue> toggle;
    BindValues<Vantaform::AtomicBoolValue> trigger;
    BindValues<Vantaform::AtomicBoolValue> reverse;
    BindValues<Vantaform::AtomicBoolValue> ping;
    BindValues<Vantaform::AtomicFloatValue> start;
    BindValues<Vantaform::AtomicFloatValue> end;
    BindValues<Vantaform::AtomicFloatValue> speed;
};

struct SceneEditorOptions
{
    // Drives the timing and visualisation controllers' ticks and the trigger flash's clock.
    TickSource ticks = TickSource::timer;
    // Where page writes caused on other threads go; null: written where they are caused.
    std::shared_ptr<IMessageThread> messageThread = getDefaultMessageThread();
    // Built for a whole project just read (a restored state, an import, the stored project):
    // a scene in once mode keeps the direction it was saved with, which is what its owner set,
    // until its hold mode next changes.
    bool keepStoredDirection = false;
};

// Connects the main page's scene controls to one scene of one layer: hold mode, direction,
// trigger and toggle, retrigger, transition time and its override, the activation selection
// and the erasing of the recorded motion; keeps the performer values in step with the scene;
// flashes the trigger buttons; and owns the scene's timing and visualisation controllers.
//
// The owner builds a new editor whenever the current layer, scene or layer list changes,
// before it destroys the old one, and never patches one. Without a scene (an empty project)
// only the timing and visualisation controllers are built.
//
// Scene values also change on a host's parameter thread, which may be the processing thread.
// Page writes caused there are handed to a relay thread that passes them to the message
// thread, so the caller never waits and never allocates; the page then shows the scene as it
// is when the write runs.
class SceneEditor
{
public:
    static constexpr int flashMilliseconds = 100;

    SceneEditor(ControllerData& data, std::shared_ptr<Scene> scene, std::shared_ptr<Layer> layer,
                SceneEditorOptions options = {});
    ~SceneEditor();

    SceneEditor(const SceneEditor&) = delete;
    SceneEditor& operator=(const SceneEditor&) = delete;

    // "transition: " and the time: nothing below 0, whole milliseconds below 1 s, else seconds
    // with two truncated decimals.
    static std::string transitionCaption(float seconds);
    // A release beyond either end of a switch of `options` options counts as the nearest one
    // (a release left of it arrives wrapped around below zero).
    static std::uint64_t optionFromHitIndex(std::uint64_t hitIndex, std::uint64_t options);

    // Unbinds the performer values. The owner calls it on the outgoing editor right before it
    // builds the successor: two editors binding the same values at once would copy the new
    // scene's values into the old scene, and, for the same scene, copy in a circle into an
    // action that is being performed (a deadlock). On the thread that rebuilds the editors.
    void releasePerformerValues();

    TimingController& timingController() { return timing; }
    VisualisationController& visualisationController() { return visualisation; }

    // With TickSource::manual: moves the flash's clock on by `milliseconds` and returns once a
    // flash that fell due has been handled.
    void advanceFlashClock(int milliseconds);
    // Returns once every page write requested so far from other threads has been handed to
    // the message thread (or, without one, done).
    void flushPageWrites();

private:
    // Cleared first thing in the destructor: page writes queued on the message thread find
    // the editor gone.
    struct Liveness
    {
        std::mutex mutex;
        SceneEditor* editor = nullptr;
    };

    bool _onMessageThread() const;
    void _writePage(std::uint32_t parts);
    void _dispatchPage(std::uint32_t parts);
    void _applyPage(std::uint32_t parts);
    void _clearFlashOnDestruction();

    float _effectiveTransitionTime() const;
    void _updateHoldMode();
    void _stepDirection();
    void _flash();
    void _resetLoop();

    ControllerData& data;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Layer> layer;
    const std::shared_ptr<IMessageThread> messageThread;
    // Only while the editor is being built.
    std::atomic<bool> keepStoredDirection { false };
    const std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>();
    std::unique_ptr<PerformanceParameters> performanceParameters;
    TimingController timing;
    VisualisationController visualisation;
    // Declared before every function that can reach it, so that it is stopped only once none of
    // them can run any more, and before the controllers and the pointers go.
    PageRelay relay;

    Vantaform::ActionFunction action_holdModeTouch;
    Vantaform::ActionFunction update_holdModeTouch;
    Vantaform::ActionFunction action_reverseMode;
    Vantaform::ActionFunction action_pingMode;
    Vantaform::ActionFunction action_loopTrigger;
    Vantaform::ActionFunction action_loopToggleDown;
    Vantaform::ActionFunction action_loopToggleWithPauseDown;
    Vantaform::ActionFunction action_loopToggleUp;
    Vantaform::ActionFunction update_loopToggle;
    Vantaform::ActionFunction update_reverseMode;
    Vantaform::ActionFunction update_pingMode;

    Vantaform::ActionFunction update_loopTrigger;

    Vantaform::ActionFunction update_resetLoop;
    Vantaform::ActionFunction action_s_holdMode;
    Vantaform::ActionFunction action_s_loopMode;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> retriggerButton;
    std::optional<Vantaform::Bind_ToggleButtonAtomic> sceneTransitionOverrideButton;
    std::optional<Vantaform::ViewModel::Bind_SliderAtomic> transitionTimeSlider;
    Vantaform::ActionFunction update_sliderTransition;
    Vantaform::ActionFunction update_overrideTime;
    Vantaform::ActionFunction action_switchSceneActive;
    Vantaform::ActionFunction update_switchSceneActive;
};

} // namespace orvalund
