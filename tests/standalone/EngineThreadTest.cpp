// The application's engine thread over a whole Controller, fake MIDI devices and a clock the
// test steps: a touch of the pad reaches the device at once, before the block's deadline, and
// the thread stays on its 44.1 kHz grid of 512-sample blocks; the engine's own writes of the
// touch while a loop plays do not set it off. While nothing moves the thread rests, eight
// blocks at a time; every kind of change a performer makes ends the rest at once, and a
// played loop, a recording or a fade keep it to single blocks.

#include "hosts/standalone/EngineThread.h"

#include "tests/engine/ControllerFixture.h"
#include "tests/support/FakeBlockClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using namespace ControllerTest;
using std::chrono::nanoseconds;

constexpr std::int64_t startNs = 3'000'000'000;

// Only against a hang: what is waited for comes at once unless the code is broken.
constexpr auto watchdog = std::chrono::seconds(60);

template <typename Condition>
bool eventually(Condition done)
{
    const auto until = std::chrono::steady_clock::now() + watchdog;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

nanoseconds sampleTime(std::uint64_t s)
{
    return nanoseconds(startNs) + nanoseconds(static_cast<std::int64_t>(s * 1'000'000'000ull / 44100ull));
}

class EngineThreadFixture : public ControllerFixture
{
protected:
    void TearDown() override
    {
        engine.reset();
        ControllerFixture::TearDown();
    }

    // The application's Controller sending to a fake synthesizer, and its engine thread on
    // `clock`, started. `arrange` shapes the project before the thread starts.
    void start(bool jumpToDeadlines, const std::function<void()>& arrange = nullptr)
    {
        build(true);
        if (arrange)
            arrange();
        if (synth == nullptr)
            synth = devices->addDevice("Fake Synth", "fake-1");
        model().midiOutput.set("Fake Synth");
        ASSERT_TRUE(synth->isOpen());
        clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs), jumpToDeadlines);
        engine = std::make_unique<EngineThread>(*controller, clock);
        engine->start();
    }

    bool waitForWaits(std::uint64_t n)
    {
        return eventually([&] { return clock->getWaits() >= n; });
    }

    // Whether the synthesizer was sent controller `cc` with `value` on channel 1.
    bool wasSent(int cc, int value)
    {
        for (const auto& m : synth->sent())
            if (m.size() == 3 && m[0] == 0xB0 && m[1] == cc && m[2] == value)
                return true;
        return false;
    }

    std::shared_ptr<OvfTest::FakeMIDIDeviceLog> synth;
    std::shared_ptr<OvfTest::FakeBlockClock> clock;
    std::unique_ptr<EngineThread> engine;
};

TEST_F(EngineThreadFixture, ATouchIsSentBeforeTheBlockDeadlineAndTheGridStays)
{
    struct Case
    {
        const char* name;
        std::function<void(ViewModel::XYView&)> touch;
        int cc;
        int value;
    };
    // As the pad writes them; each of the three touch values alone.
    const Case cases[] = {
        { "X", [](ViewModel::XYView& pad) { pad.touchX.set(0.5f); }, 21, 63 },
        { "Y", [](ViewModel::XYView& pad) { pad.touchY.set(0.25f); }, 22, 31 },
        { "Hit", [](ViewModel::XYView& pad) { pad.touchHit.set(true); }, 23, 127 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start(false);
        // The first block ran at once; the thread waits for the second.
        ASSERT_TRUE(waitForWaits(2));
        ASSERT_FALSE(wasSent(c.cc, c.value));

        // A third of the way to the second block, the pad is touched.
        const nanoseconds touchedAt = sampleTime(170);
        clock->advance(touchedAt - nanoseconds(startNs));
        c.touch(page().xyView);
        ASSERT_TRUE(eventually([&] { return wasSent(c.cc, c.value); }));
        EXPECT_EQ(clock->now(), touchedAt);

        // The rest of the block still runs at the block's deadline.
        ASSERT_TRUE(waitForWaits(3));
        EXPECT_EQ(clock->getDeadlines().back(), sampleTime(512));
        engine->stop();
        engine.reset();
    }
}

TEST_F(EngineThreadFixture, ThePlayedLoopWritingTheTouchBackDoesNotSetOffBlocks)
{
    build(true);
    // A recorded loop, released: it plays, and the played position goes into the touch values
    // on the engine thread.
    page().holdModeSwitch.hitIndex = 2;
    page().holdModeSwitch.up.perform();
    auto scene = main().getCurrentScenePtr();
    ASSERT_EQ(scene->holdMode.get(), 2u);
    std::vector<float> sweep;
    for (int i = 0; i < 40; ++i)
        sweep.push_back(float(i % 20) / 19.0f);
    scene->automationData.automation_X.set(sweep);
    scene->automationData.automation_Y.set(sweep);
    lift();
    ASSERT_TRUE(scene->automationData.settings.play.get());

    synth = devices->addDevice("Fake Synth", "fake-1");
    model().midiOutput.set("Fake Synth");
    clock = std::make_shared<OvfTest::FakeBlockClock>(nanoseconds(startNs), true);
    engine = std::make_unique<EngineThread>(*controller, clock);
    // The sweep passes 0, the value it starts from, twice a round: count the writes rather
    // than compare the value where the thread happened to stop.
    std::atomic<int> touchWrites { 0 };
    Vantaform::ActionFunction countTouchWrites([&] { touchWrites.fetch_add(1); });
    countTouchWrites.subscribeWithoutUpdateTo(main().controls.touchX.action);
    engine->start();
    // About six seconds of the engine's time, the motion's steps several times over.
    ASSERT_TRUE(waitForWaits(520));
    engine->stop();

    EXPECT_GT(touchWrites.load(), 0);
    EXPECT_EQ(clock->getInterrupts(), 0u);
    const auto deadlines = clock->getDeadlines();
    for (std::uint64_t k = 0; k < deadlines.size(); ++k)
        ASSERT_EQ(deadlines[k], sampleTime(k * 512)) << "wait " << k;
}

TEST_F(EngineThreadFixture, EveryKindOfChangeEndsARest)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const auto layerEdit = [this](const std::function<void(Layer&)>& edit) {
        return [this, edit] { edit(*main().getCurrentLayerPtr()); };
    };
    const auto sceneSettings = [this](const std::function<void(Vantaform::AutomationChannelSettings&)>& edit) {
        return [this, edit] { edit(main().getCurrentScenePtr()->automationData.settings); };
    };
    // As the pages and the pad make them, on this thread (the message thread's stand-in).
    const Case cases[] = {
        { "touch X", [this] { page().xyView.touchX.set(0.5f); } },
        { "touch hit", [this] { page().xyView.touchHit.set(true); } },
        { "scene selection", [this] { main().currentScene.set(1); } },
        { "layer selection", [this] { main().currentLayer.set(1); } },
        { "hold mode",
          [this] {
              page().holdModeSwitch.hitIndex = 2;
              page().holdModeSwitch.up.perform();
          } },
        { "trigger", [this] { page().triggerButton.down.perform(); } },
        { "toggle", [this] { page().toggleButton.down.perform(); } },
        { "reverse", [this] { page().reverseButton.up.perform(); } },
        { "ping", [this] { page().pingButton.up.perform(); } },
        { "start", sceneSettings([](auto& s) { s.start.set(0.25f); }) },
        { "end", sceneSettings([](auto& s) { s.end.set(0.75f); }) },
        { "speed", sceneSettings([](auto& s) { s.speed.set(2.0f); }) },
        { "layer channel", layerEdit([](Layer& l) {
              l.x.channel.store(2);
              l.x.action.perform();
          }) },
        { "layer CC", layerEdit([](Layer& l) {
              l.y.cc.store(40);
              l.y.action.perform();
          }) },
        { "layer range", layerEdit([](Layer& l) {
              l.hit.max.store(100);
              l.hit.action.perform();
          }) },
        { "layer CC override", layerEdit([](Layer& l) { l.x.override_cc.set(true); }) },
        { "common channel", layerEdit([](Layer& l) { l.commonChannel.set(false); }) },
        { "transform", [this] { main().session.transform.rotate.set(0.25f); } },
        { "transform centre", [this] { main().session.transform.centerX.set(0.3f); } },
        { "recording switch", [this] { main().recording.set(true); } },
        { "output port", [this] { model().midiOutput.set("Another Synth"); } },
        { "project read", [this] { ASSERT_TRUE(controller->loadFromJSONString(projectText(3, 2))); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start(false, [this] { ASSERT_TRUE(controller->loadFromJSONString(projectText(2, 2))); });
        // Nothing moves after the first block: the thread waits until blocks 1 to 8 are due.
        ASSERT_TRUE(waitForWaits(2));
        ASSERT_EQ(clock->getDeadlines().back(), sampleTime(8 * 512));

        // Block 1 has come due and part of block 2 when the change comes. The rest ends at once:
        // block 1 runs, and the thread then waits for block 2 or a part of it, no longer for the
        // rest's end. (The clock stands still: only the change can have ended the wait.)
        clock->advance(sampleTime(600) - nanoseconds(startNs));
        c.change();
        EXPECT_TRUE(eventually([&] {
            const auto deadlines = clock->getDeadlines();
            return deadlines.size() > 2 && deadlines.back() <= sampleTime(1024);
        }));
        EXPECT_GE(clock->getInterrupts(), 1u);
        engine->stop();
        engine.reset();
    }
}

TEST_F(EngineThreadFixture, WhileSomethingMovesEveryBlockRunsAtItsDeadline)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        // Waits (one per block) during which something is still moving.
        std::uint64_t busyWaits;
    };
    const auto loopMode = [this] {
        page().holdModeSwitch.hitIndex = 2;
        page().holdModeSwitch.up.perform();
    };
    const Case cases[] = {
        { "a recording",
          [&] {
              loopMode();
              touch(0.2f, 0.8f);
              ASSERT_TRUE(main().recording.get());
          },
          300 },
        // A fade of a second's setting: some 43 blocks.
        { "a fade",
          [this] {
              for (std::size_t l = 0; l < 2; ++l)
                  scene(l, 1)->transitionTime.set(1.0f);
              main().currentScene.set(1);
          },
          40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        start(true, [&] {
            ASSERT_TRUE(controller->loadFromJSONString(projectText(2, 2)));
            c.arrange();
        });
        ASSERT_TRUE(waitForWaits(c.busyWaits + 200));
        engine->stop();
        const auto deadlines = clock->getDeadlines();
        for (std::uint64_t k = 0; k < c.busyWaits; ++k)
            ASSERT_EQ(deadlines[k], sampleTime(k * 512)) << "wait " << k;
        // A fade ends, and the thread rests then; a recording goes on.
        const bool rested = deadlines.back() - deadlines[deadlines.size() - 2] > sampleTime(7 * 512) - sampleTime(0);
        EXPECT_EQ(rested, !main().recording.get());
        engine.reset();
    }
}

} // namespace
