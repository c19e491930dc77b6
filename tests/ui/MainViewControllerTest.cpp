/*
 * Presses buttons, moves sliders and sets values in the shared controller data, then checks which
 * indices, captions, read-out texts and announcements the controller produces. State is prepared
 * by storing into a value directly, which runs no listener, while set and perform make the
 * controller react. A project has to be in place before the controller is built, because the
 * controller shows it at once on construction. Counters are created after the silent preparation,
 * so they hold only what the tested step announced.
 */
#include "app/ui/MainViewController.h"
#include "app/engine/ProcessingThread.h"
#include "tests/ui/LayersScenesFixture.h"

#include "tests/support/ActionCounter.h"
#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using orvalund::ControllerData;
using orvalund::MainViewController;
using OvfTest::ActionCounter;
using Vantaform::Action;

namespace
{

// The data lives in a base class and the controller in this class, so the controller is destroyed
// first and can still unsubscribe from data that exists.
class MainViewTest : public ::testing::Test, public OvfTest::ControllerDataFixture
{
protected:
    // The project comes first because the controller takes its slider range, captions and hue from
    // it while being constructed. With manual ticks a pending read-out is written only when the
    // test calls refresh.
    void build(std::size_t layerCount, std::size_t sceneCount, orvalund::TickSource ticks = orvalund::TickSource::timer)
    {
        makeProject(layerCount, sceneCount);
        controller = std::make_unique<MainViewController>(data, ticks);
    }

    orvalund::ViewModel::MainView& page() { return data.viewModel.mainView; }
    orvalund::ViewModel::XYView& pad() { return data.viewModel.mainView.xyView; }
    // Looks the layer up in a copy of the list, but the pointer leads to the project's own layer,
    // so writes through it count. An index past the end throws from at.
    std::shared_ptr<orvalund::Layer> layer(std::size_t i) { return layers().copy().at(i); }
    std::shared_ptr<orvalund::Scene> scene(std::size_t l, std::size_t s) { return layer(l)->scenes.copy().at(s); }
    std::string displayText() { return MainViewController::readDisplayText(pad()); }

    // A touch as the pad view reports it: store the values, then perform their actions.
    void touch(float x, float y, bool hit)
    {
        // The hit is stored silently first and announced last. Listeners of X and Y therefore
        // already see the new hit, and the hit's listeners find the new position in place.
        pad().touchHit.value.store(hit);
        pad().touchX.set(x);
        pad().touchY.set(y);
        pad().touchHit.action.perform();
    }

