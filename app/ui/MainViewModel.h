#pragma once

#include "app/ui/XYViewModel.h"
#include "framework/core/Values.h"
#include "framework/core/ViewModels.h"

namespace orvalund::ViewModel
{

// State of the main page. Holds no logic: the controllers keep the controls in step with
// the project. The layouts place only the pad, the hold-mode switch, the transport row,
// the setup button and the short buttons; the rest is state the controllers bind to.
struct MainView
{
    MainView();
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    XYView xyView;

    // Transport row.
    Vantaform::ViewModel::NSwitch holdModeSwitch;
    Vantaform::ViewModel::Button reverseButton;
    Vantaform::ViewModel::Button pingButton;
    Vantaform::ViewModel::Button triggerButton;
    Vantaform::ViewModel::Button toggleButton;
    Vantaform::ViewModel::Button pauseButton;
    Vantaform::ViewModel::Button setupButton;
    Vantaform::ViewModel::Button layoutButton;

    // Short buttons of the small layouts; their controllers rewrite the captions.
    Vantaform::ViewModel::Button smallHoldModeButton;
    Vantaform::ViewModel::Button smallTriggerButton;
    Vantaform::ViewModel::Button smallDirectionButton;
    Vantaform::ViewModel::Button smallSetupButton;
    Vantaform::ViewModel::Button smallToggleButton;
    Vantaform::ViewModel::Button smallPauseButton;

    Vantaform::ViewModel::Button transformButton;
    Vantaform::ViewModel::Button timingButton;
    Vantaform::ViewModel::Button scenesButton;
    Vantaform::ViewModel::Button transitionsButton;

    // Layer and scene navigation.
    Vantaform::ViewModel::Label layerSceneLabel;
    Vantaform::ViewModel::NSwitch singleControlSwitch;
    Vantaform::ViewModel::Button singleControlButton;
    Vantaform::ViewModel::Button layerStartButton;
    Vantaform::ViewModel::Button layerMinusButton;
    Vantaform::ViewModel::Button layerPlusButton;

    // Scene list editing.
    Vantaform::ViewModel::Button sceneMoveLeftButton;
    Vantaform::ViewModel::Button sceneMoveRightButton;
    Vantaform::ViewModel::Button sceneRemoveButton;
    Vantaform::ViewModel::Button sceneDuplicateButton;
    Vantaform::ViewModel::Button sceneInsertButton;

    // Transitions.
    Vantaform::ViewModel::Button retriggerButton;
    Vantaform::ViewModel::Button overrideTransitionButton;
    Vantaform::ViewModel::Slider overrideTimeSlider;
    Vantaform::ViewModel::Button sceneStartButton;
    Vantaform::ViewModel::Button sceneMinusButton;
    Vantaform::ViewModel::Button scenePlusButton;
    Vantaform::ViewModel::Button sceneTransitionOverrideButton;
    Vantaform::ViewModel::Slider transitionTimeSlider;
    Vantaform::ViewModel::NSwitch sceneActivationSwitch;
    Vantaform::ViewModel::Button jumpButton;
    Vantaform::ViewModel::Button cancelButton;
    Vantaform::ViewModel::Slider gotoSlider;
    Vantaform::ViewModel::Button gotoButton;

    // Timing.
    Vantaform::ViewModel::Slider startSlider;
    Vantaform::ViewModel::Button startMotionButton;
    Vantaform::ViewModel::Slider speedSlider;
    Vantaform::ViewModel::Button speedMotionButton;
    Vantaform::ViewModel::Slider endSlider;
    Vantaform::ViewModel::Button endMotionButton;
    Vantaform::ViewModel::Button timingReverseButton;
    Vantaform::ViewModel::Button timingPingButton;
    Vantaform::ViewModel::Button timingTriggerButton;
    Vantaform::ViewModel::Button useSceneButton;
    Vantaform::ViewModel::Button tapButton;
    Vantaform::ViewModel::Slider tempoSlider;
    Vantaform::ViewModel::Button tempoValueButton;
    Vantaform::ViewModel::Button tempoButton;
    Vantaform::ViewModel::Button hostTempoButton;

    // Transform.
    Vantaform::ViewModel::NSwitch transformModeSwitch;
    Vantaform::ViewModel::Button keepCenterButton;
    Vantaform::ViewModel::Button applyButton;
    Vantaform::ViewModel::Button moveMotionButton;
    Vantaform::ViewModel::Button rotateMotionButton;
    Vantaform::ViewModel::Button scaleMotionButton;
    Vantaform::ViewModel::Button flipMotionButton;

    // Display switches, copied from the project by their controllers.
    Vantaform::AtomicBoolValue showLayers { false };
    Vantaform::AtomicBoolValue showScenes { false };
    Vantaform::AtomicSizeTValue layoutIndex { 0 };
};

} // namespace orvalund::ViewModel
