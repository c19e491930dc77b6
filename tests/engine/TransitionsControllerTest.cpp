// The performer's jump, cancel and fade-time override, on a project whose fades are started
// and advanced by the layers' scene activation, as the engine does it.

#include "app/engine/TransitionsController.h"
#include "app/engine/ActiveScenesController.h"
#include "app/engine/ControllerData.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/FakeMIDIDevices.h"

#include "tests/support/ThreadProbes.h"

#include "tests/support/ActionCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvalund;
using OvfTest::ActionCounter;
using Vantaform::Action;

namespace
{

using EngineTest::stateOf;

// The list meant is activeScenes, the one jump and cancel walk while they end fades.
bool fadeListsAreUnlocked(SharedList<Layer>& layers)
{
    return OvfTest::layerListsAreUnlocked(layers, &Layer::activeScenes);
}

// Plays the engine's part without audio or threads: select starts fades through onScene, tick
// advances them and reports whether one runs, and the press methods reach the controller through
// the page. It is a struct of its own so that a test can also create one per case.
struct FadeProject
{
    FadeProject() : data(false, std::make_shared<OvfTest::FakeMIDIDeviceSystem>()) {}
    // The callback in onScene holds this, so a copied or moved project would have its fades
    // started through the old object.
    FadeProject(const FadeProject&) = delete;
    FadeProject& operator=(const FadeProject&) = delete;

    Main& main() { return data.dataModel.main; }
    SharedList<Layer>& layers() { return main().session.group.layers; }
    std::shared_ptr<Scene> scene(std::size_t layer, std::size_t index)
    {
        return layers().copy().at(layer)->scenes.copy().at(index);
    }
    std::vector<TransitionState> states(std::size_t layer)
    {
        std::vector<TransitionState> out;
        for (const auto& s : layers().copy().at(layer)->scenes.copy())
            out.push_back(stateOf(*s));
        return out;
    }
    // The scenes that take part at the moment. One that has faded out leaves this list at a tick,
    // not at the moment jump or cancel ends its fade.
    std::vector<std::shared_ptr<Scene>> active(std::size_t layer)
    {
        return layers().copy().at(layer)->activeScenes.copy();
    }

    // A project as after start-up: every layer's scene 0 on, every fade taking `fadeTime`
    // seconds; then a stand-in for the engine (every change of the current scene starts the
    // fades of every layer) and the controller, built after it as the owner builds them.
    void build(std::size_t layerCount, std::size_t sceneCount, float fadeTime)
    {
        std::vector<std::shared_ptr<Layer>> list;
        for (std::size_t l = 0; l < layerCount; ++l)
        {
            auto layer = std::make_shared<Layer>();
            layer->scenes.value.clear();
            for (std::size_t s = 0; s < sceneCount; ++s)
            {
                auto sc = std::make_shared<Scene>();
                sc->transitionTime.value.store(fadeTime);
                layer->scenes.value.push_back(sc);
            }
            list.push_back(layer);
        }
        layers().swapIn(list);

        for (const auto& layer : layers().copy())
            activation.push_back(std::make_unique<ActiveScenesController>(data, layer, 0.005f));
        // Runs inside currentScene.set, so after select the scenes are already fading, with no
        // tick in between.
        onScene = std::make_unique<Vantaform::SubscribeActionFunction>(main().currentScene.action, [this] {
            for (auto& a : activation)
                a->_updateScenesForLayer();
        });
        // Ends any fade begun during the set-up, so that a test's first selection is the first
        // fade it sees.
        finishRunningTransitions(main());
        controller = std::make_unique<TransitionsController>(data);
    }