    std::unique_ptr<MainViewController> controller;
};

// ---------------------------------------------------------------- touches

TEST_F(MainViewTest, PadTouchesBecomeThePerformersValuesOnlyWithoutATransformMode)
{
    build(1, 1);
    auto& controls = main().controls;
    // Mode 0 means no transform is active. In the other three modes the pad values must not reach
    // the controls.
    for (std::uint64_t mode : { 0u, 1u, 2u, 3u })
    {
        SCOPED_TRACE(mode);
        controls.touchX.value.store(0.0f);
        controls.touchY.value.store(0.0f);
        controls.touchHit.value.store(0.0f);
        main().session.transform.mode.value.store(mode);
        // Created inside the loop, after the resets, so each mode counts from zero.
        ActionCounter x(controls.touchX.action), y(controls.touchY.action), hit(controls.touchHit.action);

        touch(0.25f, 0.75f, true);

        const bool copied = mode == 0;
        EXPECT_EQ(controls.touchX.get(), copied ? 0.25f : 0.0f);
        EXPECT_EQ(controls.touchY.get(), copied ? 0.75f : 0.0f);
        EXPECT_EQ(controls.touchHit.get(), copied ? 1.0f : 0.0f);
        // A copied touch announces X, Y and hit once each, which makes 3. A touch that is not
        // copied announces nothing.
        EXPECT_EQ(x.count + y.count + hit.count, copied ? 3 : 0);

        if (copied)
        {
            // The release repeats the position, so only the hit goes from 1 back to 0.
            touch(0.25f, 0.75f, false);
            EXPECT_EQ(controls.touchHit.get(), 0.0f);
        }
    }
}

// Hold mode 2 is the loop mode here: press and release give one trigger each, 2 in total, and the
// other modes give none. The trigger value itself must read false again afterwards.
TEST_F(MainViewTest, AHitInALoopSceneRetriggersOnPressAndOnRelease)
{
    build(2, 2);
    main().currentLayer.value.store(1);
    main().currentScene.value.store(1);
    for (std::uint64_t holdMode : { 0u, 1u, 2u, 3u })
    {
        SCOPED_TRACE(holdMode);
        auto current = scene(1, 1);
        current->holdMode.value.store(holdMode);
        ActionCounter trigger(current->automationData.settings.trigger.action);
        // Same scene index in the first layer, so a trigger sent to the wrong layer shows up here.
        ActionCounter otherLayers(scene(0, 1)->automationData.settings.trigger.action);

        touch(0.5f, 0.5f, true);
        touch(0.5f, 0.5f, false);
        EXPECT_EQ(trigger.count, holdMode == 2 ? 2 : 0);
        EXPECT_FALSE(current->automationData.settings.trigger.get());
        EXPECT_EQ(otherLayers.count, 0);
    }
}

// ---------------------------------------------------------------- stepping

struct Step
{
    const char* name;
    // Finds the action on the page it is given, since these steps are constants that exist before
    // any test has built its data.
    std::function<Action&(orvalund::ViewModel::MainView&)> button;
};

// The explicit Action& return type matters: a plain lambda would return by value, and the press
// would no longer be performed on the page's own action.
const Step layerPlus { "layer +", [](auto& p) -> Action& { return p.layerPlusButton.down; } };
const Step layerMinus { "layer -", [](auto& p) -> Action& { return p.layerMinusButton.down; } };
const Step layerStart { "layer <<", [](auto& p) -> Action& { return p.layerStartButton.down; } };
const Step scenePlus { "scene +", [](auto& p) -> Action& { return p.scenePlusButton.down; } };
const Step sceneMinus { "scene -", [](auto& p) -> Action& { return p.sceneMinusButton.down; } };
const Step sceneStart { "scene <<", [](auto& p) -> Action& { return p.sceneStartButton.down; } };
const Step goTo { "go to", [](auto& p) -> Action& { return p.gotoButton.down; } };

// Each case presses one button from a silent starting point. Stepping the layer by one also
// announces the scene although its index stays, jumping to the first layer announces only the
// layer, and the scene buttons announce only the scene. A step at a bound keeps the index but
// still announces.
TEST_F(MainViewTest, SteppingStopsAtTheBoundsAndAnnouncesAsItShould)
{
    build(3, 4);
    struct Case
    {
        Step step;
        std::uint64_t layerBefore, sceneBefore;
        std::uint64_t layerAfter, sceneAfter;
        // How often one press performs each action.
        int layerActions, sceneActions;
    };
    const Case cases[] = {
        { layerPlus, 0, 2, 1, 2, 1, 1 },
        // The last layer: unchanged, both still announced.
        { layerPlus, 2, 2, 2, 2, 1, 1 },
        { layerMinus, 2, 1, 1, 1, 1, 1 },
        { layerMinus, 0, 1, 0, 1, 1, 1 },
        { layerStart, 2, 3, 0, 3, 1, 0 },
        { scenePlus, 1, 0, 1, 1, 0, 1 },
        { scenePlus, 1, 3, 1, 3, 0, 1 }, // last scene: unchanged, still announced
        { sceneMinus, 1, 3, 1, 2, 0, 1 },
        { sceneMinus, 1, 0, 1, 0, 0, 1 },
        { sceneStart, 2, 3, 2, 0, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step.name + (" from " + std::to_string(c.layerBefore) + "/" + std::to_string(c.sceneBefore)));
        main().currentLayer.value.store(c.layerBefore);
        main().currentScene.value.store(c.sceneBefore);
        ActionCounter layerActions(main().currentLayer.action), sceneActions(main().currentScene.action);
        // What the first listener of the layer's action sees, before any other listener runs.
        std::uint64_t layerSeen = c.layerBefore;
        Vantaform::SubscribeWithoutUpdateToActionFunction seeLayer(main().currentLayer.action,
                                                                   [&] { layerSeen = main().currentLayer.get(); });

        c.step.button(page()).perform();

        // The new index has to be stored before it is announced. For layer + from 0, the opposite
        // order would leave 0 here instead of 1. Scene steps do not announce the layer, so the
        // starting value remains.
        EXPECT_EQ(layerSeen, c.layerAfter);
        EXPECT_EQ(main().currentLayer.get(), c.layerAfter);
        EXPECT_EQ(main().currentScene.get(), c.sceneAfter);
        EXPECT_EQ(layerActions.count, c.layerActions);
        EXPECT_EQ(sceneActions.count, c.sceneActions);
    }
}

TEST_F(MainViewTest, ScenePlusCountsTheCurrentLayersScenesAndPullsABadLayerIndexBack)
{
    build(2, 2);
    // The second layer holds more scenes than the main one.
    layer(1)->scenes.value.push_back(std::make_shared<orvalund::Scene>());
    // The current layer now has three scenes and the main layer two. Going from scene 1 to 2 is
    // possible only if the current layer's scenes are counted.
    main().currentLayer.value.store(1);
    main().currentScene.value.store(1);
    page().scenePlusButton.down.perform();
    EXPECT_EQ(main().currentScene.get(), 2u);

    // Index 9 lies past the two layers. The press first corrects it to 1, the last layer, without
    // announcing it, and then steps the scene from 0 to 1 within that layer.
    main().currentLayer.value.store(9);
    main().currentScene.value.store(0);
    ActionCounter layerActions(main().currentLayer.action);
    page().scenePlusButton.down.perform();
    EXPECT_EQ(main().currentLayer.get(), 1u);
    EXPECT_EQ(layerActions.count, 0);
    EXPECT_EQ(main().currentScene.get(), 1u);
}

// Presses every stepping button and go to on three tiny projects, each time from index 0 and from
// index 5, which lies outside all of them.
TEST_F(MainViewTest, EveryControlIsSafeOnEmptyAndOneElementLists)
{
    struct Shape
    {
        std::size_t layers, scenes;
    };
    const Step steps[] = { layerPlus, layerMinus, layerStart, scenePlus, sceneMinus, sceneStart, goTo };
    for (const Shape shape : { Shape { 0, 0 }, Shape { 1, 0 }, Shape { 1, 1 } })
    {
        SCOPED_TRACE(std::to_string(shape.layers) + " layers, " + std::to_string(shape.scenes) + " scenes");
        // The old controller must go before build makes the next one. Otherwise both would be
        // subscribed to the same data while the new one is constructed.
        controller.reset();
        build(shape.layers, shape.scenes);
        // The range follows the first layer's scene count and falls to 0 when there is no layer.
        EXPECT_EQ(page().gotoSlider.maximum, static_cast<float>(shape.layers == 0 ? 0 : shape.scenes));

        for (std::uint64_t start : { 0u, 5u })
        {
            for (const auto& step : steps)
            {
                SCOPED_TRACE(step.name);
                main().currentLayer.value.store(start);
                main().currentScene.value.store(start);
                main().session.gotoScene.value.store(start);
                step.button(page()).perform();
                if (shape.layers == 0)
                {
                    // Nothing to step to: the selection stays as it was.
                    EXPECT_EQ(main().currentLayer.get(), start);
                    // Compares pointers, not text. This works because the entry in steps is a copy
                    // of goTo and carries the same pointer.
                    if (step.name != goTo.name)
                    {
                        EXPECT_EQ(main().currentScene.get(), start);
                    }
                }
                else if (start == 0)
                {
                    // With one layer and at most one scene, index 0 is both the first and the last
                    // place, so no button can leave it. From index 5 the resulting indices are not
                    // checked, only that the press returns.
                    EXPECT_EQ(main().currentLayer.get(), 0u);
                    EXPECT_EQ(main().currentScene.get(), 0u);
                }
            }
        }

        // The read-out, the hue and the switches with nothing or one thing to show.
        touch(0.5f, 0.5f, true);
        main().currentLayer.set(0);
        page().singleControlButton.up.perform();
        page().layoutButton.down.perform();
        main().session.group.layers.action.perform();
    }
}

TEST_F(MainViewTest, AnEmptyListLeavesHueAndScenePlusAlone)
{
    build(0, 0);
    pad().hue.value.store(0.5f);
    ActionCounter hue(pad().hue.action), scene(main().currentScene.action);
    // With no layers there is no last layer to pull the index back to, so 3 stays, and the pad
    // keeps its hue without an announcement.
    main().currentLayer.set(3);
    page().scenePlusButton.down.perform();
    EXPECT_EQ(pad().hue.get(), 0.5f);
    EXPECT_EQ(hue.count, 0);
    EXPECT_EQ(scene.count, 0);
    EXPECT_EQ(main().currentLayer.get(), 3u);
}

TEST_F(MainViewTest, NoSelectionOrHueIsAnnouncedWhileAListIsLocked)
{
    build(3, 3);
    int checks = 0;
    bool allFree = true;
    // Runs inside each announcement, so a list lock still held by whoever performs the action is
    // noticed.
    const auto probe = [&] {
        ++checks;
        // Once a check has failed the flag stays false, and later announcements cannot set it
        // back.
        allFree = allFree && OvfTest::listsAreUnlocked(layers());
    };
    Vantaform::SubscribeWithoutUpdateToActionFunction onLayer(main().currentLayer.action, probe);
    Vantaform::SubscribeWithoutUpdateToActionFunction onScene(main().currentScene.action, probe);
    Vantaform::SubscribeWithoutUpdateToActionFunction onHue(pad().hue.action, probe);
    Vantaform::SubscribeWithoutUpdateToActionFunction onText(pad().displayChanged, probe);

    // Starts on the middle layer, so the first steps really move the selection.
    main().currentLayer.value.store(1);
    for (const auto& step : { layerPlus, layerMinus, layerStart, scenePlus, sceneMinus, sceneStart, goTo })
        step.button(page()).perform();
    touch(0.1f, 0.2f, true);
    // Keeps the test from passing because nothing was announced. Layer + and layer - give 2 each
    // and the other five buttons 1 each, which makes 9. The rest has to come from the hue and the
    // read-out.
    EXPECT_GE(checks, 12);
    EXPECT_TRUE(allFree);
}

// ---------------------------------------------------------------- go to

TEST_F(MainViewTest, GoToSliderCoversTheMainLayersScenesAndNamesTheChoice)
{
    build(2, 4);
    auto& slider = page().gotoSlider;
    EXPECT_EQ(slider.minimum, 0.0f);
    EXPECT_EQ(slider.maximum, 4.0f);
    EXPECT_EQ(slider.caption, "scene: main");

    slider.position = 0.8f; // 3.2
    // The position is a fraction of the range, so 0.8 of 0 to 4 is 3.2 and selects scene 3.
    slider.afterHit.perform();
    EXPECT_EQ(main().session.gotoScene.get(), 3u);
    EXPECT_EQ(slider.caption, "scene: 3");

    ActionCounter sceneActions(main().currentScene.action);
    page().gotoButton.down.perform();
    EXPECT_EQ(main().currentScene.get(), 3u);
    EXPECT_EQ(sceneActions.count, 1);

    // The other direction: a choice set in the session moves the slider and its caption. Scene 0
    // is captioned main instead of by its number.
    main().session.gotoScene.set(0);
    EXPECT_EQ(slider.caption, "scene: main");
    EXPECT_EQ(slider.position, 0.0f);

    // The range follows the main layer's scene count when the list is announced.
    layer(0)->scenes.value.pop_back();
    layers().action.perform();
    EXPECT_EQ(slider.maximum, 3.0f);
}

// ---------------------------------------------------------------- single control

TEST_F(MainViewTest, SingleControlShowsTheLayerOrTheSceneNumber)
{
    build(3, 3);
    auto& button = page().singleControlButton;
    auto& sw = page().singleControlSwitch;
    auto& scenesShown = main().session.singleControlSwitchScenes;

    EXPECT_EQ(button.caption, "M");
    EXPECT_TRUE(button.toggle.value);
    std::vector<std::string> captions;
    // Each caption is read before the press, so indices 0, 1 and 2 give M, 1 and 2. The third
    // press stops at the last layer, which leaves layer 2 current for the checks below.
    for (int i = 0; i < 3; ++i)
    {
        captions.push_back(button.caption);
        page().layerPlusButton.down.perform();
    }
    EXPECT_EQ(captions, (std::vector<std::string> { "M", "1", "2" }));

    // Stored silently, so the caption picks up this scene only when the switch is used.
    main().currentScene.value.store(2);
    ActionCounter switchShown(sw.enabledChanged), captionShown(button.valueChanged);
    // The switch takes its choice from the touched segment when it is released: segment 1 shows
    // scenes, segment 0 layers.
    sw.hitIndex = 1;
    sw.up.perform();
    EXPECT_TRUE(scenesShown.get());
    EXPECT_EQ(sw.value, 1u);
    EXPECT_FALSE(button.toggle.value);
    EXPECT_EQ(button.caption, "2");
    EXPECT_EQ(switchShown.count, 1);
    EXPECT_GE(captionShown.count, 1);

    // Only the scene goes back to 0 while the layer stays at 2, so M proves that the caption
    // follows the scene.
    page().sceneStartButton.down.perform();
    EXPECT_EQ(button.caption, "M");

    // The button flips the choice back to layers.
    button.up.perform();
    EXPECT_FALSE(scenesShown.get());
    EXPECT_EQ(sw.value, 0u);
    EXPECT_TRUE(button.toggle.value);
    EXPECT_EQ(button.caption, "2");

    // Choosing the segment that is already active keeps the choice and does not flip it, unlike
    // the button.
    sw.hitIndex = 0;
    sw.up.perform();
    EXPECT_FALSE(scenesShown.get());
}

// ---------------------------------------------------------------- pages, layout, switches

TEST_F(MainViewTest, SetupButtonsOpenAndCloseButtonClosesTheSetupPage)
{
    build(1, 1);
    auto& shown = data.viewModel.showSetupPage;
    ActionCounter pageChanges(shown.action);
    page().setupButton.up.perform();
    EXPECT_TRUE(shown.value);
    data.viewModel.setupView.closeButton.up.perform();
    EXPECT_FALSE(shown.value);
    page().smallSetupButton.up.perform();
    EXPECT_TRUE(shown.value);
    // One announcement for each of the two openings and the one closing.
    EXPECT_EQ(pageChanges.count, 3);
}

TEST_F(MainViewTest, DisplayButtonsFlipTheirSwitchesAndShowThem)
{
    build(1, 1);
    auto& session = main().session;
    struct Case
    {
        const char* name;
        // References, so the presses and checks reach the page's own button and the session's own
        // value.
        Vantaform::ViewModel::Button& button;
        Vantaform::AtomicBoolValue& value;
    };
    const Case cases[] = {
        { "timing", page().timingButton, session.displayTiming },
        { "scenes", page().scenesButton, session.displayScenes },
        { "transitions", page().transitionsButton, session.displayTransitions },
        { "transform", page().transformButton, session.displayTransform },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The switches start off, so the first press turns one on and the second turns it off
        // again.
        c.button.up.perform();
        EXPECT_TRUE(c.value.get());
        EXPECT_TRUE(c.button.toggle.value);
        c.button.up.perform();
        EXPECT_FALSE(c.value.get());
        EXPECT_FALSE(c.button.toggle.value);
        // A loaded project's value shows as well.
        c.value.set(true);
        EXPECT_TRUE(c.button.toggle.value);
    }
    // Each round ends with its value set to true. All four being on shows that flipping one switch
    // does not touch the ones handled before it.
    EXPECT_TRUE(session.displayTiming.get() && session.displayScenes.get() && session.displayTransitions.get() &&
                session.displayTransform.get());
}

TEST_F(MainViewTest, LayoutButtonTogglesTheLayout)
{
    // Stored before the controller exists, so the caption L2 and index 1 must come from its
    // construction. The caption number is the index plus one.
    main().session.mainViewLayout.value.store(1);
    build(1, 1);
    auto& button = page().layoutButton;
    EXPECT_EQ(button.caption, "L2");
    EXPECT_EQ(page().layoutIndex.get(), 1u);

    // Back to the first layout, announced so that the page follows. The counter comes afterwards
    // and sees only the three presses.
    main().session.mainViewLayout.value.store(0);
    main().session.mainViewLayout.action.perform();
    ActionCounter index(page().layoutIndex.action);
    const std::pair<const char*, bool> expected[] = { { "L2", true }, { "L1", false }, { "L2", true } };
    for (const auto& [caption, lit] : expected)
    {
        button.down.perform();
        EXPECT_EQ(button.caption, caption);
        EXPECT_EQ(button.toggle.value, lit);
        EXPECT_EQ(page().layoutIndex.get(), lit ? 1u : 0u);
    }
    EXPECT_EQ(index.count, 3);
}

TEST_F(MainViewTest, AFrameChangeEndsATransformMode)
{
    build(1, 1);
    auto& mode = main().session.transform.mode;
    ActionCounter modeChanges(mode.action);
    // Both directions of the change must end the mode, entering the small view as well as leaving
    // it.
    for (bool small : { false, true })
    {
        mode.value.store(2);
        data.viewModel.smallView.set(small);
        EXPECT_EQ(mode.get(), 0u);
    }
    // The mode is already 0 here, so there is nothing to end and the count stays at the 2 from the
    // loop.
    data.viewModel.smallView.set(true);
    EXPECT_EQ(modeChanges.count, 2);
}

// ---------------------------------------------------------------- current layer follow-ups

TEST_F(MainViewTest, OverrideSwitchesAndPadHueFollowTheCurrentLayer)
{
    build(3, 1);
    // Replaces the hues from makeProject, which only number the layers, with angles that are easy
    // to check on the pad.
    layer(0)->hue.value.store(0.0f);
    layer(2)->hue.value.store(90.0f);
    auto& setup = data.viewModel.setupView;
    Vantaform::ViewModel::Button* overrides[] = { &setup.overrideHueButton,           &setup.overrideChannelButton,
                                                  &setup.overrideCommonChannelButton, &setup.overrideCCButton,
                                                  &setup.overrideMinButton,           &setup.overrideMaxButton };
    std::vector<std::unique_ptr<ActionCounter>> shown;
    for (auto* b : overrides)
        shown.push_back(std::make_unique<ActionCounter>(b->enabledChanged));

    // Layer 0 is the main layer, which has nothing to override, so all six switches are disabled
    // on it.
    for (auto* b : overrides)
        EXPECT_FALSE(b->enabled);

    main().currentLayer.set(2);
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(overrides[i]->enabled) << i;
        EXPECT_EQ(shown[i]->count, 1) << i;
    }
    // The pad takes the hue as a fraction of a full circle: 90 / 360 = 0.25.
    EXPECT_FLOAT_EQ(pad().hue.get(), 0.25f);

