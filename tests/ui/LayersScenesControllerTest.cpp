/*
 * Tests the controller that edits the layer list and each layer's scene list, and keeps the label,
 * buttons and slider of the views in step with them. A test builds a project, performs the action
 * of a list button or the layer slider, then checks the ids in the lists, the current indexes and
 * how often actions ran. Operations share the two current indexes, which some tests store
 * directly, without an action, to put them out of range. Layers have to keep equal scene counts
 * throughout, and actions have to run with the list mutexes free, since listeners read the lists
 * from inside them. The last tests check this with a lock probe, a rebuilding editor host and a
 * second thread.
 */
#include "app/model/DataModelJSON.h"
#include "app/ui/LayersAndScenesController.h"
#include "tests/ui/LayersScenesFixture.h"

#include "tests/support/ActionCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using orvalund::ControllerData;
using orvalund::LayersAndScenesController;
using OvfTest::ActionCounter;
using OvfTest::EditorHost;
using Vantaform::Action;

namespace
{

using ActionOf = std::function<Action&(ControllerData&)>;

// The release of a list button, as its view performs it.
ActionOf layerInsert = [](ControllerData& d) -> Action& { return d.viewModel.setupView.layerInsertButton.up; };
ActionOf layerRemove = [](ControllerData& d) -> Action& { return d.viewModel.setupView.layerRemoveButton.up; };
ActionOf layerDuplicate = [](ControllerData& d) -> Action& { return d.viewModel.setupView.layerDuplicateButton.up; };
// The tables hold pointers to these objects, and trace texts tell left from right by comparing
// addresses, so they have to stay named objects.
ActionOf layerLeft = [](ControllerData& d) -> Action& { return d.viewModel.setupView.layerMoveLeftButton.up; };
ActionOf layerRight = [](ControllerData& d) -> Action& { return d.viewModel.setupView.layerMoveRightButton.up; };
// This performs the slider's action without moving it; a test sets the position first.
ActionOf layerSliderHit = [](ControllerData& d) -> Action& {
    return d.viewModel.setupView.layerSlider.positionChanged;
};
ActionOf sceneInsert = [](ControllerData& d) -> Action& { return d.viewModel.mainView.sceneInsertButton.up; };
ActionOf sceneRemove = [](ControllerData& d) -> Action& { return d.viewModel.mainView.sceneRemoveButton.up; };
ActionOf sceneDuplicate = [](ControllerData& d) -> Action& { return d.viewModel.mainView.sceneDuplicateButton.up; };
ActionOf sceneLeft = [](ControllerData& d) -> Action& { return d.viewModel.mainView.sceneMoveLeftButton.up; };
ActionOf sceneRight = [](ControllerData& d) -> Action& { return d.viewModel.mainView.sceneMoveRightButton.up; };

class LayersScenes : public ::testing::Test, public OvfTest::ControllerDataFixture
{
protected:
    // Builds the project, then what the owner builds: the editors' rebuilder before the
    // controller, as the owner subscribes its rebuilds before it builds its sub-controllers.
    void build(std::size_t layerCount, std::size_t sceneCount, bool withHost = true)
    {
        makeProject(layerCount, sceneCount);
        // Tests that count no rebuilds and need no slider placement can leave the host out.
        if (withHost)
            host = std::make_unique<EditorHost>(data);
        controller = std::make_unique<LayersAndScenesController>(data);
    }

    void select(std::uint64_t layer, std::uint64_t scene)
    {
        // Each set performs its index's action, so listeners run once with the new layer and the
        // old scene.
        main().currentLayer.set(layer);
        main().currentScene.set(scene);
    }

    void perform(const ActionOf& action) { action(data).perform(); }

    orvalund::ViewModel::SetupView& setup() { return data.viewModel.setupView; }
    orvalund::ViewModel::MainView& mainView() { return data.viewModel.mainView; }
    std::shared_ptr<orvalund::Layer> layerAt(std::size_t i) { return layers().copy().at(i); }
    std::shared_ptr<orvalund::Scene> sceneAt(std::size_t layer, std::size_t scene)
    {
        return layerAt(layer)->scenes.copy().at(scene);
    }

    // Tables call this between cases as well, before a new project is built, so that no controller
    // from the previous case is listening. It undoes build() in reverse, and a second call, by
    // gtest at the end, does nothing on the empty pointers.
    void TearDown() override
    {
        controller.reset();
        host.reset();
    }

