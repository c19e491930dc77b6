/*
 * Pins the state that newly built main, setup, pad and root view models start with, so that a
 * changed caption, range, colour or default shows up as a failed expectation. The page tests list
 * their controls in tables that name a control by pointer to member, and shared helpers walk the
 * tables and also check defaults the tables do not mention. The remaining tests act on the
 * records: they bind values to sliders, probe the pad's mutexes from another thread, and change
 * one root instance while watching a second one. Each test builds its own records, so no state
 * passes between them and their order does not matter.
 */
#include "app/ui/ViewModel.h"
#include "framework/core/Binders.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using orvalund::ViewModel::MainView;
using orvalund::ViewModel::SetupView;
using orvalund::ViewModel::XYView;
using Vantaform::ViewModel::Button;
using Vantaform::ViewModel::NSwitch;
using Vantaform::ViewModel::Slider;

namespace
{

// One expected button of a page. The pointer to member lets a table name a control before a page
// object exists, and the Page parameter makes a setup button in a main-page table a compile error.
// Rows are filled by position, so a new or moved field means changing the macros' arguments as
// well.
template <typename Page>
struct ButtonCase
{
    // Goes into the failure trace, because the loop in the helper would otherwise report the same
    // source line for whichever row failed.
    const char* name;
    Button Page::*member;
    const char* caption;
    std::uint32_t segment;
    bool useCustomColours;
    // Colours are compared as text, not as parsed numbers, so the letter case of the hex digits
    // counts. An empty text expects that the page has set none.
    const char* fillColour;
    const char* textColour;
};

// One expected slider of a page. The limits and the default are in the slider's own units, while
// the position is a fraction of the range, so 0.1 on a range of 0 to 10 stands for the value 1.
template <typename Page>
struct SliderCase
{
    const char* name;
    Slider Page::*member;
    const char* caption;
    float minimum;
    float maximum;
    // Independent of the start position: the speed row expects a default of 1 on a range of 0 to 4
    // together with position 0, which corresponds to the value 0.
    float defaultValue;
    float position;
    std::uint64_t captionFontHeight;
};

// One expected switch of a page. The order of the options is part of the expectation, since a
// switch's value is an index into them: with off, hold, loop and once, the index 2 means loop.
template <typename Page>
struct SwitchCase
{
    const char* name;
    NSwitch Page::*member;
    std::vector<std::string> options;
    float fontHeight;
};

// Compares the listed buttons with their rows. It uses EXPECT rather than ASSERT, so one wrong
// button does not hide the ones after it. A button missing from the table goes unnoticed, so a new
// button needs a new row.
template <typename Page>
void expectButtons(const Page& page, const std::vector<ButtonCase<Page>>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Member access binds tighter than the pointer-to-member operator, so this reads c.member
        // first and then applies it to the page; no parentheses are needed.
        const Button& b = page.*c.member;
        EXPECT_EQ(b.caption, c.caption);
        EXPECT_EQ(b.segment, c.segment);
        EXPECT_EQ(b.useCustomColours, c.useCustomColours);
        EXPECT_EQ(b.fillColour, c.fillColour);
        EXPECT_EQ(b.textColour, c.textColour);
        // What the page leaves at the control's defaults.
        EXPECT_FLOAT_EQ(b.fontHeight, 18.0f);
        // From here on the expectations are the same for every row. A page that gives one of its
        // buttons another start state needs a new column in ButtonCase instead of a changed value
        // here.
        EXPECT_TRUE(b.enabled);
        EXPECT_FALSE(b.on);
        EXPECT_FALSE(b.toggle.value);
        EXPECT_FALSE(b.innerOutline);
        EXPECT_TRUE(b.pressedTextColour.empty());
    }
}

// Works like expectButtons, for sliders. Limits, default and position are compared with a
// tolerance of a few float steps, which the literals such as 0.1 need because they have no exact
// binary form.
template <typename Page>
void expectSliders(const Page& page, const std::vector<SliderCase<Page>>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Slider& s = page.*c.member;
        EXPECT_EQ(s.caption, c.caption);
        EXPECT_FLOAT_EQ(s.minimum, c.minimum);
        EXPECT_FLOAT_EQ(s.maximum, c.maximum);
        EXPECT_FLOAT_EQ(s.defaultValue, c.defaultValue);
        EXPECT_FLOAT_EQ(s.position, c.position);
        EXPECT_EQ(s.captionFontHeight, c.captionFontHeight);
        // Every listed slider must start usable and untouched; these two are not columns because
        // no row departs from them.
        EXPECT_TRUE(s.enabled.value);
        EXPECT_FALSE(s.touched.get());
    }
}

