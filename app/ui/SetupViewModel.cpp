/*
 * Gives the setup page its starting captions, ranges, selection, colours and text sizes. The
 * constructor writes them all before anyone can hold the view, so controllers and layout find a
 * complete page. It performs no action and writes plain fields; later changes come from whoever
 * uses the view.
 */
#include "app/ui/SetupViewModel.h"

#include <string>

namespace orvalund::ViewModel
{

namespace
{
const char* const makerColour = "0xFFff7000";
const char* const aboutText = "orvalund-ff version 1.0.0";
} // namespace

SetupView::SetupView() : outputSwitch({ "x", "y", "hit" })
{
    midiOutputList.caption = "midi output";
    // Indices count from 0, so -1 leaves the list with no port chosen.
    midiOutputList.selected = -1;
    midiOutputList.optionFontHeight = 14;
    midiOutputList.captionFontHeight = 14;
    midiOutputList.captionHeight = 18;
    midiOutputList.rowHeight = 36;

    channelButton.caption = "channel";
    useOneButton.caption = "use one";
    ccButton.caption = "cc";
    minButton.caption = "min";
    maxButton.caption = "max";

    valueSlider.minimum = 0.0f;
    valueSlider.maximum = 0.0f;
    valueSlider.defaultValue = 0.0f;

    // The two escaped bytes are the degree sign in UTF-8, spelled out so that the caption does not
    // depend on the source file's encoding.
    colorButton.caption = "color: 0\xC2\xB0";

    importButton.caption = "import";
    exportButton.caption = "export";
    clearButton.caption = "clear";

    layerMoveLeftButton.caption = "<";
    layerMoveRightButton.caption = ">";
    layerRemoveButton.caption = "X";
    layerDuplicateButton.caption = "D";
    layerInsertButton.caption = "++";

    layerSlider.caption = "layer: 0";
    layerSlider.minimum = 0.0f;
    layerSlider.maximum = 128.0f;
    layerSlider.defaultValue = 0.0f;

    const std::string overrideCaption = "!";
    // One loop keeps the six override buttons alike; a new override button has to be added to this
    // list to get its mark.
    for (auto* button : { &overrideHueButton, &overrideChannelButton, &overrideCommonChannelButton, &overrideCCButton,
                          &overrideMinButton, &overrideMaxButton })
        button->caption = overrideCaption;

    manualButton.caption = "open manual";
    makerButton.caption = "quenbrook";

    aboutLabel.text = aboutText;
    aboutLabel.fontHeight = 18.0f;
    aboutLabel.horizontalAlignment = 1;
    aboutLabel.verticalAlignment = 1;

    closeButton.caption = "close";

    // Final settings.
    outputSwitch.fontHeight = 18.0f;
    makerButton.fillColour = makerColour;
    makerButton.textColour = makerColour;
    makerButton.useCustomColours = true;
    layerSlider.captionFontHeight = 18;
    valueSlider.captionFontHeight = 18;
}

} // namespace orvalund::ViewModel