    std::unique_ptr<EditorHost> host;
    std::unique_ptr<LayersAndScenesController> controller;
};

// ---- texts ----

struct NumberTextCase
{
    std::size_t layers;
    std::size_t scenes;
    std::uint64_t currentLayer;
    std::uint64_t currentScene;
    bool enableLayers;
    // Index 0 is written as main, and the number after the slash is the last index, not the count:
    // scene 3 of five reads "3 / 4".
    const char* text;
    // Expected when both indexes are 0; the fourth case has the main scene on layer 1 and gets no
    // outline.
    bool innerOutline;
};

TEST_F(LayersScenes, NumberTextAndHoldModeOutlineFollowTheSelection)
{
    const NumberTextCase cases[] = {
        { 2, 5, 0, 3, true, "scene: 3 / 4\nlayer: main / 1", false },
        { 1, 1, 0, 0, false, "scene: main / 0", true },
        { 3, 2, 2, 1, true, "scene: 1 / 1\nlayer: 2 / 2", false },
        { 4, 3, 1, 0, true, "scene: main / 2\nlayer: 1 / 3", false },
        { 2, 2, 0, 0, true, "scene: main / 1\nlayer: main / 1", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        TearDown();
        // The setting goes in before the controller is built; when it is off, the text has no
        // layer line.
        main().session.enableLayers.set(c.enableLayers);
        build(c.layers, c.scenes);
        // Created after build(), so just the updates caused by the selection are counted.
        ActionCounter labelUpdates(mainView().layerSceneLabel.update);
        select(c.currentLayer, c.currentScene);
        EXPECT_EQ(mainView().layerSceneLabel.text, c.text);
        EXPECT_EQ(mainView().holdModeSwitch.innerOutline, c.innerOutline);
        EXPECT_GT(labelUpdates.count, 0);
    }
}

TEST_F(LayersScenes, NumberTextFollowsSceneListsAndTheLayerList)
{
    main().session.enableLayers.set(true);
    build(2, 3);
    select(1, 2);
    EXPECT_EQ(mainView().layerSceneLabel.text, "scene: 2 / 2\nlayer: 1 / 1");

    // The scene goes in behind the current one, so the index stays 2 while the last index grows
    // from 2 to 3. The layer insert below does the same to the second line and leaves the first as
    // it is.
    perform(sceneInsert);
    EXPECT_EQ(mainView().layerSceneLabel.text, "scene: 2 / 3\nlayer: 1 / 1");
    perform(layerInsert);
    EXPECT_EQ(mainView().layerSceneLabel.text, "scene: 2 / 3\nlayer: 1 / 2");
}

TEST_F(LayersScenes, LayerSliderCaptionAndRangeFollowTheList)
{
    build(4, 1);
    EXPECT_EQ(setup().layerSlider.caption, "layer: main / 3");
    EXPECT_FLOAT_EQ(setup().layerSlider.maximum, 3.0f);

    select(2, 0);
    EXPECT_EQ(setup().layerSlider.caption, "layer: 2 / 3");
    // Removing layer 2 of four leaves three. The index 2 still fits, so the first number stays
    // while the last index and the slider's maximum drop to 2.
    perform(layerRemove);
    EXPECT_EQ(setup().layerSlider.caption, "layer: 2 / 2");
    EXPECT_FLOAT_EQ(setup().layerSlider.maximum, 2.0f);
}

// ---- stepping with the layer slider ----

TEST_F(LayersScenes, LayerSliderHitSelectsWithinTheList)
{
    struct Case
    {
        float position;
        std::uint64_t layer;
    };
    // The position is scaled by the last index, here 2, and truncated: 0.49 gives 0.98 and layer
    // 0, while 0.5 gives 1.0 and layer 1. Results outside the list are limited to its ends. NaN
    // needs its own treatment, because comparisons with it are false and converting it to an
    // integer is undefined; it has to select layer 0.
    const Case cases[] = {
        { -0.5f, 0 }, { 0.0f, 0 }, { 0.49f, 0 }, { 0.5f, 1 },     { 0.99f, 1 },
        { 1.0f, 2 },  { 1.7f, 2 }, { 40.0f, 2 }, { -1.0e30f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    build(3, 1);
    for (const auto& hit : { layerSliderHit, ActionOf([](ControllerData& d) -> Action& {
                                 return d.viewModel.setupView.layerSlider.afterHit;
                             }) })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.position);
            // Starting from layer 1 makes a result of 0 or 2 a change with one action, while a hit
            // that lands on 1 again must perform none.
            main().currentLayer.set(1);
            ActionCounter layerChanges(main().currentLayer.action);
            setup().layerSlider.position = c.position;
            perform(hit);
            EXPECT_EQ(main().currentLayer.get(), c.layer);
            EXPECT_EQ(layerChanges.count, c.layer != 1 ? 1 : 0);
        }
    }
}

TEST_F(LayersScenes, LayerSliderPlacedOnALayerSelectsThatLayer)
{
    // The owner places the slider on the current layer; a hit without moving must keep it.
    build(24, 1);
    // With 24 layers the slider stands at k / 23, and multiplying back in float can end just below
    // k. Plain truncation would then select k - 1, so each index is tried.
    for (std::uint64_t k = 0; k < 24; ++k)
    {
        select(k, 0);
        perform(layerSliderHit);
        EXPECT_EQ(main().currentLayer.get(), k);
    }
}

TEST_F(LayersScenes, LayerButtonsEnabledOnlyWhereTheyAct)
{
    struct Case
    {
        std::size_t layers;
        std::uint64_t current;
        bool remove, left, right;
    };
    // Remove needs a second layer, left an index above 0, and right an index below the last.
    const Case cases[] = {
        { 1, 0, false, false, false },
        { 2, 0, true, false, true },
        { 2, 1, true, true, false },
        { 3, 1, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.layers) + " layers, current " + std::to_string(c.current));
        TearDown();
        build(c.layers, 1);
        // Stepping from another page must refresh them as well as the slider does.
        main().currentLayer.set(c.current);
        EXPECT_EQ(setup().layerRemoveButton.enabled, c.remove);
        EXPECT_EQ(setup().layerMoveLeftButton.enabled, c.left);
        EXPECT_EQ(setup().layerMoveRightButton.enabled, c.right);
    }
}