// Works like expectButtons, for switches. The options are compared as whole vectors, so a missing,
// extra or reordered entry fails the row.
template <typename Page>
void expectSwitches(const Page& page, const std::vector<SwitchCase<Page>>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const NSwitch& s = page.*c.member;
        EXPECT_EQ(s.options, c.options);
        EXPECT_FLOAT_EQ(s.fontHeight, c.fontHeight);
        // The chosen index and the last hit index both start at 0, so a listed switch begins on
        // its first option.
        EXPECT_EQ(s.value, 0u);
        EXPECT_EQ(s.hitIndex, 0u);
        EXPECT_TRUE(s.enabled);
        EXPECT_FALSE(s.innerOutline);
    }
}

// Builds one table row from a member's name. The name is used twice, once as text for the trace
// and once as the pointer to member, so the two cannot drift apart. The variadic part supplies the
// other five fields in declaration order: caption, segment, custom colour flag, fill and text
// colour.
#define MAIN_BUTTON(member, ...)                                                                                       \
    ButtonCase<MainView>                                                                                               \
    {                                                                                                                  \
#member, &MainView::member, __VA_ARGS__                                                                        \
    }
// The same row builder for the setup page. It is a second macro because the page type appears both
// in the row's type and in the pointer to member.
#define SETUP_BUTTON(member, ...)                                                                                      \
    ButtonCase<SetupView>                                                                                              \
    {                                                                                                                  \
#member, &SetupView::member, __VA_ARGS__                                                                       \
    }

} // namespace

// Covers the main page's buttons. The custom colour flag and the colour texts are checked
// separately because they vary separately: the small hold mode button has a grey fill with the
// flag off, and the layer buttons have the flag on with only a text colour.
TEST(MainViewModel, ButtonsHaveTheirCaptionsSegmentsAndColours)
{
    const char* setup = "0xff85c3c9";
    const char* grey = "0xff909090";
    const char* teal = "0xff358389";
    const std::vector<ButtonCase<MainView>> cases {
        MAIN_BUTTON(reverseButton, "reverse", 1, false, "", ""),
        MAIN_BUTTON(pingButton, "ping", 3, false, "", ""),
        MAIN_BUTTON(triggerButton, "trigger", 0, false, "", ""),
        MAIN_BUTTON(toggleButton, "toggle", 1, false, "", ""),
        MAIN_BUTTON(pauseButton, "+ pause", 3, false, "", ""),
        MAIN_BUTTON(setupButton, "setup", 0, true, setup, setup),
        MAIN_BUTTON(layoutButton, "L1", 0, false, "", ""),
        MAIN_BUTTON(smallHoldModeButton, "O", 0, false, grey, ""),
        MAIN_BUTTON(smallTriggerButton, "T", 0, false, "", ""),
        MAIN_BUTTON(smallDirectionButton, "F", 0, false, grey, ""),
        MAIN_BUTTON(smallSetupButton, "S", 0, true, setup, setup),
        MAIN_BUTTON(smallToggleButton, "Tg", 0, false, "", ""),
        MAIN_BUTTON(smallPauseButton, "+p", 0, false, "", ""),
        MAIN_BUTTON(transformButton, "transform", 0, false, "", ""),
        MAIN_BUTTON(timingButton, "timing", 0, false, "", ""),
        MAIN_BUTTON(scenesButton, "scenes", 0, false, "", ""),
        MAIN_BUTTON(transitionsButton, "transitions", 0, false, "", ""),
        MAIN_BUTTON(singleControlButton, "M", 0, false, "", ""),
        MAIN_BUTTON(layerStartButton, "<<", 0, true, "", teal),
        MAIN_BUTTON(layerMinusButton, "-", 0, true, "", teal),
        MAIN_BUTTON(layerPlusButton, "+", 0, true, "", teal),
        MAIN_BUTTON(sceneMoveLeftButton, "<", 0, false, "", ""),
        MAIN_BUTTON(sceneMoveRightButton, ">", 0, false, "", ""),
        MAIN_BUTTON(sceneRemoveButton, "X", 0, false, "", ""),
        MAIN_BUTTON(sceneDuplicateButton, "D", 0, false, "", ""),
        MAIN_BUTTON(sceneInsertButton, "++", 0, false, "", ""),
        MAIN_BUTTON(retriggerButton, "retrigger", 0, false, "", ""),
        MAIN_BUTTON(overrideTransitionButton, "!", 0, false, "", ""),
        MAIN_BUTTON(sceneStartButton, "<<", 0, false, "", ""),
        MAIN_BUTTON(sceneMinusButton, "-", 0, false, "", ""),
        MAIN_BUTTON(scenePlusButton, "+", 0, false, "", ""),
        MAIN_BUTTON(sceneTransitionOverrideButton, "!", 0, false, "", ""),
        MAIN_BUTTON(jumpButton, "jump", 0, false, "", ""),
        MAIN_BUTTON(cancelButton, "cancel", 0, false, "", ""),
        MAIN_BUTTON(gotoButton, "go to", 0, false, "", ""),
        MAIN_BUTTON(startMotionButton, ">", 0, false, "", ""),
        MAIN_BUTTON(speedMotionButton, ">", 0, false, "", ""),
        MAIN_BUTTON(endMotionButton, ">", 0, false, "", ""),
        MAIN_BUTTON(timingReverseButton, "reverse", 1, false, "", ""),
        MAIN_BUTTON(timingPingButton, "ping", 3, false, "", ""),
        MAIN_BUTTON(timingTriggerButton, "trigger", 0, false, "", ""),
        MAIN_BUTTON(useSceneButton, "use scene", 0, false, "", ""),
        MAIN_BUTTON(tapButton, "tap", 0, false, "", ""),
        MAIN_BUTTON(tempoValueButton, "value", 0, false, "", ""),
        MAIN_BUTTON(tempoButton, "tempo", 0, false, "", ""),
        MAIN_BUTTON(hostTempoButton, "host", 0, false, "", ""),
        MAIN_BUTTON(keepCenterButton, "center", 0, false, "", ""),
        MAIN_BUTTON(applyButton, "apply", 0, false, "", ""),
        MAIN_BUTTON(moveMotionButton, "move >", 0, false, "", ""),
        MAIN_BUTTON(rotateMotionButton, "rotate >", 0, false, "", ""),
        MAIN_BUTTON(scaleMotionButton, "scale >", 0, false, "", ""),
        MAIN_BUTTON(flipMotionButton, "flip >", 0, false, "", ""),
    };
    // Constant, because the helpers must find everything already in place after construction;
    // nothing may be filled in by a later call.
    const MainView page;
    expectButtons(page, cases);
}

