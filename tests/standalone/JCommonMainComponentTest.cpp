// The application's main component, built in this process with its settings store in a
// temporary folder and its engine clock stepped by the test: the port list on a machine
// without MIDI devices, the engine thread driving the engine, and the order of shut-down.

#include "hosts/standalone/JCommonMainComponent.h"

#include "app/engine/JProjectStore.h"
#include "app/model/DataModelLoader.h"
#include "app/ui/JMessageThread.h"
#include "extras/JMIDIPorts.h"
#include "framework/core/DisplayDialog.h"
#include "tests/model/ProjectFixtures.h"
#include "tests/support/FakeBlockClock.h"
#include "tests/support/FakeMIDIDevices.h"
#include "tests/support/JMessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace orvalund;
using std::chrono::nanoseconds;

constexpr std::int64_t startNs = 1'000'000'000;

// Records, when the Controller saves on its way out, whether the engine thread had been told
// to stop and how often it had waited on its clock by then.
class ShutdownProbeStore final : public IProjectStore
{
public:
    ShutdownProbeStore(std::shared_ptr<IProjectStore> s, std::shared_ptr<OvfTest::FakeBlockClock> c)
        : store(std::move(s)),
          clock(std::move(c))
    {
    }
    void save(DataModel& model) override { store->save(model); }
    void load(DataModel& model) override { store->load(model); }
    void forceSave(DataModel& model) override
    {
        forceSaved = true;
        engineWokenBeforeSave = clock->wasWoken();
        waitsAtSave = clock->getWaits();
        store->forceSave(model);
    }

    bool forceSaved = false;
    bool engineWokenBeforeSave = false;
    std::uint64_t waitsAtSave = 0;

private:
    std::shared_ptr<IProjectStore> store;
    std::shared_ptr<OvfTest::FakeBlockClock> clock;
};

class MainComponent : public ::testing::Test
{
protected:
    void TearDown() override { component.reset(); }

    CommonMainComponent& build(std::shared_ptr<Tessvar::IMIDIDeviceSystem> midiDevices)
    {
        CommonMainComponent::Options options;
        options.services.midiDevices = std::move(midiDevices);
        options.services.projectStore = store;
        options.services.messageThread = makeJuceMessageThread();
        options.engineClock = clock;
        component = std::make_unique<CommonMainComponent>(std::move(options));
        // The first block ran at once; the thread now waits for the second.
        EXPECT_TRUE(runMessagesUntil([&] { return clock->getWaits() >= 2; }));
        return *component;
    }

    // Lets the engine thread run `blocks` blocks, one deadline at a time, as real time would.
    bool runBlocks(std::uint64_t blocks)
    {
        for (std::uint64_t i = 0; i < blocks; ++i)
        {
            const auto waits = clock->getWaits();
            clock->reachLastDeadline();
            if (!runMessagesUntil([&] { return clock->getWaits() > waits; }))
                return false;
        }
        return true;
    }

    template <typename Condition>
    static bool runMessagesUntil(Condition done)
    {
        return OvfTest::runMessagesUntil(done);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    test::TemporaryFolder folder;
    std::shared_ptr<OvfTest::FakeBlockClock> clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs),
                                                                                               false);
    std::shared_ptr<ShutdownProbeStore> store = std::make_shared<ShutdownProbeStore>(
        makeSettingsProjectStore(std::make_shared<Tessvar::DataModelLoader>(folder.path.string())), clock);
    std::unique_ptr<CommonMainComponent> component;
};

TEST_F(MainComponent, WithoutMIDIDevicesThePortListHoldsOnlyItsOwnPort)
{
    // This machine has no MIDI device: the system's list, as JUCE reads it, is empty.
    auto system = Tessvar::makeJuceMIDIDeviceSystem();
    if (!system->getAvailableOutputs().empty())
        GTEST_SKIP() << "this machine has MIDI outputs";
    auto& c = build(system);
    auto& view = c.getController().getMutableViewModel();
    EXPECT_TRUE(view.setupView.standalone.value);

    // The list is read afresh when the setup page opens.
    view.mainView.setupButton.up.perform();
    EXPECT_EQ(view.setupView.midiOutputList.options, std::vector<std::string> { "orvalund-ff" });
    EXPECT_EQ(c.getController().getMutableDataModel().midiOutput.get(), "orvalund-ff");

    // Blocks go to the own port, which has no device, and are dropped.
    EXPECT_TRUE(runBlocks(20));
    EXPECT_TRUE(c.isEngineThreadRunning());
}