// ---- layer list ----

TEST_F(LayersScenes, InsertPutsAFreshLayerBehindTheCurrentOne)
{
    build(3, 2);
    // The main layer's first scene gives its hold mode to the scenes of a new layer, though layer
    // 1 and scene 1 are current. The store performs no action.
    sceneAt(0, 0)->holdMode.value.store(2);
    select(1, 1);
    ActionCounter listChanges(layers().action);

    perform(layerInsert);

    // The project numbers its layers from 1, and 0 marks the fresh one. It lands at current index
    // + 1.
    EXPECT_EQ(layerIds(), (std::vector<float> { 1, 2, 0, 3 }));
    const auto fresh = layerAt(2);
    const auto scenes = fresh->scenes.copy();
    ASSERT_EQ(scenes.size(), 2u);
    // Two entries sharing one scene object would change together when either is edited.
    EXPECT_NE(scenes[0], scenes[1]);
    for (const auto& scene : scenes)
    {
        EXPECT_EQ(OvfTest::sceneId(*scene), 0.0f);
        EXPECT_EQ(scene->holdMode.get(), 2u);
    }
    EXPECT_EQ(main().currentLayer.get(), 1u);
    EXPECT_EQ(main().currentScene.get(), 1u);
    EXPECT_EQ(listChanges.count, 1);
    EXPECT_TRUE(setup().layerMoveRightButton.enabled);
}

TEST_F(LayersScenes, InsertWithTheCurrentLayerBeyondTheListAppends)
{
    build(2, 1);
    // Index 7 has no layer to insert behind, so the new one goes to the end instead of to position
    // 8.
    main().currentLayer.value.store(7);
    perform(layerInsert);
    EXPECT_EQ(layerIds(), (std::vector<float> { 1, 2, 0 }));
}

