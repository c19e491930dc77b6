/*
 * Tests how the visualisation controller turns touches, recordings and transforms into drawing
 * data, and how it sets the recording and play flags from the hold mode. A test makes a project,
 * builds a controller on its current scene and layer, changes values, and reads the drawing data
 * back under their locks. Writing through value.store changes a value silently, while set or
 * perform also runs the subscribers, and the tests use that difference to choose exactly what the
 * controller hears. Most tests use the manual tick source and call refresh themselves; those about
 * threads let the controller's own timer run. Nested locks are taken in the order layersMutex,
 * currentLayerDataMutex, then one drawing data's mutex.
 */
#include "app/ui/VisualisationController.h"
#include "app/engine/ProcessingThread.h"
#include "tests/ui/LayersScenesFixture.h"

#include "tests/support/ActionCounter.h"
#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using orvalund::Layer;
using orvalund::Scene;
using orvalund::TickSource;
using orvalund::TransitionState;
using orvalund::VisualisationController;
using Vantaform::AutomationVisualisationData;

using OvfTest::ActionCounter;

namespace
{
using Points = std::vector<std::pair<float, float>>;

// Copies the points out under their lock, so the expectations run on a stable copy and a failing
// one does not hold up the refresh. The caller must not already hold this drawing data's mutex.
Points pointsOf(AutomationVisualisationData& d)
{
    std::lock_guard<std::mutex> lock(d.mutex);
    return Points(d.points.begin(), d.points.end());
}

// Replaces both recordings of a scene. This alone does not redraw anything, and several tests rely
// on that: the drawn path stays old until a touch, a transform or a refresh brings in the new
// values.
void record(Scene& scene, std::vector<float> x, std::vector<float> y)
{
    scene.automationData.automation_X.set(std::move(x));
    scene.automationData.automation_Y.set(std::move(y));
}

// Multiplies instead of adding the step repeatedly, so rounding does not build up and element i
// can be compared with i * step: with a step of 0.001, element 4 is 0.004.
std::vector<float> ramp(std::size_t n, float step)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(i) * step;
    return v;
}

// Adds shortcuts for one controller under test to the shared data fixture. Projects are made in
// the test bodies and not here, because the controller has to be built after its scene and layer
// exist.
class VisualisationTest : public ::testing::Test, public OvfTest::ControllerDataFixture
{
protected:
    orvalund::ViewModel::XYView& pad() { return data.viewModel.mainView.xyView; }
    orvalund::Transform& transform() { return main().session.transform; }
    // Looks the layer up in a copy of the list, and the shared pointer keeps it alive even if a
    // test replaces the project afterwards. A wrong index throws instead of reading past the end.
    std::shared_ptr<Layer> layer(std::size_t l) { return layers().copy().at(l); }
    std::shared_ptr<Scene> scene(std::size_t l, std::size_t s) { return layer(l)->scenes.copy().at(s); }

    // Takes the scene and layer that are current at this moment, so the current indexes must be
    // stored before the call. With the manual tick source nothing refreshes unless the test does,
    // which makes exact counts possible.
    std::unique_ptr<VisualisationController> build()
    {
        return std::make_unique<VisualisationController>(data, main().getCurrentScenePtr(), main().getCurrentLayerPtr(),
                                                         TickSource::manual);
    }

    // What the main-view controller does with a press or release on the pad.
    void touch(bool on)
    {
        // The pad's flag is stored silently first, because the rule reads it when the control's
        // action runs on the next line. In the other order the rule would still see the previous
        // touch.
        pad().touchHit.value.store(on);
        main().controls.touchHit.set(on ? 1.0f : 0.0f);
    }

    bool playing(Scene& s) { return s.automationData.settings.play.get(); }

    // The lock covers the lookup; the points have their own mutex, which pointsOf takes. Tests
    // call this again after each step instead of keeping the reference, since a rebuild makes new
    // entries.
    AutomationVisualisationData& path(std::size_t l, std::size_t s)
    {
        std::lock_guard<std::mutex> lock(pad().layersMutex);
        return *pad().layers.at(l)->scenes.at(s);
    }

    Points current() { return pointsOf(pad().currentVisualisation); }

    // Takes the two list locks in the document-wide order, layers first, and copies the names so
    // that the comparison runs without them.
    std::vector<std::string> motionNames()
    {
        std::lock_guard<std::mutex> a(pad().layersMutex);
        std::lock_guard<std::mutex> b(pad().currentLayerDataMutex);
        std::vector<std::string> names;
        for (const auto& entry : pad().currentLayerData)
            names.push_back(entry->name);
        return names;
    }

    // A layer whose active list holds the given scenes, as the engine's activation keeps it.
    static void activate(Layer& l, std::vector<std::shared_ptr<Scene>> active) { l.activeScenes.swapIn(active); }
};

