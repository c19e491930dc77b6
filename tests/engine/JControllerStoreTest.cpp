// The Controller with the real settings store, kept in a temporary folder, and JUCE's message
// thread: start-up in the application, the autosave and the plug-in's write on destruction.

#include "app/engine/Controller.h"
#include "app/engine/JProjectStore.h"
#include "app/model/DataModelJSON.h"
#include "app/model/DataModelLoader.h"
#include "app/ui/JMessageThread.h"
#include "tests/model/ProjectFixtures.h"
#include "tests/support/FakeMIDIDevices.h"
#include "tests/support/JMessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace
{

using namespace orvalund;

class ControllerWithStore : public ::testing::Test
{
protected:
    void TearDown() override { controller.reset(); }

    Controller& build(bool standalone, TickSource ticks = TickSource::manual)
    {
        controller.reset();
        ControllerServices services;
        services.midiDevices = devices;
        services.projectStore = makeSettingsProjectStore(loader);
        services.messageThread = makeJuceMessageThread();
        services.ticks = ticks;
        controller = std::make_unique<Controller>(standalone, services);
        return *controller;
    }

    // A new store over the same folder, as the next run of the program opens it.
    void reopenStore() { loader = std::make_shared<Tessvar::DataModelLoader>(folder.path.string()); }

    DataModel& model() { return controller->getMutableDataModel(); }

    // Runs the message loop until `done` holds (the bound only ends a failing test).
    template <typename Condition>
    static bool runMessagesUntil(Condition done)
    {
        return OvfTest::runMessagesUntil(done);
    }

    void choosePort(const std::string& name)
    {
        auto& setup = controller->getMutableViewModel().setupView;
        // The list is read afresh when the main page's setup button is released.
        controller->getMutableViewModel().mainView.setupButton.up.perform();
        auto& list = setup.midiOutputList;
        const auto it = std::find(list.options.begin(), list.options.end(), name);
        ASSERT_NE(it, list.options.end());
        list.selected = it - list.options.begin();
        list.chosen.perform();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    test::TemporaryFolder folder;
    std::shared_ptr<OvfTest::FakeMIDIDeviceSystem> devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    std::shared_ptr<Tessvar::DataModelLoader> loader = std::make_shared<Tessvar::DataModelLoader>(folder.path.string());
    std::unique_ptr<Controller> controller;
};

TEST_F(ControllerWithStore, FirstStartSaysWhyAndUsesTheDefaults)
{
    testing::internal::CaptureStdout();
    build(true);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_NE(printed.find("orvalund-ff: couldn't load state: '[json.exception.out_of_range.403] key 'main' not "
                           "found'\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(controller->saveToJSONString(), projectToText(DataModel {}));
    EXPECT_EQ(model().midiOutput.get(), "orvalund-ff");

    // The port of its own is chosen: what the engine pushes is discarded at once.
    auto& pad = controller->getMutableViewModel().mainView.xyView;
    pad.touchX.set(0.4f);
    pad.touchHit.set(true);
    Tessvar::BusReference none;
    controller->process(none, none, 512);
    EXPECT_TRUE(controller->getControllerData().midiPorts.dataModelForPort(0).controlChanges.isEmpty());
}

TEST_F(ControllerWithStore, TheNextStartContinuesWithTheProjectAndItsPort)
{
    auto synth = devices->addDevice("Fake Synth", "fake-1");
    build(true);
    choosePort("Fake Synth");
    ASSERT_TRUE(synth->isOpen());
    controller->getMutableViewModel().setupView.layerInsertButton.up.perform();
    model().main.getCurrentScenePtr()->holdMode.set(2);
    // Closing the application writes the store at once.
    controller.reset();
    EXPECT_FALSE(synth->isOpen());

    reopenStore();
    testing::internal::CaptureStdout();
    build(true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("couldn't load state"), std::string::npos) << printed;
    EXPECT_EQ(model().main.session.group.layers.size(), 2u);
    EXPECT_EQ(model().midiOutput.get(), "Fake Synth");
    EXPECT_TRUE(synth->isOpen());
    EXPECT_EQ(model().main.getCurrentScenePtr()->holdMode.get(), 2u);
    EXPECT_EQ(controller->getMutableViewModel().mainView.smallHoldModeButton.caption, "L");
}

TEST_F(ControllerWithStore, TouchingThePadIsSavedWithinAMoment)
{
    build(true, TickSource::timer);
    // A start with nothing changed asks for no save, so the one below is the touch's.
    EXPECT_FALSE(controller->isSaveRequested());
    EXPECT_EQ(loader->getCompletedSaveCount(), 0u);
    auto& pad = controller->getMutableViewModel().mainView.xyView;
    // The check runs on its own thread, may take the request at once, and hands the save to
    // the message thread.
    pad.touchX.set(0.625f);
    EXPECT_TRUE(runMessagesUntil([&] { return loader->getCompletedSaveCount() == 1u; }));
    EXPECT_FALSE(controller->isSaveRequested());
}

TEST_F(ControllerWithStore, PlugInsWriteTheSharedStoreOnlyWhenTheirProjectChanged)
{
    // Built and destroyed, as a host does to scan it.
    build(false);
    controller.reset();
    EXPECT_EQ(loader->getCompletedSaveCount(), 0u);

    build(false);
    model().main.session.group.layers.copy().front()->hue.set(200.0f);
    const std::string edited = controller->saveToJSONString();
    controller.reset();
    EXPECT_EQ(loader->getCompletedSaveCount(), 1u);

    // The application finds the plug-in's project.
    reopenStore();
    build(true);
    EXPECT_EQ(controller->saveToJSONString(), edited);
}

} // namespace
