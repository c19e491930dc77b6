// The root view over a whole Controller: which layout a size shows, the margins and the
// small-size flag, the rows that follow the hold mode and the display switches, the setup
// page, and the look it sets up.

#include "tests/ui/JRootViewFixture.h"

#include "framework/core/DisplayDialog.h"

#include "tests/bridge/JXErrors.h"
#include "tests/support/ActionCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace RootViewTest;
using orvalund::View::RowSetup;
using Vantaform::Frame;
using Vantaform::ViewBase;

float widthOf(ViewBase& v)
{
    return v.getFrame().width;
}

// Adds lookups of the main layouts to the fixture. They go through app, so build() has to run
// before either of them is called.
class ApplicationViewTest : public RootViewFixture
{
protected:
    struct Layouts
    {
        ViewBase* smallest;
        ViewBase* medium;
        ViewBase* minimal;
        ViewBase* wide;
    };

    // The pointers are borrowed from the smart pointers in the view tree. They serve for identity
    // checks and visibility queries and must not outlive app.
    Layouts layouts()
    {
        auto& h = *app->mainViewLayouts->multiHeight;
        return { h.smallest.get(), h.medium.get(), h.multiWidth->minimal.get(), h.multiWidth->main.get() };
    }

    // The one main layout that is visible, or null.
    ViewBase* visibleLayout()
    {
        auto& h = *app->mainViewLayouts->multiHeight;
        const auto l = layouts();
        ViewBase* found = nullptr;
        // Counting the visible candidates, rather than stopping at the first, turns two layouts
        // shown at once into null. A comparison with the expected layout then fails just as it
        // does when none is shown.
        int count = 0;
        for (auto* candidate : { l.smallest, l.medium })
            if (candidate->isVisible())
            {
                found = candidate;
                ++count;
            }
        // The minimal and wide layouts sit inside multiWidth and keep flags of their own, so they
        // count only while that container is visible too.
        if (h.multiWidth->isVisible())
            for (auto* candidate : { l.minimal, l.wide })
                if (candidate->isVisible())
                {
                    found = candidate;
                    ++count;
                }
        return count == 1 ? found : nullptr;
    }
};

// Resizes one view tree through sizes on both sides of each limit and checks layout, margins, flag
// and inner frame after every step. The layout depends on the inner size, which is the outer size
// less the margin on both sides.
TEST_F(ApplicationViewTest, TheSizeChoosesLayoutMarginsAndSmallView)
{
    build(false);
    // Attached after build(), so that actions performed while the views are built are not counted.
    OvfTest::ActionCounter smallViewActions(viewModel().smallView.action);
    const auto l = layouts();

    struct Case
    {
        int width, height;
        ViewBase* layout;
        float margin;
        bool small;
    };
    // The margin drops from 5 to 2 between the outer heights 160 and 159, so the lower window has
    // the higher inside: 160 - 10 = 150 but 159 - 4 = 155. The layout limits lie between the inner
    // heights 50 and 51 and 160 and 161, and between the inner widths 450 and 451. The order
    // matters as well, since each step starts from the layout the previous one left.
    const Case cases[] = {
        { 932, 430, l.wide, 5, false },    // inner 922 x 420
        { 932, 160, l.medium, 5, false },  // inner height 150
        { 932, 159, l.medium, 2, true },   // inner height 155
        { 932, 171, l.wide, 5, false },    // inner height 161: the width decides
        { 932, 170, l.medium, 5, false },  // inner height 160
        { 932, 54, l.smallest, 2, true },  // inner height 50
        { 932, 55, l.medium, 2, true },    // inner height 51
        { 460, 430, l.minimal, 5, false }, // inner width 450
        { 461, 430, l.wide, 5, false },    // inner width 451
        { 449, 430, l.minimal, 2, true },  // inner width 445
    };
    int frames = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        resize(c.width, c.height);
        ++frames;
        EXPECT_EQ(visibleLayout(), c.layout);
        const auto m = app->getMargins();
        EXPECT_EQ(m.left, c.margin);
        EXPECT_EQ(m.top, c.margin);
        EXPECT_EQ(m.right, c.margin);
        EXPECT_EQ(m.bottom, c.margin);
        EXPECT_EQ(viewModel().smallView.value, c.small);
        const Frame inner = app->mainViewLayouts->getFrame();
        EXPECT_EQ(inner.x, c.margin);
        // For 932 x 430 with a margin of 5 this is 922 x 420; for 932 x 54 with a margin of 2 it
        // is 928 x 50.
        EXPECT_EQ(inner.width, static_cast<float>(c.width) - 2 * c.margin);
        EXPECT_EQ(inner.height, static_cast<float>(c.height) - 2 * c.margin);
    }
    // Exactly one action for each resize: neither a missed nor a doubled notification passes.
    EXPECT_EQ(smallViewActions.count, frames);

    // Performed on every frame change, also when the value stays.
    resize(932, 430);
    // Read after the resize, so that the difference is the work of the direct setFrame() call
    // alone, which repeats the same size.
    const int before = smallViewActions.count;
    app->setFrame({ 0, 0, 932, 430 });
    EXPECT_EQ(smallViewActions.count, before + 1);
    EXPECT_FALSE(viewModel().smallView.value);
}