    // An index past the end is pulled back to the last layer before it is used.
    main().currentLayer.set(7);
    EXPECT_EQ(main().currentLayer.get(), 2u);
    EXPECT_FLOAT_EQ(pad().hue.get(), 0.25f);

    main().currentLayer.set(0);
    for (auto* b : overrides)
        EXPECT_FALSE(b->enabled);
    EXPECT_EQ(pad().hue.get(), 0.0f);
}

// Everything is stored silently before construction, so whatever the page shows must have been
// read by the constructor and not by a listener reacting later.
TEST_F(MainViewTest, ControllerShowsTheProjectAtOnceAndLeavesWithoutTrace)
{
    makeProject(2, 3);
    layer(1)->hue.value.store(180.0f);
    main().currentLayer.value.store(1);
    main().session.singleControlSwitchScenes.value.store(true);
    main().currentScene.value.store(2);
    main().session.displayScenes.value.store(true);
    main().session.gotoScene.value.store(2);
    controller = std::make_unique<MainViewController>(data);

    EXPECT_TRUE(data.viewModel.setupView.overrideMaxButton.enabled);
    EXPECT_TRUE(page().scenesButton.toggle.value);
    EXPECT_FALSE(page().timingButton.toggle.value);
    EXPECT_EQ(page().singleControlSwitch.value, 1u);
    // The layer is 1 and the scene is 2, so this caption can only be the scene's.
    EXPECT_EQ(page().singleControlButton.caption, "2");
    EXPECT_EQ(page().gotoSlider.maximum, 3.0f);
    EXPECT_EQ(page().gotoSlider.caption, "scene: 2");
    EXPECT_EQ(page().layoutButton.caption, "L1");
    EXPECT_FLOAT_EQ(pad().hue.get(), 0.5f);

    // Nothing of the controller is left subscribed once it is gone.
    controller.reset();
    // A subscription left behind would call into the destroyed controller at the next
    // announcement. The list takes samples from the session, the controls, the pad and the page.
    for (Action* a :
         { &main().currentLayer.action, &main().currentScene.action, &layers().action, &main().controls.touchX.action,
           &pad().touchHit.action, &page().layerPlusButton.down, &page().scenePlusButton.down,
           &data.viewModel.smallView.action, &main().session.displayTiming.action, &page().gotoSlider.afterHit })
        EXPECT_EQ(a->subscriberCount(), 0u);
}

