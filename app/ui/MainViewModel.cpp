/*
 * Fills the main page's controls with the captions, ranges, colours and font sizes they show until
 * a controller changes them. The constructor first writes captions and slider ranges, then makes a
 * second pass for positions, fonts, colours and segments. The order matters for sliders, because a
 * position is worked out from the range already stored. MainViewController later rewrites part of
 * this state, such as the layout caption and the range of the go-to slider.
 */
#include "app/ui/MainViewModel.h"

namespace orvalund::ViewModel
{

namespace
{

// Stores the limits and the default without moving the slider: its position and caption stay as
// they were, so both need their own step.
void setRange(Vantaform::ViewModel::Slider& slider, float minimum, float maximum, float defaultValue)
{
    slider.minimum = minimum;
    slider.maximum = maximum;
    slider.defaultValue = defaultValue;
}

// Puts the slider at the position of `value`; an empty range keeps the position.
void setValue(Vantaform::ViewModel::Slider& slider, float value)
{
    // With equal limits the division below would yield infinity or NaN; the update action is
    // skipped too.
    if (slider.maximum != slider.minimum)
    {
        // The position is a fraction of the range and is not clamped: in 0..10, a value of 5 gives
        // 0.5 and 12 gives 1.2.
        slider.position = (value - slider.minimum) / (slider.maximum - slider.minimum);
        // Performed after the position is stored, so that a subscriber reads the new one.
        slider.update.perform();
    }
}

void setCustomColours(Vantaform::ViewModel::Button& button, const char* fill, const char* text)
{
    button.fillColour = fill;
    button.textColour = text;
    button.useCustomColours = true;
}

const char* const setupColour = "0xff85c3c9";
const char* const shortButtonFill = "0xff909090";
const char* const layerNavigationText = "0xff358389";

} // namespace

// The order of the switch labels carries meaning: MainViewController treats index 1 of
// singleControlSwitch as scenes, and "loop" stands at index 2, the value of its loopHoldMode.
MainView::MainView()
    : holdModeSwitch({ "off", "hold", "loop", "once" }),
      singleControlSwitch({ "layer", "scene" }),
      sceneActivationSwitch({ "active", "prev", "first" }),
      transformModeSwitch({ "off", "move", "rotate & scale", "flip" })
{
    reverseButton.caption = "reverse";
    pingButton.caption = "ping";
    triggerButton.caption = "trigger";
    toggleButton.caption = "toggle";
    pauseButton.caption = "+ pause";
    setupButton.caption = "setup";
    // Matches layout index 0; MainViewController writes "L2" for any other index.
    layoutButton.caption = "L1";

    smallHoldModeButton.caption = "O";
    smallTriggerButton.caption = "T";
    smallDirectionButton.caption = "F";
    smallSetupButton.caption = "S";
    smallToggleButton.caption = "Tg";
    smallPauseButton.caption = "+p";

    transformButton.caption = "transform";
    timingButton.caption = "timing";
    scenesButton.caption = "scenes";
    transitionsButton.caption = "transitions";

    layerSceneLabel.text = "scene: 0\nlayer: 0";
    layerSceneLabel.fontHeight = 14.0f;
    layerSceneLabel.horizontalAlignment = 1;
    layerSceneLabel.verticalAlignment = 1;
    // The text MainViewController's indexText gives for index 0.
    singleControlButton.caption = "M";
    layerStartButton.caption = "<<";
    layerMinusButton.caption = "-";
    layerPlusButton.caption = "+";

    sceneMoveLeftButton.caption = "<";
    sceneMoveRightButton.caption = ">";
    sceneRemoveButton.caption = "X";
    sceneDuplicateButton.caption = "D";
    sceneInsertButton.caption = "++";

    retriggerButton.caption = "retrigger";
    overrideTransitionButton.caption = "!";
    overrideTimeSlider.caption = "override: 0s";
    setRange(overrideTimeSlider, 0.0f, 10.0f, 0.0f);
    sceneStartButton.caption = "<<";
    sceneMinusButton.caption = "-";
    scenePlusButton.caption = "+";
    sceneTransitionOverrideButton.caption = "!";
    transitionTimeSlider.caption = "transition: 1s";
    // The default of 1 agrees with the caption above, which is typed by hand; change both
    // together.
    setRange(transitionTimeSlider, 0.0f, 10.0f, 1.0f);
    jumpButton.caption = "jump";
    cancelButton.caption = "cancel";
    gotoSlider.caption = "scene: 1";
    // A provisional range: MainViewController replaces the maximum with the scene count.
    setRange(gotoSlider, 0.0f, 1.0f, 0.0f);
    gotoButton.caption = "go to";

    startSlider.caption = "min";
    setRange(startSlider, 0.0f, 1.0f, 0.0f);
    startMotionButton.caption = ">";
    speedSlider.caption = "speed";
    setRange(speedSlider, 0.0f, 4.0f, 1.0f);
    speedMotionButton.caption = ">";
    endSlider.caption = "max";
    setRange(endSlider, 0.0f, 1.0f, 1.0f);
    endMotionButton.caption = ">";
    timingReverseButton.caption = "reverse";
    timingPingButton.caption = "ping";
    timingTriggerButton.caption = "trigger";
    useSceneButton.caption = "use scene";
    tapButton.caption = "tap";
    tempoSlider.caption = "120 BPM";
    setRange(tempoSlider, 40.0f, 320.0f, 120.0f);
    tempoValueButton.caption = "value";
    tempoButton.caption = "tempo";
    hostTempoButton.caption = "host";

    keepCenterButton.caption = "center";
    applyButton.caption = "apply";
    moveMotionButton.caption = "move >";
    rotateMotionButton.caption = "rotate >";
    scaleMotionButton.caption = "scale >";
    flipMotionButton.caption = "flip >";

    // Final settings. Nothing is subscribed yet, so the two update actions reach no one;
    // they are kept so that the construction behaves like any later value change.
    overrideTimeSlider.captionFontHeight = 18;
    // Needs the 0..10 range set above: (1 - 0) / (10 - 0) puts the slider at 0.1.
    setValue(transitionTimeSlider, 1.0f);
    transitionTimeSlider.captionFontHeight = 18;
    // In the provisional 0..1 range this is the far end, position 1.
    setValue(gotoSlider, 1.0f);
    gotoSlider.captionFontHeight = 18;

    singleControlSwitch.fontHeight = 18.0f;
    holdModeSwitch.fontHeight = 18.0f;
    sceneActivationSwitch.fontHeight = 18.0f;
    transformModeSwitch.fontHeight = 18.0f;

    setCustomColours(setupButton, setupColour, setupColour);
    setCustomColours(smallSetupButton, setupColour, setupColour);

    startSlider.captionFontHeight = 18;
    endSlider.captionFontHeight = 18;
    speedSlider.captionFontHeight = 18;
    tempoSlider.captionFontHeight = 18;

    // Joined pairs of the transport row and their repeat on the timing panel.
    reverseButton.segment = 1;
    pingButton.segment = 3;
    toggleButton.segment = 1;
    pauseButton.segment = 3;
    timingReverseButton.segment = 1;
    timingPingButton.segment = 3;

    // The scene editor switches the custom colours on when the state calls for them.
    smallHoldModeButton.fillColour = shortButtonFill;
    smallDirectionButton.fillColour = shortButtonFill;

    // Set by hand instead of through setCustomColours, which would also overwrite the fill colour.
    for (auto* button : { &layerStartButton, &layerMinusButton, &layerPlusButton })
    {
        button->textColour = layerNavigationText;
        button->useCustomColours = true;
    }
}

} // namespace orvalund::ViewModel
