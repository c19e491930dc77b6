/*
 * Tests what a new DataModel holds, how the getters for the current layer and scene cope with an
 * index beyond the list, and how the transform values become a matrix. The getters correct a
 * stored index themselves, so the tests write the value member directly to plant a bad one, then
 * look at what a getter returns and leaves behind. Two tests run a second thread that keeps
 * calling the getters while the test thread selects layers or reads projects.
 */
#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"

#include "tests/model/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orvalund;

namespace
{
// Gives the model new layers with scenesEach scenes apiece. The list is built to the side and
// swapped in at the end, so the model never holds a half-built one. The current layer and scene
// indices are left as they were.
void setLayerCount(DataModel& m, std::size_t layers, std::size_t scenesEach)
{
    std::vector<std::shared_ptr<Layer>> list;
    for (std::size_t l = 0; l < layers; ++l)
    {
        auto layer = std::make_shared<Layer>();
        std::vector<std::shared_ptr<Scene>> scenes;
        for (std::size_t s = 0; s < scenesEach; ++s)
            scenes.push_back(std::make_shared<Scene>());
        // A new layer comes with a scene of its own; the swap replaces it, so the count is exactly
        // scenesEach.
        layer->scenes.swapIn(scenes);
        list.push_back(layer);
    }
    m.main.session.group.layers.swapIn(list);
}

std::shared_ptr<Layer> layerAt(DataModel& m, std::size_t i)
{
    return m.main.session.group.layers.copy().at(i);
}
} // namespace

TEST(DataModel, NewModelHoldsOnePlayableLayerWithDefaults)
{
    DataModel m;
    ASSERT_EQ(m.main.session.group.layers.size(), 1u);
    EXPECT_EQ(m.main.getScenesCount(), 1u);
    const auto layer = m.main.getCurrentLayerPtr();
    const auto scene = m.main.getCurrentScenePtr();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(layer->scenes.copy().front(), scene);

    const SingleControl* controls[] = { &layer->x, &layer->y, &layer->hit };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(controls[i]->channel.load(), 1);
        EXPECT_EQ(controls[i]->cc.load(), 21 + i);
        EXPECT_EQ(controls[i]->min.load(), 0);
        EXPECT_EQ(controls[i]->max.load(), 127);
    }
    EXPECT_TRUE(layer->commonChannel.get());
    EXPECT_TRUE(layer->activeScenes.copy().empty());

    for (const auto* settings : { &scene->automationData.settings, &scene->automationData.timingSettings })
    {
        EXPECT_TRUE(settings->loop.get());
        EXPECT_FALSE(settings->play.get());
        EXPECT_EQ(settings->end.get(), 1.0f);
        EXPECT_EQ(settings->speed.get(), 1.0f);
        EXPECT_EQ(settings->mix.get(), 1.0f);
    }
    EXPECT_TRUE(scene->retrigger.get());
    EXPECT_EQ(scene->initialTempo.get(), 120.0f);
    EXPECT_EQ(scene->quantize.get(), 1.0f);
    EXPECT_EQ(scene->transitionState.get(), 4u);
    EXPECT_EQ(m.controlFrequency.get(), 200u);
    EXPECT_EQ(m.midiOutput.get(), "orvalund-ff");
    EXPECT_EQ(m.main.session.sessionID.get(), "default");
    EXPECT_EQ(m.main.session.tempo.get(), 120.0f);
}

TEST(DataModel, CurrentLayerIsPulledIntoRangeSilently)
{
    DataModel m;
    setLayerCount(m, 3, 2);
    int performed = 0;
    Vantaform::SubscribeWithoutUpdateToActionFunction counter(m.main.currentLayer.action, [&] { ++performed; });

    // Writing value directly performs no action, so the counter shows whether the getter performs
    // one. With three layers the last index is 2, and 5 is pulled back to 2 both in the result and
    // in the stored value.
    m.main.currentLayer.value = 5;
    EXPECT_EQ(m.main.getCurrentLayerPtr(), layerAt(m, 2));
    EXPECT_EQ(m.main.currentLayer.get(), 2u);
    EXPECT_EQ(performed, 0);

    m.main.currentLayer.value = 1;
    EXPECT_EQ(m.main.getCurrentLayerPtr(), layerAt(m, 1));
    EXPECT_EQ(m.main.currentLayer.get(), 1u);
}

