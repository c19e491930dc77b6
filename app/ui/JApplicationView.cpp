/*
 * Builds the widget trees of the main and setup pages over the view model and keeps them in step
 * with it. Rows and columns create their children through small factories that also enter them in
 * the layout, so the order of creation is the order on screen. A row keeps the entries it resizes
 * later. Its callbacks are made before its children exist and are therefore subscribed at the end
 * of the constructor. Size decisions run downwards: the root sets the margins, then the main page
 * is chosen by height and, above the last height threshold, by width.
 */
#include "app/ui/JApplicationView.h"

#include "framework/core/DisplayDialog.h"
#include "framework/juce/JColorScheme.h"
#include "framework/juce/JVantaformComponent.h"

namespace orvalund::View
{

namespace
{

using Vantaform::AddSpacer;
using Vantaform::LayoutValue;
namespace Widgets = Vantaform::View;

LayoutValue px(float v)
{
    return LayoutValue::Pixels(v);
}

LayoutValue ratio(float v)
{
    return LayoutValue::Ratio(v);
}

LayoutValue fill()
{
    return LayoutValue {};
}

// Builds a child, adds it to the layout with its entry and hands it back.
template <typename V, typename Model>
std::unique_ptr<V> add(Vantaform::LayoutViewCommon& layout, Model& model, const LayoutValue& entry,
                       Build* record = nullptr)
{
    auto view = std::make_unique<V>(model);
    Build build(layout);
    build.withView(*view).setValue(entry);
    // Copied only after the value is set. The copy is the handle through which a row changes this
    // child's entry later, as the hold-mode callbacks do.
    if (record != nullptr)
        *record = build;
    return view;
}

std::unique_ptr<AddSpacer> addSpacer(Vantaform::LayoutViewCommon& layout, const LayoutValue& entry)
{
    // Takes the layout itself instead of going through a Build, so no handle is kept and a
    // spacer's size stays as given here.
    return std::make_unique<AddSpacer>(&layout, entry);
}

template <typename V>
std::unique_ptr<V> addLine(Vantaform::LayoutViewCommon& layout, const LayoutValue& entry)
{
    auto view = std::make_unique<V>();
    Build(layout).withView(*view).setValue(entry);
    return view;
}

// Stacks give every child the whole inner frame; their entries are never read.
template <typename V, typename Model>
std::unique_ptr<V> stack(Vantaform::LayoutViewCommon& layout, Model& model)
{
    auto view = std::make_unique<V>(model);
    Build(layout).withView(*view);
    return view;
}

// The values of holdModeSwitch that the rows tell apart. Any other value counts as a mode that
// does not play.
enum HoldMode : std::uint64_t
{
    holdLoop = 2,
    holdOnce = 3
};

// The transform button is usable only in the hold modes that play.
void enableTransformFor(ViewModel::MainView& model)
{
    // Safe to repeat: the result depends only on the switch. Both kinds of bottom row call this
    // for the same model on the same event, and each call performs enabledChanged, even when the
    // flag stays as it was.
    const std::uint64_t h = model.holdModeSwitch.value;
    model.transformButton.enabled = h == holdLoop || h == holdOnce;
    model.transformButton.enabledChanged.perform();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Main page

RowSetup_Transport::RowSetup_Transport(ViewModel::MainView& m)
    : model(m),
      action_enableReverse([this] {
          // While ping is on, reverse is drawn in the two greys. Only the flag switches them: the
          // colours are written on each run and `enabled` is not touched. Performing
          // enabledChanged announces the new look.
          auto& reverse = model.reverseButton;
          reverse.useCustomColours = model.pingButton.toggle.value;
          reverse.fillColour = "ff909090";
          reverse.textColour = "ff808080";
          reverse.enabledChanged.perform();
      }),
      action_enableTransform([this] {
          enableTransformFor(model);
          // Everything starts at zero, so a mode names only the buttons it shows. holdOnce gives
          // 64 + 56 = 120 pixels to toggle and pause, holdLoop gives 3 * 72 = 216 to trigger,
          // reverse and ping, and any other mode leaves all five without room.
          float toggle = 0.0f, pause = 0.0f, trigger = 0.0f, reverse = 0.0f, ping = 0.0f;
          if (model.holdModeSwitch.value == holdOnce)
          {
              toggle = 64.0f;
              pause = 56.0f;
          }
          else if (model.holdModeSwitch.value == holdLoop)
          {
              trigger = 72.0f;
              reverse = 72.0f;
              ping = 72.0f;
          }
          toggleEntry.setValue(px(toggle));
          pauseEntry.setValue(px(pause));
          triggerEntry.setValue(px(trigger));
          reverseEntry.setValue(px(reverse));
          pingEntry.setValue(px(ping));
      })
{
    holdModeSwitch = add<Widgets::NSwitch>(*this, model.holdModeSwitch, px(192));
    spacerSwitch = addSpacer(*this, px(8));
    // The starting widths of the five buttons are those of holdLoop: toggle and pause at 0, the
    // others at 72. With the switch and the spacers that makes 192 + 8 + 216 + 4 = 420 pixels
    // before the fill. Keep them equal to the widths in the callback.
    toggleButton = add<Widgets::Button>(*this, model.toggleButton, px(0), &toggleEntry);
    pauseButton = add<Widgets::Button>(*this, model.pauseButton, px(0), &pauseEntry);
    triggerButton = add<Widgets::Button>(*this, model.triggerButton, px(72), &triggerEntry);
    spacerTrigger = addSpacer(*this, px(4));
    reverseButton = add<Widgets::Button>(*this, model.reverseButton, px(72), &reverseEntry);
    pingButton = add<Widgets::Button>(*this, model.pingButton, px(72), &pingEntry);
    spacerFill = addSpacer(*this, fill());

    action_enableReverse.subscribeTo(model.pingButton.toggle.action);
    // The row follows the switch's enabledChanged, not its action, so code that changes the hold
    // mode has to perform enabledChanged for the widths to follow.
    action_enableTransform.subscribeTo(model.holdModeSwitch.enabledChanged);
}

RowSetup_Transport::~RowSetup_Transport() = default;

RowSetup_Setup::RowSetup_Setup(ViewModel::MainView& model)
{
    setupButton = add<Widgets::Button>(*this, model.setupButton, px(144));
    spacerFill = addSpacer(*this, fill());
}

RowSetup_Setup::~RowSetup_Setup() = default;

RowSetup::RowSetup(ViewModel::MainView& m)
    : model(m),
      update_displayLayers([this] { _updateTransportShare(); }),
      update_displayScenes([this] { _updateTransportShare(); })
{
    // The transport part starts with the larger share, 3:2 against the setup part. Its entry is
    // recorded because the share changes later.
    transport = add<RowSetup_Transport>(*this, model, ratio(1.5f), &transportEntry);
    line = addLine<Widgets::VLine>(*this, px(8));
    setup = add<RowSetup_Setup>(*this, model, ratio(1));

    update_displayLayers.subscribeTo(model.showLayers.action);
    update_displayScenes.subscribeTo(model.showScenes.action);
}

RowSetup::~RowSetup() = default;

void RowSetup::_updateTransportShare()
{
    // Both flags are read whichever of them changed. Hiding the layers while the scenes are still
    // shown therefore keeps the share at 1:1; it returns to 3:2 only when both are off.
    const bool shown = model.showLayers.get() || model.showScenes.get();
    transportEntry.setValue(ratio(shown ? 1.0f : 1.5f));
}

// The four transport buttons form two pairs, trigger with toggle and direction with pause, and at
// most one of each pair has room. holdLoop shows the first of each, holdOnce the second. In other
// modes both pairs shrink to nothing and the setup button, whose entry never changes, is left with
// the room.
MinimalRow_Setup::Subgroup::Subgroup(ViewModel::MainView& m)
    : model(m),
      action_enableTransform([this] {
          enableTransformFor(model);
          const std::uint64_t h = model.holdModeSwitch.value;
          const LayoutValue shown = ratio(1);
          const LayoutValue none = px(0);
          triggerEntry.setValue(h == holdLoop ? shown : none);
          toggleEntry.setValue(h == holdOnce ? shown : none);
          directionEntry.setValue(h == holdLoop ? shown : none);
          pauseEntry.setValue(h == holdOnce ? shown : none);
      })
{
    smallTriggerButton = add<Widgets::Button>(*this, model.smallTriggerButton, ratio(1), &triggerEntry);
    smallToggleButton = add<Widgets::Button>(*this, model.smallToggleButton, px(0), &toggleEntry);
    spacer1 = addSpacer(*this, px(1));
    smallDirectionButton = add<Widgets::Button>(*this, model.smallDirectionButton, ratio(1), &directionEntry);
    smallPauseButton = add<Widgets::Button>(*this, model.smallPauseButton, px(0), &pauseEntry);
    spacer2 = addSpacer(*this, px(1));
    smallSetupButton = add<Widgets::Button>(*this, model.smallSetupButton, ratio(1));

    action_enableTransform.subscribeTo(model.holdModeSwitch.enabledChanged);
}

MinimalRow_Setup::Subgroup::~Subgroup() = default;

MinimalRow_Setup::MinimalRow_Setup(ViewModel::MainView& model)
{
    smallHoldModeButton = add<Widgets::Button>(*this, model.smallHoldModeButton, ratio(1));
    spacer = addSpacer(*this, px(1));
    // Three shares, because the subgroup shows three equal buttons in either playing mode. Each
    // then comes out about as wide as the hold-mode button, a quarter of the row.
    subgroup = add<Subgroup>(*this, model, ratio(3));
}

MinimalRow_Setup::~MinimalRow_Setup() = default;

MainView::MainView(ViewModel::MainView& model)
{
    xyView = add<XYView>(*this, model.xyView, ratio(1));
    spacer = addSpacer(*this, px(4));
    row = add<RowSetup>(*this, model, px(36));
}

MainView::~MainView() = default;

// Has the same entries as MainView, with a pad and a row of its own over the same models. A change
// to the wide layout must be made in both to keep them alike.
Medium_MainView::Medium_MainView(ViewModel::MainView& model)
{
    xyView = add<XYView>(*this, model.xyView, ratio(1));
    spacer = addSpacer(*this, px(4));
    row = add<RowSetup>(*this, model, px(36));
}

Medium_MainView::~Medium_MainView() = default;

Minimal_MainView::Minimal_MainView(ViewModel::MainView& model)
{
    xyView = add<XYView>(*this, model.xyView, ratio(1));
    spacer = addSpacer(*this, px(4));
    row = add<MinimalRow_Setup>(*this, model, px(36));
}

Minimal_MainView::~Minimal_MainView() = default;

Minimal_SmallestMainView::Minimal_SmallestMainView(ViewModel::MainView& model)
{
    smallHoldModeButton = add<Widgets::Button>(*this, model.smallHoldModeButton, px(30));
    spacer1 = addSpacer(*this, px(4));
    // The pad takes what the fixed entries leave: four buttons of 30 and spacers of 4, 4, 1 and 1
    // use 130 pixels, so a strip 400 wide has 270 for the pad.
    xyView = add<XYView>(*this, model.xyView, ratio(1));
    spacer2 = addSpacer(*this, px(4));
    smallTriggerButton = add<Widgets::Button>(*this, model.smallTriggerButton, px(30));
    spacer3 = addSpacer(*this, px(1));
    smallDirectionButton = add<Widgets::Button>(*this, model.smallDirectionButton, px(30));
    spacer4 = addSpacer(*this, px(1));
    smallToggleButton = add<Widgets::Button>(*this, model.smallToggleButton, px(0));
    spacer5 = addSpacer(*this, px(0));
    smallPauseButton = add<Widgets::Button>(*this, model.smallPauseButton, px(0));
    spacer6 = addSpacer(*this, px(0));
    smallSetupButton = add<Widgets::Button>(*this, model.smallSetupButton, px(30));
}

Minimal_SmallestMainView::~Minimal_SmallestMainView() = default;

MainViewMultiWidth::MainViewMultiWidth(ViewModel::MainView& model)
{
    // One threshold parts two children, matched by the order in which they are stacked: 450 wide
    // still gives the narrow layout, 451 the wide one. Swapping the two lines below would swap the
    // layouts.
    thresholds = { 450.0f };
    minimal = stack<Minimal_MainView>(*this, model);
    main = stack<MainView>(*this, model);
}

MainViewMultiWidth::~MainViewMultiWidth() = default;

MainViewMultiHeight::MainViewMultiHeight(ViewModel::MainView& model)
{
    // Two thresholds part three children, again in stacking order. A height of 120 gives the
    // medium layout whatever the width; at 300 high the width decides, so 400 by 300 ends in the
    // narrow layout.
    thresholds = { 50.0f, 160.0f };
    smallest = stack<Minimal_SmallestMainView>(*this, model);
    medium = stack<Medium_MainView>(*this, model);
    multiWidth = stack<MainViewMultiWidth>(*this, model);
}

MainViewMultiHeight::~MainViewMultiHeight() = default;

MainViewLayouts::MainViewLayouts(ViewModel::MainView& model)
{
    multiHeight = stack<MainViewMultiHeight>(*this, model);
}

MainViewLayouts::~MainViewLayouts() = default;

// ---------------------------------------------------------------------------------------------
// Setup page

Row3LayerCommon::Row3LayerCommon(ViewModel::SetupView& m)
    : model(m),
      update_displaySlider([this] {
          const bool lit = model.channelButton.toggle.value || model.ccButton.toggle.value ||
                           model.minButton.toggle.value || model.maxButton.toggle.value ||
                           model.colorButton.toggle.value;
          // The slider keeps its entry while hidden.
          valueSlider->setVisible(lit);
      })
{
    outputSwitch = add<Widgets::NSwitch>(*this, model.outputSwitch, px(144));
    spacer1 = addSpacer(*this, px(8));
    spacer2 = addSpacer(*this, ratio(1));
    channelButton = add<Widgets::Button>(*this, model.channelButton, px(72));
    useOneButton = add<Widgets::Button>(*this, model.useOneButton, px(96));
    spacer3 = addSpacer(*this, ratio(1));
    ccButton = add<Widgets::Button>(*this, model.ccButton, px(72));
    spacer4 = addSpacer(*this, px(4));
    minButton = add<Widgets::Button>(*this, model.minButton, px(72));
    spacer5 = addSpacer(*this, px(4));
    maxButton = add<Widgets::Button>(*this, model.maxButton, px(72));
    spacer6 = addSpacer(*this, px(8));
    // The fixed entries add up to 552 pixels and the rest is shared 1:1:4 between the two wide
    // spacers and the slider. At 852 wide, 300 remain: 50, 50 and 200.
    valueSlider = add<Widgets::Slider>(*this, model.valueSlider, ratio(4));

    // Must come after the slider is built, since the callback dereferences it.
    update_displaySlider.subscribeTo({ &model.channelButton.toggle.action, &model.ccButton.toggle.action,
                                       &model.minButton.toggle.action, &model.maxButton.toggle.action });
}

Row3LayerCommon::~Row3LayerCommon() = default;

RowManualButtons::RowManualButtons(ViewModel::SetupView& model)
{
    manualButton = add<Widgets::Button>(*this, model.manualButton, ratio(1));
    spacer = addSpacer(*this, px(4));
    makerButton = add<Widgets::Button>(*this, model.makerButton, ratio(2));
}

RowManualButtons::~RowManualButtons() = default;

ButtonsColumn::ButtonsColumn(ViewModel::SetupView& model)
{
    manualButtons = add<RowManualButtons>(*this, model, px(36));
    spacer1 = addSpacer(*this, px(4));
    aboutLabel = add<Widgets::Label>(*this, model.aboutLabel, ratio(1));
    spacer2 = addSpacer(*this, px(4));
    closeButton = add<Widgets::Button>(*this, model.closeButton, px(36));
}

ButtonsColumn::~ButtonsColumn() = default;

Row8MIDIAndButtons::Row8MIDIAndButtons(ViewModel::SetupView& m)
    : model(m),
      update_displayMIDI([this] { midiOutputList->setVisible(model.standalone.value); })
{
    // Hiding the list leaves its entry alone, so the buttons column keeps its half and does not
    // move when `standalone` changes.
    midiOutputList = add<Widgets::IndexedOptionValue>(*this, model.midiOutputList, ratio(1));
    line = addLine<Widgets::VLine>(*this, px(8));
    buttons = add<ButtonsColumn>(*this, model, ratio(1));

    update_displayMIDI.subscribeTo(model.standalone.action);
}

Row8MIDIAndButtons::~Row8MIDIAndButtons() = default;

// The page registers its component as the dialogs' root when the bridge makes it (a host
// registers its own afterwards). A registered component that goes must clear the registration.
class SetupView::DialogRootGuard : private juce::ComponentListener
{
public:
    // Covers the page going before its component: without this the component would keep a listener
    // pointer to a destroyed guard. If the component went first, the pointer is already null and
    // there is nothing to undo.
    ~DialogRootGuard() override
    {
        if (auto* c = component.getComponent())
        {
            c->removeComponentListener(this);
            _release(*c);
        }
    }

    // May run again with another component. The guard then stops listening to the earlier one, so
    // it follows one component at a time, and the new one becomes the dialogs' root.
    void attach(juce::Component& c)
    {
        if (auto* previous = component.getComponent())
            previous->removeComponentListener(this);
        component = &c;
        c.addComponentListener(this);
        Vantaform::DisplayDialog::setDialogRootComponent(&c);
    }

private:
    void componentBeingDeleted(juce::Component& c) override { _release(c); }

    static void _release(juce::Component& c)
    {
        // Clears the registration only if it is still this component's. A host may have registered
        // its own since, and that one must survive the page.
        if (Vantaform::DisplayDialog::getDialogRootComponent() == &c)
            Vantaform::DisplayDialog::setDialogRootComponent(nullptr);
    }

    juce::Component::SafePointer<juce::Component> component;
};

SetupView::SetupView(ViewModel::SetupView& model) : dialogRoot(std::make_unique<DialogRootGuard>())
{
    layerRow = add<Row3LayerCommon>(*this, model, px(36));
    spacer = addSpacer(*this, px(4));
    midiAndButtons = add<Row8MIDIAndButtons>(*this, model, ratio(1));

    Vantaform::JUCEImplementation impl;
    // The callback holds a plain pointer to the guard, which the page owns, so it must not run
    // after the page is destroyed.
    impl.fnInit = [guard = dialogRoot.get()](juce::Component& c) { guard->attach(c); };
    Vantaform::installJUCEImplementation(*this, impl);
}

// Defaulted here and not in the header because destroying the unique_ptr needs the complete
// DialogRootGuard, which only this file defines.
SetupView::~SetupView() = default;

// ---------------------------------------------------------------------------------------------
// Root

namespace
{
// Root views alive; the last one lets the typefaces go. Message thread.
int liveRootViews = 0;
} // namespace

Application::Application(ViewModel::ViewModel& vm)
    : viewModel(vm),
      action_display([this] {
          if (viewModel.showSetupPage.value)
              displaySubview(*setupView);
          else
              displaySubview(*mainViewLayouts);
      })
{
    mainViewLayouts = stack<MainViewLayouts>(*this, viewModel.mainView);
    setupView = stack<SetupView>(*this, viewModel.setupView);

    // Pairs with the decrement in the destructor. A plain int is enough because root views are
    // built and destroyed on the message thread alone.
    ++liveRootViews;
    // The process-wide look; every root view sets the same again. A font that cannot be read
    // leaves the scheme's typeface as it was.
    auto& scheme = Vantaform::ColorScheme::instance();
    const auto nunito = Vantaform::embeddedTypeface();
    if (scheme.typeface != nunito)
        scheme.setTypeface(nunito);
    scheme.colors[1] = juce::Colour::fromString("0xff358389");
    // The root's background. Its alpha has to stay ff, since the component is declared opaque
    // below and its fill must hide all that lies under it.
    scheme.colors[0] = juce::Colour::fromString("0xFF202020");
    Vantaform::installDefaultCommonLookAndFeel();

    Vantaform::JUCEImplementation impl;
    // Its opaque fill covers the whole window: what lies under it (the window's own background)
    // is left unpainted.
    impl.fnInit = [](juce::Component& c) { c.setOpaque(true); };
    // Looks the colour up at each paint and captures nothing, so it follows later changes to the
    // scheme and does not depend on this view's lifetime.
    impl.fnPaint = [](juce::Component& c, juce::Graphics& g) {
        g.setColour(Vantaform::ColorScheme::instance().colors[0]);
        g.fillRect(c.getLocalBounds());
    };
    Vantaform::installJUCEImplementation(*this, impl);

    action_display.subscribeTo(viewModel.showSetupPage.action);
}

Application::~Application()
{
    // With two root views open, closing the first leaves the count at 1 and the typefaces in place
    // for the other; closing the second releases them.
    if (--liveRootViews == 0)
        Vantaform::releaseTypefaces();
}

// Either side is enough to make a frame small, and both comparisons are strict: 450 by 160 is not
// small, 449 by 600 is.
bool Application::isSmall(const Vantaform::Frame& frame)
{
    return frame.height < 160.0f || frame.width < 450.0f;
}

Vantaform::Margins Application::marginsFor(const Vantaform::Frame& frame, bool standalone,
                                           const juce::String& deviceDescription)
{
    // Tested before the device, so small frames get 2 all round even on a phone: an iPhone frame
    // of 390 by 844 stops here, while 844 by 390 goes on to the phone's margins.
    if (isSmall(frame))
        return { 2.0f, 2.0f, 2.0f, 2.0f };
    if (standalone)
    {
        if (deviceDescription.startsWith("iPhone"))
            return { 20.0f, 15.0f, 48.0f, 20.0f };
        if (deviceDescription.startsWith("iPad"))
            return { 15.0f, 28.0f, 15.0f, 15.0f };
    }
    return { 5.0f, 5.0f, 5.0f, 5.0f };
}

void Application::setFrame(const Vantaform::Frame& newFrame)
{
    StackLayoutView::setFrame(newFrame);

    // Judged on the whole frame, before margins are taken off, because the margins themselves
    // depend on the answer.
    const bool small = isSmall(newFrame);
    // Told by the host through the Controller: only the application sets it.
    const bool standalone = viewModel.setupView.standalone.value;
    // Asks for the description only where marginsFor would read it; for a plug-in or a small frame
    // the answer could not change the margins.
    const juce::String description = standalone && !small ? juce::SystemStats::getDeviceDescription() : juce::String();
    // Margins are worked out here only, so a change of `standalone` shows in them at the next
    // setFrame.
    setMargins(marginsFor(newFrame, standalone, description));

    viewModel.smallView.set(small);
}

} // namespace orvalund::View