// Walks through the hold mode rule. Off and hold neither record nor play. Loop records while
// touched and plays while released, whatever the toggle says. Once records while touched and plays
// exactly when the toggle is on, so a touch with the toggle on does both.
TEST_F(VisualisationTest, TouchFollowsTheHoldModeRule)
{
    makeProject(1, 1);
    auto s = scene(0, 0);
    auto controller = build();
    ActionCounter playPerformed(s->automationData.settings.play.action);
    ActionCounter recordingPerformed(main().recording.action);

    struct Case
    {
        std::uint64_t holdMode;
        bool toggle;
        bool touched;
        bool recording;
        bool play;
    };
    // Rows read hold mode, toggle, touched, then the expected recording and play flags. The row 2,
    // true, true, true, false is a touched loop scene that records and does not play although its
    // toggle is on.
    const Case cases[] = {
        { 0, false, true, false, false }, { 0, true, false, false, false },  // off
        { 1, false, true, false, false }, { 1, true, false, false, false },  // hold
        { 2, false, true, true, false },  { 2, false, false, false, true },  // loop
        { 2, true, true, true, false },                                      // loop ignores toggle
        { 3, false, true, true, false },  { 3, true, true, true, true },     // once, pressed
        { 3, true, false, false, true },  { 3, false, false, false, false }, // once, released
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hold mode " << c.holdMode << " toggle " << c.toggle << " touched "
                                        << c.touched);
        s->holdMode.value.store(c.holdMode);
        s->toggle.value.store(c.toggle);
        // Both flags start at the opposite of what is expected, so a row cannot pass by leaving
        // them alone. They are stored silently to keep the counters for the controller's own
        // changes.
        main().recording.value.store(!c.recording);
        s->automationData.settings.play.value.store(!c.play);
        const int playBefore = playPerformed.count;
        const int recordingBefore = recordingPerformed.count;

        touch(c.touched);

        EXPECT_EQ(main().recording.get(), c.recording);
        EXPECT_EQ(playing(*s), c.play);
        // Subscribers must hear of the change, but how often is left open, so the comparison is
        // with the count before the touch and not with an exact number.
        EXPECT_GT(playPerformed.count, playBefore);
        EXPECT_GT(recordingPerformed.count, recordingBefore);
    }
}

// The rule must also run when a touch moves, not just when it begins or ends. The pad's flag is
// stored silently here, which leaves the axis values as the only trigger.
TEST_F(VisualisationTest, MovingTheTouchAppliesTheRuleToo)
{
    makeProject(1, 1);
    auto s = scene(0, 0);
    auto controller = build();
    s->holdMode.value.store(2);
    pad().touchHit.value.store(true);

    // The flags are set wrong again in each pass, so touchY has to correct them by itself and
    // cannot lean on what touchX did.
    for (auto* value : { &main().controls.touchX, &main().controls.touchY })
    {
        main().recording.value.store(false);
        s->automationData.settings.play.value.store(true);
        value->set(0.5f);
        EXPECT_TRUE(main().recording.get());
        EXPECT_FALSE(playing(*s));
    }
}

// The recorder writes the played position back into the touch values inside a block: the rule
// still holds at once, but the path is refilled by the next refresh, on the refresh's thread.
TEST_F(VisualisationTest, ATouchWrittenBackInABlockIsRedrawnByTheNextRefresh)
{
    makeProject(1, 1);
    auto s = scene(0, 0);
    s->holdMode.value.store(2);
    auto controller = build();
    // A recording with a single value puts that value at every drawn point, so looking at point 0
    // is enough to tell which recording is shown.
    record(*s, { 0.25f }, { 0.5f });
    s->automationData.settings.play.value.store(false);

    {
        // Lasts until the closing brace; writes made within it count as made on the processing
        // thread.
        const orvalund::ProcessingThreadScope block;
        main().controls.touchX.set(0.3f);
    }
    // The scene loops and the pad is released, so the rule must have switched play from false to
    // true already, before any refresh.
    EXPECT_TRUE(playing(*s)) << "the rule waited for the refresh";
    EXPECT_NE(pointsOf(path(0, 0))[0].first, 0.25f) << "the path was refilled inside the block";

    // Runs the refresh on a thread of its own, as the timer would. Joining it makes its writes
    // visible to the expectation that follows.
    std::thread([&] { controller->refresh(); }).join();
    EXPECT_FLOAT_EQ(pointsOf(path(0, 0))[0].first, 0.25f);

    // Outside a block the path follows at once, as before.
    record(*s, { 0.75f }, { 0.5f });
    // Uses the other axis, so both touch values are covered. The path moves from 0.25 to 0.75 with
    // no refresh call in between.
    main().controls.touchY.set(0.4f);
    EXPECT_FLOAT_EQ(pointsOf(path(0, 0))[0].first, 0.75f);
}

// A host's audio thread may set the Hit: the full rebuild, which allocates, waits for the next
// refresh as well.
TEST_F(VisualisationTest, AHitSetOnTheProcessingThreadIsRebuiltByTheNextRefresh)
{
    // Two scenes are needed: the recording goes to the one that is not current, which a redraw of
    // the current path would leave out. Data appearing there therefore proves a full rebuild.
    makeProject(1, 2);
    auto controller = build();
    record(*scene(0, 1), { 0.25f }, { 0.5f });

    {
        const orvalund::ProcessingThreadScope block;
        main().controls.touchHit.set(1.0f);
    }
    EXPECT_FALSE(path(0, 1).hasData.get()) << "the other scene was rebuilt inside the block";

    std::thread([&] { controller->refresh(); }).join();
    EXPECT_TRUE(path(0, 1).hasData.get());
    EXPECT_FLOAT_EQ(pointsOf(path(0, 1))[0].first, 0.25f);
}