TEST(DataModel, CurrentSceneIsClampedAgainstTheMainLayer)
{
    DataModel m;
    setLayerCount(m, 2, 3);
    int performed = 0;
    Vantaform::SubscribeWithoutUpdateToActionFunction counter(m.main.currentScene.action, [&] { ++performed; });

    m.main.currentLayer.value = 1;
    m.main.currentScene.value = 7;
    EXPECT_EQ(m.main.getCurrentScenePtr(), layerAt(m, 1)->scenes.copy().at(2));
    EXPECT_EQ(m.main.currentScene.get(), 2u);
    EXPECT_EQ(performed, 0);

    // Both indices at once, layer beyond too.
    m.main.currentLayer.value = 9;
    // 9 becomes 1 with two layers and 4 becomes 2 with three scenes. One call to the scene getter
    // corrects the layer index as well.
    m.main.currentScene.value = 4;
    EXPECT_EQ(m.main.getCurrentScenePtr(), layerAt(m, 1)->scenes.copy().at(2));
    EXPECT_EQ(m.main.currentLayer.get(), 1u);
}

TEST(DataModel, GettersNeverThrowOnListsTheEngineCannotPlay)
{
    DataModel m;
    // A current layer with fewer scenes than the main layer stays inside its own list.
    setLayerCount(m, 2, 3);
    std::vector<std::shared_ptr<Scene>> one { std::make_shared<Scene>() };
    layerAt(m, 1)->scenes.swapIn(one);
    m.main.currentLayer.value = 1;
    m.main.currentScene.value = 2;
    // Index 2 is valid for the three scenes of layer 0, but layer 1 has only one, and the getter
    // gives that one rather than reading beyond it.
    EXPECT_EQ(m.main.getCurrentScenePtr(), layerAt(m, 1)->scenes.copy().at(0));

    std::vector<std::shared_ptr<Scene>> none;
    layerAt(m, 1)->scenes.swapIn(none);
    EXPECT_EQ(m.main.getCurrentScenePtr(), nullptr);

    std::vector<std::shared_ptr<Layer>> noLayers;
    m.main.session.group.layers.swapIn(noLayers);
    m.main.currentLayer.value = 4;
    EXPECT_EQ(m.main.getScenesCount(), 0u);
    EXPECT_EQ(m.main.getCurrentLayerPtr(), nullptr);
    EXPECT_EQ(m.main.getCurrentScenePtr(), nullptr);
    EXPECT_EQ(m.main.currentLayer.get(), 4u); // nothing to clamp against
}

// The processing thread clamps while the message thread selects: a selection stored after
// the clamp read the old value must survive. After each selection the test sleeps until the
// processing thread has finished a call that began after it, rather than yielding in a loop: on
// a loaded machine a yielding thread waits a whole round of the scheduler every time.
TEST(DataModel, ClampNeverOverwritesAConcurrentSelection)
{
    DataModel m;
    setLayerCount(m, 3, 1);
    std::atomic<bool> stop { false };
    std::mutex callsMutex;
    std::condition_variable called;
    std::uint64_t calls = 0;
    std::thread processing([&] {
        while (!stop.load())
        {
            (void) m.main.getCurrentLayerPtr();
            {
                // The lock covers only the count. The getter runs outside it, so its clamp can
                // really overlap with the two set calls.
                std::lock_guard<std::mutex> lock(callsMutex);
                ++calls;
            }
            called.notify_all();
        }
    });

    int lost = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // 9 is out of range, which gives the other thread something to clamp to 2. The 1 stored
        // straight after it is the selection that this 2 must not overwrite.
        m.main.currentLayer.set(9);
        m.main.currentLayer.set(1);
        // Wait until a call that began after the selection has finished.
        std::unique_lock<std::mutex> lock(callsMutex);
        const auto seen = calls;
        // Two calls, not one: if seen is 10, call 11 may have begun before the selection, but call
        // 12 began after call 11 was counted and so after the selection.
        called.wait(lock, [&] { return calls >= seen + 2; });
        lock.unlock();
        if (m.main.currentLayer.get() != 1u)
            ++lost;
    }
    stop = true;
    processing.join();
    EXPECT_EQ(lost, 0);
}

TEST(DataModel, ReadingAProjectWhileTheEngineReadsTheModel)
{
    DataModel m;
    DataModel rich;
    test::makeRichProject(rich);
    const auto richText = projectToText(rich);
    const auto defaultText = projectToText(DataModel {});

    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> nulls { 0 };
    std::thread processing([&] {
        while (!stop.load())
        {
            // The shared pointers keep this layer and scene alive while the other thread puts new
            // ones in the model. The two calls may see different projects; the test asks only that
            // neither returns null.
            const auto layer = m.main.getCurrentLayerPtr();
            const auto scene = m.main.getCurrentScenePtr();
            if (layer == nullptr || scene == nullptr)
                nulls.fetch_add(1);
            else
                (void) (layer->x.cc.load() + scene->automationData.settings.speed.get());
            (void) m.main.session.transform.getMatrix();
        }
    });
    // The reads alternate between the two texts. The last one, i = 29, is odd and reads the
    // default text, which the final comparison relies on.
    for (int i = 0; i < 30; ++i)
        readProjectText(i % 2 == 0 ? richText : defaultText, m);
    stop = true;
    processing.join();
    EXPECT_EQ(nulls.load(), 0u);
    EXPECT_EQ(projectToText(m), defaultText);
}