TEST_F(LayersScenes, RemoveTakesTheCurrentLayerAndKeepsTheIndexInRange)
{
    struct Case
    {
        std::size_t layers;
        // An index past the end counts as the last layer, so 9 removes layer 3 and then becomes 1.
        std::uint64_t current; // stored without its action
        std::vector<float> ids;
        std::uint64_t currentAfter;
        // The index's action is expected when its number changes. Removing layer 1 of three leaves
        // the index at 1, now on another layer, and the list's action alone announces that.
        int layerActions;
        int listActions;
    };
    const Case cases[] = {
        { 3, 2, { 1, 2 }, 1, 1, 1 }, { 3, 1, { 1, 3 }, 1, 0, 1 }, { 3, 0, { 2, 3 }, 0, 0, 1 },
        { 3, 9, { 1, 2 }, 1, 1, 1 }, { 1, 0, { 1 }, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.layers) + " layers, current " + std::to_string(c.current));
        TearDown();
        build(c.layers, 3);
        main().currentScene.set(1);
        // Stored before the counters exist and without an action, so the counts belong to the
        // removal alone.
        main().currentLayer.value.store(c.current);
        ActionCounter layerChanges(main().currentLayer.action);
        ActionCounter listChanges(layers().action);

        perform(layerRemove);

        EXPECT_EQ(layerIds(), c.ids);
        EXPECT_EQ(main().currentLayer.get(), c.currentAfter);
        EXPECT_EQ(main().currentScene.get(), 1u);
        EXPECT_EQ(layerChanges.count, c.layerActions);
        EXPECT_EQ(listChanges.count, c.listActions);
    }
}

TEST_F(LayersScenes, DuplicateCopiesTheLayerAsAProjectFileHoldsIt)
{
    build(3, 2);
    select(1, 0);
    auto source = layerAt(1);
    // These values are set apart from the defaults where possible, so that a field left out of the
    // copy shows up as a difference.
    source->x.cc.store(64);
    source->commonChannel.set(false);
    source->override_hue.set(true);
    source->y.override_min.set(true);
    sceneAt(1, 1)->holdMode.set(3);
    sceneAt(1, 1)->automationData.automation_X.set({ 0.25f, 0.5f, 0.75f });

    perform(layerDuplicate);

    EXPECT_EQ(layerIds(), (std::vector<float> { 1, 2, 2, 3 }));
    const auto copy = layerAt(2);
    ASSERT_NE(copy, source);
    // Comparing the JSON covers each field that a project file stores, including ones added there
    // later.
    EXPECT_EQ(orvalund::json(*copy), orvalund::json(*source));
    const auto copiedScenes = copy->scenes.copy();
    const auto sourceScenes = source->scenes.copy();
    ASSERT_EQ(copiedScenes.size(), 2u);
    // The scenes have to be copied too; sharing the pointers would tie both layers to the same
    // automation.
    EXPECT_NE(copiedScenes[1], sourceScenes[1]);
    EXPECT_EQ(copiedScenes[1]->automationData.automation_X.copy(), (std::vector<float> { 0.25f, 0.5f, 0.75f }));
    EXPECT_EQ(main().currentLayer.get(), 1u);

    // The copy is independent of its source.
    copy->x.cc.store(10);
    copiedScenes[1]->holdMode.set(0);
    EXPECT_EQ(source->x.cc.load(), 64);
    EXPECT_EQ(sourceScenes[1]->holdMode.get(), 3u);
}

TEST_F(LayersScenes, LayerMovesSwapWithTheNeighbourAndKeepTheIndex)
{
    struct Case
    {
        std::size_t layers;
        std::uint64_t current;
        const ActionOf* move;
        std::vector<float> ids;
        int listActions;
    };
    const Case cases[] = {
        { 3, 1, &layerLeft, { 2, 1, 3 }, 1 },  { 3, 2, &layerLeft, { 1, 3, 2 }, 1 },
        { 3, 0, &layerLeft, { 1, 2, 3 }, 0 },  { 3, 1, &layerRight, { 1, 3, 2 }, 1 },
        { 3, 2, &layerRight, { 1, 2, 3 }, 0 }, { 1, 0, &layerLeft, { 1 }, 0 },
        { 1, 0, &layerRight, { 1 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.layers) + " layers, current " + std::to_string(c.current) +
                     (c.move == &layerLeft ? " left" : " right"));
        TearDown();
        build(c.layers, 1);
        main().currentLayer.set(c.current);
        ActionCounter listChanges(layers().action);
        perform(*c.move);
        EXPECT_EQ(layerIds(), c.ids);
        // The index stays on its position and does not follow the layer: after moving layer 1 of
        // {1, 2, 3} left, the list is {2, 1, 3} and index 1 holds the neighbour. Scene moves
        // behave differently and take the index along.
        EXPECT_EQ(main().currentLayer.get(), c.current);
        // A move at the end of the list swaps nothing and must not announce a change either.
        EXPECT_EQ(listChanges.count, c.listActions);
    }
}