// Checks the sliders' ranges apart from where they start. The tempo row shows the difference: its
// default is 120 on a range of 40 to 320, but its position is 0, which maps to 40.
TEST(MainViewModel, SlidersHaveTheirRangesAndStartPositions)
{
    // Only the transition time and the scene chooser start away from position 0: each at
    // the position of the value 1 within its range.
    const std::vector<SliderCase<MainView>> cases {
        { "overrideTimeSlider", &MainView::overrideTimeSlider, "override: 0s", 0, 10, 0, 0.0f, 18 },
        { "transitionTimeSlider", &MainView::transitionTimeSlider, "transition: 1s", 0, 10, 1, 0.1f, 18 },
        { "gotoSlider", &MainView::gotoSlider, "scene: 1", 0, 1, 0, 1.0f, 18 },
        { "startSlider", &MainView::startSlider, "min", 0, 1, 0, 0.0f, 18 },
        { "speedSlider", &MainView::speedSlider, "speed", 0, 4, 1, 0.0f, 18 },
        { "endSlider", &MainView::endSlider, "max", 0, 1, 1, 0.0f, 18 },
        { "tempoSlider", &MainView::tempoSlider, "120 BPM", 40, 320, 120, 0.0f, 18 },
    };
    const MainView page;
    expectSliders(page, cases);

    // The slider's value at its start position is the value its caption shows.
    const auto value = [](const Slider& s) { return s.minimum + s.position * (s.maximum - s.minimum); };
    // Worked through: 0 + 0.1 * (10 - 0) gives 1 for the transition time, and 0 + 1.0 * (1 - 0)
    // gives 1 for the scene chooser. Changing a range without its position would break the match
    // with the caption.
    EXPECT_FLOAT_EQ(value(page.transitionTimeSlider), 1.0f);
    EXPECT_FLOAT_EQ(value(page.gotoSlider), 1.0f);
}