    // One control frame of every layer; then whether a fade runs, as the layer player says it.
    void tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            // Starts afresh for each frame and gathers over all layers, so one fading layer is
            // enough to keep the flag up.
            bool running = false;
            for (auto& a : activation)
            {
                // Advances first and looks afterwards, so a fade that ends in this frame no longer
                // counts as running.
                a->_transitionTickForLayer(*a->layer);
                for (const auto& s : a->layer->activeScenes.copy())
                    running = running || stateOf(*s) == TransitionState::fadeIn ||
                              stateOf(*s) == TransitionState::fadeOut;
            }
            // A fade spans many frames, but the flag is written only when the answer changes, so
            // listeners hear its start and its end and not each frame between.
            if (running != main().hasActiveTransition.get())
                main().hasActiveTransition.set(running);
        }
    }

    void select(std::uint64_t index) { main().currentScene.set(index); }
    // Jump and cancel act when the button goes down, and the controller has done its work by the
    // time this returns.
    void pressJump() { data.viewModel.mainView.jumpButton.down.perform(); }
    void pressCancel() { data.viewModel.mainView.cancelButton.down.perform(); }

    ControllerData data;
    // The order of these members matters on destruction, which runs from the last to the first:
    // the controller goes first, then the subscription, then the activations its callback uses,
    // and data at the end.
    std::vector<std::unique_ptr<ActiveScenesController>> activation;
    std::unique_ptr<Vantaform::SubscribeActionFunction> onScene;
    std::unique_ptr<TransitionsController> controller;
};

class Transitions : public ::testing::Test, public FadeProject
{
};

using S = TransitionState;

// The controller remembers a pair, the current and the previous scene, and each cancel swaps them:
// 0 to 2 is selected, then cancel gives 0, the next gives 2, and the third 0 again. Scene 1 stays
// initialized, the state of a scene that was never selected.
TEST_F(Transitions, CancelRevertsEveryLayersFadeAndReturnsToThePreviousSceneEachTime)
{
    build(2, 3, 1.0f);
    select(2);
    tick(10);
    ASSERT_EQ(states(0), (std::vector<S> { S::fadeOut, S::initialized, S::fadeIn }));
    ASSERT_TRUE(main().hasActiveTransition.get());

    pressCancel();
    EXPECT_EQ(main().currentScene.get(), 0u);
    for (std::size_t l = 0; l < 2; ++l)
    {
        EXPECT_EQ(states(l), (std::vector<S> { S::on, S::initialized, S::off })) << "layer " << l;
        // Cancel puts progress back to 0 on both scenes, so the next fade does not start partway.
        EXPECT_EQ(scene(l, 0)->transitionProgress.get(), 0.0f);
        EXPECT_EQ(scene(l, 2)->transitionProgress.get(), 0.0f);
    }
    // Cancel leaves the flag and the active lists to the next frame, so both are checked after one
    // tick.
    tick();
    EXPECT_FALSE(main().hasActiveTransition.get());
    EXPECT_EQ(active(1), (std::vector<std::shared_ptr<Scene>> { scene(1, 0) }));

    // Nothing runs now: cancel only reselects the scene the first cancel left, so its fade
    // starts as for any selection.
    pressCancel();
    EXPECT_EQ(main().currentScene.get(), 2u);
    EXPECT_EQ(states(1), (std::vector<S> { S::fadeOut, S::initialized, S::fadeIn }));

    // And the pair keeps swapping.
    tick(3);
    pressCancel();
    EXPECT_EQ(main().currentScene.get(), 0u);
    EXPECT_EQ(states(0), (std::vector<S> { S::on, S::initialized, S::off }));
}

TEST_F(Transitions, CancelAfterSeveralSelectionsReturnsToTheOneBeforeTheLast)
{
    // Fades of zero length still need a tick to finish. That is why scene 1 is settled before the
    // next selection, while scene 3, selected without a tick, is still fading when cancel arrives.
    build(1, 4, 0.0f);
    select(1);
    tick();
    select(3);
    pressCancel();
    // Only the last step is undone: after 0, 1, 3 the answer is 1, not the starting scene.
    EXPECT_EQ(main().currentScene.get(), 1u);
    EXPECT_EQ(states(0), (std::vector<S> { S::off, S::on, S::initialized, S::off }));
}

