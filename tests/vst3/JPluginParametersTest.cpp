// The eight host parameters over a bare processor and a project model: what they are, what
// host values mean for the model, what the host hears of model changes, and the two
// directions on two threads at once.

#include "hosts/vst3/JPluginParameters.h"
#include "extras/JPluginParameterBuilder.h"
#include "tests/support/ActionCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace orvalund;

class BareProcessor final : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// What a host hears of the processor's parameters, as JUCE's plug-in clients listen to it.
class HostEar final : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        char kind; // 'b' begin, 'v' value, 'e' end
        int index;
        float value;
        std::thread::id thread;
    };

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        add({ 'v', index, value, std::this_thread::get_id() });
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add({ 'b', index, 0.0f, std::this_thread::get_id() });
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        add({ 'e', index, 0.0f, std::this_thread::get_id() });
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Event> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto taken = std::move(events);
        events.clear();
        return taken;
    }

    // Called for every event before it is recorded, on the thread that caused it.
    std::function<void(const Event&)> onEvent;

private:
    void add(const Event& e)
    {
        if (onEvent)
            onEvent(e);
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }

    std::mutex mutex;
    std::vector<Event> events;
};

class HostParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvalund::PluginParameters::Generate(processor, model);
        processor.addListener(&ear);
    }
    void TearDown() override
    {
        processor.removeListener(&ear);
        Tessvar::PluginParameterBuilder::detachAll(processor);
    }

    juce::AudioProcessorParameter& parameter(int index) { return *processor.getParameters()[index]; }
    Controls& controls() { return model.main.controls; }

    DataModel model;
    BareProcessor processor;
    HostEar ear;
};

TEST_F(HostParameters, EightInTheirOrderWithIdentifiersNamesAndDefaults)
{
    const char* names[] = { "value X", "value Y", "value Hit", "hold mode", "toggle", "trigger", "reverse", "ping" };
    ASSERT_EQ(processor.getParameters().size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(names[i]);
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(&parameter(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterIndex(), i);
        EXPECT_EQ(p->getParameterID(), names[i]);
        EXPECT_EQ(p->getName(100), names[i]);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_EQ(p->getDefaultValue(), 0.0f);
        EXPECT_EQ(p->getValue(), 0.0f);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_FALSE(p->isMetaParameter());
        EXPECT_EQ(p->isBoolean(), i >= 4);
    }
    for (int i = 0; i < 3; ++i)
    {
        auto& range = dynamic_cast<juce::AudioParameterFloat&>(parameter(i)).range;
        EXPECT_EQ(range.start, 0.0f);
        EXPECT_EQ(range.end, 1.0f);
    }
    auto& holdMode = dynamic_cast<juce::AudioParameterChoice&>(parameter(3));
    EXPECT_EQ(holdMode.choices, juce::StringArray({ "off", "hold", "loop", "once" }));

    // A new project's bound values are the declared defaults.
    EXPECT_EQ(controls().touchX.get(), 0.0f);
    EXPECT_EQ(controls().holdMode.get(), 0u);
    EXPECT_FALSE(controls().toggle.get());
}

TEST_F(HostParameters, TheModelTakesWhatTheHostShows)
{
    // Hold mode: the option JUCE shows for the normalised value, round(3 x).
    const std::vector<std::pair<float, std::uint64_t>> choices = {
        { 0.0f, 0 }, { 1.0f / 3.0f, 1 }, { 0.5f, 2 }, { 2.0f / 3.0f, 2 }, { 1.0f, 3 }
    };
    auto& holdMode = parameter(3);
    for (const auto& [x, index] : choices)
    {
        SCOPED_TRACE(x);
        holdMode.setValueNotifyingHost(x);
        EXPECT_EQ(controls().holdMode.get(), index);
        EXPECT_EQ(holdMode.getCurrentValueAsText(), juce::StringArray({ "off", "hold", "loop", "once" })[int(index)]);
    }

    // Switches: on from 0.5, as JUCE shows them.
    const std::vector<std::pair<float, bool>> switches = { { 0.2f, false }, { 0.5f, true }, { 0.8f, true } };
    for (int i = 4; i < 8; ++i)
    {
        Vantaform::AtomicBoolValue* values[] = { &controls().toggle, &controls().trigger, &controls().reverse,
                                                 &controls().ping };
        auto& value = *values[i - 4];
        for (const auto& [x, on] : switches)
        {
            SCOPED_TRACE(std::to_string(i) + " at " + std::to_string(x));
            // From the other side first, so that every case changes the value.
            value.set(!on);
            parameter(i).setValueNotifyingHost(x);
            EXPECT_EQ(value.get(), on);
            EXPECT_EQ(parameter(i).getCurrentValueAsText(), on ? "On" : "Off");
        }
    }

    parameter(1).setValueNotifyingHost(0.3f);
    EXPECT_EQ(controls().touchY.get(), 0.3f);
}

TEST_F(HostParameters, AHostChangeIsAnnouncedOnceAndNotSentBack)
{
    OvfTest::ActionCounter announced(controls().touchY.action);
    ear.take();

    parameter(1).setValueNotifyingHost(0.625f);
    EXPECT_EQ(controls().touchY.get(), 0.625f);
    EXPECT_EQ(announced.count, 1);
    // Only JUCE's own notice of the host's change; no edit comes back.
    const auto events = ear.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 'v');

    // The value the model already holds performs nothing; a switch always announces.
    parameter(1).setValueNotifyingHost(0.625f);
    EXPECT_EQ(announced.count, 1);
    OvfTest::ActionCounter toggled(controls().toggle.action);
    parameter(4).setValueNotifyingHost(0.0f);
    parameter(4).setValueNotifyingHost(0.0f);
    EXPECT_EQ(toggled.count, 2);
}

