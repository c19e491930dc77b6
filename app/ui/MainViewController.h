#pragma once

#include "app/engine/ControllerData.h"
#include "app/ui/TickSource.h"
#include "extras/Timer.h"
#include "framework/core/Action.h"
#include "framework/core/Binders.h"

#include <atomic>
#include <string>

namespace orvalund
{

// Connects the main page (and the setup page's page switch and override switches) to the
// project: pad touches become the performer's values, the layer and scene are stepped, the
// display switches and layout are toggled, and the pad's read-out and hue follow the project.
//
// No action is performed while a list's mutex is held: the subscribers of the selection
// and of the lists (editor rebuilds, the engine) take the same mutexes.
class MainViewController
{
public:
    explicit MainViewController(ControllerData& data, TickSource ticks = TickSource::timer);
    ~MainViewController();

    MainViewController(const MainViewController&) = delete;
    MainViewController& operator=(const MainViewController&) = delete;

    // The pad's read-out as it stands, taken under the lock its writers use.
    static std::string readDisplayText(ViewModel::XYView& pad);

    // One refresh, at most every 33 ms: writes the read-out when a touch change on the
    // processing thread left that for it. The timer calls it when signalled by that change;
    // with TickSource::manual the owner does.
    void refresh();

    static constexpr int refreshIntervalMs = 33;

private:
    void _touchX();
    void _touchY();
    void _touchHit();
    void _updateOverrideButtons();
    void _singleControlSwitch();
    void _s_singleControlSwitch();
    void _updateSingleControlSwitch();
    void _scenePlus();
    void _sceneMinus();
    void _sceneStart();
    void _updateSliderSelectSceneRange();
    void _updateSliderSelectSceneText();
    void _goto();
    void _layerPlus();
    void _layerMinus();
    void _layerStart();
    void _smallView();
    void _touchValueChanged();
    void _updateDisplayValue();
    void _layoutsButton();
    void _updateLayoutsButton();
    void _updateHue();
    void _update_s_LayerSwitchButton();

    bool _transformModeActive() const;

    ControllerData& data;
    std::atomic<bool> displayValuePending { false };
    // Started last in the constructor and stopped first in the destructor; sleeps until the
    // processing thread leaves a read-out to write. Declared before the functions that
    // signal it, so that it outlives their last calls.
    Tessvar::Timer timer;
    Vantaform::Bind_MomentaryOne bind_setupButton;
    Vantaform::Bind_MomentaryZero bind_closeButton;
    Vantaform::Bind_MomentaryOne bind_smallSetupButton;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_touchX;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_touchY;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_touchHit;
    Vantaform::SubscribeActionFunction update_overrideButtons;
    Vantaform::Bind_ToggleButtonAtomic bind_displayTiming;
    Vantaform::Bind_ToggleButtonAtomic bind_displayScenes;
    Vantaform::Bind_ToggleButtonAtomic bind_displayTransitions;
    Vantaform::Bind_ToggleButtonAtomic bind_displayTransform;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_singleControlSwitch;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_s_singleControlSwitch;
    Vantaform::SubscribeActionFunction update_singleControlSwitch;
    Vantaform::ActionFunction action_scenePlus;
    Vantaform::ActionFunction action_sceneMinus;
    Vantaform::ActionFunction action_sceneStart;
    Vantaform::ViewModel::Bind_SliderAtomicSizeT bind_gotoSlider;
    Vantaform::SubscribeActionFunction update_sliderSelectSceneRange;
    Vantaform::SubscribeActionFunction update_sliderSelectSceneText;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_goto;
    Vantaform::ActionFunction action_layerPlus;
    Vantaform::ActionFunction action_layerMinus;
    Vantaform::ActionFunction action_layerStart;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_smallView;
    Vantaform::ActionFunction update_displayValue;
    Vantaform::SubscribeWithoutUpdateToActionFunction action_layoutsButton;
    Vantaform::SubscribeActionFunction update_layoutsButton;
    Vantaform::SubscribeActionFunction update_hue;
};

} // namespace orvalund