// Covers the main page's switches and the few plain fields beside them. The option order matters
// to code that works with indexes, so inserting an option in the middle changes the meaning of
// stored values.
TEST(MainViewModel, SwitchesLabelAndDisplayFlagsStartAsGiven)
{
    const std::vector<SwitchCase<MainView>> cases {
        { "holdModeSwitch", &MainView::holdModeSwitch, { "off", "hold", "loop", "once" }, 18 },
        { "singleControlSwitch", &MainView::singleControlSwitch, { "layer", "scene" }, 18 },
        { "sceneActivationSwitch", &MainView::sceneActivationSwitch, { "active", "prev", "first" }, 18 },
        { "transformModeSwitch", &MainView::transformModeSwitch, { "off", "move", "rotate & scale", "flip" }, 18 },
    };
    const MainView page;
    expectSwitches(page, cases);

    // The line break is part of the text: one label shows both numbers, the scene above the layer.
    EXPECT_EQ(page.layerSceneLabel.text, "scene: 0\nlayer: 0");
    EXPECT_FLOAT_EQ(page.layerSceneLabel.fontHeight, 14.0f);
    EXPECT_EQ(page.layerSceneLabel.horizontalAlignment, 1);
    EXPECT_EQ(page.layerSceneLabel.verticalAlignment, 1);

    EXPECT_FALSE(page.showLayers.get());
    EXPECT_FALSE(page.showScenes.get());
    EXPECT_EQ(page.layoutIndex.get(), 0u);
}

// Covers the setup page with the same three helpers as the main page. An empty caption, as on the
// value slider, is an expectation too and fails if the page starts to set one.
TEST(SetupViewModel, ControlsHaveTheirCaptionsRangesAndColours)
{
    const char* maker = "0xFFff7000";
    const std::vector<ButtonCase<SetupView>> buttons {
        SETUP_BUTTON(channelButton, "channel", 0, false, "", ""),
        SETUP_BUTTON(useOneButton, "use one", 0, false, "", ""),
        SETUP_BUTTON(ccButton, "cc", 0, false, "", ""),
        SETUP_BUTTON(minButton, "min", 0, false, "", ""),
        SETUP_BUTTON(maxButton, "max", 0, false, "", ""),
        SETUP_BUTTON(colorButton, "color: 0\xC2\xB0", 0, false, "", ""),
        SETUP_BUTTON(importButton, "import", 0, false, "", ""),
        SETUP_BUTTON(exportButton, "export", 0, false, "", ""),
        SETUP_BUTTON(clearButton, "clear", 0, false, "", ""),
        SETUP_BUTTON(layerMoveLeftButton, "<", 0, false, "", ""),
        SETUP_BUTTON(layerMoveRightButton, ">", 0, false, "", ""),
        SETUP_BUTTON(layerRemoveButton, "X", 0, false, "", ""),
        SETUP_BUTTON(layerDuplicateButton, "D", 0, false, "", ""),
        SETUP_BUTTON(layerInsertButton, "++", 0, false, "", ""),
        SETUP_BUTTON(overrideHueButton, "!", 0, false, "", ""),
        SETUP_BUTTON(overrideChannelButton, "!", 0, false, "", ""),
        SETUP_BUTTON(overrideCommonChannelButton, "!", 0, false, "", ""),
        SETUP_BUTTON(overrideCCButton, "!", 0, false, "", ""),
        SETUP_BUTTON(overrideMinButton, "!", 0, false, "", ""),
        SETUP_BUTTON(overrideMaxButton, "!", 0, false, "", ""),
        SETUP_BUTTON(manualButton, "open manual", 0, false, "", ""),
        SETUP_BUTTON(makerButton, "quenbrook", 0, true, maker, maker),
        SETUP_BUTTON(closeButton, "close", 0, false, "", ""),
    };
    // The value slider starts with equal limits, an empty range, which gives a bound value nothing
    // to map to. The layer slider has its full range from the start.
    const std::vector<SliderCase<SetupView>> sliders {
        { "valueSlider", &SetupView::valueSlider, "", 0, 0, 0, 0.0f, 18 },
        { "layerSlider", &SetupView::layerSlider, "layer: 0", 0, 128, 0, 0.0f, 18 },
    };
    const std::vector<SwitchCase<SetupView>> switches {
        { "outputSwitch", &SetupView::outputSwitch, { "x", "y", "hit" }, 18 },
    };

    const SetupView page;
    expectButtons(page, buttons);
    expectSliders(page, sliders);
    expectSwitches(page, switches);

    EXPECT_EQ(page.midiOutputList.caption, "midi output");
    EXPECT_TRUE(page.midiOutputList.options.empty());
    // No entry is selected. Index 0 would name the first entry, and the list starts with none.
    EXPECT_EQ(page.midiOutputList.selected, -1);
    EXPECT_EQ(page.midiOutputList.optionFontHeight, 14u);
    EXPECT_EQ(page.midiOutputList.captionFontHeight, 14u);
    EXPECT_EQ(page.midiOutputList.captionHeight, 18u);
    EXPECT_EQ(page.midiOutputList.rowHeight, 36u);

    EXPECT_FALSE(page.standalone.value);

    // Only the presence of a text is checked, so its wording can change without touching this
    // test.
    EXPECT_FALSE(page.aboutLabel.text.empty());
    EXPECT_FLOAT_EQ(page.aboutLabel.fontHeight, 18.0f);
    EXPECT_EQ(page.aboutLabel.horizontalAlignment, 1);
    EXPECT_EQ(page.aboutLabel.verticalAlignment, 1);
}