TEST_F(HostParameters, EachModelChangeIsOneCompleteEdit)
{
    controls().touchX.set(0.25f);
    controls().holdMode.set(2);
    controls().ping.set(true);

    const auto events = ear.take();
    ASSERT_EQ(events.size(), 9u);
    const std::vector<std::tuple<int, float>> expected = { { 0, 0.25f }, { 3, 2.0f / 3.0f }, { 7, 1.0f } };
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const auto [index, value] = expected[i];
        SCOPED_TRACE(index);
        EXPECT_EQ(events[3 * i].kind, 'b');
        EXPECT_EQ(events[3 * i + 1].kind, 'v');
        EXPECT_FLOAT_EQ(events[3 * i + 1].value, value);
        EXPECT_EQ(events[3 * i + 2].kind, 'e');
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(events[3 * i + k].index, index);
    }
    EXPECT_FLOAT_EQ(parameter(3).getValue(), 2.0f / 3.0f);
    // The edits did not come back into the model as host changes.
    EXPECT_EQ(controls().holdMode.get(), 2u);
}

// Every kind of binding the builder makes, through its JUCE parameter: what a host value
// gives the model, and what a model change sends back.
TEST(PluginParameterBuilder, EveryKindCarriesItsValueBothWays)
{
    BareProcessor processor;
    bool plainBool = false;
    std::atomic<bool> atomicBool { false };
    float plainFloat = 0.0f;
    std::atomic<float> atomicFloat { 0.0f };
    std::atomic<std::uint64_t> atomicSize { 0 };
    std::uint64_t plainIndex = 0;
    std::int32_t plainInt = 0;
    std::uint64_t plainOption = 0;
    std::atomic<std::uint64_t> atomicOption { 0 };
    std::vector<std::unique_ptr<Vantaform::Action>> actions;
    auto action = [&]() -> Vantaform::Action& { return *actions.emplace_back(std::make_unique<Vantaform::Action>()); };

    Tessvar::PluginParameterBuilder(processor)
        .addBool(plainBool, action(), "bool", "bool", true)
        .addAtomicBool(atomicBool, action(), "atomic bool", "atomic bool", false)
        .addFloat(plainFloat, action(), "float", "float", { -2.0f, 6.0f, 1.0f })
        .addAtomicFloat(atomicFloat, action(), "atomic float", "atomic float", { 0.0f, 10.0f, 0.0f })
        .addAtomicSizeT(atomicSize, action(), "size", "size", { 0.0f, 100.0f, 0.0f })
        .addInt(plainIndex, action(), "index", "index", { 0.0f, 10.0f, 2.0f })
        .addInt(plainInt, action(), "int", "int", { -5.0f, 5.0f, 0.0f })
        .addEnum(plainOption, action(), "enum", "enum", { "a", "b", "c" }, 1)
        .addAtomicEnum(atomicOption, action(), "atomic enum", "atomic enum", { "a", "b", "c", "d", "e" }, 0);

    const auto& p = processor.getParameters();
    ASSERT_EQ(p.size(), 9);
    // The declared defaults, as the host sees them.
    const float defaults[] = { 1.0f, 0.0f, 0.375f, 0.0f, 0.0f, 0.2f, 0.5f, 0.5f, 0.0f };
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(p[i]->getDefaultValue(), defaults[i]) << i;

    // Host to model: the value each parameter shows.
    p[0]->setValueNotifyingHost(0.3f);
    EXPECT_FALSE(plainBool);
    p[1]->setValueNotifyingHost(0.7f);
    EXPECT_TRUE(atomicBool.load());
    p[2]->setValueNotifyingHost(0.3f);
    EXPECT_FLOAT_EQ(plainFloat, 0.4f);
    p[3]->setValueNotifyingHost(0.123f);
    EXPECT_FLOAT_EQ(atomicFloat.load(), 1.23f);
    // A float parameter whose value the model truncates.
    p[4]->setValueNotifyingHost(0.379f);
    EXPECT_EQ(atomicSize.load(), 37u);
    // Integers and options: the nearest one, as JUCE shows them.
    p[5]->setValueNotifyingHost(0.37f);
    EXPECT_EQ(plainIndex, 4u);
    p[6]->setValueNotifyingHost(0.26f);
    EXPECT_EQ(plainInt, -2);
    p[7]->setValueNotifyingHost(0.8f);
    EXPECT_EQ(plainOption, 2u);
    p[8]->setValueNotifyingHost(0.6f);
    EXPECT_EQ(atomicOption.load(), 2u);

    // Model to host: each change performed is one edit of the normalised value.
    plainFloat = 4.0f;
    actions[2]->perform();
    EXPECT_FLOAT_EQ(p[2]->getValue(), 0.75f);
    plainInt = 5;
    actions[6]->perform();
    EXPECT_FLOAT_EQ(p[6]->getValue(), 1.0f);
    atomicOption = 4;
    actions[8]->perform();
    EXPECT_FLOAT_EQ(p[8]->getValue(), 1.0f);
    plainBool = true;
    actions[0]->perform();
    EXPECT_FLOAT_EQ(p[0]->getValue(), 1.0f);

    Tessvar::PluginParameterBuilder::detachAll(processor);
}