// ---------------------------------------------------------------- read-out

TEST_F(MainViewTest, ReadOutMapsEachValueOntoItsRangeAndTruncates)
{
    // The value is limited to 0..1, placed between min and max, and cut to a whole number. For
    // example, 0.5 of 0..127 is 63.5 and shows 63.
    build(1, 1);
    auto l = layer(0);
    struct Case
    {
        // Min may be larger than max, which reverses the range: 100 to 20 at 0.5 gives 100 - 40 =
        // 60, and values above 1 end at 20. Not-a-number shows the min, and positive infinity the
        // max.
        std::uint8_t min, max;
        float v;
        int shown;
    };
    const Case cases[] = {
        { 0, 127, 0.5f, 63 },
        { 0, 127, 1.0f, 127 },
        { 0, 127, 0.0f, 0 },
        { 0, 127, 1.5f, 127 },
        { 0, 127, -0.2f, 0 },
        { 100, 20, 0.5f, 60 },
        { 100, 20, 1.2f, 20 },
        { 100, 20, -1.0f, 100 },
        { 10, 10, 0.7f, 10 },
        { 0, 127, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 30, 90, std::numeric_limits<float>::infinity(), 90 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " at " + std::to_string(c.v));
        l->y.min.store(c.min);
        l->y.max.store(c.max);
        // Min and max were stored silently; this set makes the controller write the text with
        // them.
        main().controls.touchY.set(c.v);
        const std::string text = displayText();
        const auto from = text.find("y: ");
        ASSERT_NE(from, std::string::npos) << text;
        // Searches for the " @" from the y entry onwards, because the x entry before it has one
        // too.
        EXPECT_EQ(text.substr(from, text.find(" @", from) - from), "y: " + std::to_string(c.shown));
    }
}