// While a transform mode is active, a touch belongs to the transform, so the rule must leave both
// flags as they are. Redrawing is separate from the rule and has to go on.
TEST_F(VisualisationTest, ActiveTransformModeLeavesRecordingAndPlayButStillRedraws)
{
    makeProject(1, 1);
    auto s = scene(0, 0);
    s->holdMode.value.store(2);
    auto controller = build();
    transform().mode.value.store(1);
    main().recording.value.store(true);
    s->automationData.settings.play.value.store(true);
    record(*s, { 0.25f }, { 0.75f });

    // A released loop scene would normally stop recording. The recording flag staying true is
    // therefore what shows that the rule was skipped; play would be true either way.
    pad().touchHit.value.store(false);
    main().controls.touchX.set(0.3f);

    EXPECT_TRUE(main().recording.get());
    EXPECT_TRUE(playing(*s));
    EXPECT_TRUE(path(0, 0).hasData.get());
    EXPECT_FLOAT_EQ(pointsOf(path(0, 0))[0].first, 0.25f);
}

// Building a controller applies the rule at once to the scene it is given, without waiting for a
// touch. Otherwise flags left over from the previously edited scene would stay in force.
TEST_F(VisualisationTest, ABuildAppliesTheRuleToTheNewScene)
{
    makeProject(1, 2);
    auto loop = scene(0, 0);
    auto off = scene(0, 1);
    loop->holdMode.value.store(2);
    off->automationData.settings.play.value.store(true);
    main().recording.value.store(true);

    main().currentScene.value.store(0);
    auto first = build();
    EXPECT_TRUE(playing(*loop)) << "a loop scene plays while the pad is released";
    EXPECT_FALSE(main().recording.get());

    // Recording is switched on again, since the first build has cleared it; the second build must
    // clear it by itself. The new scene is in mode off, so its play flag, stored as true above,
    // must go as well.
    main().recording.value.store(true);
    main().currentScene.value.store(1);
    auto second = build();
    EXPECT_FALSE(playing(*off));
    EXPECT_FALSE(main().recording.get());
}

// Covers the full rebuild: one entry per layer and scene, 128 points per path, and the selection
// copied from the current indexes. The recordings are made before the build, so the rebuild at
// construction already draws them.
TEST_F(VisualisationTest, ScenePathsSampleEveryRecordedScene)
{
    makeProject(2, 2);
    main().currentLayer.value.store(1);
    main().currentScene.value.store(1);
    record(*scene(1, 1), ramp(300, 0.001f), ramp(300, 0.002f));
    record(*scene(0, 1), ramp(300, 0.001f), ramp(10, 0.01f)); // ten common values
    auto controller = build();

    {
        std::lock_guard<std::mutex> lock(pad().layersMutex);
        ASSERT_EQ(pad().layers.size(), 2u);
        EXPECT_EQ(pad().layers[0]->scenes.size(), 2u);
        EXPECT_EQ(pad().layers[1]->scenes.size(), 2u);
        EXPECT_EQ(pad().selectedLayer, 1u);
        EXPECT_EQ(pad().selectedScene, 1u);
    }

    // 300 values are drawn from the indexes 0, 2, 4, 7, ...
    const Points drawn = pointsOf(path(1, 1));
    EXPECT_TRUE(path(1, 1).hasData.get());
    // These match k * 300 / 128 rounded down: for k = 1, 2 and 3 that is 2.34, 4.69 and 7.03.
    // Values are picked and not interpolated here, unlike in the current motion.
    const std::size_t expectedIndex[] = { 0, 2, 4, 7 };
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(drawn[k].first, 0.001f * static_cast<float>(expectedIndex[k]), 1e-6f);
        EXPECT_NEAR(drawn[k].second, 0.002f * static_cast<float>(expectedIndex[k]), 1e-6f);
    }

    // Recordings of different lengths are drawn over the shorter one.
    const Points shorter = pointsOf(path(0, 1));
    // The shorter recording has ten values, and the last point reads index 9, as 127 * 10 / 128 is
    // 9.92. That gives 9 * 0.001 for x and 9 * 0.01 for y.
    EXPECT_NEAR(shorter[127].first, 0.009f, 1e-6f);
    EXPECT_NEAR(shorter[127].second, 0.09f, 1e-6f);

    // A scene without a recording still has its entry with 128 points at the origin, so readers
    // have to ask hasData and cannot judge by the number of points.
    EXPECT_FALSE(path(0, 0).hasData.get());
    EXPECT_EQ(pointsOf(path(0, 0)), Points(128, { 0.0f, 0.0f }));
}

// The recording is replaced after the build, so its values are not drawn yet. Changing the
// transform must bring in both the new recording and the new matrix.
TEST_F(VisualisationTest, AMovedTransformRedrawsTheCurrentSceneWithTheNewMatrix)
{
    makeProject(1, 1);
    auto controller = build();
    record(*scene(0, 0), { 0.25f }, { 0.5f });

    transform().moveX.set(0.25f);

    const Points drawn = pointsOf(path(0, 0));
    // The recorded x of 0.25 plus the move of 0.25 gives 0.5, while y stays at 0.5. Point 127
    // shows that the matrix reached the end of the path too.
    EXPECT_FLOAT_EQ(drawn[0].first, 0.5f);
    EXPECT_FLOAT_EQ(drawn[0].second, 0.5f);
    EXPECT_FLOAT_EQ(drawn[127].first, 0.5f);
}