// The model thread is inside its edit towards the host (JUCE holds the parameter's listener
// lock there) when the host thread sets the same parameter. Neither change is lost and
// neither thread waits for the other in a circle.
TEST_F(HostParameters, AHostChangeAndAModelChangeAtTheSameMomentBothArrive)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool modelInsideEdit = false;
    ear.onEvent = [&](const HostEar::Event& e) {
        if (e.kind != 'b')
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            modelInsideEdit = true;
        }
        cv.notify_all();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (controls().touchX.get() != 0.25f && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };
    std::vector<std::pair<float, std::thread::id>> announced;
    Vantaform::SubscribeWithoutUpdateToActionFunction record(controls().touchX.action, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        announced.emplace_back(controls().touchX.get(), std::this_thread::get_id());
    });

    std::thread modelThread([&] { controls().touchX.set(0.75f); });
    const auto modelId = modelThread.get_id();
    std::thread host([&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return modelInsideEdit; });
        }
        parameter(0).setValueNotifyingHost(0.25f);
    });
    const auto hostId = host.get_id();
    modelThread.join();
    host.join();
    ear.onEvent = nullptr;

    // The host heard the model's edit from the model's thread ...
    std::vector<HostEar::Event> fromModel;
    for (const auto& e : ear.take())
        if (e.thread == modelId)
            fromModel.push_back(e);
    ASSERT_EQ(fromModel.size(), 3u);
    EXPECT_EQ(fromModel[1].value, 0.75f);
    // ... and the model took the host's value and announced it on the host's thread.
    EXPECT_EQ(controls().touchX.get(), 0.25f);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), std::make_pair(0.25f, hostId));
}

// Many changes from both sides on two threads: a fixed amount of work that ends (no thread
// waits for the other in a circle) with every model change heard by the host as an edit, host
// changes announced by the model, and a host change made alone afterwards taken as ever.
// JUCE's parameter hands the callback its value by reading it back: a model edit landing
// between the host's store and that read is what the host thread hears, so a host value
// already overwritten by then is not announced, and the count may fall short of the rounds.
TEST_F(HostParameters, BothDirectionsAtOnceNeitherBlockNorDrop)
{
    constexpr int rounds = 2000;
    static thread_local bool onHostThread = false;
    std::atomic<int> hostAnnounced { 0 };
    Vantaform::SubscribeWithoutUpdateToActionFunction count(controls().touchX.action, [&] {
        if (onHostThread)
            ++hostAnnounced;
    });

    std::atomic<bool> finished { false };
    std::thread host([&] {
        onHostThread = true;
        for (int i = 0; i < rounds; ++i)
            // Never a value the model thread writes, so each one is a change.
            parameter(0).setValueNotifyingHost(i % 2 == 0 ? 0.125f : 0.25f);
    });
    std::thread modelThread([&] {
        for (int i = 0; i < rounds; ++i)
            controls().touchX.set(i % 2 == 0 ? 0.625f : 0.75f);
    });
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!finished.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!finished.load())
        {
            std::fprintf(stderr, "the two directions block each other\n");
            std::abort();
        }
    });
    const auto modelId = modelThread.get_id();
    host.join();
    modelThread.join();
    finished = true;
    watchdog.join();

    int editsFromModel = 0;
    for (const auto& e : ear.take())
        if (e.thread == modelId && e.kind == 'e')
            ++editsFromModel;
    EXPECT_EQ(editsFromModel, rounds);
    EXPECT_GT(hostAnnounced.load(), 0);
    EXPECT_LE(hostAnnounced.load(), rounds);

    const int announcedBefore = hostAnnounced.load();
    std::thread([&] {
        onHostThread = true;
        parameter(0).setValueNotifyingHost(0.5f);
    }).join();
    EXPECT_EQ(hostAnnounced.load(), announcedBefore + 1);
    EXPECT_EQ(controls().touchX.get(), 0.5f);
}

} // namespace