TEST_F(Transitions, JumpFinishesEveryRunningFadeAndAnnouncesEachChangedProgress)
{
    build(2, 3, 1.0f);
    select(1);
    tick(30);
    // The counters are made after the 30 frames, so they leave out the progress announced while
    // the fade advanced.
    std::vector<std::unique_ptr<ActionCounter>> progress;
    for (std::size_t l = 0; l < 2; ++l)
        for (std::size_t s = 0; s < 3; ++s)
            progress.push_back(std::make_unique<ActionCounter>(scene(l, s)->transitionProgress.action));

    pressJump();
    for (std::size_t l = 0; l < 2; ++l)
    {
        EXPECT_EQ(states(l), (std::vector<S> { S::off, S::on, S::initialized })) << "layer " << l;
        EXPECT_EQ(scene(l, 0)->transitionProgress.get(), 0.0f);
        EXPECT_EQ(scene(l, 1)->transitionProgress.get(), 0.0f);
        // The counters lie layer by layer, three scenes each, so layer 1's scene 0 is at index 3.
        // A scene that was fading announces once, and the untouched scene 2 not at all.
        EXPECT_EQ(progress[l * 3 + 0]->count, 1);
        EXPECT_EQ(progress[l * 3 + 1]->count, 1);
        EXPECT_EQ(progress[l * 3 + 2]->count, 0);
    }
    EXPECT_EQ(main().currentScene.get(), 1u);
    tick();
    EXPECT_FALSE(main().hasActiveTransition.get());
    EXPECT_EQ(active(0), (std::vector<std::shared_ptr<Scene>> { scene(0, 1) }));

    // With nothing running, jump changes nothing and announces nothing.
    pressJump();
    EXPECT_EQ(states(0), (std::vector<S> { S::off, S::on, S::initialized }));
    // The counts must be those from the first jump, so neither the tick nor the second jump
    // announced anything. The remainder 2 picks out scene 2 of each layer.
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i]->count, i % 3 == 2 ? 0 : 1) << i;
}

// Both actions must step over a null and go on. The captured line shows that the null was met, and
// the scene states show that the real layer behind it was still handled.
TEST(TransitionsNull, JumpAndCancelSkipNullEntriesWithTheirLine)
{
    struct Case
    {
        const char* name;
        bool jump;
        const char* line;
        std::vector<S> expected;
    };
    for (const Case& c : { Case { "jump", true, "nullptr: _jumpForLayer()\n", { S::off, S::on } },
                           Case { "cancel", false, "nullptr: _cancelForLayer()\n", { S::on, S::off } } })
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own project, since the nulls stay in its lists. No tick may follow
        // their insertion, because tick dereferences the active scenes it finds.
        FadeProject p;
        p.build(1, 2, 1.0f);
        p.select(1);
        {
            auto layer = p.layers().copy().at(0);
            std::lock_guard<std::mutex> lock(layer->activeScenes.mutex);
            // Placed at the front, the null is met before the fading scenes, so a loop that
            // stopped at it would leave both fading.
            layer->activeScenes.value.insert(layer->activeScenes.value.begin(), nullptr);
        }
        {
            std::lock_guard<std::mutex> lock(p.layers().mutex);
            // This moves the real layer from index 0 to 1, hence states(1) below. The second null
            // makes sure that the end of the list is handled too.
            p.layers().value.insert(p.layers().value.begin(), nullptr);
            p.layers().value.push_back(nullptr);
        }

        testing::internal::CaptureStdout();
        if (c.jump)
            p.pressJump();
        else
            p.pressCancel();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(p.states(1), c.expected);
    }
}

