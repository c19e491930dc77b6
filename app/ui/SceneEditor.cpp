/*
 * Connects one scene's values with the controls of the main page. Button functions change the
 * scene, and the scene's own actions come back through the update functions to _writePage(), so
 * changes from the page and from the performer values take the same path to the screen. On the
 * message thread _writePage() draws at once; elsewhere it gives part flags to the relay, whose
 * thread calls _dispatchPage(), which posts _applyPage(). Posted writes find the editor through
 * the shared `liveness` token, which the destructor clears under its mutex. The trigger flash uses
 * the same route, with the relay timing its end.
 */
#include "app/ui/SceneEditor.h"

#include "app/engine/TransitionsController.h"

#include <algorithm>
#include <string>

namespace orvalund
{

namespace
{
// The numbers serve three uses that must stay in line: the stored hold mode, the hit index of the
// switch and the index into the captions in _applyPage().
enum HoldMode : std::uint64_t
{
    holdOff = 0,
    holdHold = 1,
    holdLoop = 2,
    holdOnce = 3
};

constexpr std::uint64_t holdModeCount = 4;
constexpr std::uint64_t activationOptionCount = 3;

// Parts of the page, written in this order when several are due at once.
enum PagePart : std::uint32_t
{
    pageHoldModeSwitch = 1u << 0,
    pageHoldModeButton = 1u << 1,
    pageReverse = 1u << 2,
    pagePing = 1u << 3,
    pageToggle = 1u << 4,
    pageTrigger = 1u << 5,
    pageTransitionCaption = 1u << 6,
    pageTransitionEnabled = 1u << 7,
    pageActivation = 1u << 8,
    pageNavigation = 1u << 9,
    pageOverrideEnabled = 1u << 10
};

// A null caption keeps the button's.
void setButtonLook(Vantaform::ViewModel::Button& button, const char* caption, bool on, bool customColours)
{
    if (caption != nullptr)
        button.caption = std::string(caption);
    button.on = on;
    button.useCustomColours = customColours;
    button.valueChanged.perform();
}

void setToggle(Vantaform::ViewModel::Button& button, bool value)
{
    button.toggle.value = value;
    button.toggle.action.perform();
}

void setEnabled(Vantaform::ViewModel::Button& button, bool enabled)
{
    button.enabled = enabled;
    button.enabledChanged.perform();
}
} // namespace

// ---- Performer values ---------------------------------------------------------------------

PerformanceParameters::PerformanceParameters(ControllerData& d, std::shared_ptr<Scene> s, std::shared_ptr<Layer> l)
    : scene(std::move(s)),
      layer(std::move(l)),
      holdMode(scene->holdMode, d.dataModel.main.controls.holdMode),
      toggle(scene->toggle, d.dataModel.main.controls.toggle),
      trigger(scene->automationData.settings.trigger, d.dataModel.main.controls.trigger),
      reverse(scene->automationData.settings.reverse, d.dataModel.main.controls.reverse),
      ping(scene->automationData.settings.ping, d.dataModel.main.controls.ping),
      start(scene->automationData.settings.start, d.dataModel.main.controls.start),
      end(scene->automationData.settings.end, d.dataModel.main.controls.end),
      speed(scene->automationData.settings.speed, d.dataModel.main.controls.speed)
{
}

// ---- Scene editor -------------------------------------------------------------------------

std::string SceneEditor::transitionCaption(float seconds)
{
    return "transition: " + TransitionsController::overrideTimeCaption(seconds);
}

std::uint64_t SceneEditor::optionFromHitIndex(std::uint64_t hitIndex, std::uint64_t options)
{
    // A release left of the switch arrives as a huge unsigned number, which the cast turns
    // negative: a wrapped -1 gives 0, while 7 with 4 options gives 3. Testing for zero options
    // keeps `options - 1` from wrapping.
    if (static_cast<std::int64_t>(hitIndex) < 0 || options == 0)
        return 0;
    return std::min(hitIndex, options - 1);
}

// The lambdas use `scene` unchecked, because the body subscribes them only when there is a scene.
// The performer values are likewise bound only then.
SceneEditor::SceneEditor(ControllerData& d, std::shared_ptr<Scene> s, std::shared_ptr<Layer> l,
                         SceneEditorOptions options)
    : data(d),
      scene(std::move(s)),
      layer(std::move(l)),
      messageThread(std::move(options.messageThread)),
      keepStoredDirection(options.keepStoredDirection),
      performanceParameters(scene != nullptr ? std::make_unique<PerformanceParameters>(d, scene, layer) : nullptr),
      timing(d, scene, layer, options.ticks, messageThread),
      visualisation(d, scene, layer, options.ticks),
      relay(
          options.ticks, [this](std::uint32_t parts) { _dispatchPage(parts); }, pageTrigger,
          [this] { _clearFlashOnDestruction(); }),
      action_holdModeTouch([this] {
          const auto hit = data.viewModel.mainView.holdModeSwitch.hitIndex;
          scene->holdMode.set(optionFromHitIndex(hit, holdModeCount));
      }),
      update_holdModeTouch([this] { _updateHoldMode(); }),
      action_reverseMode([this] {
          auto& reverse = scene->automationData.settings.reverse;
          reverse.set(!reverse.get());
      }),
      action_pingMode([this] {
          auto& ping = scene->automationData.settings.ping;
          ping.set(!ping.get());
      }),
      action_loopTrigger([this] { scene->automationData.settings.trigger.action.perform(); }),
      action_loopToggleDown([this] {
          scene->toggle.set(true);
          scene->automationData.settings.trigger.action.perform();
      }),
      action_loopToggleWithPauseDown([this] { scene->toggle.set(true); }),
      action_loopToggleUp([this] {
          auto& settings = scene->automationData.settings;
          // The pause buttons set the toggle without triggering, so a scene that is not playing at
          // the release gets its trigger here, while the toggle is still on.
          if (!settings.play.get())
              settings.trigger.action.perform();
          scene->toggle.set(false);
      }),
      update_loopToggle([this] { _writePage(pageToggle); }),
      update_reverseMode([this] { _writePage(pageReverse); }),
      update_pingMode([this] { _writePage(pagePing); }),
      update_loopTrigger([this] { _flash(); }),
      update_resetLoop([this] { _resetLoop(); }),
      action_s_holdMode([this] {
          // Steps through off, hold, loop and once, then starts again: from once, 3 + 1 = 4 is
          // above holdOnce and becomes holdOff.
          const std::uint64_t next = scene->holdMode.get() + 1;
          scene->holdMode.set(next > holdOnce ? holdOff : next);
      }),
      action_s_loopMode([this] { _stepDirection(); }),
      update_sliderTransition([this] { _writePage(pageTransitionCaption); }),
      update_overrideTime([this] { _writePage(pageTransitionCaption | pageTransitionEnabled); }),
      action_switchSceneActive([this] {
          const auto hit = data.viewModel.mainView.sceneActivationSwitch.hitIndex;
          scene->sceneEnableSelection.set(optionFromHitIndex(hit, activationOptionCount));
      }),
      update_switchSceneActive([this] { _writePage(pageActivation); })
{
    {
        // Comes before the subscriptions, because a posted write that runs while the pointer is
        // still null is dropped.
        std::lock_guard<std::mutex> lock(liveness->mutex);
        liveness->editor = this;
    }

    auto& page = data.viewModel.mainView;
    if (scene != nullptr)
    {
        update_resetLoop.subscribeWithoutUpdateTo(page.holdModeSwitch.doubleHit);
        action_s_holdMode.subscribeWithoutUpdateTo(page.smallHoldModeButton.up);
        action_s_loopMode.subscribeWithoutUpdateTo(page.smallDirectionButton.up);
        retriggerButton.emplace(page.retriggerButton.down, scene->retrigger, page.retriggerButton.toggle);
        sceneTransitionOverrideButton.emplace(page.sceneTransitionOverrideButton.up, scene->override_transitionTime,
                                              page.sceneTransitionOverrideButton.toggle);
        transitionTimeSlider.emplace(scene->transitionTime, page.transitionTimeSlider);
        update_sliderTransition.subscribeTo(scene->transitionTime.action);
        update_overrideTime.subscribeTo(scene->override_transitionTime.action);
        action_switchSceneActive.subscribeWithoutUpdateTo(page.sceneActivationSwitch.down);
        update_switchSceneActive.subscribeTo(scene->sceneEnableSelection.action);

        auto& settings = scene->automationData.settings;
        action_holdModeTouch.subscribeWithoutUpdateTo(page.holdModeSwitch.up);
        update_holdModeTouch.subscribeTo(scene->holdMode.action);
        action_reverseMode.subscribeWithoutUpdateTo(page.reverseButton.up);
        update_reverseMode.subscribeTo(settings.reverse.action);
        action_pingMode.subscribeWithoutUpdateTo(page.pingButton.up);
        update_pingMode.subscribeTo(settings.ping.action);
        // The buttons do not light themselves. Performing the trigger's action reaches _flash()
        // through update_loopTrigger, just as a change of the performer's trigger value does
        // through its binding.
        action_loopTrigger.subscribeWithoutUpdateTo(page.triggerButton.down);
        action_loopTrigger.subscribeWithoutUpdateTo(page.smallTriggerButton.down);
        update_loopTrigger.subscribeWithoutUpdateTo(settings.trigger.action);
        action_loopToggleDown.subscribeWithoutUpdateTo(page.toggleButton.down);
        action_loopToggleWithPauseDown.subscribeWithoutUpdateTo(page.pauseButton.down);
        action_loopToggleUp.subscribeWithoutUpdateTo(page.toggleButton.up);
        action_loopToggleUp.subscribeWithoutUpdateTo(page.pauseButton.up);
        action_loopToggleDown.subscribeWithoutUpdateTo(page.smallToggleButton.down);
        action_loopToggleWithPauseDown.subscribeWithoutUpdateTo(page.smallPauseButton.down);
        action_loopToggleUp.subscribeWithoutUpdateTo(page.smallToggleButton.up);
        action_loopToggleUp.subscribeWithoutUpdateTo(page.smallPauseButton.up);
        update_loopToggle.subscribeTo(scene->toggle.action);
    }

    _writePage(pageNavigation);
    if (scene != nullptr)
        _updateHoldMode();
    // Cleared only after the hold mode update above, so a scene restored in once mode keeps its
    // stored direction while the editor is built. From here on a hold mode change that ends in
    // once mode forces forward again.
    keepStoredDirection.store(false);
    _writePage(pageOverrideEnabled);
    visualisation.updateVisualisation_All_TS();
}

SceneEditor::~SceneEditor()
{
    // Page writes already queued on the message thread do nothing from here on; one running
    // now is waited for.
    std::lock_guard<std::mutex> lock(liveness->mutex);
    // The members now go in reverse order of declaration: the action functions first, then the
    // relay, which joins its thread and may still call _clearFlashOnDestruction(). That call needs
    // the message thread pointer, which is declared earlier and so still exists.
    liveness->editor = nullptr;
}

void SceneEditor::releasePerformerValues()
{
    performanceParameters.reset();
}

void SceneEditor::advanceFlashClock(int milliseconds)
{
    relay.advance(milliseconds);
}

void SceneEditor::flushPageWrites()
{
    relay.flush();
}

bool SceneEditor::_onMessageThread() const
{
    return messageThread == nullptr || messageThread->isCurrentThread();
}

// Passes flags and no values, so changes made before the relay runs merge into one write of the
// latest state: pageReverse and pagePing, 4 and 8, arrive together as 12.
void SceneEditor::_writePage(std::uint32_t parts)
{
    if (_onMessageThread())
        _applyPage(parts);
    else
        relay.request(parts);
}

// On the relay's thread.
void SceneEditor::_dispatchPage(std::uint32_t parts)
{
    // Without a message thread _writePage() never uses the relay, so what arrives here is the end
    // of a flash.
    if (messageThread == nullptr)
    {
        _applyPage(parts);
        return;
    }
    // The message may outlive the editor, so it holds the shared token instead of `this`. The lock
    // stays held through the write, which keeps the editor from being destroyed halfway.
    messageThread->callAsync([token = liveness, parts] {
        std::lock_guard<std::mutex> lock(token->mutex);
        if (token->editor != nullptr)
            token->editor->_applyPage(parts);
    });
}

void SceneEditor::_clearFlashOnDestruction()
{
    if (_onMessageThread())
    {
        // The relay's destructor has already cleared its lit flag and its members still exist, so
        // isLit() gives false here and both buttons go dark.
        _applyPage(pageTrigger);
        return;
    }
    // The view model outlives the data model, so a live model means a live page.
    messageThread->callAsync([page = &data.viewModel.mainView, lifetime = data.dataModel.lifetime] {
        std::lock_guard<std::mutex> lock(lifetime->mutex);
        if (!lifetime->alive)
            return;
        // Written directly instead of through _applyPage(), because the editor and its relay may
        // be gone when this runs.
        setToggle(page->triggerButton, false);
        setToggle(page->smallTriggerButton, false);
    });
}

// Without an override the first scene's time counts: with 2 s there and 0.5 s here, the result is
// 0.5 s only while the override is on. A missing layer, an empty list or a null first scene falls
// back to this scene's own time. It locks the scene list, so a caller must not hold that mutex.
float SceneEditor::_effectiveTransitionTime() const
{
    if (scene->override_transitionTime.get() || layer == nullptr)
        return scene->transitionTime.get();
    // Read in place: this may run off the message thread, where nothing should be copied.
    std::lock_guard<std::mutex> lock(layer->scenes.mutex);
    const auto& scenes = layer->scenes.value;
    if (scenes.empty() || scenes.front() == nullptr)
        return scene->transitionTime.get();
    return scenes.front()->transitionTime.get();
}

// Reads the values at the time of the write, not of the request. Without a scene the trigger,
// navigation and override parts are still written, and the other flags are ignored.
void SceneEditor::_applyPage(std::uint32_t parts)
{
    auto& page = data.viewModel.mainView;
    auto& main = data.dataModel.main;
    const std::uint64_t currentScene = main.currentScene.get();

    if (scene != nullptr)
    {
        const auto& settings = scene->automationData.settings;
        if ((parts & pageHoldModeSwitch) != 0)
        {
            page.holdModeSwitch.value = scene->holdMode.get();
            page.holdModeSwitch.enabledChanged.perform();
        }
        if ((parts & pageHoldModeButton) != 0)
        {
            static const char* const captions[holdModeCount] = { "O", "H", "L", "1" };
            const std::uint64_t holdMode = scene->holdMode.get();
            // Any other mode keeps the caption. Off and hold in the page's own grey, loop and
            // once in the standard fill.
            setButtonLook(page.smallHoldModeButton, holdMode < holdModeCount ? captions[holdMode] : nullptr, true,
                          holdMode == holdOff || holdMode == holdHold);
        }
        if ((parts & (pageReverse | pagePing)) != 0)
        {
            if ((parts & pageReverse) != 0)
                setToggle(page.reverseButton, settings.reverse.get());
            if ((parts & pagePing) != 0)
                setToggle(page.pingButton, settings.ping.get());
            // The small button shows both values as one letter, so either part redraws it. Ping
            // wins: with reverse and ping both set it shows P.
            const bool reverse = settings.reverse.get();
            const bool ping = settings.ping.get();
            if (ping)
                setButtonLook(page.smallDirectionButton, "P", true, true);
            else if (reverse)
                setButtonLook(page.smallDirectionButton, "R", true, false);
            else
                setButtonLook(page.smallDirectionButton, "F", false, false);
        }
        if ((parts & pageToggle) != 0)
        {
            setToggle(page.toggleButton, scene->toggle.get());
            setToggle(page.pauseButton, scene->toggle.get());
        }
    }
    if ((parts & pageTrigger) != 0)
    {
        // Asked now because the write may come late: if the flash has ended since the request the
        // buttons go dark, and if it was lit again they stay lit.
        const bool lit = relay.isLit();
        setToggle(page.triggerButton, lit);
        setToggle(page.smallTriggerButton, lit);
    }
    if (scene != nullptr)
    {
        auto& slider = page.transitionTimeSlider;
        if ((parts & pageTransitionCaption) != 0)
            slider.caption = transitionCaption(_effectiveTransitionTime());
        if ((parts & pageTransitionEnabled) != 0)
        {
            // The first scene's slider stays enabled without an override, since the other scenes
            // fall back to its time.
            slider.enabled.value = scene->override_transitionTime.get() || currentScene == 0;
            slider.enabled.action.perform();
        }
        if ((parts & pageActivation) != 0)
        {
            page.sceneActivationSwitch.value = scene->sceneEnableSelection.get();
            page.sceneActivationSwitch.enabledChanged.perform();
        }
    }
    if ((parts & pageNavigation) != 0)
    {
        const std::size_t sceneCount = layer != nullptr ? layer->scenes.size() : 0;
        // Only a lone first scene cannot be removed; index 0 of 2 scenes can.
        page.sceneRemoveButton.enabled = currentScene != 0 || sceneCount > 1;
        page.sceneMoveLeftButton.enabled = currentScene != 0;
        // Adding on the left avoids `sceneCount - 1`, which would wrap with no scenes. With 3
        // scenes, index 1 can move right (2 < 3) and index 2 cannot (3 < 3).
        page.sceneMoveRightButton.enabled = currentScene + 1 < sceneCount;
        // Rebuilt after every change of the lists: the scene steps follow them here too.
        setSceneStepsEnabled(data);
        for (auto* button : { &page.sceneStartButton, &page.scenePlusButton, &page.sceneMinusButton,
                              &page.sceneRemoveButton, &page.sceneMoveLeftButton, &page.sceneMoveRightButton })
            button->enabledChanged.perform();
    }
    if ((parts & pageOverrideEnabled) != 0)
        setEnabled(page.sceneTransitionOverrideButton, currentScene != 0);
}

void SceneEditor::_updateHoldMode()
{
    const std::uint64_t holdMode = scene->holdMode.get();
    _writePage(pageHoldModeSwitch);
    auto& pad = data.viewModel.mainView.xyView;
    // Hold, loop and once all count as active. This is set on the calling thread, while the switch
    // and the button go through _writePage().
    pad.holdModeActive.set(holdMode != holdOff);
    _writePage(pageHoldModeButton);
    if (holdMode == holdOnce && !keepStoredDirection.load())
    {
        // A scene in once mode always plays forward.
        auto& settings = scene->automationData.settings;
        // exchange() stores without telling anyone, so both values are final before the first
        // action is performed. Listeners of the reverse action therefore do not find ping still
        // set from before.
        settings.ping.value.exchange(false);
        settings.reverse.value.exchange(false);
        settings.reverse.action.perform();
        settings.ping.action.perform();
    }
}

void SceneEditor::_stepDirection()
{
    // Forward, reverse, ping-pong, forward.
    auto& settings = scene->automationData.settings;
    // Starting from neither set, the pair of reverse and ping goes to (true, false), then (false,
    // true), then (false, false). If both are set, ping is tested first and the step leads to
    // forward.
    const bool reverse = settings.reverse.get();
    const bool ping = settings.ping.get();
    if (ping)
    {
        settings.reverse.value.exchange(false);
        settings.ping.value.exchange(false);
    }
    else if (reverse)
    {
        settings.reverse.value.exchange(false);
        settings.ping.value.exchange(true);
    }
    else
    {
        settings.reverse.value.exchange(true);
    }
    // Both actions are performed even if only one value changed, and only after both are stored,
    // so the page and the performer values see the finished pair.
    settings.reverse.action.perform();
    settings.ping.action.perform();
}

// Runs on whichever thread triggers the scene, the processing thread included: it lights the
// buttons (or has them lit) and times the end of the flash without waiting.
void SceneEditor::_flash()
{
    // The order matters. light() comes first so that the page write finds the flash lit, and it
    // also drops an end set by an earlier trigger. arm() comes last so that the flash cannot end
    // before that write is made or requested. Triggers at 0 and 60 ms thus end at 160 ms, not at
    // 100.
    relay.light();
    _writePage(pageTrigger);
    relay.arm(flashMilliseconds);
}

void SceneEditor::_resetLoop()
{
    // Works on the scene that is current in the model at the double hit, not on this editor's
    // `scene` member, and skips the erasing if there is none.
    auto& main = data.dataModel.main;
    auto current = main.getCurrentScenePtr();
    if (current != nullptr)
    {
        auto& recordX = current->automationData.automation_X;
        auto& recordY = current->automationData.automation_Y;
        {
            // Both axes are cleared under both locks, so a reader that holds both never finds one
            // emptied and the other not. Code that takes them in the opposite order could deadlock
            // with this.
            std::lock_guard<std::mutex> lockX(recordX.mutex);
            std::lock_guard<std::mutex> lockY(recordY.mutex);
            recordX.value.clear();
            recordY.value.clear();
        }
        // Performed after the locks are released, because a listener that locks a recording to
        // read it would otherwise block on this thread's own lock.
        recordX.action.perform();
        recordY.action.perform();
    }
    visualisation.updateVisualisation_All_TS();
    auto& pad = data.viewModel.mainView.xyView;
    {
        // updateVisualisation_ForScene_U() is called with both the pad and the layer list locked.
        // Other code that needs both must also take the pad first.
        std::lock_guard<std::mutex> padLock(pad.layersMutex);
        std::lock_guard<std::mutex> listLock(main.session.group.layers.mutex);
        visualisation.updateVisualisation_ForScene_U(main.currentLayer.get(), main.currentScene.get());
    }
    // The locks are gone by now, so listeners can take them to read the new visualisation.
    pad.currentVisualisationChanged.perform();
    visualisation.requestRefresh();
}

} // namespace orvalund
