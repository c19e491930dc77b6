// Scenes through the processing loop: rebuilds on scene and layer changes, hold modes,
// recorded motion, cross-fades, the carry-over of a playing position, and the two ways the
// messages leave the engine.

#include "tests/engine/EngineFixture.h"
#include "tests/support/FakeMIDIDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace EngineTest;

namespace
{
// Stores through set rather than by writing the value directly, and moves the vector in, so a
// caller that needs the list again has to pass a copy.
void setRecording(Vantaform::FloatVectorValue& target, std::vector<float> values)
{
    target.set(std::move(values));
}

// Takes the first list by value and appends to that copy, so a shared expectation such as
// layerValues can be used several times in one expression and stays unchanged.
std::vector<Msg> allOf(std::vector<Msg> a, const std::vector<Msg>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// Three layers with one player each, so a rebuild shows as nine messages. A value becomes a
// controller value by multiplying by 127 and cutting the fraction: 0.5 gives 63.5 and is sent as
// 63. The empty second block proves that unchanged values are not sent again, so the messages
// after each change can only come from new players.
TEST(EngineScenes, SceneAndLayerChangesRebuildEveryPlayerAndResendTheValues)
{
    Engine e;
    e.setLayers(3, 2);
    e.touch().touchX.set(0.5f);
    e.start();
    EXPECT_EQ(e.playerCount(), 3u);
    const std::vector<Msg> layerValues = { { 0, 0xB0, 21, 63 }, { 0, 0xB0, 22, 0 }, { 0, 0xB0, 23, 0 } };
    EXPECT_EQ(e.block(), allOf(allOf(layerValues, layerValues), layerValues));
    EXPECT_TRUE(e.block().empty());

    // Another scene: every layer sends its three values again.
    e.main().currentScene.set(1);
    EXPECT_EQ(e.block(), allOf(allOf(layerValues, layerValues), layerValues));
    EXPECT_TRUE(e.block().empty());

    // One layer fewer: the remaining ones send again.
    auto list = e.layers();
    list.erase(list.begin() + 1);
    // Putting the list in place does not rebuild by itself; the players follow when the action is
    // performed on the next line. The new list must therefore be in place before that call.
    e.main().session.group.layers.swapIn(list);
    e.main().session.group.layers.action.perform();
    EXPECT_EQ(e.playerCount(), 2u);
    EXPECT_EQ(e.block(), allOf(layerValues, layerValues));

    // The players are built in list order: the output of each belongs to that layer.
    const auto layers = e.layers();
    std::lock_guard<std::mutex> lock(e.engine->layerPlayersMutex);
    // Fatal on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(e.engine->layerPlayers.size(), layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i)
    {
        EXPECT_EQ(e.engine->layerPlayers[i]->layer, layers[i]);
        // Every player's output refers to the first layer as its main layer, also the players of
        // other layers.
        EXPECT_EQ(e.engine->layerPlayers[i]->layerOutput->mainLayer, layers[0]);
    }
}

TEST(EngineScenes, HoldModesDecideWhereTheOutputsComeFrom)
{
    struct Case
    {
        std::uint64_t holdMode;
        float touchHit;
        std::vector<Msg> expected;
        float outputX, outputY, outputHit;
    };
    // Touch at (0.5, 0.25), the layer's outputs at (0.3, 0.6) as a project left them. Off and
    // hold pass the touch through; loop and once send the scene mix through the transform, and
    // with nothing recorded there is none: the outputs stay. Only off passes the touch's hit.
    const Case cases[] = {
        { 0, 0.0f, { { 0, 0xB0, 21, 63 }, { 0, 0xB0, 22, 31 }, { 0, 0xB0, 23, 0 } }, 0.5f, 0.25f, 0.0f },
        { 0, 1.0f, { { 0, 0xB0, 21, 63 }, { 0, 0xB0, 22, 31 }, { 0, 0xB0, 23, 127 } }, 0.5f, 0.25f, 1.0f },
        { 1, 0.0f, { { 0, 0xB0, 21, 63 }, { 0, 0xB0, 22, 31 }, { 0, 0xB0, 23, 127 } }, 0.5f, 0.25f, 1.0f },
        { 1, 1.0f, { { 0, 0xB0, 21, 63 }, { 0, 0xB0, 22, 31 }, { 0, 0xB0, 23, 127 } }, 0.5f, 0.25f, 1.0f },
        { 2, 1.0f, { { 0, 0xB0, 21, 38 }, { 0, 0xB0, 22, 76 }, { 0, 0xB0, 23, 127 } }, 0.3f, 0.6f, 1.0f },
        { 3, 1.0f, { { 0, 0xB0, 21, 38 }, { 0, 0xB0, 22, 76 }, { 0, 0xB0, 23, 127 } }, 0.3f, 0.6f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hold mode " << c.holdMode << " hit " << c.touchHit);
        Engine e;
        e.scene(0, 0)->holdMode.set(c.holdMode);
        e.touch().touchX.set(0.5f);
        e.touch().touchY.set(0.25f);
        e.touch().touchHit.set(c.touchHit);
        // These values differ from the touch position, so the result shows the source: 0.5 and
        // 0.25 mean the touch was passed through, 0.3 and 0.6 mean nothing wrote the outputs.
        e.layer(0)->outputX.set(0.3f);
        e.layer(0)->outputY.set(0.6f);
        e.start();
        e.finishFades();
        // 1470 samples span two steps of the scene players, yet all expected messages lie at
        // offset 0: the later steps change no value and so send nothing.
        EXPECT_EQ(e.blocks(2 * 735), c.expected);
        auto layer = e.layer(0);
        EXPECT_EQ(layer->outputX.get(), c.outputX);
        EXPECT_EQ(layer->outputY.get(), c.outputY);
        EXPECT_EQ(layer->outputHit.get(), c.outputHit);
        // The recorder keeps the scene's loop switch in step with the hold mode.
        EXPECT_EQ(e.scene(0, 0)->automationData.settings.loop.get(), c.holdMode == 2);
    }
}

// Both recordings hold one step of 0.5, so the mix stays put and every difference at the outputs
// comes from the transform. The move gives 0.5 + 0.1 = 0.6. The centre at 0.2 changes nothing
// until there is a rotation to turn about it.
TEST(EngineScenes, TheTransformMovesTheSceneMix)
{
    Engine e;
    e.scene(0, 0)->holdMode.set(2);
    setRecording(e.scene(0, 0)->automationData.automation_X, { 0.5f });
    setRecording(e.scene(0, 0)->automationData.automation_Y, { 0.5f });
    auto& transform = e.main().session.transform;
    transform.moveX.set(0.1f);
    transform.centerX.set(0.2f);
    e.start();
    e.finishFades();
    e.blocks(735);
    auto layer = e.layer(0);
    // The mix keeps the recorded value; the transform acts only on the way to the outputs.
    EXPECT_EQ(layer->mixX.get(), 0.5f);
    EXPECT_FLOAT_EQ(layer->outputX.get(), 0.6f);
    EXPECT_FLOAT_EQ(layer->outputY.get(), 0.5f);

    // A half turn about the centre (0.2, 0.5).
    transform.moveX.set(0.0f);
    transform.rotate.set(0.5f);
    // The next scene step is due after 735 samples, so within these 512 the new transform is
    // applied to the standing mix. X is mirrored about 0.2: 0.2 - (0.5 - 0.2) = -0.1, and the
    // output may go below 0. Y lies on the centre line and stays.
    e.blocks(512);
    EXPECT_NEAR(layer->outputX.get(), -0.1f, 1e-6);
    EXPECT_NEAR(layer->outputY.get(), 0.5f, 1e-6);
}

// Offsets count from the start of the blocks call. Step n falls on its 735th sample, at 735 * n -
// 1: 734, 1469, 2204 and, for the loop's second pass, 2939.
TEST(EngineScenes, LoopAndOncePlayTheRecordedMotion)
{
    struct Case
    {
        const char* name;
        std::uint64_t holdMode;
        bool toggle;
        float touchHit;
        std::vector<Msg> expected;
    };
    // Steps of the recording every 735 samples: X 0.5, 1, 0.25; Y 0.75, 0, 1.
    const std::vector<Msg> start = { { 0, 0xB0, 21, 0 }, { 0, 0xB0, 22, 0 }, { 0, 0xB0, 23, 127 } };
    // The recorded values as bytes: 0.5 is 63, 0.75 is 95 (95.25 cut) and 0.25 is 31 (31.75 cut).
    // X comes before Y within a step, so dropping the last entry removes just Y's third step.
    const std::vector<Msg> firstPass = { { 734, 0xB0, 21, 63 }, { 734, 0xB0, 22, 95 },  { 1469, 0xB0, 21, 127 },
                                         { 1469, 0xB0, 22, 0 }, { 2204, 0xB0, 21, 31 }, { 2204, 0xB0, 22, 127 } };
    const Case cases[] = {
        { "loop, released", 2, false, 0.0f,
          allOf(allOf(start, firstPass), { { 2939, 0xB0, 21, 63 }, { 2939, 0xB0, 22, 95 } }) },
        // X's player leaves the window first and switches the shared playback off, so Y
        // never plays its last step.
        { "once with toggle, released", 3, true, 0.0f, allOf(start, { firstPass.begin(), firstPass.end() - 1 }) },
        { "once without toggle", 3, false, 0.0f, start },
        { "loop, touched", 2, false, 1.0f, start },
        // Only exactly 0 counts as released.
        { "loop, half touched", 2, false, 0.5f, start },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine e;
        auto scene = e.scene(0, 0);
        scene->holdMode.set(c.holdMode);
        scene->toggle.set(c.toggle);
        setRecording(scene->automationData.automation_X, { 0.5f, 1.0f, 0.25f });
        setRecording(scene->automationData.automation_Y, { 0.75f, 0.0f, 1.0f });
        e.touch().touchHit.set(c.touchHit);
        e.start();
        e.finishFades();
        // 3072 samples hold four steps, the last at 2939; a fifth would need 3675. That is enough
        // to see the loop return to its first value and once stay silent after its pass.
        EXPECT_EQ(e.blocks(6 * 512), c.expected);
        if (c.touchHit == 0.0f)
        {
            // The pad follows the played position.
            EXPECT_EQ(e.touch().touchX.get(), e.layer(0)->outputX.get());
            EXPECT_EQ(e.touch().touchY.get(), e.layer(0)->outputY.get());
        }
    }
}

// An empty recording plays nothing: a change to loop or once over a scene with nothing
// recorded leaves the outputs, and with them the touch the recorder writes back, where they
// were, until the scene plays something.
TEST(EngineScenes, ASceneThatPlaysNothingLeavesTheOutputsWhereTheyWere)
{
    struct Case
    {
        const char* name;
        std::uint64_t holdMode;
        bool toggle;
        // Once something is recorded.
        float playedX, playedY;
    };
    const Case cases[] = {
        { "loop", 2, false, 0.8f, 0.4f },
        { "once with toggle", 3, true, 0.8f, 0.4f },
        // Once without toggle does not play the recording either.
        { "once", 3, false, 0.5f, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine e;
        auto scene = e.scene(0, 0);
        auto layer = e.layer(0);
        // The hold mode is still off here, so the touch at (0.5, 0.25) first passes through to the
        // outputs. The change to loop or once comes later, while the engine runs, and finds
        // outputs that are not 0.
        scene->toggle.set(c.toggle);
        e.touch().touchX.set(0.5f);
        e.touch().touchY.set(0.25f);
        e.start();
        e.finishFades();
        e.block();
        ASSERT_EQ(layer->outputX.get(), 0.5f);

        scene->holdMode.set(c.holdMode);
        // Steps of the scene's players go by; only the Hit changes, held in every mode but off.
        EXPECT_EQ(e.blocks(4 * 735), (std::vector<Msg> { { 0, 0xB0, 23, 127 } }));
        EXPECT_EQ(layer->outputX.get(), 0.5f);
        EXPECT_EQ(layer->outputY.get(), 0.25f);
        // The mix is 0 although the outputs are not, so a mix without any playing scene must not
        // reach them; otherwise both would fall to 0 here.
        EXPECT_EQ(layer->mixX.get(), 0.0f);
        EXPECT_EQ(e.touch().touchX.get(), 0.5f);
        EXPECT_EQ(e.touch().touchY.get(), 0.25f);

        // Two steps: once stops as X leaves the recording, before Y's step.
        setRecording(scene->automationData.automation_X, { 0.8f, 0.8f });
        setRecording(scene->automationData.automation_Y, { 0.4f, 0.4f });
        e.blocks(3 * 735);
        EXPECT_EQ(layer->outputX.get(), c.playedX);
        EXPECT_EQ(layer->outputY.get(), c.playedY);
        // In the released state the recorder writes the outputs back to the touch, so the pad has
        // to agree with them in every case, also where nothing played.
        EXPECT_EQ(e.touch().touchX.get(), c.playedX);
        EXPECT_EQ(e.touch().touchY.get(), c.playedY);
    }
}

// Selecting a scene with nothing recorded in loop mode keeps the position the previous scene
// played last, rather than sending every output to its minimum.
TEST(EngineScenes, ASceneWithNothingRecordedKeepsWhereThePreviousSceneLeftTheOutputs)
{
    Engine e;
    e.setLayers(1, 2);
    // Both scenes loop, but only the first gets a recording; the second has nothing to put in its
    // place.
    for (std::size_t i = 0; i < 2; ++i)
        e.scene(0, i)->holdMode.set(2);
    setRecording(e.scene(0, 0)->automationData.automation_X, { 0.8f });
    setRecording(e.scene(0, 0)->automationData.automation_Y, { 0.4f });
    e.start();
    e.finishFades();
    e.blocks(2 * 735);
    auto layer = e.layer(0);
    // The position to be kept must have been reached first, or the checks after the scene change
    // would prove nothing.
    ASSERT_EQ(layer->outputX.get(), 0.8f);

    e.main().currentScene.set(1);
    // The rebuilt players send the values once again, and nothing else follows.
    EXPECT_EQ(e.blocks(4 * 735),
              (std::vector<Msg> { { 0, 0xB0, 21, 101 }, { 0, 0xB0, 22, 50 }, { 0, 0xB0, 23, 127 } }));
    EXPECT_EQ(stateOf(*e.scene(0, 1)), TransitionState::on);
    EXPECT_EQ(layer->outputX.get(), 0.8f);
    EXPECT_EQ(layer->outputY.get(), 0.4f);
    EXPECT_EQ(e.touch().touchX.get(), 0.8f);
    EXPECT_EQ(e.touch().touchY.get(), 0.4f);
}

// While the pad is held, a loop scene is written and not played; on release it plays. One value is
// stored for every 735 samples, so 4 * 735 samples give exactly four entries for each axis.
TEST(EngineScenes, LoopRecordsTheTouchWhileThePadIsHeld)
{
    Engine e;
    auto scene = e.scene(0, 0);
    scene->holdMode.set(2);
    e.start();
    e.finishFades();
    e.touch().touchHit.set(1.0f);
    e.touch().touchX.set(0.8f);
    e.touch().touchY.set(0.4f);
    e.main().recording.set(true);
    e.blocks(4 * 735);
    e.main().recording.set(false);
    EXPECT_EQ(scene->automationData.automation_X.copy(), (std::vector<float> { 0.8f, 0.8f, 0.8f, 0.8f }));
    EXPECT_EQ(scene->automationData.automation_Y.copy(), (std::vector<float> { 0.4f, 0.4f, 0.4f, 0.4f }));
    EXPECT_FALSE(scene->automationData.settings.play.get());

    // Released: the scene plays what was recorded.
    e.touch().touchHit.set(0.0f);
    // The touch is moved away from the recorded 0.8, so finding 0.8 again at the output and at the
    // pad shows that it came from the recording and was written back.
    e.touch().touchX.set(0.0f);
    e.blocks(2 * 735);
    EXPECT_TRUE(scene->automationData.settings.play.get());
    EXPECT_EQ(e.layer(0)->outputX.get(), 0.8f);
    EXPECT_EQ(e.touch().touchX.get(), 0.8f);
}

// With one layer and a fade of 1 s, a frame adds 0.01. Each layer player advances all fades, so
// the step grows with the layers: two give 0.02, four give 0.04. The time of the incoming scene
// divides it, 0.01 / 2 = 0.005, unless the override is on: 0.01 / 4 = 0.0025. An override of 120 s
// counts as 60.
TEST(EngineScenes, FadesAdvanceOnceEveryFrameForEveryLayerPlayer)
{
    struct Case
    {
        const char* name;
        std::size_t layers;
        float firstSceneTime;
        float incomingTime;
        bool override;
        float overrideTime;
        float progressAfterOneFrame;
        // The fade is still running after 100 steps of 0.01 and ends on the frame after, hence
        // 101. Two values are special: 1 means the fade is over in its first frame, so there is no
        // progress to check, and 0 means the case stops after that frame.
        int framesToFinish;
    };
    const Case cases[] = {
        { "one layer, 1 s", 1, 0.0f, 1.0f, false, 0.0f, 0.01f, 101 },
        { "two layers, 1 s: two steps a frame", 2, 0.0f, 1.0f, false, 0.0f, 0.02f, 51 },
        { "four layers, 1 s", 4, 0.0f, 1.0f, false, 0.0f, 0.04f, 26 },
        { "no fade time", 1, 0.0f, 0.0f, false, 0.0f, 0.0f, 1 },
        { "the fading-in scene's time wins", 1, 8.0f, 2.0f, false, 0.0f, 0.005f, 201 },
        { "override", 1, 0.0f, 1.0f, true, 4.0f, 0.0025f, 401 },
        { "override beyond a minute", 1, 0.0f, 1.0f, true, 120.0f, 0.01f / 60.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine e;
        e.setLayers(c.layers, 2);
        for (std::size_t i = 0; i < c.layers; ++i)
        {
            e.scene(i, 0)->transitionTime.set(c.firstSceneTime);
            e.scene(i, 1)->transitionTime.set(c.incomingTime);
        }
        e.main().session.overrideTransportTransition.set(c.override);
        e.main().session.overrideTransportTransitionTime.set(c.overrideTime);
        e.start();
        e.finishFades();
        e.run(440);
        auto outgoing = e.scene(0, 0);
        auto incoming = e.scene(0, 1);
        ASSERT_EQ(stateOf(*outgoing), TransitionState::on);

        e.main().currentScene.set(1);
        EXPECT_EQ(stateOf(*incoming), TransitionState::fadeIn);
        EXPECT_EQ(stateOf(*outgoing), TransitionState::fadeOut);
        // During a fade the outgoing scene stands before the incoming one. The scene players are
        // built in this order, and other tests here index them by it.
        EXPECT_EQ(e.layer(0)->activeScenes.copy(), (std::vector<std::shared_ptr<Scene>> { outgoing, incoming }));

        // A frame is the 440th sample of each layer player.
        e.run(439);
        EXPECT_EQ(incoming->transitionProgress.get(), 0.0f);
        // Choosing the scene sets the states at once, but the progress and the flag for a running
        // fade wait for the first frame.
        EXPECT_FALSE(e.main().hasActiveTransition.get());
        e.run(1);
        int frames = 1;
        if (c.framesToFinish != 1)
        {
            EXPECT_FLOAT_EQ(incoming->transitionProgress.get(), c.progressAfterOneFrame);
            EXPECT_FLOAT_EQ(outgoing->transitionProgress.get(), c.progressAfterOneFrame);
            EXPECT_TRUE(e.main().hasActiveTransition.get());
        }
        if (c.framesToFinish == 0)
            continue;
        // The upper bound ends the loop if the fade never finishes, so that the test fails on the
        // frame count instead of hanging.
        while (stateOf(*incoming) == TransitionState::fadeIn && frames < 10000)
        {
            e.run(440);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToFinish);
        EXPECT_EQ(stateOf(*incoming), TransitionState::on);
        EXPECT_EQ(stateOf(*outgoing), TransitionState::off);
        // A finished fade sets the progress back to 0, not to 1. Whether a scene is fully in must
        // therefore be read from its state.
        EXPECT_EQ(incoming->transitionProgress.get(), 0.0f);
        EXPECT_EQ(e.layer(0)->activeScenes.copy(), (std::vector<std::shared_ptr<Scene>> { incoming }));
        EXPECT_FALSE(e.main().hasActiveTransition.get());
        for (std::size_t i = 0; i < c.layers; ++i)
            EXPECT_EQ(stateOf(*e.scene(i, 1)), TransitionState::on) << "layer " << i;
    }
}

// The mix is the sum of each active scene's value times its weight. At a quarter of the fade that
// is 0.8 * 0.75 + 0.4 * 0.25 = 0.7.
TEST(EngineScenes, AFadeMixesTheTwoScenesByTheirWeights)
{
    Engine e;
    e.setLayers(1, 2);
    auto a = e.scene(0, 0);
    auto b = e.scene(0, 1);
    a->transitionTime.set(1.0f);
    b->transitionTime.set(1.0f);
    // Each recording is one step long and, in hold mode off, played once: its value stays.
    setRecording(a->automationData.automation_X, { 0.8f });
    setRecording(b->automationData.automation_X, { 0.4f });
    e.start();
    e.finishFades();
    e.main().currentScene.set(1);

    // 25 frames: the outgoing scene weighs 0.75, the incoming one 0.25.
    e.run(25 * 440);
    EXPECT_NEAR(b->transitionProgress.get(), 0.25f, 1e-6);
    EXPECT_NEAR(e.layer(0)->mixX.get(), 0.8f * 0.75f + 0.4f * 0.25f, 1e-6);

    // When the fade is over only the incoming scene counts.
    e.run(80 * 440);
    EXPECT_EQ(stateOf(*b), TransitionState::on);
    EXPECT_FLOAT_EQ(e.layer(0)->mixX.get(), 0.4f);
}

// Weights are not scaled to a total of 1: two scenes that are both on give 0.6 + 0.6 = 1.2 in the
// mix. Only the message is limited, to 127 instead of the 152 that 1.2 would give.
TEST(EngineScenes, TwoScenesThatAreBothOnAddUpAndTheMessageClamps)
{
    Engine e;
    e.setLayers(1, 2);
    for (std::size_t i = 0; i < 2; ++i)
    {
        auto s = e.scene(0, i);
        s->holdMode.set(2);
        setRecording(s->automationData.automation_X, { 0.6f });
        s->automationData.settings.play.value = true;
    }
    e.start();
    auto layer = e.layer(0);
    auto scenes = layer->scenes.copy();
    // A scene change ends with one scene on and the other off, so both states are written by hand
    // and the list of active scenes is set to match.
    for (const auto& s : scenes)
        s->transitionState.value = static_cast<std::uint64_t>(TransitionState::on);
    layer->activeScenes.swapIn(scenes);
    layer->activeScenes.action.perform();
    const auto msgs = e.blocks(3 * 512);
    EXPECT_FLOAT_EQ(layer->mixX.get(), 1.2f);
    // The call also covers the step at 1469, but the sum is the same there, so the last message is
    // the one from 734.
    EXPECT_EQ(msgs.back(), (Msg { 734, 0xB0, 21, 127 }));
}

// The outgoing scene has made ten steps at speed 1, so its position is 10, well inside the ramp of
// 100. Without retrigger both axes of the new scene start at 10; with it they start at 0 and
// nothing is printed.
TEST(EngineScenes, ANewSceneContinuesThePlayingPositionUnlessItRetriggers)
{
    for (const bool retrigger : { false, true })
    {
        SCOPED_TRACE(retrigger ? "retrigger" : "continue");
        Engine e;
        e.setLayers(1, 2);
        std::vector<float> ramp(100);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = float(i) / 100.0f;
        for (std::size_t i = 0; i < 2; ++i)
        {
            setRecording(e.scene(0, i)->automationData.automation_X, ramp);
            setRecording(e.scene(0, i)->automationData.automation_Y, ramp);
        }
        e.scene(0, 1)->retrigger.set(retrigger);
        e.start();
        e.finishFades();
        e.blocks(10 * 735); // ten steps of the first scene

        testing::internal::CaptureStdout();
        // The capture encloses this call alone and no samples are run before the check, so the
        // position is carried over inside the scene change itself.
        e.main().currentScene.set(1);
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();

        std::lock_guard<std::mutex> lock(e.engine->layerPlayersMutex);
        auto& player = *e.engine->layerPlayers.at(0);
        // Both players exist while the fade runs, the outgoing one first. The check is fatal
        // because the next line takes the second.
        ASSERT_EQ(player.scenePlayers.size(), 2u);
        auto& incoming = *player.scenePlayers[1];
        EXPECT_EQ(incoming.scene, e.scene(0, 1));
        if (retrigger)
        {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(incoming.playerX.position.load(), 0.0f);
            EXPECT_EQ(incoming.playerY.position.load(), 0.0f);
        }
        else
        {
            EXPECT_EQ(printed, "set scene time time 10.000000\n");
            EXPECT_EQ(incoming.playerX.position.load(), 10.0f);
            EXPECT_EQ(incoming.playerY.position.load(), 10.0f);
        }
    }
}

// The carried position 10 lies beyond a recording of 8 steps. It goes to the window's start, 0,
// and not to the remainder 10 - 8 = 2. The printed time is still 10, the position as it was
// carried.
TEST(EngineScenes, ACarriedPositionOutsideTheNewScenesWindowWraps)
{
    Engine e;
    e.setLayers(1, 2);
    setRecording(e.scene(0, 0)->automationData.automation_X, std::vector<float>(100, 0.5f));
    setRecording(e.scene(0, 1)->automationData.automation_X, std::vector<float>(8, 0.5f));
    e.scene(0, 1)->retrigger.set(false);
    e.start();
    e.blocks(10 * 735);
    testing::internal::CaptureStdout();
    e.main().currentScene.set(1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "set scene time time 10.000000\n");
    std::lock_guard<std::mutex> lock(e.engine->layerPlayersMutex);
    // The incoming scene's window is 0 to 8 and its loop is on: back to its start.
    EXPECT_EQ(e.engine->layerPlayers.at(0)->scenePlayers.at(1)->playerX.position.load(), 0.0f);
}

TEST(EngineScenes, ALayerWithoutActiveScenesSendsNothing)
{
    Engine e;
    e.setLayers(2, 1);
    e.start();
    e.block();
    auto second = e.layer(1);
    {
        // The list is cleared in place under its own mutex. The block ends before the action is
        // performed, because a std::mutex cannot be locked twice by one thread and a listener may
        // want to read the list.
        std::lock_guard<std::mutex> lock(second->activeScenes.mutex);
        second->activeScenes.value.clear();
    }
    second->activeScenes.action.perform();
    e.touch().touchX.set(1.0f);
    // One message only: the first layer sends its changed X and does not resend its other values,
    // and the second layer, without a scene, keeps its output at 0 although the touch moved.
    EXPECT_EQ(e.block(), (std::vector<Msg> { { 0, 0xB0, 21, 127 } }));
    EXPECT_EQ(second->outputX.get(), 0.0f);
}

// Scene index 2 exists in the first layer but not in the second, which has one scene. That layer
// keeps its scene active and on, and still sends: six messages are three for each layer.
TEST(EngineScenes, ALayerWithTooFewScenesStartsNoFade)
{
    Engine e;
    std::vector<std::shared_ptr<Layer>> list = { Engine::makeLayer(3), Engine::makeLayer(1) };
    e.main().session.group.layers.swapIn(list);
    e.start();
    e.finishFades();
    e.main().currentScene.set(2);
    auto shortLayer = e.layer(1);
    EXPECT_EQ(shortLayer->activeScenes.copy(), shortLayer->scenes.copy());
    EXPECT_EQ(stateOf(*shortLayer->scenes.copy().at(0)), TransitionState::on);
    EXPECT_EQ(e.block().size(), 6u);
}

// The two reports come from different moments: the first when the action rebuilds the players, the
// second from the frame that falls within the 440 samples. No player is made for the null entry,
// so the count stays at 1.
TEST(EngineScenes, ANullLayerIsReportedAndSkipped)
{
    Engine e;
    e.start();
    auto list = e.layers();
    list.push_back(nullptr);
    e.main().session.group.layers.swapIn(list);
    testing::internal::CaptureStdout();
    e.main().session.group.layers.action.perform();
    e.block(440);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "nullptr: _updateLayers()\nnullptr: transitionTick()\n");
    EXPECT_EQ(e.playerCount(), 1u);
}

// Only 0 is replaced, by 60; a low but usable 30 is kept. The value is written after start, so it
// is this call to prepare that has to deal with it.
TEST(EngineScenes, PrepareOnlyRepairsAControlFrequencyOfZero)
{
    for (const auto& [before, after] : { std::pair<std::uint64_t, std::uint64_t> { 0, 60 }, { 200, 200 }, { 30, 30 } })
    {
        Engine e;
        e.start();
        e.model().controlFrequency.value = before;
        e.engine->prepare(48000, 64);
        EXPECT_EQ(e.model().controlFrequency.get(), after);
    }
}

// A fade of 10 s would normally add 0.001 a frame and take about a thousand frames. With a control
// frequency of 0 it is complete after one, and the progress is back at 0 as after any finished
// fade.
TEST(EngineScenes, AControlFrequencyOfZeroEndsEveryFadeAtTheFirstFrame)
{
    Engine e;
    e.setLayers(1, 2);
    e.scene(0, 1)->transitionTime.set(10.0f);
    e.model().controlFrequency.value = 0;
    e.start();
    e.main().currentScene.set(1);
    e.run(440);
    EXPECT_EQ(stateOf(*e.scene(0, 1)), TransitionState::on);
    EXPECT_EQ(e.scene(0, 1)->transitionProgress.get(), 0.0f);
}

// The interval is the sample rate divided by the control frequency, cut to a whole number: 44100 /
// 200 = 220.5 gives 220. A frequency of 0 is first stored as 60, giving 735. Extreme results are
// limited: 1000000 / 1 becomes 11025, and 1000 / 200 = 5 becomes 40.
TEST(EngineScenes, PrepareDerivesTheFrameLengthOfAProcessingObject)
{
    struct Case
    {
        std::uint64_t sampleRate, controlFrequency, frameInterval, storedFrequency;
    };
    const Case cases[] = {
        { 44100, 200, 220, 200 },
        { 44100, 0, 735, 60 },
        { 1000000, 1, 11025, 1 },
        { 1000, 200, 40, 200 },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.model().controlFrequency.value = c.controlFrequency;
        SingleSceneRecorder recorder(*e.data, e.scene(0, 0), e.layer(0));
        // The interval an object has from its construction, in force until prepare is called.
        EXPECT_EQ(recorder.frameInterval, 440u);
        recorder.prepare(c.sampleRate, 512);
        EXPECT_EQ(recorder.frameInterval, c.frameInterval) << c.sampleRate << " / " << c.controlFrequency;
        EXPECT_EQ(e.model().controlFrequency.get(), c.storedFrequency);
    }
}

// X positions in the recording of four: step one plays index 0 and moves on by 1, step two plays 1
// and moves by the speed 2 set before, step three plays 3 and reaches the end at 4. The wrap uses
// the start 0.5 in force then, 0.5 * 4 = 2, so step four plays 0.3. Start and speed have two
// values each and repeat.
TEST(EngineScenes, AScenePlayerStepsItsMotionAndSettingsTogetherEvery735Samples)
{
    auto scene = std::make_shared<Scene>();
    auto& d = scene->automationData;
    d.automation_X.set({ 0.1f, 0.2f, 0.3f, 0.4f });
    d.automation_start.set({ 0.25f, 0.5f });
    d.automation_speed.set({ 2.0f, 1.0f });
    d.settings.play.value = true;
    scene->playStart.value = true;
    scene->playSpeed.value = true;
    SingleScenePlayer player(scene);

    struct Step
    {
        unsigned long long ticks;
        float x, start, speed;
    };
    // X steps first, with the speed and window of the previous step; then start and speed
    // take their next recorded values. The window's start moves the loop's wrap point.
    const Step steps[] = { { 734, 0.0f, 0.0f, 1.0f }, { 1, 0.1f, 0.25f, 2.0f },   { 734, 0.1f, 0.25f, 2.0f },
                           { 1, 0.2f, 0.5f, 1.0f },   { 735, 0.4f, 0.25f, 2.0f }, { 735, 0.3f, 0.5f, 1.0f } };
    for (const auto& s : steps)
    {
        for (unsigned long long i = 0; i < s.ticks; ++i)
            player.sampleTick(i);
        EXPECT_EQ(player.outX.get(), s.x);
        EXPECT_EQ(d.settings.start.get(), s.start);
        EXPECT_EQ(d.settings.speed.get(), s.speed);
    }
}

// The player must exist before the trigger is set, as it reacts to that change. No sample is run,
// so the three positions are reset within the set call. Their different starting values make sure
// each one was really written.
TEST(EngineScenes, TriggeringASceneRestartsItsRecordedSettingsMotion)
{
    auto scene = std::make_shared<Scene>();
    SingleScenePlayer player(scene);
    player.motionStart.playPosition = 5;
    player.motionEnd.playPosition = 6;
    player.motionSpeed.playPosition = 7;
    scene->automationData.settings.trigger.set(true);
    EXPECT_EQ(player.motionStart.playPosition.load(), 0u);
    EXPECT_EQ(player.motionEnd.playPosition.load(), 0u);
    EXPECT_EQ(player.motionSpeed.playPosition.load(), 0u);
}

// ---- the two ways out ----

TEST(EngineOutputPaths, TheApplicationSendsEachBlockThroughPortZero)
{
    auto devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    auto synth = devices->addDevice("Synth", "synth-1");
    Engine e(true, devices);
    e.data->midiPorts.setPortByName(0, "Synth");
    e.setLayers(2, 1);
    e.layer(1)->x.override_channel.set(true);
    // Channels count from 1 here: channel 3 gives the status byte 0xB2. Only X is overridden, so
    // this layer's Y and hit still go out with 0xB0.
    e.layer(1)->x.channel = 3;
    e.start();

    e.run(512);
    using Bytes = std::vector<std::vector<std::uint8_t>>;
    EXPECT_EQ(
        synth->sent(),
        (Bytes {
            { 0xB0, 21, 0 }, { 0xB0, 22, 0 }, { 0xB0, 23, 0 }, { 0xB2, 21, 0 }, { 0xB0, 22, 0 }, { 0xB0, 23, 0 } }));
    // Nothing is left for a host to collect.
    EXPECT_TRUE(e.collect().empty());

    e.touch().touchX.set(1.0f);
    e.run(512);
    // Six messages from the first block plus one X for each layer; the unchanged Y and hit add
    // nothing.
    EXPECT_EQ(synth->sent().size(), 8u);
    EXPECT_EQ(synth->sent()[6], (std::vector<std::uint8_t> { 0xB0, 21, 127 }));
    EXPECT_EQ(synth->sent()[7], (std::vector<std::uint8_t> { 0xB2, 21, 127 }));

    // With the own name chosen the port has no device: the messages are dropped.
    e.data->midiPorts.setPortByName(0, "orvalund-ff");
    e.touch().touchX.set(0.0f);
    e.run(512);
    EXPECT_EQ(synth->sent().size(), 8u);
    EXPECT_TRUE(e.collect().empty());
}

// Messages stay in the engine until they are collected. Y changes in the second block, but the
// first layer's 127 stands before everything of the second layer. Both blocks show offset 0,
// because an offset counts from the start of its own block. Collecting empties the store, so a
// second call returns nothing.
TEST(EngineOutputPaths, ThePluginCollectsTheMessagesGroupedByLayer)
{
    Engine e(false);
    e.setLayers(2, 1);
    e.layer(1)->x.cc = 50;
    e.layer(1)->x.override_cc.set(true);
    e.start();

    // Two blocks before the host collects: the list is grouped by layer, not by time.
    e.run(512);
    e.touch().touchY.set(1.0f);
    e.run(512);
    EXPECT_EQ(e.collect(), (std::vector<Msg> { { 0, 0xB0, 21, 0 },
                                               { 0, 0xB0, 22, 0 },
                                               { 0, 0xB0, 23, 0 },
                                               { 0, 0xB0, 22, 127 },
                                               { 0, 0xB0, 50, 0 },
                                               { 0, 0xB0, 22, 0 },
                                               { 0, 0xB0, 23, 0 },
                                               { 0, 0xB0, 22, 127 } }));
    EXPECT_TRUE(e.collect().empty());

    // The list handed in is replaced, and has room for an ordinary block.
    std::vector<Tessvar::TimedRawMIDIData> list(3);
    e.engine->processRawMIDIOutput(list);
    EXPECT_TRUE(list.empty());
    EXPECT_GE(list.capacity(), 128u);
}