TEST_F(MainComponent, EngineThreadDrivesTheEngineAtTheAnnouncedRateAndAnswersATouch)
{
    auto devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    auto synth = devices->addDevice("Fake Synth", "fake-1");
    auto& c = build(devices);
    auto& view = c.getController().getMutableViewModel();
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(0, 0, 932, 430));

    view.mainView.setupButton.up.perform();
    auto& list = view.setupView.midiOutputList;
    const auto it = std::find(list.options.begin(), list.options.end(), "Fake Synth");
    ASSERT_NE(it, list.options.end());
    list.selected = it - list.options.begin();
    list.chosen.perform();
    ASSERT_TRUE(synth->isOpen());

    // Nothing moved after the first block, so the engine thread rested, eight blocks at a
    // time; the port is an input of the engine, and choosing it ended the rest: the thread
    // waits until the smallest early block (32 samples) is due.
    const nanoseconds start(startNs);
    const auto samples = [&](std::int64_t n) { return start + nanoseconds(n * 1'000'000'000 / 44100); };
    ASSERT_TRUE(runMessagesUntil([&] { return clock->getWaits() >= 3; }));
    EXPECT_EQ(clock->getDeadlines()[1], samples(8 * 512));
    EXPECT_EQ(clock->getDeadlines().back(), samples(32));
    clock->reachLastDeadline();
    ASSERT_TRUE(runMessagesUntil([&] { return clock->getWaits() >= 4; }));
    EXPECT_EQ(clock->getDeadlines().back(), samples(512));

    // The touch reaches the synthesizer only through processed blocks, and no block runs
    // before its time. It asks for an early block: the engine thread now waits only until
    // the next 32 samples are due rather than for the rest of the block.
    auto& pad = view.mainView.xyView;
    pad.touchHit.set(true);
    pad.touchHit.action.perform();
    pad.touchX.set(0.75f);
    pad.touchX.action.perform();
    ASSERT_TRUE(runMessagesUntil([&] { return clock->getWaits() >= 5; }));
    EXPECT_EQ(clock->getDeadlines().back(), samples(64));
    EXPECT_TRUE(synth->sent().empty());

    // When it is due, the touch goes out, 32 samples after the last block and not a whole
    // block after.
    clock->reachLastDeadline();
    const std::vector<std::uint8_t> touchedX { 0xB0, 21, 95 };
    EXPECT_TRUE(runMessagesUntil([&] {
        const auto sent = synth->sent();
        return std::find(sent.begin(), sent.end(), touchedX) != sent.end();
    }));
    ASSERT_TRUE(runBlocks(50));

    // Every other wait was on the 44.1 kHz grid: two single blocks after the touch, then
    // rests of eight blocks again.
    const auto deadlines = clock->getDeadlines();
    ASSERT_GE(deadlines.size(), 8u);
    EXPECT_EQ(deadlines[0], start);
    EXPECT_EQ(deadlines[5], samples(512));
    EXPECT_EQ(deadlines[6], samples(2 * 512));
    for (std::size_t k = 7; k < deadlines.size(); ++k)
        EXPECT_EQ(deadlines[k], samples(std::int64_t(10 + 8 * (k - 7)) * 512)) << "wait " << k;
}

TEST_F(MainComponent, ShutDownJoinsTheEngineBeforeTheControllerAndClearsTheDialogRoot)
{
    auto& c = build(std::make_shared<OvfTest::FakeMIDIDeviceSystem>());
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), &c);
    ASSERT_TRUE(runBlocks(3));

    component.reset();
    EXPECT_TRUE(store->forceSaved);
    EXPECT_TRUE(store->engineWokenBeforeSave);
    // The thread had left before the Controller began to go: it never waited again.
    EXPECT_EQ(clock->getWaits(), store->waitsAtSave);
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), nullptr);

    // The project went into the store.
    Tessvar::DataModelLoader reopened(folder.path.string());
    DataModel model;
    testing::internal::CaptureStdout();
    reopened.Load(model);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("couldn't load state"), std::string::npos);
}

TEST_F(MainComponent, AnUnreadableStoredProjectIsReportedInTheWindowOnce)
{
    struct Case
    {
        const char* name;
        std::string stored; // "" leaves the store as the previous case left it
        bool warned;
    };
    const std::string unreadable = "{ \"main\": not a project";
    const Case cases[] = { { "unreadable", unreadable, true },
                           { "the default project kept on the way out", "", false } };

    std::vector<Vantaform::ViewModel::DialogWarning> warnings;
    Vantaform::DisplayDialog::Implementation fake;
    fake.syncWarning = [&](Vantaform::ViewModel::DialogWarning& w) { warnings.push_back(w); };
    struct Restore
    {
        Vantaform::DisplayDialog::Implementation previous;
        ~Restore() { Vantaform::DisplayDialog::setImplementation(std::move(previous)); }
    } restore { Vantaform::DisplayDialog::setImplementation(fake) };

    const auto settingsFile = juce::File(Tessvar::DataModelLoader(folder.path.string()).getSettingsFilePath());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        warnings.clear();
        if (!c.stored.empty())
        {
            juce::PropertiesFile::Options o;
            o.storageFormat = juce::PropertiesFile::storeAsXML;
            juce::PropertiesFile file(settingsFile, o);
            file.setValue("data", juce::String(c.stored));
            ASSERT_TRUE(file.save());
        }
        // A store that reads the file as it is now.
        auto loader = std::make_shared<Tessvar::DataModelLoader>(folder.path.string());
        CommonMainComponent::Options options;
        options.services.midiDevices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
        options.services.projectStore = makeSettingsProjectStore(loader);
        options.services.messageThread = makeJuceMessageThread();
        options.engineClock = clock;
        testing::internal::CaptureStdout();
        component = std::make_unique<CommonMainComponent>(std::move(options));
        const auto printed = testing::internal::GetCapturedStdout();

        // Whatever the component posted while it was built has run once this has.
        bool drained = false;
        juce::MessageManager::callAsync([&drained] { drained = true; });
        ASSERT_TRUE(runMessagesUntil([&] { return drained; }));

        const auto kept = loader->getKeptAsidePath();
        if (c.warned)
        {
            // The line on standard output stays, the file is kept, and the window says where.
            ASSERT_FALSE(kept.empty()) << printed;
            EXPECT_NE(printed.find(kept), std::string::npos) << printed;
            EXPECT_EQ(juce::File(kept).loadFileAsString().toStdString(), c.stored);
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].message.find(kept), std::string::npos) << warnings[0].message;
            EXPECT_FALSE(warnings[0].title.empty());
            EXPECT_FALSE(warnings[0].buttonText.empty());
        }
        else
        {
            EXPECT_TRUE(kept.empty()) << kept;
            EXPECT_TRUE(warnings.empty()) << warnings.front().message;
        }
        component.reset();
    }
}

} // namespace