// Separates a redraw of one path from a full rebuild. The redraw only clears hasData for an empty
// recording and leaves the old points behind it, so those must not be drawn while the flag is
// false.
TEST_F(VisualisationTest, EmptiedRecordingKeepsItsPointsUntilTheNextFullRebuild)
{
    makeProject(1, 1);
    auto s = scene(0, 0);
    record(*s, { 0.25f }, { 0.5f });
    auto controller = build();

    record(*s, {}, {});
    main().controls.touchX.set(0.1f);
    EXPECT_FALSE(path(0, 0).hasData.get());
    EXPECT_FLOAT_EQ(pointsOf(path(0, 0))[0].first, 0.25f);

    // The full rebuild starts from fresh entries, which brings the points back to the origin.
    controller->updateVisualisation_All_TS();
    EXPECT_EQ(pointsOf(path(0, 0)), Points(128, { 0.0f, 0.0f }));
}

// Checks the weight a scene gets in the current motion: 1 when on, the progress while fading in,
// one minus the progress while fading out, and 0 when initialized or off.
TEST_F(VisualisationTest, CurrentMotionMixesActiveScenesByTheirFades)
{
    makeProject(1, 2);
    auto l = layer(0);
    auto a = scene(0, 0);
    auto controller = build();
    // Two values: the first one is drawn at every point.
    record(*a, { 0.2f, 0.9f }, { 0.4f, 0.8f });
    activate(*l, { a });

    struct Case
    {
        TransitionState state;
        float progress;
        float weight;
    };
    // A progress of 1.5 lies outside the range on purpose. Without limiting, the fade-in would
    // weigh 1.5 and the fade-out -0.5, where 1 and 0 are expected.
    const Case cases[] = {
        { TransitionState::on, 0.7f, 1.0f },        { TransitionState::fadeIn, 0.25f, 0.25f },
        { TransitionState::fadeOut, 0.25f, 0.75f }, { TransitionState::fadeIn, 1.5f, 1.0f },
        { TransitionState::fadeOut, 1.5f, 0.0f },   { TransitionState::initialized, 0.5f, 0.0f },
        { TransitionState::off, 0.5f, 0.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(c.state) << " progress " << c.progress);
        a->transitionState.value.store(static_cast<std::uint64_t>(c.state));
        a->transitionProgress.value.store(c.progress);
        // Called directly, so the result does not depend on whether a refresh is pending.
        controller->updateView_CurrentVisualisationData(pad().currentVisualisation, *l);
        const Points p = current();
        // Expected for every row, even with a weight of 0: the motion then rests at the origin but
        // still counts as data to draw.
        EXPECT_TRUE(pad().currentVisualisation.hasData.get());
        // For the fade-in at 0.25 this is 0.2 * 0.25 = 0.05. The points at the start, middle and
        // end are checked because one weight applies to the whole path.
        EXPECT_NEAR(p[0].first, 0.2f * c.weight, 1e-6f);
        EXPECT_NEAR(p[127].first, 0.2f * c.weight, 1e-6f);
        EXPECT_NEAR(p[64].second, 0.4f * c.weight, 1e-6f);
    }
}