// Shows the effect of the two start ranges through real bindings instead of comparing the limits
// again.
TEST(SetupViewModel, SliderRangesDecideWhatABoundValueMoves)
{
    // The value slider's empty range leaves its position alone until the layer editor
    // sets a range; the layer slider maps its 0..128 range.
    SetupView page;
    // The values and the page are declared before the bindings that connect them, so the bindings
    // are destroyed first and do not outlive what they refer to.
    Vantaform::AtomicFloatValue value { 0.0f };
    Vantaform::AtomicSizeTValue layer { 0 };
    Vantaform::ViewModel::Bind_SliderAtomic valueBinding(value, page.valueSlider);
    Vantaform::ViewModel::Bind_SliderAtomicSizeT layerBinding(layer, page.layerSlider);

    // Both values change after binding, so the expectations below concern updates and not just the
    // state at binding time.
    value.set(0.7f);
    layer.set(64);

    // The limits are 0 and 0, so 0.7 has no place in the range and the position must stay at 0. On
    // the layer slider 64 of 128 gives 0.5.
    EXPECT_FLOAT_EQ(page.valueSlider.position, 0.0f);
    EXPECT_FLOAT_EQ(page.layerSlider.position, 0.5f);
}

// Checks the pad record and the two kinds of entries it holds. The lists start empty, so code that
// draws the pad must cope with having no layers at all.
TEST(XYViewModel, NewRecordIsEmptyUntouchedAndEnabled)
{
    const XYView pad;
    EXPECT_TRUE(pad.layers.empty());
    EXPECT_TRUE(pad.currentLayerData.empty());
    EXPECT_FALSE(pad.currentVisualisation.hasData.get());

    EXPECT_FLOAT_EQ(pad.touchX.get(), 0.0f);
    EXPECT_FLOAT_EQ(pad.touchY.get(), 0.0f);
    EXPECT_FALSE(pad.touchHit.get());
    EXPECT_FLOAT_EQ(pad.pressX.get(), 0.0f);
    EXPECT_FLOAT_EQ(pad.pressY.get(), 0.0f);
    EXPECT_FLOAT_EQ(pad.deltaX.get(), 0.0f);
    EXPECT_FLOAT_EQ(pad.deltaY.get(), 0.0f);
    EXPECT_EQ(pad.selectedLayer, 0u);
    EXPECT_EQ(pad.selectedScene, 0u);

    // The pad and both of its display flags start on, while the hold mode and transform flags
    // start off.
    EXPECT_TRUE(pad.enabled.get());
    EXPECT_TRUE(pad.displayLayers.get());
    EXPECT_TRUE(pad.displayScenes.get());
    EXPECT_FALSE(pad.holdModeActive.get());
    EXPECT_FALSE(pad.transformActive.get());
    EXPECT_FLOAT_EQ(pad.hue.get(), 0.0f);
    EXPECT_TRUE(pad.displayText.empty());
    EXPECT_TRUE(pad.overlayText.value.empty());
    EXPECT_TRUE(pad.tempoText.empty());

    // The entries are checked on their own because a new pad contains none to look at.
    const XYView::LayerData layer;
    EXPECT_FLOAT_EQ(layer.x.get(), 0.0f);
    EXPECT_FLOAT_EQ(layer.y.get(), 0.0f);
    EXPECT_FALSE(layer.hit.get());
    EXPECT_TRUE(layer.scenes.empty());

    const XYView::CurrentLayerData motion;
    EXPECT_TRUE(motion.name.empty());
    EXPECT_FALSE(motion.visualisation.hasData.get());
}

