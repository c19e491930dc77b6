// Jump and cancel against the running engine: the layer players tick the fades and report
// whether one runs, and the page's controls follow.

#include "app/engine/AutomationController.h"
#include "app/engine/ControllerData.h"
#include "app/engine/TransitionsController.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/FakeMIDIDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace orvalund;

namespace
{

using EngineTest::stateOf;

// The owner's order: the engine, then the transitions controller; then the start-up's
// selection and the finishing of its fades.
struct RunningEngine
{
    // Builds the layers first, then the engine, then the controller that acts on its fades. The
    // current scene's action is performed by hand because scene 0 is never set here, and the fades
    // are then finished, so that a test starts with nothing running.
    RunningEngine(std::size_t layerCount, std::size_t sceneCount, float fadeTime)
        : data(false, std::make_shared<OvfTest::FakeMIDIDeviceSystem>())
    {
        std::vector<std::shared_ptr<Layer>> list;
        for (std::size_t l = 0; l < layerCount; ++l)
        {
            auto layer = std::make_shared<Layer>();
            // Removes whatever scenes a new layer brings, so that it has exactly sceneCount of
            // them. The list is filled without its lock, as no one else can see the layer yet.
            layer->scenes.value.clear();
            for (std::size_t s = 0; s < sceneCount; ++s)
            {
                auto scene = std::make_shared<Scene>();
                scene->transitionTime.value.store(fadeTime);
                layer->scenes.value.push_back(scene);
            }
            list.push_back(layer);
        }
        main().session.group.layers.swapIn(list);

        engine = std::make_unique<AutomationController>(data);
        controller = std::make_unique<TransitionsController>(data);
        main().currentScene.action.perform();
        finishRunningTransitions(main());
    }

    // Takes the two down in the reverse of the order they were built in, while the data they were
    // built on still exists.
    ~RunningEngine()
    {
        controller.reset();
        engine.reset();
    }

    Main& main() { return data.dataModel.main; }
    ViewModel::MainView& page() { return data.viewModel.mainView; }

    void block()
    {
        Tessvar::BusReference in;
        Tessvar::BusReference out;
        engine->process(in, out, 512);
    }

    // Works on copies of the lists, so no list stays locked while the scenes are read. An index
    // out of range throws.
    std::vector<TransitionState> states(std::size_t layer)
    {
        std::vector<TransitionState> out;
        for (const auto& s : main().session.group.layers.copy().at(layer)->scenes.copy())
            out.push_back(stateOf(*s));
        return out;
    }

    bool padTakesTouches() { return page().xyView.enabled.get(); }

    // Declared first and so destroyed last, after the engine and the controller that were given
    // it.
    ControllerData data;
    std::unique_ptr<AutomationController> engine;
    std::unique_ptr<TransitionsController> controller;
};

using S = TransitionState;

TEST(TransitionsWithEngine, ThePadIsOffWhileTheEnginesFadeRunsAndJumpOrCancelEndIt)
{
    RunningEngine e(1, 2, 1.0f);
    e.block();
    EXPECT_TRUE(e.padTakesTouches());
    EXPECT_FALSE(e.page().jumpButton.enabled);

    // Selecting does not raise hasActiveTransition by itself; the engine reports it while
    // processing, so each check of the flag or the pad comes after a block. The fade lasts one
    // second, far longer than one block, so it is still running then.
    e.main().currentScene.set(1);
    e.block();
    ASSERT_TRUE(e.main().hasActiveTransition.get());
    EXPECT_FALSE(e.padTakesTouches());
    EXPECT_TRUE(e.page().jumpButton.enabled);
    EXPECT_TRUE(e.page().cancelButton.enabled);
    EXPECT_FALSE(e.page().gotoButton.enabled);

    e.page().jumpButton.down.perform();
    // Jump settles the scenes at once, before another block. The flag, and with it the pad and the
    // buttons, follow only when the engine next looks.
    EXPECT_EQ(e.states(0), (std::vector<S> { S::off, S::on }));
    e.block();
    EXPECT_FALSE(e.main().hasActiveTransition.get());
    EXPECT_TRUE(e.padTakesTouches());
    EXPECT_TRUE(e.page().gotoButton.enabled);

    e.main().currentScene.set(0);
    e.block();
    ASSERT_FALSE(e.padTakesTouches());
    e.page().cancelButton.down.perform();
    EXPECT_EQ(e.main().currentScene.get(), 1u);
    EXPECT_EQ(e.states(0), (std::vector<S> { S::off, S::on }));
    e.block();
    EXPECT_TRUE(e.padTakesTouches());
    // Cancel also reselects scene 1. A further block must leave it on, which shows that the
    // reselection started no new fade.
    EXPECT_EQ(e.states(0), (std::vector<S> { S::off, S::on }));
}

// The engine ticks the fades on its own thread while the page selects, cancels and jumps.
TEST(TransitionsWithEngine, JumpAndCancelWhileTheEngineRuns)
{
    // The fades are short, so that within the loop some can end by themselves while others are cut
    // off by the page.
    RunningEngine e(2, 3, 0.02f);
    std::atomic<bool> run { true };
    std::atomic<int> blocks { 0 };
    std::thread engineThread([&] {
        while (run.load())
        {
            e.block();
            ++blocks;
        }
    });

    // The page works for as long as it takes the engine to run a good number of blocks
    // meanwhile, so that the two overlap however the threads are scheduled.
    while (blocks.load() == 0)
        std::this_thread::yield();
    auto& page = e.page();
    // Both conditions must be met before the loop ends: 300 rounds and 200 engine blocks. The
    // divisors 3, 5, 7 and 11 share no factor, so the actions meet in changing combinations.
    for (int i = 0; i < 300 || blocks.load() < 200; ++i)
    {
        e.main().currentScene.set(static_cast<std::uint64_t>(i % 3));
        if (i % 3 == 0)
            page.cancelButton.down.perform();
        if (i % 5 == 0)
            page.jumpButton.down.perform();
        if (i % 7 == 0)
            page.overrideTransitionButton.up.perform();
        if (i % 11 == 0)
        {
            page.overrideTimeSlider.position = static_cast<float>(i % 4) / 40.0f;
            page.overrideTimeSlider.afterHit.perform();
        }
    }
    // From here on this thread alone runs blocks; the join must come before the block below, or
    // two threads would process at once.
    run.store(false);
    engineThread.join();

    page.jumpButton.down.perform();
    e.block();
    EXPECT_FALSE(e.main().hasActiveTransition.get());
    EXPECT_TRUE(e.padTakesTouches());
    for (std::size_t l = 0; l < 2; ++l)
    {
        const auto states = e.states(l);
        for (std::size_t s = 0; s < states.size(); ++s)
        {
            // Which scene ends up on depends on how the threads were scheduled, so only a leftover
            // fade is an error. The last jump ended any fade still running.
            EXPECT_NE(states[s], S::fadeIn) << "layer " << l << " scene " << s;
            EXPECT_NE(states[s], S::fadeOut) << "layer " << l << " scene " << s;
        }
    }
}

} // namespace