TEST_F(MainViewTest, ReadOutNamesChannelsAndControllersOfTheCurrentLayer)
{
    build(2, 2);
    auto l = layer(1);
    // Channels and controller numbers all differ, so a mixed-up field would show in the text.
    l->x.channel.store(1);
    l->x.cc.store(21);
    l->y.channel.store(5);
    l->y.cc.store(30);
    l->hit.channel.store(9);
    l->hit.cc.store(40);
    l->hit.min.store(10);
    l->hit.max.store(110);
    main().currentLayer.value.store(1);
    main().controls.touchX.value.store(0.5f);
    main().controls.touchY.value.store(1.0f);

    // With a common channel all three controls report the channel of x, here 1. Without it, y and
    // hit go back to their own 5 and 9.
    l->commonChannel.value.store(true);
    // The only announced change so far, so this one write must pick up all values stored above.
    // Hit 0 shows the control's min of 10, and hit 1 its max of 110.
    main().controls.touchHit.set(0.0f);
    EXPECT_EQ(displayText(), "x: 63 @ channel 1, cc 21\ny: 127 @ channel 1, cc 30\nhit: 10 @ channel 1, cc 40\n");

    l->commonChannel.value.store(false);
    main().controls.touchHit.set(1.0f);
    EXPECT_EQ(displayText(), "x: 63 @ channel 1, cc 21\ny: 127 @ channel 5, cc 30\nhit: 110 @ channel 9, cc 40\n");

    // A loop scene shows the Hit control's top, whatever the touch.
    scene(1, 0)->holdMode.value.store(2);
    main().controls.touchHit.set(0.0f);
    EXPECT_EQ(displayText(), "x: 63 @ channel 1, cc 21\ny: 127 @ channel 5, cc 30\nhit: 110 @ channel 9, cc 40\n");
}