// A subscriber may lock the same list again, and std::mutex is not recursive, so announcing under
// the lock would hang. Each probe therefore tests the locks from inside the announcement itself.
TEST_F(Transitions, ProgressIsAnnouncedWithNoFadeListLocked)
{
    build(2, 2, 1.0f);
    bool measuring = false;
    int checks = 0;
    bool allFree = true;
    std::vector<std::unique_ptr<Vantaform::SubscribeWithoutUpdateToActionFunction>> probes;
    for (std::size_t l = 0; l < 2; ++l)
        for (std::size_t s = 0; s < 2; ++s)
            probes.push_back(std::make_unique<Vantaform::SubscribeWithoutUpdateToActionFunction>(
                scene(l, s)->transitionProgress.action, [&] {
                    // The probes stay subscribed throughout, so this keeps out the announcements
                    // made while select starts a fade.
                    if (!measuring)
                        return;
                    ++checks;
                    // Once false it stays false, so a single locked list during either jump or
                    // cancel fails the check at the end.
                    allFree = allFree && fadeListsAreUnlocked(layers());
                }));

    select(1);
    measuring = true;
    pressJump();
    measuring = false;
    // Two layers with two fading scenes each make four announcements. Without this count the test
    // would pass if no probe had run.
    EXPECT_EQ(checks, 4);

    // Must come before onScene is dropped, as it is what starts the fades that cancel then
    // reverts.
    select(0);
    // Only cancel's own announcements count: its reselection starts no fades here.
    onScene.reset();
    checks = 0;
    measuring = true;
    pressCancel();
    measuring = false;
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(allFree);
}

TEST_F(Transitions, ARunningFadeSwapsWhichControlsTakeInput)
{
    build(1, 2, 1.0f);
    auto& page = data.viewModel.mainView;

    // One shared log for all eight controls shows their order as well as how often each one
    // changed.
    std::vector<std::string> order;
    using Fn = Vantaform::SubscribeWithoutUpdateToActionFunction;
    Fn jumpFn(page.jumpButton.enabledChanged, [&] { order.push_back("jump"); });
    Fn cancelFn(page.cancelButton.enabledChanged, [&] { order.push_back("cancel"); });
    Fn gotoFn(page.gotoButton.enabledChanged, [&] { order.push_back("go to"); });
    Fn sliderFn(page.gotoSlider.enabled.action, [&] { order.push_back("slider"); });
    Fn startFn(page.sceneStartButton.enabledChanged, [&] { order.push_back("<<"); });
    Fn minusFn(page.sceneMinusButton.enabledChanged, [&] { order.push_back("-"); });
    Fn plusFn(page.scenePlusButton.enabledChanged, [&] { order.push_back("+"); });
    Fn padFn(page.xyView.enabled.action, [&] { order.push_back("pad"); });
    const std::vector<std::string> expectedOrder { "jump", "cancel", "go to", "slider", "<<", "-", "+", "pad" };

    const auto expectRunning = [&](bool running) {
        EXPECT_EQ(page.jumpButton.enabled, running);
        EXPECT_EQ(page.cancelButton.enabled, running);
        EXPECT_EQ(page.gotoButton.enabled, !running);
        EXPECT_EQ(page.gotoSlider.enabled.value, !running);
        EXPECT_EQ(page.sceneStartButton.enabled, !running);
        EXPECT_EQ(page.sceneMinusButton.enabled, !running);
        EXPECT_EQ(page.scenePlusButton.enabled, !running);
        EXPECT_EQ(page.xyView.enabled.get(), !running);
    };

    // Built while nothing runs.
    expectRunning(false);

    select(1);
    // The controls follow the flag, which changes in tick and not in select.
    tick();
    SCOPED_TRACE("fade running");
    expectRunning(true);
    // Comparing the whole list also rules out a control that announces twice. The order is the
    // same when the fade starts and when it ends.
    EXPECT_EQ(order, expectedOrder);

    order.clear();
    // Enough frames to carry the one-second fade past its end. The many frames in which it still
    // runs must add nothing to the log.
    tick(101);
    // The earlier trace stays in scope to the end of the test, so a failure from here on prints
    // both lines; the later phase is the one that applies.
    SCOPED_TRACE("fade done");
    expectRunning(false);
    EXPECT_EQ(order, expectedOrder);
}