// Transport and setup share the row's width less 8. They split it 1.5 to 1 while layers and scenes
// are both hidden, and equally as soon as one of them is shown. Of an inner width of 922, 914
// remain: 548.4 and 365.6 in the first case, 457 each in the second.
TEST_F(ApplicationViewTest, TheTransportRowGivesUpRoomWhileLayersOrScenesAreShown)
{
    build(false);
    struct Case
    {
        int width, height;
        bool wide;
    };
    for (const Case c : { Case { 932, 430, true }, Case { 932, 160, false }, Case { 932, 159, false },
                          Case { 932, 171, true }, Case { 461, 430, true } })
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        resize(c.width, c.height);
        auto& h = *app->mainViewLayouts->multiHeight;
        // Each layout has a row of its own, so the flag must match the layout that the size
        // selects; a hidden layout's row would be measured otherwise.
        RowSetup& row = c.wide ? *h.multiWidth->main->row : *h.medium->row;
        const float rest = row.getFrame().width - 8.0f;
        // A row that was never laid out would have no positive rest, and the proportions below
        // would mean nothing.
        ASSERT_GT(rest, 0.0f);

        for (const auto& shownFlags : { std::pair { false, false }, std::pair { true, false },
                                        std::pair { false, true }, std::pair { true, true } })
        {
            // No resize follows the two switches, so the row has to lay itself out again in
            // response to them.
            page().showLayers.set(shownFlags.first);
            page().showScenes.set(shownFlags.second);
            const bool either = shownFlags.first || shownFlags.second;
            EXPECT_NEAR(row.transport->getFrame().width, rest * (either ? 0.5f : 1.5f / 2.5f), 1.0f)
                << shownFlags.first << shownFlags.second;
            EXPECT_NEAR(row.setup->getFrame().width, rest * (either ? 0.5f : 1.0f / 2.5f), 1.0f);
        }
        // The last combination leaves both switches on. The next size, and the check after the
        // loop that expects the 0.6 share, start with both off.
        page().showLayers.set(false);
        page().showScenes.set(false);
    }
    resize(932, 430);
    EXPECT_NEAR(app->mainViewLayouts->multiHeight->multiWidth->main->row->transport->getFrame().width,
                (922.0f - 8.0f) * 0.6f, 1.0f);
}

