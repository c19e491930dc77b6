// One thread processes blocks while another changes the project the way the user interface
// and the project files do. Meant for the thread and address sanitizers: it must end without
// a deadlock, a race report or a crash, and the engine must still match the project.

#include "tests/engine/EngineFixture.h"

#include "app/model/DataModelJSON.h"
#include "tests/support/FakeMIDIDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <sstream>
#include <thread>

using namespace EngineTest;

namespace
{
constexpr std::size_t scenesPerLayer = 3;
constexpr int editorRounds = 150;

// Gives up the whole program when a thread does not finish: a deadlock must fail the run
// rather than hang it.
void joinOrAbort(std::thread& t, std::future<void>& done, const char* name)
{
    if (done.wait_for(std::chrono::minutes(5)) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not finish: deadlock\n", name);
        std::abort();
    }
    t.join();
}

void editProject(Engine& e, std::mt19937& rng, int round, std::string& savedText)
{
    auto& main = e.main();
    auto& layers = main.session.group.layers;
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

    main.controls.touchX.set(float(pick(100)) / 100.0f);
    main.controls.touchY.set(float(pick(100)) / 100.0f);
    main.controls.touchHit.set(pick(3) == 0 ? 1.0f : 0.0f);

    auto list = layers.copy();
    auto layer = list.at(pick(list.size()));
    auto scene = layer->scenes.copy().at(pick(scenesPerLayer));
    scene->holdMode.set(pick(4));
    scene->toggle.set(pick(2) == 0);
    scene->retrigger.set(pick(2) == 0);
    scene->transitionTime.set(float(pick(3)) * 0.02f);
    scene->automationData.settings.trigger.set(true);
    layer->x.channel = std::uint8_t(pick(20));
    layer->y.override_channel.set(pick(2) == 0);

    main.recording.set(round % 7 == 0);
    main.currentScene.set(pick(scenesPerLayer));

    // Insert a layer, or remove one while more than one is left.
    list = layers.copy();
    if (list.size() < 2 || (list.size() < 6 && pick(2) == 0))
        list.insert(list.begin() + std::ptrdiff_t(pick(list.size() + 1)), Engine::makeLayer(scenesPerLayer));
    else
        list.erase(list.begin() + std::ptrdiff_t(pick(list.size())));
    layers.swapIn(list);
    layers.action.perform();

    main.currentLayer.set(pick(8));
    savedText = projectToText(e.model());
    if (round % 10 == 5)
    {
        // A loaded project swaps the layers in without the list's action; the user interface
        // announces them afterwards.
        readProjectText(savedText, e.model());
        layers.action.perform();
    }
}

void runStress(Engine& e, bool collect)
{
    e.setLayers(2, scenesPerLayer);
    e.start();

    std::atomic<bool> stop { false };
    std::atomic<std::size_t> blocks { 0 };
    std::atomic<std::size_t> messages { 0 };

    std::promise<void> processingDone;
    auto processingFinished = processingDone.get_future();
    std::thread processing([&] {
        Tessvar::BusReference in;
        Tessvar::BusReference out;
        std::vector<Tessvar::TimedRawMIDIData> list;
        while (!stop.load())
        {
            e.engine->process(in, out, 512);
            if (collect)
            {
                e.engine->processRawMIDIOutput(list);
                messages += list.size();
            }
            ++blocks;
        }
        processingDone.set_value();
    });

    // New scenes that continue a position print a line each; nothing else may be printed.
    testing::internal::CaptureStdout();
    std::string savedText;
    std::promise<void> editorDone;
    auto editorFinished = editorDone.get_future();
    std::thread editor([&] {
        std::mt19937 rng(1234);
        for (int round = 0; round < editorRounds; ++round)
        {
            // Keep pace with the processing thread so that every change meets running blocks.
            while (blocks.load() < std::size_t(round))
                std::this_thread::yield();
            editProject(e, rng, round, savedText);
        }
        editorDone.set_value();
    });

    joinOrAbort(editor, editorFinished, "editor");
    stop = true;
    joinOrAbort(processing, processingFinished, "processing");
    std::fflush(stdout);
    std::istringstream printed(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(printed, line);)
        EXPECT_EQ(line.rfind("set scene time time ", 0), 0u) << line;

    testing::Test::RecordProperty("blocks", std::to_string(blocks.load()));
    EXPECT_GT(blocks.load(), 0u);
    if (collect)
    {
        EXPECT_GT(messages.load(), 0u);
    }

    // The engine still plays what the project holds: one player per layer, in list order,
    // and each sends its three values once the list is announced again.
    e.main().session.group.layers.action.perform();
    const auto layers = e.layers();
    {
        std::lock_guard<std::mutex> lock(e.engine->layerPlayersMutex);
        ASSERT_EQ(e.engine->layerPlayers.size(), layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ(e.engine->layerPlayers[i]->layer, layers[i]);
    }
    if (collect)
    {
        e.collect();
        const auto sent = e.block();
        EXPECT_EQ(sent.size(), 3 * layers.size());
        for (const auto& m : sent)
        {
            EXPECT_GE(m.status, 0xB0);
            EXPECT_LE(m.status, 0xBF);
            EXPECT_LE(m.value, 127);
        }
    }

    DataModel reread;
    EXPECT_NO_THROW(readProjectText(savedText, reread));
}
} // namespace

TEST(EngineStress, PluginProcessingWhileTheProjectChanges)
{
    Engine e(false);
    runStress(e, true);
}

TEST(EngineStress, ApplicationProcessingWhileTheProjectChanges)
{
    auto devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    auto synth = devices->addDevice("Synth", "synth-1");
    Engine e(true, devices);
    e.data->midiPorts.setPortByName(0, "Synth");
    runStress(e, false);
    EXPECT_FALSE(synth->sent().empty());
    for (const auto& bytes : synth->sent())
    {
        ASSERT_EQ(bytes.size(), 3u);
        EXPECT_GE(bytes[0], 0xB0);
        EXPECT_LE(bytes[0], 0xBF);
        EXPECT_LE(bytes[1], 127);
        EXPECT_LE(bytes[2], 127);
    }
}