TEST_F(LayersScenes, MoveLeftWithTheIndexBeyondTheListMovesTheLastLayer)
{
    build(3, 1);
    // Index 8 counts as the last position, 2, so the third layer changes places with the second.
    main().currentLayer.value.store(8);
    perform(layerLeft);
    EXPECT_EQ(layerIds(), (std::vector<float> { 1, 3, 2 }));
}

// ---- scenes ----

TEST_F(LayersScenes, SceneInsertAddsAFreshSceneToEveryLayer)
{
    build(2, 3);
    // The two layers get different modes to show that each new scene takes the mode of its own
    // layer's first scene, not that of the main layer.
    sceneAt(0, 0)->holdMode.value.store(2);
    sceneAt(1, 0)->holdMode.value.store(3);
    select(1, 0);
    ActionCounter listChanges(layers().action);
    ActionCounter scenes0(layerAt(0)->scenes.action);
    ActionCounter scenes1(layerAt(1)->scenes.action);

    perform(sceneInsert);

    // Scene ids are 100 times the layer's id plus the scene's index, and a fresh scene has 0. The
    // insert happens at the same position in both layers, which keeps their scenes parallel.
    EXPECT_EQ(sceneIds(0), (std::vector<float> { 100, 0, 101, 102 }));
    EXPECT_EQ(sceneIds(1), (std::vector<float> { 200, 0, 201, 202 }));
    EXPECT_EQ(sceneAt(0, 1)->holdMode.get(), 2u);
    EXPECT_EQ(sceneAt(1, 1)->holdMode.get(), 3u);
    EXPECT_EQ(main().currentScene.get(), 0u);
    // One action for the layer list and one for each scene list, however many views have to be
    // refreshed.
    EXPECT_EQ(listChanges.count, 1);
    EXPECT_EQ(scenes0.count, 1);
    EXPECT_EQ(scenes1.count, 1);
    EXPECT_TRUE(mainView().sceneStartButton.enabled);
    EXPECT_TRUE(mainView().scenePlusButton.enabled);
    EXPECT_TRUE(mainView().sceneMinusButton.enabled);
}

TEST_F(LayersScenes, SceneInsertTakesAStoredHoldModeBeyondTheOptionsAsTheLast)
{
    build(1, 1);
    // The modes run from 0 to 3, so a stored 9 is taken as 3 for the new scene.
    sceneAt(0, 0)->holdMode.value.store(9);
    perform(sceneInsert);
    EXPECT_EQ(sceneAt(0, 1)->holdMode.get(), 3u);
}

TEST_F(LayersScenes, SceneInsertAndDuplicateBeyondTheScenesOnlyAnnounceTheList)
{
    for (const auto* op : { &sceneInsert, &sceneDuplicate })
    {
        TearDown();
        build(2, 2);
        // With two scenes, index 5 names nothing to insert behind or to copy. The lists stay as
        // they are, but the layer list's action is still performed once.
        main().currentScene.value.store(5);
        ActionCounter listChanges(layers().action);
        perform(*op);
        EXPECT_EQ(sceneIds(0), (std::vector<float> { 100, 101 }));
        EXPECT_EQ(sceneIds(1), (std::vector<float> { 200, 201 }));
        EXPECT_EQ(listChanges.count, 1);
    }
}

TEST_F(LayersScenes, SceneDuplicateCopiesTheCurrentSceneInEveryLayer)
{
    build(2, 3);
    select(0, 1);
    auto source = sceneAt(0, 1);
    source->holdMode.set(1);
    source->automationData.automation_X.set({ 0.125f, 0.5f });
    source->automationData.settings.speed.set(2.0f);

    perform(sceneDuplicate);

    // Each layer copies its own scene at the current index, so 201 is doubled in the second layer,
    // not 101.
    EXPECT_EQ(sceneIds(0), (std::vector<float> { 100, 101, 101, 102 }));
    EXPECT_EQ(sceneIds(1), (std::vector<float> { 200, 201, 201, 202 }));
    const auto copy = sceneAt(0, 2);
    EXPECT_NE(copy, source);
    EXPECT_EQ(orvalund::json(*copy), orvalund::json(*source));
    EXPECT_EQ(copy->automationData.automation_X.copy(), (std::vector<float> { 0.125f, 0.5f }));
    EXPECT_EQ(main().currentScene.get(), 1u);
}

