// Counts heap allocations on the processing thread while a block runs.

#include "tests/engine/EngineFixture.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace EngineTest;

namespace
{
// Only counts, so that sending allocates nothing itself.
class CountingDevice final : public Tessvar::IMIDIOutputDevice
{
public:
    std::string getName() const override { return "Counter"; }
    void sendNow(const std::uint8_t*, std::size_t) override { ++sent; }
    static inline std::size_t sent = 0;
};

class CountingSystem final : public Tessvar::IMIDIDeviceSystem
{
public:
    std::vector<Tessvar::MIDIDeviceInfo> getAvailableOutputs() override { return { { "Counter", "c" } }; }
    std::unique_ptr<Tessvar::IMIDIOutputDevice> openOutput(const std::string&) override
    {
        return std::make_unique<CountingDevice>();
    }
};

// Four layers with two scenes each, both on and playing one-step recordings, so every part
// of the per-sample road runs: scene players, the mix, the transform, the recorder's
// write-back and a control frame in every block.
void shapeProject(Engine& e, std::uint64_t holdMode)
{
    e.setLayers(4, 2);
    for (std::size_t l = 0; l < 4; ++l)
        for (std::size_t s = 0; s < 2; ++s)
        {
            auto scene = e.scene(l, s);
            scene->holdMode.set(holdMode);
            scene->automationData.automation_X.set({ 0.3f });
            scene->automationData.automation_Y.set({ 0.6f });
            scene->automationData.settings.play.value = true;
        }
    e.start();
    for (const auto& layer : e.layers())
    {
        auto scenes = layer->scenes.copy();
        for (const auto& scene : scenes)
            scene->transitionState.value = static_cast<std::uint64_t>(TransitionState::on);
        layer->activeScenes.swapIn(scenes);
        layer->activeScenes.action.perform();
    }
}
} // namespace

TEST(EngineAllocation, TheCounterSeesAnAllocation)
{
    AllocationCounter counter;
    auto p = std::make_unique<int>(1);
    EXPECT_EQ(counter.count(), 1u);
}

TEST(EngineAllocation, ABlockWithoutMessagesAllocatesNothingInThePlugin)
{
    for (const std::uint64_t holdMode : { 0u, 1u, 2u, 3u })
    {
        SCOPED_TRACE(testing::Message() << "hold mode " << holdMode);
        Engine e(false);
        shapeProject(e, holdMode);
        std::vector<Tessvar::TimedRawMIDIData> list;
        Tessvar::BusReference in;
        Tessvar::BusReference out;
        // Warm-up: the first values go out, the recordings play their one step.
        for (int i = 0; i < 8; ++i)
        {
            e.engine->process(in, out, 512);
            e.engine->processRawMIDIOutput(list);
        }

        for (int i = 0; i < 8; ++i)
        {
            AllocationCounter counter;
            e.engine->process(in, out, 512);
            e.engine->processRawMIDIOutput(list);
            EXPECT_EQ(counter.count(), 0u);
            EXPECT_TRUE(list.empty());
        }
    }
}

TEST(EngineAllocation, TheApplicationPathAllocatesNothingOnceWarm)
{
    Engine e(true, std::make_shared<CountingSystem>());
    e.data->midiPorts.setPortByName(0, "Counter");
    shapeProject(e, 0);
    Tessvar::BusReference in;
    Tessvar::BusReference out;

    // Warm-up with moving touch values, so that the message lists and the port's queue
    // have held a few messages per layer.
    for (int i = 0; i < 8; ++i)
    {
        e.touch().touchX.set(float(i) / 8.0f);
        e.touch().touchY.set(float(8 - i) / 8.0f);
        e.engine->process(in, out, 512);
    }

    // A block that sends nothing.
    const std::size_t sentBefore = CountingDevice::sent;
    {
        AllocationCounter counter;
        e.engine->process(in, out, 512);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(CountingDevice::sent, sentBefore);

    // Blocks that send: the records and the queue are reused.
    for (int i = 0; i < 4; ++i)
    {
        e.touch().touchX.set(float(i) / 4.0f + 0.1f);
        e.touch().touchY.set(float(i) / 4.0f + 0.2f);
        AllocationCounter counter;
        e.engine->process(in, out, 512);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(CountingDevice::sent, sentBefore + 4 * 4 * 2);
}

TEST(EngineAllocation, BlocksWithRunningFadesAllocateNothing)
{
    // Fades of every layer, taken by each layer as its player and the block's end ask for them.
    Engine e(false);
    e.setLayers(8, 2);
    for (const auto& layer : e.layers())
        for (const auto& scene : layer->scenes.copy())
            scene->transitionTime.set(2.0f);
    e.start();
    e.finishFades();
    e.main().currentScene.set(1);
    Tessvar::BusReference in;
    Tessvar::BusReference out;
    std::vector<Tessvar::TimedRawMIDIData> list;
    e.engine->process(in, out, 512);
    e.engine->processRawMIDIOutput(list);

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(e.main().hasActiveTransition.get());
        AllocationCounter counter;
        e.engine->process(in, out, 512);
        EXPECT_EQ(counter.count(), 0u);
    }
}

TEST(EngineAllocation, ThePluginCollectsMessagesWithoutAllocatingOnceWarm)
{
    Engine e(false);
    shapeProject(e, 0);
    Tessvar::BusReference in;
    Tessvar::BusReference out;
    std::vector<Tessvar::TimedRawMIDIData> list;
    // The first block sends every layer's three first values, the most a block sends here.
    e.engine->process(in, out, 512);
    e.engine->processRawMIDIOutput(list);
    ASSERT_FALSE(list.empty());

    // Blocks that send nothing come between blocks that send less: the buffers of the records
    // a shorter list drops wait for a longer one, and nothing is allocated for either.
    for (int i = 0; i < 16; ++i)
    {
        const bool moves = i % 3 != 0;
        AllocationCounter counter;
        if (moves)
        {
            e.touch().touchX.set(float(i) / 16.0f);
            e.touch().touchY.set(1.0f - float(i) / 16.0f);
        }
        e.engine->process(in, out, 512);
        e.engine->processRawMIDIOutput(list);
        EXPECT_EQ(counter.count(), 0u) << "block " << i;
        EXPECT_EQ(list.empty(), !moves) << "block " << i;
    }
}

// The recorder signals the application's save check on every step it records: the signal takes
// no lock and allocates nothing, whether the check's thread sleeps or is in the middle of a run.
TEST(EngineAllocation, SignallingTheSaveCheckAllocatesNothing)
{
    std::atomic<int> checks { 0 };
    std::atomic<bool> inside { false };
    std::atomic<bool> hold { false };
    Engine e(true);
    e.data->saveCheck.setSignalled(
        [&] {
            inside = true;
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            ++checks;
            inside = false;
        },
        1);

    {
        AllocationCounter counter;
        e.data->saveCheck.signal();
        EXPECT_EQ(counter.count(), 0u);
    }
    ASSERT_TRUE(OvfTest::eventually([&] { return checks.load() == 1; }));

    hold = true;
    e.data->saveCheck.signal();
    ASSERT_TRUE(OvfTest::eventually([&] { return inside.load(); }));
    {
        AllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
            e.data->saveCheck.signal();
        EXPECT_EQ(counter.count(), 0u);
    }
    hold = false;
    ASSERT_TRUE(OvfTest::eventually([&] { return checks.load() == 3; })) << "one more run for all those signals";
    e.data->saveCheck.stop();
}