// Buttons that a hold mode does not use shrink to zero width and leave their room to the others.
// The wide row gives its buttons fixed widths and the rest to a filler, whereas the narrow row
// divides its width equally among the buttons in use.
TEST_F(ApplicationViewTest, TransportWidthsFollowTheHoldMode)
{
    build(false);
    resize(932, 430);
    auto& wide = *app->mainViewLayouts->multiHeight->multiWidth->main->row->transport;

    struct Wide
    {
        std::uint64_t holdMode;
        float toggle, pause, trigger, reverse, ping;
        bool transform;
    };
    // Mode 2 brings trigger, reverse and ping, mode 3 toggle and pause. A value outside the range
    // of the other cases, 7, shows no extra button, just like 0 and 1.
    const Wide wideCases[] = {
        { 0, 0, 0, 0, 0, 0, false },  { 1, 0, 0, 0, 0, 0, false }, { 2, 0, 0, 72, 72, 72, true },
        { 3, 64, 56, 0, 0, 0, true }, { 7, 0, 0, 0, 0, 0, false },
    };
    for (const auto& c : wideCases)
    {
        SCOPED_TRACE(testing::Message() << "hold mode " << c.holdMode);
        // The value is written directly, so enabledChanged is performed by hand to make the row
        // and the transform button follow it.
        page().holdModeSwitch.value = c.holdMode;
        page().holdModeSwitch.enabledChanged.perform();
        EXPECT_EQ(widthOf(*wide.holdModeSwitch), 192.0f);
        EXPECT_EQ(widthOf(*wide.toggleButton), c.toggle);
        EXPECT_EQ(widthOf(*wide.pauseButton), c.pause);
        EXPECT_EQ(widthOf(*wide.triggerButton), c.trigger);
        EXPECT_EQ(widthOf(*wide.reverseButton), c.reverse);
        EXPECT_EQ(widthOf(*wide.pingButton), c.ping);
        // The trailing fill takes the rest.
        const float used = 192 + 8 + c.toggle + c.pause + c.trigger + 4 + c.reverse + c.ping;
        EXPECT_NEAR(widthOf(*wide.spacerFill), widthOf(wide) - used, 1.0f);
        EXPECT_EQ(page().transformButton.enabled, c.transform);
    }

    resize(460, 430);
    auto& row = *app->mainViewLayouts->multiHeight->multiWidth->minimal->row;
    auto& compact = *row.subgroup;
    // An outer width of 460 leaves 450 inside. Less a gap of 1, a quarter goes to the hold mode
    // button (112.25) and three quarters to the subgroup (336.75).
    const float part = (450.0f - 1.0f) * 3.0f / 4.0f;
    EXPECT_NEAR(widthOf(*row.smallHoldModeButton), (450.0f - 1.0f) / 4.0f, 1.0f);
    EXPECT_NEAR(widthOf(compact), part, 1.0f);

    struct Compact
    {
        std::uint64_t holdMode;
        bool trigger, toggle, direction, pause;
    };
    const Compact compactCases[] = {
        { 0, false, false, false, false },
        { 1, false, false, false, false },
        { 2, true, false, true, false },
        { 3, false, true, false, true },
    };
    for (const auto& c : compactCases)
    {
        SCOPED_TRACE(testing::Message() << "hold mode " << c.holdMode);
        page().holdModeSwitch.value = c.holdMode;
        page().holdModeSwitch.enabledChanged.perform();
        // The setup button is there in every mode, hence the 1; each true flag adds another. Modes
        // 2 and 3 both come to three buttons of (336.75 - 2) / 3, about 111.6, while modes 0 and 1
        // leave the whole 334.75 to the setup button.
        const int buttons = 1 + c.trigger + c.toggle + c.direction + c.pause;
        const float each = (part - 2.0f) / static_cast<float>(buttons);
        EXPECT_NEAR(widthOf(*compact.smallTriggerButton), c.trigger ? each : 0.0f, 1.0f);
        EXPECT_NEAR(widthOf(*compact.smallToggleButton), c.toggle ? each : 0.0f, 1.0f);
        EXPECT_NEAR(widthOf(*compact.smallDirectionButton), c.direction ? each : 0.0f, 1.0f);
        EXPECT_NEAR(widthOf(*compact.smallPauseButton), c.pause ? each : 0.0f, 1.0f);
        EXPECT_NEAR(widthOf(*compact.smallSetupButton), each, 1.0f);
    }
}