TEST_F(LayersScenes, SceneRemoveShortensEveryLayerAndNeverTheLastScene)
{
    build(2, 3);
    select(0, 2);
    // Scene 2 is the last one, so the index has to step back to 1 with the removal; the next
    // removal takes it to 0.
    perform(sceneRemove);
    EXPECT_EQ(sceneIds(0), (std::vector<float> { 100, 101 }));
    EXPECT_EQ(sceneIds(1), (std::vector<float> { 200, 201 }));
    EXPECT_EQ(main().currentScene.get(), 1u);
    EXPECT_TRUE(mainView().sceneStartButton.enabled);

    perform(sceneRemove);
    EXPECT_EQ(sceneIds(0), (std::vector<float> { 100 }));
    EXPECT_EQ(sceneIds(1), (std::vector<float> { 200 }));
    EXPECT_EQ(main().currentScene.get(), 0u);
    // With a single scene there is nothing to step to, so the stepping buttons go off.
    EXPECT_FALSE(mainView().sceneStartButton.enabled);
    EXPECT_FALSE(mainView().scenePlusButton.enabled);
    EXPECT_FALSE(mainView().sceneMinusButton.enabled);

    ActionCounter sceneChanges(main().currentScene.action);
    // The last scene stays, and as the index does not change, its action must not run.
    perform(sceneRemove);
    EXPECT_EQ(sceneIds(0), (std::vector<float> { 100 }));
    EXPECT_EQ(sceneIds(1), (std::vector<float> { 200 }));
    EXPECT_EQ(sceneChanges.count, 0);
}

TEST_F(LayersScenes, SceneRemoveInTheMiddleKeepsTheIndex)
{
    build(2, 3);
    select(1, 1);
    ActionCounter sceneChanges(main().currentScene.action);
    perform(sceneRemove);
    EXPECT_EQ(sceneIds(0), (std::vector<float> { 100, 102 }));
    EXPECT_EQ(sceneIds(1), (std::vector<float> { 200, 202 }));
    // Index 1 now names the scene that followed the removed one, so there is no new number to
    // announce.
    EXPECT_EQ(main().currentScene.get(), 1u);
    EXPECT_EQ(sceneChanges.count, 0);
}

