// The application's engine thread over a whole Controller, fake MIDI devices and a clock the
// test steps: a touch of the pad reaches the device at once, before the block's deadline, and
// the thread stays on its 44.1 kHz grid of 512-sample blocks; the engine's own writes of the
// touch while a loop plays do not set it off.

#include "hosts/standalone/EngineThread.h"

#include "tests/support/FakeBlockClock.h"
#include "tests/engine/ControllerFixture.h"

#include <gtest/gtest.h>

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
    // `clock`, started.
    void start(bool jumpToDeadlines)
    {
        build(true);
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
    const float touchBefore = main().controls.touchX.get();
    engine->start();
    // About six seconds of the engine's time, the motion's steps several times over.
    ASSERT_TRUE(waitForWaits(520));
    engine->stop();

    EXPECT_NE(main().controls.touchX.get(), touchBefore);
    EXPECT_EQ(clock->getInterrupts(), 0u);
    const auto deadlines = clock->getDeadlines();
    for (std::uint64_t k = 0; k < deadlines.size(); ++k)
        ASSERT_EQ(deadlines[k], sampleTime(k * 512)) << "wait " << k;
}

} // namespace
