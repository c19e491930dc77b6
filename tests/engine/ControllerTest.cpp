#include "tests/engine/ControllerFixture.h"
#include "tests/ui/SetupControllerFixture.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ControllerTest
{
namespace
{

// ---- Start-up -----------------------------------------------------------------------------

TEST_F(ControllerFixture, PlugInStartsWithoutPortLoadOrAutosave)
{
    store->stored = projectText(3, 2);
    build(false);

    EXPECT_FALSE(model().isStandalone.value);
    EXPECT_EQ(store->loads, 0);
    EXPECT_EQ(main().session.group.layers.size(), 1u);
    EXPECT_FALSE(controller->getMutableViewModel().setupView.standalone.value);
    EXPECT_THROW(controller->getControllerData().midiPorts.dataModelForPort(0), std::runtime_error);
    ASSERT_NE(controller->getSceneEditor(), nullptr);

    touch(0.3f, 0.4f);
    layer(0)->x.cc.store(40);
    layer(0)->x.action.perform();
    scene(0, 0)->holdMode.set(2);
    EXPECT_FALSE(controller->isSaveRequested());
}

TEST_F(ControllerFixture, ApplicationFirstStartUsesTheDefaultsAndItsOwnPortName)
{
    auto synth = devices->addDevice("Fake Synth", "fake-1");
    build(true);

    EXPECT_TRUE(model().isStandalone.value);
    EXPECT_EQ(store->loads, 1);
    EXPECT_TRUE(controller->getMutableViewModel().setupView.standalone.value);
    EXPECT_EQ(main().session.group.layers.size(), 1u);
    EXPECT_EQ(model().midiOutput.get(), "orvalund-ff");
    // The port's own name is chosen: no device is open, and the port list, which the setup
    // controller fills when the loaded name is announced, offers it first.
    auto& ports = controller->getControllerData().midiPorts;
    EXPECT_EQ(ports.getPortName(0), "");
    const auto& list = controller->getMutableViewModel().setupView.midiOutputList;
    ASSERT_FALSE(list.options.empty());
    EXPECT_EQ(list.options.front(), "orvalund-ff");
    EXPECT_FALSE(synth->isOpen());
    EXPECT_FALSE(controller->isSaveRequested());
}

TEST_F(ControllerFixture, ApplicationLoadsTheSavedProjectAndOpensItsPort)
{
    auto synth = devices->addDevice("Fake Synth", "fake-1");
    store->stored = projectText(2, 3, [](DataModel& m) {
        m.midiOutput.set("Fake Synth");
        m.main.currentLayer.value.store(1);
        m.main.currentScene.value.store(2);
        m.main.session.group.layers.copy().at(1)->scenes.copy().at(2)->holdMode.value.store(2);
    });
    build(true);

    EXPECT_EQ(main().session.group.layers.size(), 2u);
    EXPECT_EQ(main().currentLayer.get(), 1u);
    EXPECT_EQ(main().currentScene.get(), 2u);
    EXPECT_EQ(model().midiOutput.get(), "Fake Synth");
    EXPECT_TRUE(synth->isOpen());
    EXPECT_EQ(controller->getControllerData().midiPorts.getPortName(0), "Fake Synth");
    // The page shows the loaded scene.
    EXPECT_EQ(page().holdModeSwitch.value, 2u);
    EXPECT_EQ(page().smallHoldModeButton.caption, "L");
    EXPECT_FALSE(controller->isSaveRequested());
}

// Whatever the store did at start-up, port 0 follows the project's output name, so what the
// engine pushes leaves the port's queue at once instead of piling up there.
TEST_F(ControllerFixture, ApplicationChoosesItsPortWithOrWithoutAStoredProject)
{
    // Keeps nothing and leaves the model alone on load.
    class InertStore final : public IProjectStore
    {
    public:
        void save(DataModel&) override {}
        void forceSave(DataModel&) override {}
        void load(DataModel&) override {}
    };
    auto synth = devices->addDevice("Fake Synth", "fake-1");
    auto empty = std::make_shared<MemoryProjectStore>();
    auto holding = std::make_shared<MemoryProjectStore>();
    holding->stored = projectText(1, 1, [](DataModel& m) { m.midiOutput.set("Fake Synth"); });

    struct Case
    {
        const char* name;
        std::shared_ptr<IProjectStore> store;
        bool sendsToSynth;
    };
    const Case cases[] = {
        { "no store", nullptr, false },
        { "an empty store", empty, false },
        { "a store that loads nothing", std::make_shared<InertStore>(), false },
        { "a stored project naming a device", holding, true },
    };
    ASSERT_EQ(getDefaultProjectStore(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller.reset();
        ControllerServices services;
        services.midiDevices = devices;
        services.projectStore = c.store;
        services.messageThread = messageThread;
        services.ticks = TickSource::manual;
        controller = std::make_unique<Controller>(true, services);
        const auto sentBefore = synth->sent().size();

        auto& queue = controller->getControllerData().midiPorts.dataModelForPort(0).controlChanges;
        for (int b = 0; b < 8; ++b)
        {
            touch(0.1f * static_cast<float>(b + 1), 0.5f);
            block();
            EXPECT_TRUE(queue.isEmpty()) << "block " << b;
        }
        EXPECT_EQ(synth->sent().size() > sentBefore, c.sendsToSynth);
        EXPECT_EQ(controller->getControllerData().midiPorts.getPortName(0), c.sendsToSynth ? "Fake Synth" : "");
    }
}

TEST_F(ControllerFixture, NoFadeIsLeftRunningAfterStartUp)
{
    // A stored selection away from the main scene with long fades: loading it starts a fade.
    store->stored = projectText(2, 2, [](DataModel& m) {
        for (const auto& l : m.main.session.group.layers.copy())
            for (const auto& s : l->scenes.copy())
                s->transitionTime.value.store(5.0f);
        m.main.currentScene.value.store(1);
    });
    build(true);

    EXPECT_FALSE(anyFadeRunning());
    for (std::size_t l = 0; l < 2; ++l)
    {
        const auto current = scene(l, 1);
        EXPECT_EQ(static_cast<TransitionState>(current->transitionState.get()), TransitionState::on) << l;
    }
    EXPECT_FALSE(main().hasActiveTransition.get());
}

// ---- Autosave -----------------------------------------------------------------------------

TEST_F(ControllerFixture, ApplicationRequestsSavesForTheLoadedProjectsValues)
{
    store->stored = projectText(2, 2, [](DataModel& m) { m.main.currentLayer.value.store(1); });
    build(true);

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "touch", [&] { touch(0.2f, 0.7f); } },
        { "layer selection", [&] { main().currentLayer.set(0); } },
        { "output name", [&] { model().midiOutput.set("orvalund-ff"); } },
        { "current layer's X control",
          [&] {
              auto l = main().getCurrentLayerPtr();
              l->x.cc.store(30);
              l->x.action.perform();
          } },
        { "current layer's common channel", [&] { main().getCurrentLayerPtr()->commonChannel.set(false); } },
        { "current scene's hold mode", [&] { main().getCurrentScenePtr()->holdMode.set(3); } },
        { "current scene's toggle", [&] { main().getCurrentScenePtr()->toggle.set(true); } },
        { "current scene's ping", [&] { main().getCurrentScenePtr()->automationData.settings.ping.set(true); } },
        { "current scene's reverse", [&] { main().getCurrentScenePtr()->automationData.settings.reverse.set(true); } },
        { "current scene's speed", [&] { main().getCurrentScenePtr()->automationData.settings.speed.set(0.25f); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->_saveTimerAction();
        const int savesBefore = store->saves;
        ASSERT_FALSE(controller->isSaveRequested());

        c.change();
        EXPECT_TRUE(controller->isSaveRequested());
        controller->_saveTimerAction();
        EXPECT_FALSE(controller->isSaveRequested());
        EXPECT_EQ(store->saves, savesBefore + 1);
    }
    // The store holds the project as it is now.
    EXPECT_EQ(store->stored, controller->saveToJSONString());

    // A check with nothing requested saves nothing.
    const int saves = store->saves;
    controller->_saveTimerAction();
    EXPECT_EQ(store->saves, saves);
}

TEST_F(ControllerFixture, ApplicationSavesWhatTheEngineRecordsButNotWhatItPlays)
{
    build(true);
    controller->prepare(44100, 512);
    page().holdModeSwitch.hitIndex = 2;
    page().holdModeSwitch.up.perform();
    const auto storedRecording = [&] {
        const auto project = nlohmann::json::parse(store->stored);
        return project.at(
            nlohmann::json::json_pointer("/main/session/group/layers/0/scenes/0/automationData/automation_X"));
    };
    const auto recording = [&] { return scene(0, 0)->automationData.automation_X.copy(); };

    // A sweep, then the touch held still at its end: the touch values no longer change, but
    // the engine records on every step, and that is an edit the store must get.
    for (int b = 0; b < 40; ++b)
    {
        touch(0.1f + 0.02f * static_cast<float>(b), 0.3f);
        block();
    }
    controller->_saveTimerAction();
    ASSERT_FALSE(controller->isSaveRequested());
    const auto swept = recording().size();
    for (int b = 0; b < 40; ++b)
        block();
    const auto held = recording();
    ASSERT_GT(held.size(), swept + 10);
    EXPECT_TRUE(controller->isSaveRequested());
    int saves = store->saves;
    controller->_saveTimerAction();
    EXPECT_EQ(store->saves, saves + 1);
    EXPECT_EQ(storedRecording().size(), held.size());

    // Released: the recording is complete in the store.
    lift();
    controller->_saveTimerAction();
    const auto complete = recording();
    EXPECT_EQ(storedRecording().size(), complete.size());

    // The loop plays and the touch follows it; that is the engine's own motion, not an edit,
    // and it must not keep the store busy rewriting the project.
    saves = store->saves;
    std::set<float> played;
    for (int b = 0; b < 200; ++b)
    {
        block();
        played.insert(main().controls.touchX.get());
    }
    EXPECT_GT(played.size(), 10u) << "the loop did not play";
    EXPECT_FALSE(controller->isSaveRequested());
    controller->_saveTimerAction();
    EXPECT_EQ(store->saves, saves);
    EXPECT_EQ(recording(), complete);

    // An edit while it plays is saved as always.
    main().getCurrentScenePtr()->automationData.settings.reverse.set(true);
    block();
    controller->_saveTimerAction();
    EXPECT_EQ(store->saves, saves + 1);
}

TEST_F(ControllerFixture, PlugInWritesTheStoreOnDestructionOnlyWhenItsProjectChanged)
{
    struct Case
    {
        const char* name;
        bool standalone;
        std::function<void(Controller&)> use;
        int forceSaves;
    };
    const Case cases[] = {
        { "plug-in built and run", false,
          [&](Controller&) {
              for (int i = 0; i < 8; ++i)
                  block();
          },
          0 },
        { "plug-in played by the host", false,
          [&](Controller&) {
              for (int i = 0; i < 8; ++i)
              {
                  main().controls.touchX.set(0.1f * static_cast<float>(i));
                  main().controls.touchHit.set(i % 2 == 0 ? 1.0f : 0.0f);
                  block();
              }
          },
          0 },
        { "plug-in edited", false, [&](Controller&) { layer(0)->hue.set(120.0f); }, 1 },
        { "plug-in with a recorded loop", false,
          [&](Controller&) {
              page().holdModeSwitch.hitIndex = 2;
              page().holdModeSwitch.up.perform();
              for (int i = 0; i < 8; ++i)
              {
                  touch(0.1f * static_cast<float>(i), 0.5f);
                  block();
              }
              lift();
          },
          1 },
        { "plug-in restored", false, [&](Controller& c) { EXPECT_TRUE(c.loadFromJSONString(c.saveToJSONString())); },
          1 },
        { "plug-in with a failed restore", false, [&](Controller& c) { EXPECT_FALSE(c.loadFromJSONString("{")); }, 0 },
        { "application", true, [&](Controller&) {}, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        store->forceSaves = 0;
        build(c.standalone);
        c.use(*controller);
        controller.reset();
        EXPECT_EQ(store->forceSaves, c.forceSaves);
    }
}

// ---- Processing ---------------------------------------------------------------------------

TEST_F(ControllerFixture, ALoopRecordedFromTheTouchPlaysBackAsControlChanges)
{
    build(false);
    controller->prepare(44100, 512);
    // Loop mode, chosen on the hold-mode switch.
    page().holdModeSwitch.hitIndex = 2;
    page().holdModeSwitch.up.perform();
    ASSERT_EQ(main().getCurrentScenePtr()->holdMode.get(), 2u);

    // Sweep the touch from left to right over about two seconds while pressed.
    std::set<int> recordedX;
    for (int b = 0; b < 160; ++b)
    {
        const float x = 0.05f + 0.9f * static_cast<float>(b) / 159.0f;
        touch(x, 0.5f);
        for (const Msg& m : block())
            if (m.cc == 21)
                recordedX.insert(m.value);
    }
    ASSERT_TRUE(main().recording.get());
    const auto recorded = main().getCurrentScenePtr()->automationData.automation_X.copy();
    ASSERT_GT(recorded.size(), 100u);

    // Released: the loop plays; X runs through the recorded sweep again, and again.
    lift();
    EXPECT_FALSE(main().recording.get());
    EXPECT_TRUE(main().getCurrentScenePtr()->automationData.settings.play.get());
    std::vector<int> playedX;
    for (int b = 0; b < 400; ++b)
        for (const Msg& m : block())
        {
            EXPECT_EQ(m.status, 0xB0);
            EXPECT_LT(m.offset, 512u);
            if (m.cc == 21)
                playedX.push_back(m.value);
        }
    ASSERT_GT(playedX.size(), 50u);
    const auto [low, high] = std::minmax_element(playedX.begin(), playedX.end());
    EXPECT_LT(*low, 20);
    EXPECT_GT(*high, 110);
    // Two passes: the value falls back from the right end at least once after rising.
    int wraps = 0;
    for (std::size_t i = 1; i < playedX.size(); ++i)
        if (playedX[i] + 60 < playedX[i - 1])
            ++wraps;
    EXPECT_GE(wraps, 1);
}

// Loop over a scene with nothing recorded plays nothing: the layer's point on the pad, the
// outputs it shows and the touch written back stay where the touch left them, not in the corner.
TEST_F(ControllerFixture, LoopOverAnEmptySceneLeavesTheLayersPointWhereItWas)
{
    build(false);
    controller->prepare(44100, 512);
    touch(0.5f, 0.25f);
    lift();
    block();
    page().holdModeSwitch.hitIndex = 2;
    page().holdModeSwitch.up.perform();
    ASSERT_EQ(main().getCurrentScenePtr()->holdMode.get(), 2u);
    std::vector<Msg> sent;
    for (int b = 0; b < 8; ++b)
        for (const Msg& m : block())
            sent.push_back(m);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cc, 23) << "only the Hit changes";

    controller->getSceneEditor()->visualisationController().refresh();
    auto& pad = page().xyView;
    {
        std::lock_guard<std::mutex> lock(pad.layersMutex);
        ASSERT_EQ(pad.layers.size(), 1u);
        EXPECT_EQ(pad.layers[0]->x.get(), 0.5f);
        EXPECT_EQ(pad.layers[0]->y.get(), 0.25f);
    }
    EXPECT_EQ(main().controls.touchX.get(), 0.5f);
    EXPECT_EQ(main().controls.touchY.get(), 0.25f);
}

TEST_F(ControllerFixture, ProcessSilencesTheBlockAndNothingBeyond)
{
    build(false);
    std::vector<float> left(1024, 1.0f);
    std::vector<float> right(1024, 1.0f);
    std::vector<float> shortChannel(100, 1.0f);
    Tessvar::BusReference out(4);
    out.channels[0] = { left.size(), left.data() };
    out.channels[1] = { right.size(), right.data() };
    out.channels[2] = { shortChannel.size(), shortChannel.data() };
    // channels[3] stays empty, as a host leaves an unused entry.
    Tessvar::BusReference in;

    controller->process(in, out, 512);

    for (const auto* channel : { &left, &right })
    {
        EXPECT_EQ(std::count(channel->begin(), channel->begin() + 512, 0.0f), 512);
        EXPECT_EQ(std::count(channel->begin() + 512, channel->end(), 1.0f), 512);
    }
    EXPECT_EQ(std::count(shortChannel.begin(), shortChannel.end(), 0.0f), 100);

    // The same bus as input and output is fine too.
    controller->process(out, out, 256);
    EXPECT_EQ(left[0], 0.0f);
}

TEST_F(ControllerFixture, CollectingReplacesTheListsContents)
{
    build(false);
    std::vector<Tessvar::TimedRawMIDIData> list(3, Tessvar::TimedRawMIDIData { 7, { 0x90, 1, 2 } });
    touch(0.5f, 0.5f);
    Tessvar::BusReference none;
    controller->process(none, none, 512);
    controller->processRawMIDIOutput(list);
    ASSERT_FALSE(list.empty());
    for (const auto& m : list)
        EXPECT_EQ(m.bytes.at(0), 0xB0);
    controller->processRawMIDIOutput(list);
    EXPECT_TRUE(list.empty());
}

// ---- Project text -------------------------------------------------------------------------

TEST_F(ControllerFixture, SavedTextLoadsBackUnchanged)
{
    build(false);
    // Shape the project through the pages: more layers and scenes, edited values.
    controller->getMutableViewModel().setupView.layerInsertButton.up.perform();
    page().sceneInsertButton.up.perform();
    page().sceneInsertButton.up.perform();
    main().getCurrentScenePtr()->holdMode.set(3);
    main().getCurrentScenePtr()->automationData.automation_X.set({ 0.25f, 0.5f, 0.1f });
    main().getCurrentScenePtr()->automationData.automation_Y.set({ 0.75f, 0.5f, 0.3f });
    layer(0)->hue.set(33.3f);
    model().midiOutput.set("elsewhere");
    main().session.transform.rotate.set(0.125f);
    const std::string text = controller->saveToJSONString();

    build(false);
    ASSERT_NE(controller->saveToJSONString(), text);
    EXPECT_TRUE(controller->loadFromJSONString(text));
    EXPECT_EQ(controller->saveToJSONString(), text);

    // With a byte-order mark in front as well.
    build(false);
    EXPECT_TRUE(controller->loadFromJSONString("\xEF\xBB\xBF" + text));
    EXPECT_EQ(controller->saveToJSONString(), text);
}

TEST_F(ControllerFixture, AFailedLoadLeavesTheProjectAsItWas)
{
    build(false);
    const std::string valid = projectText(2, 2, [](DataModel& m) { m.midiOutput.set("loaded"); });
    auto json = nlohmann::json::parse(valid);
    auto withoutSetup = json;
    withoutSetup.erase("setup");
    auto wrongType = json;
    wrongType["main"]["session"]["enableScenes"] = "yes";
    auto badScene = json;
    badScene["main"]["session"]["group"]["layers"][1]["scenes"][1]["holdMode"] = "loop";

    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        { "not JSON", "this is not a project" },
        { "cut short", valid.substr(0, valid.size() / 2) },
        { "main complete, setup missing", withoutSetup.dump(4) },
        { "a value of the wrong kind", wrongType.dump(4) },
        { "a bad scene", badScene.dump(4) },
        { "empty", "" },
    };
    layer(0)->hue.set(12.0f);
    const std::string before = controller->saveToJSONString();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(controller->loadFromJSONString(c.text));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(controller->saveToJSONString(), before);
    }
    EXPECT_TRUE(controller->loadFromJSONString(valid));
    EXPECT_EQ(model().midiOutput.get(), "loaded");
}

TEST_F(ControllerFixture, ALoadRebuildsTheEditorsForTheLoadedSelection)
{
    build(false);
    ASSERT_TRUE(controller->loadFromJSONString(projectText(2, 3, [](DataModel& m) {
        m.main.currentLayer.value.store(1);
        m.main.currentScene.value.store(2);
        auto s = m.main.session.group.layers.copy().at(1)->scenes.copy().at(2);
        s->automationData.settings.reverse.value.store(true);
    })));
    EXPECT_TRUE(page().reverseButton.toggle.value);
    EXPECT_EQ(page().smallDirectionButton.caption, "R");
    // The page's buttons act on the loaded scene.
    page().pingButton.up.perform();
    EXPECT_TRUE(scene(1, 2)->automationData.settings.ping.get());
    EXPECT_FALSE(scene(0, 0)->automationData.settings.ping.get());
}

// ---- The engine follows the current layer and scene ----------------------------------------

// Every scene holds this recording until the pad records into it.
const std::vector<float> keptMotion { 0.3f, 0.3f, 0.3f };

class FollowSelection : public ControllerFixture
{
protected:
    // Every scene of every layer in loop mode, holding keptMotion.
    static void prepareScenes(DataModel& m)
    {
        for (const auto& l : m.main.session.group.layers.copy())
            for (const auto& s : l->scenes.copy())
            {
                s->holdMode.value.store(2);
                s->automationData.automation_X.set(keptMotion);
                s->automationData.automation_Y.set(keptMotion);
            }
    }

    // A sweep from left to right while pressed, then the release and a while of playback.
    void recordSweep()
    {
        controller->prepare(44100, 512);
        for (int b = 0; b < 100; ++b)
        {
            touch(0.05f + 0.9f * static_cast<float>(b) / 99.0f, 0.5f);
            block();
        }
        lift();
        for (int b = 0; b < 20; ++b)
            block();
    }

    // The sweep went into `target`, the current scene of `targetLayer`, and nowhere else; the
    // recorder writes that layer's output back to the touch.
    void expectSweepOnlyIn(const std::shared_ptr<Layer>& targetLayer, const std::shared_ptr<Scene>& target)
    {
        for (const auto& l : main().session.group.layers.copy())
            for (const auto& s : l->scenes.copy())
            {
                const auto x = s->automationData.automation_X.copy();
                if (s != target)
                {
                    EXPECT_EQ(x, keptMotion) << "a scene that was not current took the sweep";
                    continue;
                }
                ASSERT_GT(x.size(), 50u);
                const auto [low, high] = std::minmax_element(x.begin(), x.end());
                EXPECT_LT(*low, 0.2f);
                EXPECT_GT(*high, 0.8f);
                EXPECT_TRUE(s->automationData.settings.play.get());
            }
        EXPECT_EQ(main().controls.touchX.get(), targetLayer->outputX.get());
        EXPECT_EQ(main().getCurrentScenePtr(), target);
    }
};

// A project whose current layer is not the one before: the pad records into the loaded current
// scene of the loaded current layer, whichever way the project came in. Loaded while the pad
// records, no other scene loses its motion to the selection that the read passes through.
TEST_F(FollowSelection, ALoadedProjectRecordsIntoItsCurrentLayerAndScene)
{
    const std::string text = projectText(2, 2, [](DataModel& m) {
        prepareScenes(m);
        m.main.currentLayer.value.store(1);
        m.main.currentScene.value.store(1);
    });
    SetupTest::FakeDialogs dialogs;
    SetupTest::TemporaryFolder folder;
    const std::string file = folder.write("project.json", text);

    struct Case
    {
        const char* name;
        std::function<void()> load;
    };
    const Case cases[] = {
        { "restored state", [&] { ASSERT_TRUE(controller->loadFromJSONString(text)); } },
        { "imported file",
          [&] {
              controller->getMutableViewModel().setupView.importButton.up.perform();
              dialogs.choose(file);
              ASSERT_TRUE(dialogs.warnings.empty());
          } },
    };
    for (const Case& c : cases)
        for (const bool pressed : { false, true })
        {
            SCOPED_TRACE(std::string(c.name) + (pressed ? ", pad pressed" : ""));
            build(false);
            if (pressed)
            {
                page().holdModeSwitch.hitIndex = 2;
                page().holdModeSwitch.up.perform();
                touch(0.5f, 0.5f);
                block();
                ASSERT_TRUE(main().recording.get());
            }
            c.load();
            ASSERT_EQ(main().currentLayer.get(), 1u);
            recordSweep();
            expectSweepOnlyIn(layer(1), scene(1, 1));
        }
}

// Every way the current layer changes, also without a scene change, moves the recorder along.
TEST_F(FollowSelection, TheRecorderFollowsEveryChangeOfTheCurrentLayer)
{
    const auto setup = [this]() -> ViewModel::SetupView& { return controller->getMutableViewModel().setupView; };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::size_t layerAfter; // index in the list after the change
    };
    const Case cases[] = {
        { "main layer button", [&] { page().layerStartButton.down.perform(); }, 0 },
        { "layer slider",
          [&] {
              setup().layerSlider.position = 0.0f;
              setup().layerSlider.afterHit.perform();
          },
          0 },
        { "layer moved left", [&] { setup().layerMoveLeftButton.up.perform(); }, 1 },
        { "current layer removed", [&] { setup().layerRemoveButton.up.perform(); }, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        build(false);
        ASSERT_TRUE(controller->loadFromJSONString(projectText(3, 2, [](DataModel& m) { prepareScenes(m); })));
        // Scene 1 of layer 1, chosen on the main page.
        page().layerPlusButton.down.perform();
        page().scenePlusButton.down.perform();
        ASSERT_EQ(main().getCurrentScenePtr(), scene(1, 1));
        c.change();
        ASSERT_EQ(main().currentLayer.get(), c.layerAfter);
        recordSweep();
        expectSweepOnlyIn(layer(c.layerAfter), scene(c.layerAfter, 1));
    }
}

} // namespace
} // namespace ControllerTest