// Checks that several active scenes are added together and that positions between two recorded
// values are interpolated. The scenes differ in length, so each has to be read at its own rate.
TEST_F(VisualisationTest, CurrentMotionInterpolatesAndSumsScenes)
{
    makeProject(1, 2);
    auto l = layer(0);
    auto a = scene(0, 0);
    auto b = scene(0, 1);
    auto controller = build();
    record(*a, { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f }, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    record(*b, { 0.25f }, { 0.5f });
    for (auto* s : { a.get(), b.get() })
        s->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
    activate(*l, { a, b });

    controller->updateView_CurrentVisualisationData(pad().currentVisualisation, *l);
    const Points p = current();
    // Point t reads the first scene at (n - 2) * t / 128 between neighbours.
    EXPECT_NEAR(p[0].first, 0.25f, 1e-6f);
    // Five values give (5 - 2) * 64 / 128 = 1.5, halfway between 0.1 and 0.2, hence 0.15. The
    // second scene adds its constant 0.25.
    EXPECT_NEAR(p[64].first, 0.15f + 0.25f, 1e-6f);
    // The last point reads position 2.977, just short of index 3, so the fifth value 0.4 is not
    // reached.
    EXPECT_NEAR(p[127].first, 0.1f * (3.0f * 127.0f / 128.0f) + 0.25f, 1e-5f);
    EXPECT_NEAR(p[64].second, 0.5f, 1e-6f);
}

// With no active scene the sum is the origin, and the transform is still applied to it: a move of
// 0.25 puts all 128 points at (0.25, 0).
TEST_F(VisualisationTest, CurrentMotionWithoutScenesIsTheTransformedOrigin)
{
    makeProject(1, 1);
    auto l = layer(0);
    auto controller = build();
    transform().moveX.set(0.25f);
    activate(*l, {});

    controller->updateView_CurrentVisualisationData(pad().currentVisualisation, *l);
    EXPECT_EQ(current(), Points(128, { 0.25f, 0.0f }));
}

// A null entry in the active list must not end the loop: the valid scene stands behind it on
// purpose and still has to be drawn.
TEST_F(VisualisationTest, EmptyActiveEntriesAreReportedAndSkipped)
{
    makeProject(1, 1);
    auto l = layer(0);
    auto a = scene(0, 0);
    auto controller = build();
    record(*a, { 0.25f }, { 0.5f });
    a->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
    activate(*l, { nullptr, a });

    // Captures the output of the whole process, so nothing else may print in the meantime. The
    // manual tick source helps, as no refresh of the controller's own can add its lines.
    testing::internal::CaptureStdout();
    controller->updateView_CurrentVisualisationData(pad().currentVisualisation, *l);
    const std::string out = testing::internal::GetCapturedStdout();

    // The single empty entry is reported twice, with the second message marked by a 2. The
    // comparison is exact, so a changed message has to be changed here too.
    EXPECT_EQ(out, "nullptr: updateView_CurrentVisualisationData()\n"
                   "nullptr: updateView_CurrentVisualisationData() 2\n");
    EXPECT_NEAR(current()[10].first, 0.25f, 1e-6f);
}

// Covers the list of transform motions and how their recordings become points. Rotate and scale
// share one entry, which appears when either is on, so the list has at most three entries in a
// fixed order.
TEST_F(VisualisationTest, TransformMotionsAreListedAndMapped)
{
    makeProject(1, 1);
    auto controller = build();
    auto& t = transform();

    struct Case
    {
        bool move, rotate, scale, clip;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { true, true, true, true, { "move", "rotate & scale", "flip" } },
        { false, false, true, false, { "rotate & scale" } },
        { false, true, false, false, { "rotate & scale" } },
        { true, false, false, true, { "move", "flip" } },
        { false, false, false, false, {} },
    };
    for (const Case& c : cases)
    {
        t.motionMove.value.store(c.move);
        t.motionRotate.value.store(c.rotate);
        t.motionScale.value.store(c.scale);
        t.motionClip.value.store(c.clip);
        // The flags were stored silently, so this perform is what makes the controller build the
        // list again for the row.
        pad().touchHit.action.perform();
        EXPECT_EQ(motionNames(), c.names);
    }

    // Four values: point k reads index k / 32.
    t.automation_MoveX.set({ -1.0f, 0.0f, 1.0f, 3.0f });
    t.automation_MoveY.set({ -3.0f, -0.5f, 0.5f, 0.0f });
    // The rotate recording is filled but the scale recording stays empty, to show that their
    // shared entry needs both before it has anything to draw.
    t.automation_Rotate.set({ 0.5f, 0.5f, 0.5f, 0.5f });
    t.automation_FlipX.set({ -0.5f, 0.3f, 1.5f, 1.0f });
    t.automation_FlipY.set({ 0.0f, 0.0f, 0.0f, 0.0f });
    // The last row above switched everything off. The scale motion stays off here, since rotate
    // alone is enough to list the shared entry.
    for (auto* on : { &t.motionMove, &t.motionRotate, &t.motionClip })
        on->value.store(true);
    pad().touchHit.action.perform();

    // Both list locks are held to the end because motions refers into the guarded list. The calls
    // to pointsOf below take the drawing data's own mutex inside them, which keeps the lock order.
    std::lock_guard<std::mutex> a(pad().layersMutex);
    std::lock_guard<std::mutex> b(pad().currentLayerDataMutex);
    auto& motions = pad().currentLayerData;
    ASSERT_EQ(motions.size(), 3u);

    const Points move = pointsOf(motions[0]->visualisation);
    EXPECT_TRUE(motions[0]->visualisation.hasData.get());
    // Move values run from -1 to 1 and are mapped to 0 to 1 by (v + 1) / 2, then limited. For y,
    // -0.5 becomes 0.25 and 0.5 becomes 0.75; -3 is limited to 0, and an x of 3 to 1.
    EXPECT_EQ(move[0], std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(move[32], std::make_pair(0.5f, 0.25f));
    EXPECT_EQ(move[64], std::make_pair(1.0f, 0.75f));
    EXPECT_EQ(move[96], std::make_pair(1.0f, 0.5f));

    // No scale recording: nothing to draw.
    EXPECT_FALSE(motions[1]->visualisation.hasData.get());
    EXPECT_EQ(pointsOf(motions[1]->visualisation), Points(128, { 0.0f, 0.0f }));

    const Points flip = pointsOf(motions[2]->visualisation);
    // Flip values are limited to 0 to 1 without the move's mapping: -0.5 becomes 0, 0.3 stays, and
    // 1.5 becomes 1.
    EXPECT_EQ(flip[0].first, 0.0f);
    EXPECT_FLOAT_EQ(flip[32].first, 0.3f);
    EXPECT_EQ(flip[64].first, 1.0f);
}

// The hold modes that record, loop and once, ignore the pad's own touch values here; off and hold
// redraw on them. The check covers the scene's path and the current motion together.
TEST_F(VisualisationTest, PadTouchesRedrawOnlyWhileTheSceneDoesNotRecord)
{
    const std::pair<std::uint64_t, bool> cases[] = { { 0, true }, { 1, true }, { 2, false }, { 3, false } };
    for (const auto& [holdMode, redrawn] : cases)
    {
        SCOPED_TRACE(testing::Message() << "hold mode " << holdMode);
        // A new project and controller per row, so points drawn for one hold mode cannot satisfy
        // the next.
        makeProject(1, 1);
        auto s = scene(0, 0);
        auto l = layer(0);
        s->holdMode.value.store(holdMode);
        auto controller = build();
        record(*s, { 0.25f }, { 0.5f });
        s->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
        activate(*l, { s });

        // Performs the action without changing the value, so a redraw must come from the
        // notification itself.
        pad().touchX.action.perform();

        EXPECT_EQ(path(0, 0).hasData.get(), redrawn);
        EXPECT_EQ(current()[0].first, redrawn ? 0.25f : 0.0f);
    }
}

// The refresh is called regularly but should compute just when something asked for it. The counter
// on currentVisualisationChanged counts the computations that took place.
TEST_F(VisualisationTest, RefreshRecomputesOnlyWhenPendingOrMoving)
{
    makeProject(1, 1);
    auto s = scene(0, 0);
    auto l = layer(0);
    auto controller = build();
    ActionCounter changed(pad().currentVisualisationChanged);
    record(*s, { 0.25f }, { 0.5f });
    s->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
    activate(*l, { s });

    // A new controller starts with a refresh pending, so the first call computes without any
    // trigger and the second finds nothing to do.
    controller->refresh(); // pending since construction
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(current()[0].first, 0.25f);

    record(*s, { 0.75f }, { 0.5f });
    controller->refresh();
    EXPECT_EQ(changed.count, 1) << "nothing pending, nothing moving";
    EXPECT_EQ(current()[0].first, 0.25f);

    struct Trigger
    {
        const char* name;
        Vantaform::Action* action;
    };
    const Trigger triggers[] = {
        { "layer output X", &l->outputX.action },           { "layer output Y", &l->outputY.action },
        { "layer output Hit", &l->outputHit.action },       { "double tap", &pad().doubleTap },
        { "transform rotate", &transform().rotate.action },
    };
    for (const Trigger& t : triggers)
    {
        SCOPED_TRACE(t.name);
        // Clears a request left by an earlier step, so the count can only rise because of the
        // trigger in this row.
        controller->refreshPending.store(false);
        t.action->perform();
        const int before = changed.count;
        controller->refresh();
        EXPECT_EQ(changed.count, before + 1);
        // The second call proves that the first one used up the request; a trigger that stayed
        // pending would compute on every tick.
        controller->refresh();
        EXPECT_EQ(changed.count, before + 1);
    }
    // The recording changed long before the triggers, and its value 0.75 appears only now that a
    // refresh has recomputed the motion.
    EXPECT_EQ(current()[0].first, 0.75f);
}

// A running motion or a fade changes the picture without telling the controller, so the refresh
// must compute at each tick while one lasts, and once more after it ends to show the final state.
TEST_F(VisualisationTest, RefreshRecomputesEveryTickWhileSomethingMoves)
{
    makeProject(1, 2);
    auto l = layer(0);
    auto fading = scene(0, 1);
    auto controller = build();
    ActionCounter changed(pad().currentVisualisationChanged);
    auto& t = transform();

    struct Case
    {
        const char* name;
        Vantaform::AtomicBoolValue* motion;
        TransitionState sceneState;
    };
    const Case cases[] = {
        { "move", &t.motionMove, TransitionState::on },   { "rotate", &t.motionRotate, TransitionState::on },
        { "scale", &t.motionScale, TransitionState::on }, { "flip", &t.motionClip, TransitionState::on },
        { "fade in", nullptr, TransitionState::fadeIn },  { "fade out", nullptr, TransitionState::fadeOut },
    };
    activate(*l, { fading });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fade rows have no motion flag and depend on the scene's state alone.
        if (c.motion != nullptr)
            c.motion->value.store(true);
        fading->transitionState.value.store(static_cast<std::uint64_t>(c.sceneState));
        // Runs once before the count is taken, so a request left from the previous row is not
        // counted.
        controller->refresh();
        const int before = changed.count;
        controller->refresh();
        controller->refresh();
        EXPECT_EQ(changed.count, before + 2);

        if (c.motion != nullptr)
            c.motion->value.store(false);
        fading->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
        controller->refresh(); // the last moving refresh left one pending
        controller->refresh();
        // Counted from before: two refreshes while moving, one for the request the last of them
        // left behind, and none for the final call.
        EXPECT_EQ(changed.count, before + 3);
    }
}

// The layers' output values reach the pad as plain copies with a single announcement. Performing
// each value's action would make the pad redraw several times for one tick.
TEST_F(VisualisationTest, RefreshCopiesTheLayerOutputsWithoutPerformingThem)
{
    makeProject(2, 1);
    auto controller = build();
    // Uses up the first pending computation, so the counter for the current motion stays at 0
    // until the request further down.
    controller->refresh(); // pending since construction
    auto second = layer(1);
    second->outputX.value.store(0.3f);
    second->outputY.value.store(0.6f);
    second->outputHit.value.store(1.0f);

    // Held by pointer because it is made inside the locked block but has to count beyond it, and
    // has to be released at a chosen moment at the end.
    std::unique_ptr<ActionCounter> xPerformed;
    {
        std::lock_guard<std::mutex> lock(pad().layersMutex);
        xPerformed = std::make_unique<ActionCounter>(pad().layers[1]->x.action);
    }
    // The pad learns of a change through one announcement of the copy, not of each value.
    ActionCounter announced(pad().layerOutputsChanged);
    ActionCounter changed(pad().currentVisualisationChanged);
    controller->refresh();
    {
        std::lock_guard<std::mutex> lock(pad().layersMutex);
        EXPECT_FLOAT_EQ(pad().layers[1]->x.get(), 0.3f);
        EXPECT_FLOAT_EQ(pad().layers[1]->y.get(), 0.6f);
        EXPECT_TRUE(pad().layers[1]->hit.get());
        EXPECT_FALSE(pad().layers[0]->hit.get());
    }
    EXPECT_EQ(xPerformed->count, 0);
    // Three values changed, yet there is one announcement.
    EXPECT_EQ(announced.count, 1);
    controller->refresh();
    EXPECT_EQ(announced.count, 1) << "nothing changed";
    second->outputHit.value.store(0.0f);
    controller->refresh();
    EXPECT_EQ(announced.count, 2);
    // With the current motion's announcement, which shows them too.
    second->outputHit.value.store(1.0f);
    controller->requestRefresh();
    controller->refresh();
    // A computed motion already makes the pad redraw, so changed outputs are not announced
    // separately in that tick; the count stays at 2 although the hit was copied.
    EXPECT_EQ(announced.count, 2);
    EXPECT_EQ(changed.count, 1);
    {
        std::lock_guard<std::mutex> lock(pad().layersMutex);
        EXPECT_TRUE(pad().layers[1]->hit.get());
    }

    // A layer list that no longer matches the drawing data is left alone until a rebuild.
    std::vector<std::shared_ptr<Layer>> one { std::make_shared<Layer>() };
    // The new list has one layer while the drawing data have two. Copying by index would put 0.9
    // into the first entry, so the expected 0 shows that the copy was skipped.
    one.front()->outputX.value.store(0.9f);
    layers().swapIn(one);
    controller->refresh();
    std::lock_guard<std::mutex> lock(pad().layersMutex);
    EXPECT_FLOAT_EQ(pad().layers[0]->x.get(), 0.0f);
    // Ends the subscription while the lock still guards the entry whose action it is attached to.
    xPerformed.reset();
}

// The double tap must rebuild the drawing data from the current layer list and also apply the hold
// mode rule.
TEST_F(VisualisationTest, DoubleTapOnTheHoldModeSwitchRebuildsEverything)
{
    makeProject(1, 1);
    // Belongs to the first project, and the shared pointer keeps it alive after that project is
    // replaced. The controller was built on this scene, so the rule still goes to it.
    auto s = scene(0, 0);
    s->holdMode.value.store(2);
    auto controller = build();

    makeProject(3, 1); // swapped in without performing: the drawing data still show one layer
    s->automationData.settings.play.value.store(false);
    data.viewModel.mainView.holdModeSwitch.doubleHit.perform();

    std::lock_guard<std::mutex> lock(pad().layersMutex);
    EXPECT_EQ(pad().layers.size(), 3u);
    EXPECT_TRUE(playing(*s)) << "the rule is applied to the editor's scene";
}

// With no layers there is neither a path nor a scene to look up. The test goes through the touch
// rule, the redraws, the full rebuild and the refresh, and none of them may assume an entry.
TEST_F(VisualisationTest, AnEmptyProjectDrawsNothing)
{
    std::vector<std::shared_ptr<Layer>> none;
    layers().swapIn(none);
    auto controller = build();

    touch(true);
    main().controls.touchX.set(0.5f);
    pad().touchX.action.perform();
    data.viewModel.mainView.holdModeSwitch.doubleHit.perform();
    controller->refresh();

    std::lock_guard<std::mutex> lock(pad().layersMutex);
    EXPECT_TRUE(pad().layers.empty());
    EXPECT_FALSE(main().recording.get());
}

// The destructor must wait for a refresh that is under way; returning early would leave the
// timer's thread working on a destroyed controller.
TEST_F(VisualisationTest, DestroyingDuringARefreshWaitsForIt)
{
    makeProject(1, 1);
    // Declared before the controller, so it outlives it. It holds the refreshing thread inside the
    // announcement, which makes the overlap certain instead of a matter of timing.
    OvfTest::BlockingSubscriber redraw(pad().currentVisualisationChanged);
    auto controller = std::make_unique<VisualisationController>(data, main().getCurrentScenePtr(),
                                                                main().getCurrentLayerPtr());
    // An assertion, because without a refresh in progress the reset below would prove nothing.
    ASSERT_TRUE(redraw.waitUntilEntered());

    controller.reset();
    // Read after the reset has returned: the subscriber must have finished by then.
    EXPECT_TRUE(redraw.left);
}

// Runs touches, rebuilds, refreshes and drawing at once, with the timer active as well. It mostly
// has to end without a deadlock or a crash, and a thread sanitizer gets real overlaps to look at.
TEST_F(VisualisationTest, TouchesFromOtherThreadsDuringRefreshesAndRebuilds)
{
    makeProject(2, 2);
    auto s = scene(0, 0);
    s->holdMode.value.store(2);
    record(*s, ramp(50, 0.01f), ramp(50, 0.01f));
    auto controller = std::make_unique<VisualisationController>(data, main().getCurrentScenePtr(),
                                                                main().getCurrentLayerPtr());
    std::atomic<bool> run { true };

    // The performer's values as the engine and a host write them, the outputs as the engine
    // writes them, and a reader that draws what it finds.
    std::thread performer([&] {
        for (int i = 0; run; ++i)
        {
            // Steps through 0 to 0.99 and starts again, so the value keeps changing for as long as
            // the test runs.
            main().controls.touchX.set(static_cast<float>(i % 100) * 0.01f);
            layer(0)->outputX.set(0.5f);
        }
    });
    std::thread drawer([&] {
        float sum = 0.0f;
        while (run)
        {
            // Held for the whole pass, so a rebuild cannot remove the entries being read. The
            // drawing data's mutex is taken inside it, the same order as elsewhere.
            std::lock_guard<std::mutex> lock(pad().layersMutex);
            for (const auto& entry : pad().layers)
                for (const auto& d : entry->scenes)
                    sum += pointsOf(*d)[5].first;
        }
        // Writing the sum to a volatile keeps the compiler from dropping the reads that the thread
        // exists to make.
        volatile float sink = sum;
        (void) sink;
    });

    for (int i = 0; i < 40; ++i)
    {
        // Even passes press and odd ones release. The last pass is i = 39, a release, which
        // settles the state checked at the end.
        touch(i % 2 == 0);
        transform().moveY.set(static_cast<float>(i % 3) * 0.1f);
        transform().motionMove.value.store(i % 4 == 0);
        controller->refresh();
    }
    // The order matters: the performer is still setting values, so unsubscribing has to hold up
    // against actions that are running at that moment.
    controller.reset(); // while the other threads keep performing
    run = false;
    performer.join();
    drawer.join();

    // The last touch was a release.
    EXPECT_FALSE(main().recording.get());
    std::lock_guard<std::mutex> lock(pad().layersMutex);
    EXPECT_EQ(pad().layers.size(), 2u);
}

} // namespace

