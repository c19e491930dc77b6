#pragma once

// The root view and the layouts of both pages. Each layout builds its children in its
// constructor, keeps them and destroys them in reverse order after its own functions. The main
// page holds all four layouts at once (four pads over the one pad model); the size decides
// which one is visible.

#include "app/ui/JXYView.h"
#include "app/ui/ViewModel.h"
#include "framework/core/Action.h"
#include "framework/core/Layout.h"
#include "framework/juce/JCommonWidgets.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace orvalund::View
{

using Vantaform::LayoutElement::Build;

// ---------------------------------------------------------------------------------------------
// Main page

// Hold-mode switch and the transport buttons of the wide layouts. Which buttons take room
// follows the hold mode.
class RowSetup_Transport : public Vantaform::HorizontalLayoutView
{
public:
    explicit RowSetup_Transport(ViewModel::MainView& model);
    ~RowSetup_Transport() override;

    ViewModel::MainView& model;
    std::unique_ptr<Vantaform::View::NSwitch> holdModeSwitch;
    std::unique_ptr<Vantaform::AddSpacer> spacerSwitch;
    std::unique_ptr<Vantaform::View::Button> toggleButton;
    std::unique_ptr<Vantaform::View::Button> pauseButton;
    std::unique_ptr<Vantaform::View::Button> triggerButton;
    std::unique_ptr<Vantaform::AddSpacer> spacerTrigger;
    std::unique_ptr<Vantaform::View::Button> reverseButton;
    std::unique_ptr<Vantaform::View::Button> pingButton;
    std::unique_ptr<Vantaform::AddSpacer> spacerFill;
    Build toggleEntry, pauseEntry, triggerEntry, reverseEntry, pingEntry;

    Vantaform::ActionFunction action_enableReverse;
    Vantaform::ActionFunction action_enableTransform;
};

class RowSetup_Setup : public Vantaform::HorizontalLayoutView
{
public:
    explicit RowSetup_Setup(ViewModel::MainView& model);
    ~RowSetup_Setup() override;

    std::unique_ptr<Vantaform::View::Button> setupButton;
    std::unique_ptr<Vantaform::AddSpacer> spacerFill;
};

// The bottom row of the wide layouts. The transport part gives up room while layers or
// scenes are shown.
class RowSetup : public Vantaform::HorizontalLayoutView
{
public:
    explicit RowSetup(ViewModel::MainView& model);
    ~RowSetup() override;

    ViewModel::MainView& model;
    std::unique_ptr<RowSetup_Transport> transport;
    std::unique_ptr<Vantaform::View::VLine> line;
    std::unique_ptr<RowSetup_Setup> setup;
    Build transportEntry;

    Vantaform::ActionFunction update_displayLayers;
    Vantaform::ActionFunction update_displayScenes;

private:
    void _updateTransportShare();
};

// The bottom row of the narrow layout: short buttons.
class MinimalRow_Setup : public Vantaform::HorizontalLayoutView
{
public:
    class Subgroup : public Vantaform::HorizontalLayoutView
    {
    public:
        explicit Subgroup(ViewModel::MainView& model);
        ~Subgroup() override;

        ViewModel::MainView& model;
        std::unique_ptr<Vantaform::View::Button> smallTriggerButton;
        std::unique_ptr<Vantaform::View::Button> smallToggleButton;
        std::unique_ptr<Vantaform::AddSpacer> spacer1;
        std::unique_ptr<Vantaform::View::Button> smallDirectionButton;
        std::unique_ptr<Vantaform::View::Button> smallPauseButton;
        std::unique_ptr<Vantaform::AddSpacer> spacer2;
        std::unique_ptr<Vantaform::View::Button> smallSetupButton;
        Build triggerEntry, toggleEntry, directionEntry, pauseEntry;

        Vantaform::ActionFunction action_enableTransform;
    };

    explicit MinimalRow_Setup(ViewModel::MainView& model);
    ~MinimalRow_Setup() override;

    std::unique_ptr<Vantaform::View::Button> smallHoldModeButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer;
    std::unique_ptr<Subgroup> subgroup;
};

// Pad above a bottom row: the wide layout at full height.
class MainView : public Vantaform::VerticalLayoutView
{
public:
    explicit MainView(ViewModel::MainView& model);
    ~MainView() override;

    std::unique_ptr<XYView> xyView;
    std::unique_ptr<Vantaform::AddSpacer> spacer;
    std::unique_ptr<RowSetup> row;
};

// The wide layout for heights from 51 to 160.
class Medium_MainView : public Vantaform::VerticalLayoutView
{
public:
    explicit Medium_MainView(ViewModel::MainView& model);
    ~Medium_MainView() override;

    std::unique_ptr<XYView> xyView;
    std::unique_ptr<Vantaform::AddSpacer> spacer;
    std::unique_ptr<RowSetup> row;
};

// The narrow layout.
class Minimal_MainView : public Vantaform::VerticalLayoutView
{
public:
    explicit Minimal_MainView(ViewModel::MainView& model);
    ~Minimal_MainView() override;

    std::unique_ptr<XYView> xyView;
    std::unique_ptr<Vantaform::AddSpacer> spacer;
    std::unique_ptr<MinimalRow_Setup> row;
};

// One strip for heights up to 50: short buttons left and right of the pad.
class Minimal_SmallestMainView : public Vantaform::HorizontalLayoutView
{
public:
    explicit Minimal_SmallestMainView(ViewModel::MainView& model);
    ~Minimal_SmallestMainView() override;

    std::unique_ptr<Vantaform::View::Button> smallHoldModeButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer1;
    std::unique_ptr<XYView> xyView;
    std::unique_ptr<Vantaform::AddSpacer> spacer2;
    std::unique_ptr<Vantaform::View::Button> smallTriggerButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer3;
    std::unique_ptr<Vantaform::View::Button> smallDirectionButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer4;
    std::unique_ptr<Vantaform::View::Button> smallToggleButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer5;
    std::unique_ptr<Vantaform::View::Button> smallPauseButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer6;
    std::unique_ptr<Vantaform::View::Button> smallSetupButton;
};

// Chooses by width: the narrow layout up to 450, the wide one above.
class MainViewMultiWidth : public Vantaform::HorizontalSizeSelectingStackView
{
public:
    explicit MainViewMultiWidth(ViewModel::MainView& model);
    ~MainViewMultiWidth() override;

    std::unique_ptr<Minimal_MainView> minimal;
    std::unique_ptr<MainView> main;
};

// Chooses by height: the strip up to 50, the medium layout up to 160, by width above.
class MainViewMultiHeight : public Vantaform::VerticalSizeSelectingStackView
{
public:
    explicit MainViewMultiHeight(ViewModel::MainView& model);
    ~MainViewMultiHeight() override;

    std::unique_ptr<Minimal_SmallestMainView> smallest;
    std::unique_ptr<Medium_MainView> medium;
    std::unique_ptr<MainViewMultiWidth> multiWidth;
};

class MainViewLayouts : public Vantaform::StackLayoutView
{
public:
    explicit MainViewLayouts(ViewModel::MainView& model);
    ~MainViewLayouts() override;

    std::unique_ptr<MainViewMultiHeight> multiHeight;
};

// ---------------------------------------------------------------------------------------------
// Setup page

// The output editor: which output, its channel, controller number, range and the value slider,
// which shows only while one of the select buttons is lit.
class Row3LayerCommon : public Vantaform::HorizontalLayoutView
{
public:
    explicit Row3LayerCommon(ViewModel::SetupView& model);
    ~Row3LayerCommon() override;

    ViewModel::SetupView& model;
    std::unique_ptr<Vantaform::View::NSwitch> outputSwitch;
    std::unique_ptr<Vantaform::AddSpacer> spacer1;
    std::unique_ptr<Vantaform::AddSpacer> spacer2;
    std::unique_ptr<Vantaform::View::Button> channelButton;
    std::unique_ptr<Vantaform::View::Button> useOneButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer3;
    std::unique_ptr<Vantaform::View::Button> ccButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer4;
    std::unique_ptr<Vantaform::View::Button> minButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer5;
    std::unique_ptr<Vantaform::View::Button> maxButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer6;
    std::unique_ptr<Vantaform::View::Slider> valueSlider;

    Vantaform::ActionFunction update_displaySlider;
};

class RowManualButtons : public Vantaform::HorizontalLayoutView
{
public:
    explicit RowManualButtons(ViewModel::SetupView& model);
    ~RowManualButtons() override;

    std::unique_ptr<Vantaform::View::Button> manualButton;
    std::unique_ptr<Vantaform::AddSpacer> spacer;
    std::unique_ptr<Vantaform::View::Button> makerButton;
};

class ButtonsColumn : public Vantaform::VerticalLayoutView
{
public:
    explicit ButtonsColumn(ViewModel::SetupView& model);
    ~ButtonsColumn() override;

    std::unique_ptr<RowManualButtons> manualButtons;
    std::unique_ptr<Vantaform::AddSpacer> spacer1;
    std::unique_ptr<Vantaform::View::Label> aboutLabel;
    std::unique_ptr<Vantaform::AddSpacer> spacer2;
    std::unique_ptr<Vantaform::View::Button> closeButton;
};

// The port list (application only) beside the buttons and the about text.
class Row8MIDIAndButtons : public Vantaform::HorizontalLayoutView
{
public:
    explicit Row8MIDIAndButtons(ViewModel::SetupView& model);
    ~Row8MIDIAndButtons() override;

    ViewModel::SetupView& model;
    std::unique_ptr<Vantaform::View::IndexedOptionValue> midiOutputList;
    std::unique_ptr<Vantaform::View::VLine> line;
    std::unique_ptr<ButtonsColumn> buttons;

    Vantaform::ActionFunction update_displayMIDI;
};

class SetupView : public Vantaform::VerticalLayoutView
{
public:
    explicit SetupView(ViewModel::SetupView& model);
    ~SetupView() override;

    std::unique_ptr<Row3LayerCommon> layerRow;
    std::unique_ptr<Vantaform::AddSpacer> spacer;
    std::unique_ptr<Row8MIDIAndButtons> midiAndButtons;

private:
    // Keeps the dialogs from holding on to the page's component once it is gone.
    class DialogRootGuard;
    std::unique_ptr<DialogRootGuard> dialogRoot;
};

// ---------------------------------------------------------------------------------------------
// Root

// The one view a host wraps in its bridge component. Shows the main page or the setup page,
// sets its margins and the view model's smallView from its size, and sets up the process-wide
// look (typeface, colours, default look-and-feel) when it is built. Build, resize and destroy
// it on the message thread.
class Application : public Vantaform::StackLayoutView
{
public:
    explicit Application(ViewModel::ViewModel& viewModel);
    ~Application() override;

    void setFrame(const Vantaform::Frame& frame) override;

    // Below 160 high or 450 wide.
    static bool isSmall(const Vantaform::Frame& frame);
    // The margins for a frame. Only the application (`standalone`) on a phone or tablet, as
    // its device description tells, keeps clear of the device's edges; the plug-in never
    // reads the description.
    static Vantaform::Margins marginsFor(const Vantaform::Frame& frame, bool standalone,
                                         const juce::String& deviceDescription);

    ViewModel::ViewModel& viewModel;
    std::unique_ptr<MainViewLayouts> mainViewLayouts;
    std::unique_ptr<SetupView> setupView;

    Vantaform::ActionFunction action_display;
};

} // namespace orvalund::View