TEST_F(ApplicationViewTest, PingPongGivesReverseItsOwnColours)
{
    build(false);
    auto& reverse = page().reverseButton;
    // Counts from before the switch, to show that the reverse button is told to redraw and does
    // not merely hold new colours.
    OvfTest::ActionCounter repaints(reverse.enabledChanged);
    page().pingButton.toggle.set(true);
    EXPECT_TRUE(reverse.useCustomColours);
    EXPECT_EQ(reverse.fillColour, "ff909090");
    EXPECT_EQ(reverse.textColour, "ff808080");
    // A lower bound, since setting the flag and the colours may be announced more than once.
    EXPECT_GE(repaints.count, 1);
    page().pingButton.toggle.set(false);
    EXPECT_FALSE(reverse.useCustomColours);
}

// The slider's visibility is worked out from the select buttons together, and only when one of the
// followed buttons announces a change. The test separates the two by writing some values silently
// and setting others.
TEST_F(ApplicationViewTest, TheValueSliderShowsOnlyWhileASelectButtonIsLit)
{
    build(false);
    resize(932, 430);
    auto& slider = *app->setupView->layerRow->valueSlider;
    auto& s = setupPage();
    // The layer editor keeps the select buttons; here they are lit by hand.
    for (auto* b : { &s.channelButton, &s.ccButton, &s.minButton, &s.maxButton, &s.colorButton })
        b->toggle.set(false);
    // The starting point for the loop: with every select button off the slider is hidden, so each
    // button is then shown to reveal it alone.
    EXPECT_FALSE(slider.isVisible());

    for (auto* b : { &s.channelButton, &s.ccButton, &s.minButton, &s.maxButton })
    {
        b->toggle.set(true);
        EXPECT_TRUE(slider.isVisible()) << b->caption;
        b->toggle.set(false);
        EXPECT_FALSE(slider.isVisible()) << b->caption;
    }
    // The colour button is read with the others, but only their changes are followed.
    s.colorButton.toggle.value = true;
    // The colour button was lit by writing its value, which announces nothing. Setting the min
    // button to the false it already holds still triggers the update, and that finds the colour
    // button lit.
    s.minButton.toggle.set(false);
    EXPECT_TRUE(slider.isVisible());
    // Also silent, so the slider is still visible when its width is read below. The later set() on
    // the max button is what makes the update see every button off.
    s.colorButton.toggle.value = false;

    // Hidden, it keeps its room.
    const float before = slider.getFrame().width;
    EXPECT_GT(before, 0.0f);
    s.maxButton.toggle.set(false);
    EXPECT_EQ(slider.getFrame().width, before);
}

// The argument of build() selects between plug-in (false) and application (true). The views are
// looked up through app again after the second build instead of being kept from the first.
TEST_F(ApplicationViewTest, ThePortListShowsOnlyInTheApplication)
{
    build(false);
    resize(932, 430);
    EXPECT_FALSE(app->setupView->midiAndButtons->midiOutputList->isVisible());
    EXPECT_GT(widthOf(*app->setupView->midiAndButtons->buttons), 400.0f) << "its half stays empty";

    build(true);
    resize(932, 430);
    EXPECT_TRUE(app->setupView->midiAndButtons->midiOutputList->isVisible());
}

TEST_F(ApplicationViewTest, TheSetupPageReplacesTheMainPageAndBack)
{
    build(false);
    resize(932, 430);
    auto& mainPage = *app->mainViewLayouts;
    auto& setup = *app->setupView;
    EXPECT_TRUE(mainPage.isVisible());
    EXPECT_FALSE(setup.isVisible());

    viewModel().showSetupPage.set(true);
    EXPECT_FALSE(mainPage.isVisible());
    EXPECT_TRUE(setup.isVisible());
    // Its component and with it every pad's is hidden.
    auto* mainComponent = component->getChildFor(mainPage);
    ASSERT_NE(mainComponent, nullptr);
    EXPECT_FALSE(mainComponent->isVisible());

    // A resize while the setup page shows; closing it shows the layout that fits.
    resize(932, 150);
    // The hidden page must have followed the resize: a height of 150 gets the margin 2, which
    // leaves 146 inside, and that lies between the limits of the medium layout.
    viewModel().showSetupPage.set(false);
    EXPECT_TRUE(mainPage.isVisible());
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(visibleLayout(), layouts().medium);
    EXPECT_TRUE(component->getChildFor(mainPage)->isVisible());
}