// The recorder writes the played position back into the touch values inside a block, up to
// every sample: the read-out is formatted by the next refresh, on the refresh's thread.
TEST_F(MainViewTest, ReadOutOfATouchWrittenInABlockWaitsForTheRefresh)
{
    // Manual ticks leave the text alone until refresh is called, which makes the state between
    // block and refresh observable.
    build(1, 1, orvalund::TickSource::manual);
    main().controls.touchX.set(0.0f);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with these words.
    ASSERT_EQ(displayText().rfind("x: 0 @", 0), 0u) << displayText();
    ActionCounter repaints(pad().displayChanged);

    {
        // While this object lives, the thread counts as being inside a processing block, and
        // changes are only marked as pending.
        const orvalund::ProcessingThreadScope block;
        main().controls.touchX.set(1.0f);
        main().controls.touchY.set(1.0f);
    }
    EXPECT_EQ(displayText().rfind("x: 0 @", 0), 0u) << displayText();
    EXPECT_EQ(repaints.count, 0);

    // Joined before the text is read, so the refresh has finished and its result is visible to
    // this thread.
    std::thread([&] { controller->refresh(); }).join();
    EXPECT_EQ(displayText().rfind("x: 127 @", 0), 0u) << displayText();
    EXPECT_NE(displayText().find("\ny: 127 @"), std::string::npos) << displayText();
    EXPECT_EQ(repaints.count, 1) << "both changes are written once";

    controller->refresh();
    EXPECT_EQ(repaints.count, 1) << "nothing was pending";
}