namespace
{
struct MatrixCase
{
    float rotate, scale, flipX, flipY, moveX, moveY;
    // The first two rows of the matrix, row by row. Scale 0.5 gives the factor 2.5 and flipX 0.75
    // gives 2 * 0.75 - 1 = 0.5, so m0 is 1.25. rotate counts whole turns, so 0.25 makes m1 -1 and
    // m3 1.
    std::array<double, 6> expected;

    friend void PrintTo(const MatrixCase& c, std::ostream* os)
    {
        *os << "rotate " << c.rotate << " scale " << c.scale << " flip " << c.flipX << "/" << c.flipY << " move "
            << c.moveX << "/" << c.moveY;
    }
};

class TransformMatrix : public ::testing::TestWithParam<MatrixCase>
{
};
} // namespace

TEST_P(TransformMatrix, FollowsTheTransformValues)
{
    const auto& c = GetParam();
    Transform t;
    t.rotate.set(c.rotate);
    t.scale.set(c.scale);
    t.flipX.set(c.flipX);
    t.flipY.set(c.flipY);
    t.moveX.set(c.moveX);
    t.moveY.set(c.moveY);
    const auto m = t.getMatrix();
    // The expected entries keep the rounding of cos and sin, such as 6.12e-17 for a quarter turn,
    // because EXPECT_DOUBLE_EQ allows only 4 units in the last place and would not accept 0 there.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(m[i], c.expected[i]) << "entry " << i;
    EXPECT_EQ(t.matrix[6], 0.0);
    EXPECT_EQ(t.matrix[8], 0.0);
}

// Entries: m0 = a fx, m1 = -b fy, m2 = moveX, m3 = b fx, m4 = a fy, m5 = moveY.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformMatrix,
    ::testing::Values(
        MatrixCase { 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, { 1, 0, 0, 0, 1, 0 } },
        // Scale factors: -1 -> 0, -0.5 -> 0.5, 0.5 -> 2.5, 1 -> 4, above 1 stays 4.
        MatrixCase { 0.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, { 0, 0, 0, 0, 0, 0 } },
        MatrixCase { 0.0f, -0.5f, 1.0f, 1.0f, 0.0f, 0.0f, { 0.5, 0, 0, 0, 0.5, 0 } },
        MatrixCase { 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, { 2.5, 0, 0, 0, 2.5, 0 } },
        MatrixCase { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, { 4, 0, 0, 0, 4, 0 } },
        MatrixCase { 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, { 4, 0, 0, 0, 4, 0 } },
        MatrixCase { 0.0f, -3.0f, 1.0f, 1.0f, 0.0f, 0.0f, { 0, 0, 0, 0, 0, 0 } },
        // Quarter turn.
        MatrixCase {
            0.25f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, { 6.123233995736766e-17, -1, 0, 1, 6.123233995736766e-17, 0 } },
        // Flips: 0 mirrors, 0.5 collapses onto the centre, beyond the range takes the factor.
        MatrixCase { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, { -1, 0, 0, 0, 1, 0 } },
        MatrixCase { 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, { 0, 0, 0, 0, -1, 0 } },
        MatrixCase { 0.0f, 0.5f, 2.0f, -1.0f, 0.0f, 0.0f, { 2.5, 0, 0, 0, -2.5, 0 } },
        MatrixCase { 0.0f, 0.5f, 0.75f, 1.0f, 0.0f, 0.0f, { 1.25, 0, 0, 0, 2.5, 0 } },
        // Move, with rotation and mirror together.
        MatrixCase { 0.5f,
                     0.0f,
                     0.0f,
                     1.0f,
                     0.25f,
                     -0.75f,
                     { 1, -1.2246467991473532e-16, 0.25, -1.2246467991473532e-16, -1, -0.75 } }));

TEST(Transform, OnlyTheSixMatrixValuesRecomputeIt)
{
    Transform t;
    // Recomputed by the store itself, on the writer's thread.
    t.moveX.set(0.5f);
    EXPECT_EQ(t.getMatrix()[2], 0.5);

    // Values outside the matrix leave it alone, even when the matrix is stale.
    t.rotate.value = 0.25f;
    t.mode.set(2);
    t.centerX.set(0.1f);
    t.keepCenter.set(true);
    // A recompute would pick up the quarter turn and give nearly 0, so 1 shows that mode, centerX
    // and keepCenter did not cause one.
    EXPECT_EQ(t.getMatrix()[0], 1.0);
    t.scale.set(0.0f);
    // Storing scale recomputes the matrix with the rotate value planted above. The cosine of a
    // quarter turn comes out near 6e-17, hence the tolerance.
    EXPECT_NEAR(t.getMatrix()[0], 0.0, 1e-15);
}