TEST_F(Transitions, OverrideCaptionFollowsTheTime)
{
    build(1, 1, 0.0f);
    auto& slider = data.viewModel.mainView.overrideTimeSlider;
    auto& time = main().session.overrideTransportTransitionTime;
    // The caption is already filled in when the controller is built, before any change of the
    // time.
    EXPECT_EQ(slider.caption, "0 ms");

    struct Case
    {
        float seconds;
        const char* caption;
    };
    // Below one second the caption is in whole milliseconds, from there on in seconds with two
    // decimals, and both are cut, not rounded: 0.0005 is half a millisecond and shows 0 ms, 9.999
    // shows 9.99 s. The float nearest to 1.05 lies just below it, so it shows 1.04 s. Negative
    // times and those that are not finite leave the caption empty.
    const Case cases[] = {
        { -1.0f, "" },
        { -0.001f, "" },
        { 0.0f, "0 ms" },
        { 0.0005f, "0 ms" },
        { 0.5f, "500 ms" },
        { 0.999f, "999 ms" },
        { 1.0f, "1.00 s" },
        { 1.05f, "1.04 s" },
        { 1.0625f, "1.06 s" },
        { 1.25f, "1.25 s" },
        { 2.0f, "2.00 s" },
        { 9.999f, "9.99 s" },
        { 10.0f, "10.00 s" },
        { 123.5f, "123.50 s" },
        { std::numeric_limits<float>::quiet_NaN(), "" },
        { std::numeric_limits<float>::infinity(), "" },
    };
    for (const auto& c : cases)
    {
        time.set(c.seconds);
        EXPECT_EQ(slider.caption, c.caption) << c.seconds;
    }
}

TEST_F(Transitions, OverrideSwitchAndSliderAreBoundToTheProject)
{
    build(1, 1, 0.0f);
    auto& page = data.viewModel.mainView;
    auto& session = main().session;

    ActionCounter switchChanges(session.overrideTransportTransition.action);
    // This switch acts when the button is released, unlike jump and cancel, which act on the
    // press.
    page.overrideTransitionButton.up.perform();
    EXPECT_TRUE(session.overrideTransportTransition.get());
    EXPECT_TRUE(page.overrideTransitionButton.toggle.value);
    page.overrideTransitionButton.up.perform();
    EXPECT_FALSE(session.overrideTransportTransition.get());
    EXPECT_FALSE(page.overrideTransitionButton.toggle.value);
    // One announcement for each release: the two-way binding must not echo a change back as a
    // second one.
    EXPECT_EQ(switchChanges.count, 2);

    // A loaded project's switch shows on the button too.
    session.overrideTransportTransition.set(true);
    EXPECT_TRUE(page.overrideTransitionButton.toggle.value);

    // Setting the position alone informs no one; afterHit carries it to the project. The slider's
    // 0..1 stands for 0 to 10 seconds, so 0.25 becomes 2.5, and on the way back 5.0 becomes 0.5.
    page.overrideTimeSlider.position = 0.25f;
    page.overrideTimeSlider.afterHit.perform();
    EXPECT_FLOAT_EQ(session.overrideTransportTransitionTime.get(), 2.5f);
    EXPECT_EQ(page.overrideTimeSlider.caption, "2.50 s");

    session.overrideTransportTransitionTime.set(5.0f);
    EXPECT_FLOAT_EQ(page.overrideTimeSlider.position, 0.5f);
    EXPECT_EQ(page.overrideTimeSlider.caption, "5.00 s");
}

TEST_F(Transitions, DestroyedControllerNoLongerListens)
{
    build(1, 2, 1.0f);
    auto& page = data.viewModel.mainView;
    controller.reset();
    // The fades still start, because onScene belongs to the project and not to the controller.
    select(1);
    page.cancelButton.down.perform();
    page.overrideTransitionButton.up.perform();
    // Had cancel still been heard, the current scene would be 0 again and both fades would have
    // been reverted.
    EXPECT_EQ(main().currentScene.get(), 1u);
    EXPECT_EQ(states(0), (std::vector<S> { S::fadeOut, S::fadeIn }));
    EXPECT_FALSE(main().session.overrideTransportTransition.get());
    // The one subscriber left is onScene, so the controller took its own subscription with it.
    EXPECT_EQ(main().currentScene.action.subscriberCount(), 1u);
}

} // namespace