// Checks that holding one of the pad's locks leaves the others available. If two of them were the
// same mutex, code that takes them one inside the other would block on itself.
TEST(XYViewModel, DrawingDataLocksAreSeparateAndHeldAcrossThreads)
{
    XYView pad;
    // The lists start empty, so one layer, one scene and one motion entry are added to have a
    // drawing data mutex at each place.
    pad.layers.push_back(std::make_unique<XYView::LayerData>());
    pad.layers.back()->scenes.push_back(std::make_unique<Vantaform::AutomationVisualisationData>());
    pad.currentLayerData.push_back(std::make_unique<XYView::CurrentLayerData>());

    // Tries the lock from another thread so that the holder never re-locks its own mutex.
    const auto freeElsewhere = [](std::mutex& m) {
        // The async policy guarantees another thread, which matters because trying a std::mutex
        // the calling thread already holds is undefined. Waiting for the result also means that
        // the probe has released its lock before the next check.
        return std::async(std::launch::async,
                          [&m] {
                              // Trying instead of locking turns a held mutex into the answer
                              // false; a plain lock would wait forever for the test's own thread.
                              std::unique_lock<std::mutex> lock(m, std::try_to_lock);
                              return lock.owns_lock();
                          })
            .get();
    };

    // The lock order layersMutex -> currentLayerDataMutex -> one drawing data only works
    // when each of them is its own mutex.
    std::lock_guard<std::mutex> layersLock(pad.layersMutex);
    // The first check proves that the probe can see a held lock at all, which gives the checks for
    // free locks their meaning.
    EXPECT_FALSE(freeElsewhere(pad.layersMutex));
    EXPECT_TRUE(freeElsewhere(pad.currentLayerDataMutex));
    EXPECT_TRUE(freeElsewhere(pad.layers[0]->scenes[0]->mutex));
    EXPECT_TRUE(freeElsewhere(pad.currentLayerData[0]->visualisation.mutex));
    EXPECT_TRUE(freeElsewhere(pad.currentVisualisation.mutex));

    // Takes the second lock while the first is still held, in the order named above, and leaves
    // the drawing data for last.
    std::lock_guard<std::mutex> currentLock(pad.currentLayerDataMutex);
    EXPECT_FALSE(freeElsewhere(pad.currentLayerDataMutex));
    EXPECT_TRUE(freeElsewhere(pad.currentLayerData[0]->visualisation.mutex));
    EXPECT_TRUE(freeElsewhere(pad.currentVisualisation.mutex));
}

// Two root instances live side by side, as when a host loads the plug-in twice. A static or shared
// member would let a change in one appear in the other.
TEST(RootViewModel, StartsOnTheMainPageAndInstancesAreIndependent)
{
    orvalund::ViewModel::ViewModel first;
    orvalund::ViewModel::ViewModel second;
    EXPECT_FALSE(first.showSetupPage.value);
    EXPECT_FALSE(first.smallView.value);

    // Both subscriptions below count into this one number, so a single comparison with 0 covers
    // them.
    int secondCalls = 0;
    // Subscribing without an update means that the callback does not run at once, so the count is
    // still 0 when the first instance changes.
    Vantaform::SubscribeWithoutUpdateToActionFunction onSecondTouch(second.mainView.xyView.touchX.action,
                                                                    [&] { ++secondCalls; });
    Vantaform::SubscribeWithoutUpdateToActionFunction onSecondPage(second.showSetupPage.action, [&] { ++secondCalls; });

    // Touches different kinds of state: two values that perform actions, a caption and a list. All
    // four are then looked up in the second instance.
    first.mainView.xyView.touchX.set(0.25f);
    first.showSetupPage.set(true);
    first.mainView.tempoSlider.caption = "90 BPM";
    first.setupView.midiOutputList.options.push_back("port");

    EXPECT_EQ(secondCalls, 0);
    EXPECT_FLOAT_EQ(second.mainView.xyView.touchX.get(), 0.0f);
    EXPECT_FALSE(second.showSetupPage.value);
    EXPECT_EQ(second.mainView.tempoSlider.caption, "120 BPM");
    EXPECT_TRUE(second.setupView.midiOutputList.options.empty());
}