TEST_F(LayersScenes, SceneMovesActOnTheCurrentLayerOnlyAndFollowTheScene)
{
    struct Case
    {
        std::uint64_t layer;
        std::uint64_t scene; // stored without its action
        const ActionOf* move;
        std::vector<float> layer0;
        std::vector<float> layer1;
        std::uint64_t sceneAfter;
    };
    const std::vector<float> same0 { 100, 101, 102 };
    const std::vector<float> same1 { 200, 201, 202 };
    // A successful move takes the index along: scene 0 moved right leaves the index at 1. At the
    // ends nothing changes, and an index of 5 is neither used nor corrected.
    const Case cases[] = {
        { 1, 0, &sceneRight, same0, { 201, 200, 202 }, 1 },
        { 0, 1, &sceneRight, { 100, 102, 101 }, same1, 2 },
        { 0, 2, &sceneRight, same0, same1, 2 },
        { 0, 2, &sceneLeft, { 100, 102, 101 }, same1, 1 },
        { 1, 1, &sceneLeft, same0, { 201, 200, 202 }, 0 },
        { 1, 0, &sceneLeft, same0, same1, 0 },
        { 0, 5, &sceneLeft, same0, same1, 5 },
        { 0, 5, &sceneRight, same0, same1, 5 },
        // A current layer beyond the list moves the last layer's scenes.
        { 7, 0, &sceneRight, same0, { 201, 200, 202 }, 1 },
        { 7, 1, &sceneLeft, same0, { 201, 200, 202 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("layer " + std::to_string(c.layer) + ", scene " + std::to_string(c.scene) +
                     (c.move == &sceneLeft ? " left" : " right"));
        TearDown();
        build(2, 3, false);
        main().currentLayer.value.store(c.layer);
        main().currentScene.value.store(c.scene);
        // Just one layer's order changes here, while insert, duplicate and remove act on each
        // layer, so the counts stay equal but the same index can hold different ids.
        perform(*c.move);
        EXPECT_EQ(sceneIds(0), c.layer0);
        EXPECT_EQ(sceneIds(1), c.layer1);
        EXPECT_EQ(main().currentScene.get(), c.sceneAfter);
    }
}

// ---- empty and one-element lists ----

TEST_F(LayersScenes, EveryOperationIsSafeOnEmptyAndSingleLists)
{
    struct Case
    {
        const char* name;
        const ActionOf* op;
        // Starting from no layers, just the layer insert can add something; duplicating has no
        // source, and a scene needs a layer to go into.
        std::size_t layersFromEmpty;
        std::size_t layersFromOne;
        std::size_t scenesFromOne; // of the main layer, with both indexes 0
    };
    const Case cases[] = {
        { "layer insert", &layerInsert, 1, 2, 1 },       { "layer remove", &layerRemove, 0, 1, 1 },
        { "layer duplicate", &layerDuplicate, 0, 2, 1 }, { "layer left", &layerLeft, 0, 1, 1 },
        { "layer right", &layerRight, 0, 1, 1 },         { "layer slider", &layerSliderHit, 0, 1, 1 },
        { "scene insert", &sceneInsert, 0, 1, 2 },       { "scene remove", &sceneRemove, 0, 1, 1 },
        { "scene duplicate", &sceneDuplicate, 0, 1, 2 }, { "scene left", &sceneLeft, 0, 1, 1 },
        { "scene right", &sceneRight, 0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        // Index 0 is the normal start, and index 5 lies beyond both the empty and the single
        // lists.
        for (const std::uint64_t index : { 0u, 5u })
        {
            SCOPED_TRACE(std::string(c.name) + ", indexes " + std::to_string(index));

            TearDown();
            build(0, 0);
            main().currentLayer.value.store(index);
            main().currentScene.value.store(index);
            setup().layerSlider.position = 1.0f;
            perform(*c.op);
            EXPECT_EQ(layers().size(), c.layersFromEmpty);
            // Searching backwards from position 0 can match there alone, so this is a test for the
            // prefix. The label must still have its usual form with no layers.
            EXPECT_EQ(mainView().layerSceneLabel.text.rfind("scene: ", 0), 0u);

            TearDown();
            build(1, 1);
            main().currentLayer.value.store(index);
            main().currentScene.value.store(index);
            setup().layerSlider.position = 1.0f;
            perform(*c.op);
            EXPECT_EQ(layers().size(), c.layersFromOne);
            // With index 5 the scene operations find no scene and change nothing, so the count
            // stays 1. Layer operations treat 5 as the last layer, so their expected counts hold
            // for both indexes.
            const auto expectedScenes = index == 0 ? c.scenesFromOne : 1u;
            for (const auto& layer : layers().copy())
                EXPECT_EQ(layer->scenes.size(), expectedScenes);
        }
    }
}

// ---- locks ----

// Counts the actions it hears and checks that another thread could take the list mutexes at
// that moment. Subscribed last, it runs before the controller's own functions, which would
// deadlock on a held mutex: so a violation ends the program with a message instead of hanging.
struct LockProbe
{
    explicit LockProbe(orvalund::SharedList<orvalund::Layer>& l) : layers(l) {}

    void listenTo(Action& action)
    {
        // The function captures this, so the probe must not be copied or moved while subscribed.
        // Keeping each subscription behind a pointer leaves it in place when the vector grows.
        functions.push_back(std::make_unique<Vantaform::SubscribeWithoutUpdateToActionFunction>(action, [this] {
            ++calls;
            if (!OvfTest::listsAreUnlocked(layers))
            {
                std::fprintf(stderr, "an action was performed while a list mutex was held\n");
                std::abort();
            }
        }));
    }

    orvalund::SharedList<orvalund::Layer>& layers;
    int calls = 0;
    std::vector<std::unique_ptr<Vantaform::SubscribeWithoutUpdateToActionFunction>> functions;
};

TEST_F(LayersScenes, NoActionIsPerformedWhileAListMutexIsHeld)
{
    build(3, 3, false);
    // Layer 1 and scene 1 of three have neighbours on both sides, so each operation below has
    // something to change.
    select(1, 1);

    // Created after build(), which puts its functions behind the controller's, and destroyed at
    // the end of the test, before TearDown() drops the controller.
    LockProbe probe(layers());
    probe.listenTo(layers().action);
    for (const auto& layer : layers().copy())
        probe.listenTo(layer->scenes.action);
    probe.listenTo(main().currentLayer.action);
    probe.listenTo(main().currentScene.action);
    probe.listenTo(mainView().layerSceneLabel.update);
    probe.listenTo(mainView().holdModeSwitch.enabledChanged);
    probe.listenTo(setup().layerRemoveButton.enabledChanged);
    probe.listenTo(setup().layerMoveLeftButton.enabledChanged);
    probe.listenTo(setup().layerMoveRightButton.enabledChanged);
    probe.listenTo(setup().layerSlider.update);

    const std::pair<const char*, const ActionOf*> ops[] = {
        { "layer insert", &layerInsert },       { "layer duplicate", &layerDuplicate },
        { "layer left", &layerLeft },           { "layer right", &layerRight },
        { "layer remove", &layerRemove },       { "scene insert", &sceneInsert },
        { "scene duplicate", &sceneDuplicate }, { "scene right", &sceneRight },
        { "scene left", &sceneLeft },           { "scene remove", &sceneRemove },
        { "layer slider", &layerSliderHit },
    };
    // Layer 1 is current when the slider's turn comes, so position 0 selects the main layer and
    // the index's action runs.
    setup().layerSlider.position = 0.0f;
    for (const auto& [name, op] : ops)
    {
        SCOPED_TRACE(name);
        const int before = probe.calls;
        perform(*op);
        // An operation that performed no action would pass the lock check without having been
        // tested.
        EXPECT_GT(probe.calls, before);
    }
}

TEST_F(LayersScenes, EditorRebuildsThatTakeTheListLockRunDuringEveryOperation)
{
    // The rebuilder reads the current layer under the list's lock inside the list's and the
    // selection's actions; an action performed under that lock would hang here.
    build(2, 2);
    // The inserts and duplicates run first and leave room for the moves: the layers go from 2 to 4
    // before the right move, and the scenes likewise.
    select(1, 1);
    const ActionOf* ops[] = { &layerInsert, &layerDuplicate, &layerLeft,  &layerRight, &layerRemove,
                              &sceneInsert, &sceneDuplicate, &sceneRight, &sceneLeft,  &sceneRemove };
    for (const auto* op : ops)
    {
        const int before = host->rebuilds;
        perform(*op);
        // More than one rebuild is allowed, since one operation may perform several actions.
        EXPECT_GT(host->rebuilds, before);
    }
}

TEST_F(LayersScenes, ListEditsWhileTheProcessingSideReadsKeepTheScenesParallel)
{
    build(2, 2);
    std::atomic<bool> stop { false };
    std::atomic<int> emptyLayersSeen { 0 };
    // The reader uses this test's locals by reference, so it has to be joined before they go. No
    // fatal assertion may stand between here and the join, because destroying a joinable thread
    // ends the program.
    std::thread reader([&] {
        while (!stop.load())
        {
            // Works on a snapshot of the list, so layers removed meanwhile stay alive until the
            // loop is done with them. A new layer put into the list before it has its scenes would
            // be seen here as empty.
            for (const auto& layer : layers().copy())
                if (layer->scenes.copy().empty())
                    ++emptyLayersSeen;
            if (main().getCurrentScenePtr() == nullptr)
                ++emptyLayersSeen;
        }
    });

    // A round adds two layers and removes one, and adds two scenes and removes two. After 20
    // rounds there are 22 layers, each with 2 scenes again, so the scene lists keep changing
    // without growing.
    const ActionOf* ops[] = { &layerInsert, &sceneInsert, &sceneDuplicate, &layerDuplicate, &sceneRight,
                              &sceneRemove, &layerRight,  &layerRemove,    &sceneLeft,      &sceneRemove };
    for (int round = 0; round < 20; ++round)
        for (const auto* op : ops)
            perform(*op);
    stop = true;
    // Joining first makes the counter final before it is checked.
    reader.join();

    EXPECT_EQ(emptyLayersSeen.load(), 0);
    const auto mainCount = layerAt(0)->scenes.size();
    for (const auto& layer : layers().copy())
        EXPECT_EQ(layer->scenes.size(), mainCount);
}

} // namespace