// With its own timer, which sleeps until a change in a block signals it.
TEST_F(MainViewTest, ATouchWrittenInABlockWakesTheRefresh)
{
    build(1, 1);
    main().controls.touchX.set(0.0f);
    ASSERT_EQ(displayText().rfind("x: 0 @", 0), 0u) << displayText();
    // Goes up and back down so that each block changes the text. The second round shows that the
    // timer can be woken again after it has handled one change.
    for (const float x : { 1.0f, 0.0f })
    {
        {
            const orvalund::ProcessingThreadScope block;
            main().controls.touchX.set(x);
        }
        const std::string expected = x == 0.0f ? "x: 0 @" : "x: 127 @";
        // Only waits for the text to arrive. The check after it decides the result and prints the
        // text if it never came.
        OvfTest::eventually([&] { return displayText().rfind(expected, 0) == 0; });
        EXPECT_EQ(displayText().rfind(expected, 0), 0u) << displayText();
    }
}

TEST_F(MainViewTest, ReadOutKeepsItsTextWithATransformModeOrNoLayerToShow)
{
    build(1, 1);
    main().controls.touchX.set(1.0f);
    const std::string shown = displayText();
    ASSERT_EQ(shown.rfind("x: 127 @", 0), 0u) << shown;

    ActionCounter repaints(pad().displayChanged);
    main().session.transform.mode.value.store(1);
    // In a transform mode the text stays at 127 although x is now 0, yet the repaint is still
    // announced once.
    main().controls.touchX.set(0.0f);
    EXPECT_EQ(displayText(), shown);
    EXPECT_EQ(repaints.count, 1);

    main().session.transform.mode.value.store(0);
    // Index 4 does not exist in a project with one layer. Unlike the transform mode, this leads to
    // no repaint, so the count stays at 1.
    main().currentLayer.value.store(4);
    main().controls.touchX.set(0.0f);
    EXPECT_EQ(displayText(), shown);
    EXPECT_EQ(repaints.count, 1);

    std::vector<std::shared_ptr<orvalund::Layer>> none;
    layers().swapIn(none);
    // Back to index 0, so that the empty list alone is what keeps the text from changing.
    main().currentLayer.value.store(0);
    main().controls.touchY.set(0.3f);
    EXPECT_EQ(displayText(), shown);
    EXPECT_EQ(repaints.count, 1);
}