// Asks marginsFor() directly, with the device description as an argument, so that phones and
// tablets can be checked on any machine.
TEST_F(ApplicationViewTest, MarginsOfTheApplicationOnPhonesAndTablets)
{
    using orvalund::View::Application;
    const Frame large { 0, 0, 932, 430 };
    const Frame small { 0, 0, 932, 159 };
    struct Case
    {
        Frame frame;
        bool standalone;
        const char* description;
        Vantaform::Margins margins;
    };
    // The device counts only for an application of normal size. The same descriptions give 5 all
    // round in a plug-in, and a height of 159 gives 2 even on a phone, so smallness is decided
    // before the device.
    const Case cases[] = {
        { large, true, "iPhone14,2", { 20, 15, 48, 20 } }, { large, true, "iPad8,1", { 15, 28, 15, 15 } },
        { large, true, "Linux", { 5, 5, 5, 5 } },          { large, false, "iPhone14,2", { 5, 5, 5, 5 } },
        { large, false, "iPad8,1", { 5, 5, 5, 5 } },       { small, true, "iPhone14,2", { 2, 2, 2, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.description << (c.standalone ? " application" : " plug-in"));
        const auto m = Application::marginsFor(c.frame, c.standalone, c.description);
        EXPECT_EQ(m.left, c.margins.left);
        EXPECT_EQ(m.top, c.margins.top);
        EXPECT_EQ(m.right, c.margins.right);
        EXPECT_EQ(m.bottom, c.margins.bottom);
    }

    // This machine is no phone: the application keeps the plain margins too.
    build(true);
    resize(932, 430);
    EXPECT_EQ(app->getMargins().left, 5.0f);
}

TEST_F(ApplicationViewTest, TheRootViewSetsUpTheLook)
{
    auto& scheme = Vantaform::ColorScheme::instance();
    // The scheme is shared by the whole process and may already hold the right colours from an
    // earlier test. Wrong ones are put in first, so that the values found afterwards must come
    // from build().
    scheme.colors[1] = juce::Colours::red;
    scheme.colors[0] = juce::Colours::blue;
    build(false);
    EXPECT_EQ(scheme.colors[1], juce::Colour(0xff358389));
    EXPECT_EQ(scheme.colors[0], juce::Colour(0xff202020));
    // Without this the next comparison would also hold for two null typefaces, and the one after
    // it would dereference null.
    ASSERT_NE(Vantaform::embeddedTypeface(), nullptr);
    EXPECT_EQ(scheme.typeface, Vantaform::embeddedTypeface());
    EXPECT_EQ(scheme.typeface->getName(), "Nunito");
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), Vantaform::DefaultCommonLookAndFeel());
    EXPECT_EQ(Vantaform::DefaultCommonLookAndFeel()->findColour(juce::ResizableWindow::backgroundColourId),
              juce::Colour(0xff202020));

    // The root paints the background over its whole component.
    resize(100, 100);
    // At 100 x 100 the margin is 2, so the two opposite corner pixels lie outside the inner views
    // and show what the root itself painted.
    viewModel().showSetupPage.set(true);
    const auto image = BridgeTest::paintToImage(*component);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0xff202020));
    EXPECT_EQ(image.getPixelAt(99, 99), juce::Colour(0xff202020));
}