// The refresh's thread sleeps until signalled: whatever leaves it work signals it. Each source
// is seen taking effect through the controller's own timer.
TEST_F(VisualisationTest, EveryChangeThatLeavesTheRefreshWorkWakesIt)
{
    // Two layers are needed, so that one output belongs to a layer that is not current, and two
    // scenes for the rebuild and the fade.
    makeProject(2, 2);
    auto s = scene(0, 0);
    s->holdMode.value.store(2);
    s->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
    activate(*layer(0), { s });
    ActionCounter changed(pad().currentVisualisationChanged);
    auto controller = std::make_unique<VisualisationController>(data, main().getCurrentScenePtr(),
                                                                main().getCurrentLayerPtr(), TickSource::timer);
    // Waits for the first computation, so the blocks below start from a controller that has done
    // its initial work.
    ASSERT_TRUE(OvfTest::eventually([&] { return changed.count.load() >= 1; }))
        << "the refresh pending since construction";

    {
        SCOPED_TRACE("a touch written back inside a block");
        record(*s, { 0.25f }, { 0.5f });
        {
            const orvalund::ProcessingThreadScope block;
            main().controls.touchX.set(0.3f);
        }
        EXPECT_TRUE(OvfTest::eventually([&] { return pointsOf(path(0, 0))[0].first == 0.25f; }));
    }
    {
        SCOPED_TRACE("a hit set inside a block");
        // Uses the second scene because a redraw of the current path does not reach it; data there
        // can only come from a full rebuild.
        record(*scene(0, 1), { 0.75f }, { 0.5f });
        {
            const orvalund::ProcessingThreadScope block;
            main().controls.touchHit.set(1.0f);
        }
        EXPECT_TRUE(OvfTest::eventually([&] { return path(0, 1).hasData.get(); }));
    }
    {
        SCOPED_TRACE("another layer's output");
        {
            const orvalund::ProcessingThreadScope block;
            layer(1)->outputX.set(0.4f);
        }
        EXPECT_TRUE(OvfTest::eventually([&] {
            // Taken anew for each poll and released in between, so the refresh can get at the
            // entries while the test waits.
            std::lock_guard<std::mutex> lock(pad().layersMutex);
            return pad().layers[1]->x.get() == 0.4f;
        }));
    }
    {
        SCOPED_TRACE("a rebuild elsewhere, whose new entries wait for the outputs");
        // Stored silently, so the output itself wakes nobody. The rebuild on the next line has to
        // do it.
        layer(1)->outputX.value.store(0.6f);
        controller->updateVisualisation_All_TS();
        EXPECT_TRUE(OvfTest::eventually([&] {
            std::lock_guard<std::mutex> lock(pad().layersMutex);
            return pad().layers[1]->x.get() == 0.6f;
        }));
    }
    {
        SCOPED_TRACE("a fade begins, then ends");
        auto fading = scene(0, 1);
        fading->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::fadeIn));
        activate(*layer(0), { s, fading });
        // The state and the list were changed without a notification, and this perform is the
        // signal that something now fades.
        layer(0)->activeScenes.action.perform();
        // Recomputed refresh after refresh while it fades.
        const int before = changed.count.load();
        // One more computation could come from a single request. Three show that the refresh keeps
        // itself going while the fade lasts.
        EXPECT_TRUE(OvfTest::eventually([&] { return changed.count.load() >= before + 3; }));
        fading->transitionState.value.store(static_cast<std::uint64_t>(TransitionState::on));
    }
    {
        SCOPED_TRACE("a transform motion switched on, then off");
        const int before = changed.count.load();
        // Uses set and not a silent store, because a sleeping refresh has to hear that the motion
        // was switched on.
        transform().motionRotate.set(true);
        EXPECT_TRUE(OvfTest::eventually([&] { return changed.count.load() >= before + 3; }));
        transform().motionRotate.set(false);
    }
    {
        SCOPED_TRACE("a request");
        const int before = changed.count.load();
        controller->requestRefresh();
        EXPECT_TRUE(OvfTest::eventually([&] { return changed.count.load() > before; }));
    }
}