// The read-out is written from the message thread, the processing thread and a host's
// parameter thread at once; every text read must be one whole text.
TEST_F(MainViewTest, ReadOutWritersOnSeveralThreadsNeverMixTheirTexts)
{
    build(2, 2);
    std::atomic<int> done { 0 };
    // The value pointer is captured by copy because the parameter is gone once writer returns. The
    // finished counter is captured by reference and outlives the threads, which are joined below.
    const auto writer = [&](orvalund::AtomicFloatValue* value) {
        return std::thread([&done, value] {
            // Alternates between 0 and 1, so consecutive texts differ and a blend of two would
            // have a chance to show.
            for (int i = 0; i < 2000; ++i)
                value->set(static_cast<float>(i % 2));
            ++done;
        });
    };
    std::thread a = writer(&main().controls.touchX);
    std::thread b = writer(&main().controls.touchY);
    std::thread c = writer(&main().controls.touchHit);

    const auto isWhole = [](const std::string& text) {
        // An empty text already fails the first condition, so back is not called on it.
        return text.rfind("x: ", 0) == 0 && text.find("\ny: ") != std::string::npos &&
               text.find("\nhit: ") != std::string::npos && text.back() == '\n';
    };
    while (done.load() < 3)
    {
        const std::string text = displayText();
        // An empty text is tolerated while the writers run. After the joins the text must be
        // complete.
        if (!text.empty() && !isWhole(text))
        {
            ADD_FAILURE() << "mixed text: " << text;
            // Leaves only the loop, because the threads still have to be joined: destroying a
            // joinable std::thread ends the whole program.
            break;
        }
    }
    a.join();
    b.join();
    c.join();
    EXPECT_TRUE(isWhole(displayText())) << displayText();
}

} // namespace
