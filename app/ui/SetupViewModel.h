#pragma once

#include "framework/core/Values.h"
#include "framework/core/ViewModels.h"

namespace orvalund::ViewModel
{

// State of the setup page. Holds no logic: the controllers write and read the fields and
// subscribe to the actions; the layout shows only part of it.
struct SetupView
{
    SetupView();
    SetupView(const SetupView&) = delete;
    SetupView& operator=(const SetupView&) = delete;

    Vantaform::ViewModel::IndexedOptionValue midiOutputList;
    // Set once by the application's start-up; the port list is shown only then.
    Vantaform::BoolValue standalone { false };

    // Editor of the current layer's outputs.
    Vantaform::ViewModel::NSwitch outputSwitch;
    Vantaform::ViewModel::Button channelButton;
    Vantaform::ViewModel::Button useOneButton;
    Vantaform::ViewModel::Button ccButton;
    Vantaform::ViewModel::Button minButton;
    Vantaform::ViewModel::Button maxButton;
    // Range stays empty until the layer editor sets one.
    Vantaform::ViewModel::Slider valueSlider;
    Vantaform::ViewModel::Button colorButton;

    Vantaform::ViewModel::Button importButton;
    Vantaform::ViewModel::Button exportButton;
    Vantaform::ViewModel::Button clearButton;

    Vantaform::ViewModel::Button layerMoveLeftButton;
    Vantaform::ViewModel::Button layerMoveRightButton;
    Vantaform::ViewModel::Button layerRemoveButton;
    Vantaform::ViewModel::Button layerDuplicateButton;
    Vantaform::ViewModel::Button layerInsertButton;
    Vantaform::ViewModel::Slider layerSlider;

    // Per-layer override switches.
    Vantaform::ViewModel::Button overrideHueButton;
    Vantaform::ViewModel::Button overrideChannelButton;
    Vantaform::ViewModel::Button overrideCommonChannelButton;
    Vantaform::ViewModel::Button overrideCCButton;
    Vantaform::ViewModel::Button overrideMinButton;
    Vantaform::ViewModel::Button overrideMaxButton;

    Vantaform::ViewModel::Button manualButton;
    Vantaform::ViewModel::Button makerButton;
    Vantaform::ViewModel::Label aboutLabel;
    Vantaform::ViewModel::Button closeButton;
};

} // namespace orvalund::ViewModel