// A fade that starts while the pad is held disables the pad; the release, through a real
// window's own mouse handling, still ends the touch: the host's Hit and the sent Hit go back
// to 0 rather than staying held. Needs a display, as the screenshots do.
TEST_F(ApplicationViewTest, AReleaseOnAPadDisabledByAFadeEndsTheTouch)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no DISPLAY; scripts/test.sh starts a virtual one";
    BridgeTest::ignoreXErrorsAsAnApplicationDoes();
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "display " << display << " cannot be reached";

    build(false);
    // A transition time above zero on every scene of the layer makes the later change of scene a
    // lasting fade, so the pad is still disabled when the release arrives.
    ASSERT_TRUE(controller->loadFromJSONString(projectText(1, 2, [](orvalund::DataModel& m) {
        for (const auto& scene : m.main.session.group.layers.value.front()->scenes.value)
            scene->transitionTime.value = 1.0f;
    })));
    resize(800, 600);
    juce::DocumentWindow window("orvalund-ff", juce::Colour(0xff202020), 0);
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(component.get(), true);
    window.setVisible(true);
    ASSERT_TRUE(BridgeTest::pumpUntil([&] { return window.getPeer() != nullptr && component->isShowing(); }));
    auto* peer = window.getPeer();
    // The index has to name a pad of the layout that 800 x 600 shows. The isShowing() check stops
    // the test if it names one in a hidden layout.
    auto* pad = pads()[3]->component.getComponent();
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(pad->isShowing());
    // The peer expects positions in the window's coordinates, so the pad's centre is converted
    // from its own.
    const auto at = window.getLocalPoint(pad, pad->getLocalBounds().getCentre()).toFloat();
    juce::int64 time = juce::Time::currentTimeMillis();
    // Events enter at the window's peer, not at the pad, so JUCE itself decides which component
    // receives them. It keeps a pressed component as the target until the button is released. Each
    // event is stamped one millisecond after the previous one.
    const auto mouse = [&](juce::ModifierKeys buttons) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               ++time);
    };
    // Walks through all messages recorded so far and keeps the last value sent for controller 23,
    // or -1 if there was none. Later checks therefore see the newest state without clearing the
    // list.
    const auto sentHit = [&] {
        int value = -1;
        for (const auto& m : messages)
            if (m.bytes.at(1) == 23)
                value = m.bytes.at(2);
        return value;
    };

    mouse(juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE(page().xyView.touchHit.get());
    EXPECT_EQ(main().controls.touchHit.get(), 1.0f);
    // The touch reaches the view and the controls at once, but the message is sent only when a
    // block is processed. The full value 1 goes out as 127.
    block();
    EXPECT_EQ(sentHit(), 127);

    main().currentScene.set(1);
    // The fade starts in processing, so a block must run between the change of scene and the
    // checks that the pad is disabled.
    block();
    EXPECT_TRUE(main().hasActiveTransition.get());
    EXPECT_FALSE(page().xyView.enabled.get());

    // No button held any more, which the peer takes as the release of the press above.
    mouse(juce::ModifierKeys());
    EXPECT_FALSE(page().xyView.touchHit.get());
    EXPECT_EQ(main().controls.touchHit.get(), 0.0f);
    block();
    EXPECT_EQ(sentHit(), 0);
    // The window is local while the component belongs to the fixture. The window has to let go of
    // it before it is destroyed at the end of this scope.
    window.clearContentComponent();
}

// The setup page makes its component the dialogs' root; once it is gone the registration goes
// with it.
TEST_F(ApplicationViewTest, TheSetupPageIsTheDialogsRootUntilItGoes)
{
    // The registration is global, so one left by an earlier test is cleared first; what is found
    // after build() was then set by it.
    Vantaform::DisplayDialog::setDialogRootComponent(nullptr);
    build(false);
    auto* setupComponent = component->getChildFor(*app->setupView);
    ASSERT_NE(setupComponent, nullptr);
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), setupComponent);
    // Only the component goes here. The view tree in app stays alive and is displayed by a new
    // component below.
    component.reset();
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), nullptr);

    // A host that registers its own component keeps it.
    juce::Component host;
    component = std::make_unique<Vantaform::VantaformComponent>(app.get());
    // Replaces the registration that the new component made for its setup page. Destroying that
    // component and the views must then leave the entry alone, because it no longer names their
    // own component.
    Vantaform::DisplayDialog::setDialogRootComponent(&host);
    component.reset();
    app.reset();
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), &host);
    // The host is a local object, so it is unregistered before it goes out of scope; later tests
    // would otherwise find a dangling pointer.
    Vantaform::DisplayDialog::setDialogRootComponent(nullptr);
}

} // namespace
