// The built VST3 bundle as a host sees it: loaded through JUCE's own VST3 hosting, described,
// prepared, fed blocks, automated, saved and restored, and its window opened and closed. What
// it returns is held against the engine alone (ReferenceEngine) fed the same way.
//
// Inside the plug-in, JUCE's client runs the plug-in's message thread on a thread of its own
// until a window is attached, so restored states arrive there as pending states.

#include "app/ui/SetupController.h"
#include "hosts/vst3/HostState.h"
#include "tests/bridge/JXErrors.h"
#include "tests/support/JArtifacts.h"
#include "tests/vst3/JPluginTestSupport.h"
#include "tests/vst3/JVST3State.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros would break the headers above.
#include "tests/bridge/JXScreenshot.h"

namespace
{

using namespace orvalund;
using PluginTest::Message;
using PluginTest::ReferenceEngine;

constexpr int maximumBlock = 4096;
constexpr const char* juceTrailerMark = "JUCEPrivateData";

// How a host runs the plug-in: its output bus off, mono or stereo (the channels of each
// block), and blocks of every length up to the maximum in a mixed order.
struct Run
{
    int channels;
    std::vector<int> lengths;
};
const std::vector<Run> runs = {
    { 2, { 512, 17, 4096, 1 } },
    { 0, { 4096, 1, 17, 512 } },
    { 1, { 17, 512, 1, 4096 } },
    { 2, { 1, 4096, 512, 17, 512 } },
};

class VST3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile(descriptions, OVF_VST3_BUNDLE);
        ASSERT_EQ(descriptions.size(), 1) << "no plug-in in " << OVF_VST3_BUNDLE;
    }

    std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate = 44100.0)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(*descriptions[0], sampleRate, maximumBlock, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay(sampleRate, maximumBlock);
        return instance;
    }

    // Opens the plug-in's window as a host does, as a top-level window of its own at 40,40
    // (outside the window manager's layout, so it keeps the editor's size); null when it did
    // not show.
    static std::unique_ptr<juce::AudioProcessorEditor> openWindow(juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
        if (editor == nullptr)
            return nullptr;
        editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editor->setTopLeftPosition(40, 40);
        editor->setVisible(true);
        if (!PluginTest::pumpUntil([&] { return editor->isShowing() && editor->getPeer() != nullptr; }))
            return nullptr;
        return editor;
    }

    static std::string asText(const juce::MemoryBlock& block)
    {
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }

    // A component state without what the engine derives as it runs (the layers' outputs, the
    // scenes' play and loop switches), which it settles anew once it runs after a restore.
    static std::string withoutDerived(const std::string& state)
    {
        const auto zero = std::min(state.find('\0'), state.size());
        auto project = nlohmann::json::parse(state.substr(0, zero));
        for (auto& layer : project["main"]["session"]["group"]["layers"])
        {
            for (const char* key : { "outputX", "outputY", "outputHit" })
                layer.erase(key);
            for (auto& scene : layer["scenes"])
                for (const char* key : { "play", "loop" })
                    scene["automationData"]["settings"].erase(key);
        }
        return project.dump(4) + state.substr(zero);
    }

    // Where two states part, with what each holds there.
    static std::string firstDifference(const std::string& a, const std::string& b)
    {
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        const auto from = i < 80 ? 0 : i - 80;
        return "at byte " + std::to_string(i) + ":\n" + a.substr(from, 120) + "\n---\n" + b.substr(from, 120);
    }

    // The component's state as the host keeps it: the plug-in's bytes and JUCE's trailer.
    static juce::MemoryBlock componentState(juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock wrapped;
        instance.getStateInformation(wrapped);
        return VST3State::componentBytes(wrapped);
    }

    // The project text of the state: everything before JUCE's trailer.
    static std::string projectText(juce::AudioPluginInstance& instance)
    {
        return VST3State::projectText(componentState(instance));
    }

    static void restore(juce::AudioPluginInstance& instance, const std::string& bytes)
    {
        juce::XmlElement state("VST3PluginState");
        state.createNewChildElement("IComponent")
            ->addTextElement(juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary(state, wrapped);
        instance.setStateInformation(wrapped.getData(), int(wrapped.getSize()));
    }

    // Until the plug-in saves `expected`: a restored state is read on the plug-in's own
    // message thread, and until then its text comes back as it was given.
    static bool waitForProject(juce::AudioPluginInstance& instance, const std::string& expected)
    {
        return PluginTest::pumpUntil([&] { return projectText(instance) == expected; });
    }

    struct Block
    {
        std::vector<Message> generated;
        juce::MidiBuffer midi;
        bool silent = true;
    };

    // Sets the output bus up for `channels` (0: off) and prepares again, as hosts do.
    static void useChannels(juce::AudioPluginInstance& instance, int channels, double sampleRate)
    {
        instance.releaseResources();
        auto layout = instance.getBusesLayout();
        layout.getChannelSet(false, 0) = channels == 0   ? juce::AudioChannelSet::disabled()
                                         : channels == 1 ? juce::AudioChannelSet::mono()
                                                         : juce::AudioChannelSet::stereo();
        ASSERT_TRUE(instance.setBusesLayout(layout));
        instance.prepareToPlay(sampleRate, maximumBlock);
        ASSERT_EQ(instance.getTotalNumOutputChannels(), channels);
    }

    // One block of the channels the host has set up.
    static Block process(juce::AudioPluginInstance& instance, int samples, const juce::MidiBuffer& incoming = {})
    {
        const int channels = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer(channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, samples);
        Block block;
        block.midi = incoming;
        instance.processBlock(buffer, block.midi);
        for (int c = 0; c < channels; ++c)
            block.silent = block.silent && buffer.getMagnitude(c, 0, samples) == 0.0f;
        for (const auto event : block.midi)
        {
            const auto message = event.getMessage();
            if (!message.isController())
                continue;
            const auto* raw = message.getRawData();
            block.generated.push_back({ std::uint64_t(event.samplePosition),
                                        std::vector<std::uint8_t>(raw, raw + message.getRawDataSize()) });
        }
        return block;
    }

    // The program lists the component publishes, as a VST3 host reads them (JUCE's own
    // hosting reads programs only from a program-change parameter, which one program lacks).
    static std::vector<juce::String> publishedPrograms(juce::AudioPluginInstance& instance)
    {
        struct Visitor final : juce::ExtensionsVisitor
        {
            void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visitor;
        instance.getExtensions(visitor);
        std::vector<juce::String> names;
        Steinberg::Vst::IUnitInfo* units = nullptr;
        if (visitor.component == nullptr ||
            visitor.component->queryInterface(Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**>(&units)) !=
                Steinberg::kResultOk)
            return names;
        for (Steinberg::int32 l = 0; l < units->getProgramListCount(); ++l)
        {
            Steinberg::Vst::ProgramListInfo list {};
            if (units->getProgramListInfo(l, list) != Steinberg::kResultOk)
                continue;
            for (Steinberg::int32 p = 0; p < list.programCount; ++p)
            {
                Steinberg::Vst::String128 name {};
                units->getProgramName(list.id, p, name);
                names.push_back(juce::String(
                    juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name))));
            }
        }
        units->release();
        return names;
    }

    // A project whose current scene loops a recorded motion, in a compact form (the plug-in
    // saves it indented, so its own text shows when it has read it).
    static std::string loopProject()
    {
        ReferenceEngine scratch;
        auto& main = scratch->getMutableDataModel().main;
        auto scene = main.getCurrentScenePtr();
        std::vector<float> xs(90), ys(90);
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            xs[i] = 0.5f + 0.45f * std::sin(float(i) * 0.21f);
            ys[i] = 0.5f + 0.45f * std::cos(float(i) * 0.13f);
        }
        scene->automationData.automation_X.set(xs);
        scene->automationData.automation_Y.set(ys);
        scene->holdMode.set(2);
        return nlohmann::json::parse(scratch->saveToJSONString()).dump();
    }

    // One random value for each of the eight parameters, as a validator picks them.
    static std::vector<float> randomValues(juce::Random& random)
    {
        std::vector<float> values(8);
        for (auto& v : values)
            v = random.nextFloat();
        return values;
    }

    static void setAll(juce::AudioPluginInstance& instance, const std::vector<float>& values)
    {
        auto& parameters = instance.getParameters();
        for (std::size_t i = 0; i < values.size(); ++i)
            parameters[int(i)]->setValue(values[i]);
    }

    static std::vector<float> readAll(juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;
        for (int i = 0; i < 8; ++i)
            values.push_back(instance.getParameters()[i]->getValue());
        return values;
    }

    // The value the plug-in keeps for a normalised value set by the host: the three pad values
    // as they are, the hold mode's nearest option, the switches on from one half.
    static float shownAfterSetting(int index, float value)
    {
        if (index < 3)
            return value;
        if (index == 3)
            return std::round(value * 3.0f) / 3.0f;
        return value >= 0.5f ? 1.0f : 0.0f;
    }

    // The whole state as the host keeps it (JUCE's hosting wraps the component's and the
    // controller's states).
    static juce::MemoryBlock hostState(juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation(block);
        return block;
    }

    // Gives the state back on the host's message thread or on a thread of the host's own
    // (whose restore JUCE's hosting runs under the host's message-manager lock, so the host's
    // loop turns meanwhile; the plug-in's own loop is not waited for).
    static void restoreHostState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state,
                                 bool fromAnotherThread)
    {
        if (!fromAnotherThread)
        {
            instance.setStateInformation(state.getData(), int(state.getSize()));
            return;
        }
        std::atomic<bool> done { false };
        std::thread host([&] {
            instance.setStateInformation(state.getData(), int(state.getSize()));
            done = true;
        });
        const bool finished = PluginTest::pumpUntil([&] { return done.load(); });
        host.join();
        ASSERT_TRUE(finished);
    }

    // Two layers of two looping scenes each, with layers and scenes labelled. Layer 0, the
    // current one, keeps to the left third of the pad; layer 1's scenes lie in the right third,
    // where nothing but the layers' drawing data is painted.
    static std::string twoLayerProject()
    {
        ReferenceEngine scratch;
        auto& main = scratch->getMutableDataModel().main;
        const auto figure = [](Scene& scene, float cx, float cy) {
            std::vector<float> xs(120), ys(120);
            for (std::size_t i = 0; i < xs.size(); ++i)
            {
                const float t = 6.2831853f * float(i) / float(xs.size());
                xs[i] = cx + 0.1f * std::sin(t);
                ys[i] = cy + 0.1f * std::sin(2.0f * t);
            }
            scene.automationData.automation_X.set(xs);
            scene.automationData.automation_Y.set(ys);
            scene.holdMode.set(2);
        };
        std::vector<std::shared_ptr<Layer>> layers;
        for (const float cx : { 0.2f, 0.8f })
        {
            auto layer = std::make_shared<Layer>();
            layer->scenes.value.clear();
            for (const float cy : { 0.65f, 0.35f })
            {
                auto scene = std::make_shared<Scene>();
                figure(*scene, cx, cy);
                layer->scenes.value.push_back(scene);
            }
            layers.push_back(layer);
        }
        main.session.group.layers.swapIn(layers);
        main.session.enableLayers.set(true);
        main.session.enableScenes.set(true);
        return nlohmann::json::parse(scratch->saveToJSONString()).dump();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

TEST_F(VST3Host, DescribesAMIDIEffectWithEightParametersFirst)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ(d.name, "orvalund-ff");
    EXPECT_EQ(d.manufacturerName, vendorName);
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_EQ(d.category, "Fx");
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_FALSE(d.isInstrument);
    // A MIDI effect as VST3 shows one: no audio input, one stereo output, events in and out.
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->acceptsMidi());
    EXPECT_TRUE(instance->producesMidi());
    EXPECT_EQ(instance->getBusCount(true), 0);
    EXPECT_EQ(instance->getBusCount(false), 1);
    // One program, with a name (a nameless one fails Steinberg's validator).
    EXPECT_EQ(publishedPrograms(*instance), std::vector<juce::String> { "Default" });

    const auto& parameters = instance->getParameters();
    const char* names[] = { "value X", "value Y", "value Hit", "hold mode", "toggle", "trigger", "reverse", "ping" };
    ASSERT_GT(parameters.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(parameters[i]->getName(100), names[i]);
        EXPECT_EQ(parameters[i]->getDefaultValue(), 0.0f);
        EXPECT_EQ(parameters[i]->getValue(), 0.0f);
    }
    // JUCE's client adds its bypass parameter after ours.
    EXPECT_EQ(parameters[8]->getName(100), "Bypass");

    auto& holdMode = *parameters[3];
    const char* options[] = { "off", "hold", "loop", "once" };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(holdMode.getText(float(k) / 3.0f, 100), options[k]);
    // The host shows the option nearest to its value.
    EXPECT_EQ(holdMode.getText(0.5f, 100), "loop");
    EXPECT_EQ(parameters[4]->getText(0.0f, 100), "Off");
    EXPECT_EQ(parameters[4]->getText(1.0f, 100), "On");
}

// Blocks of every shape come back silent, and host automation of the pad's three values
// gives the Control Change messages the engine gives for the same values, at the same
// positions, at both rates.
TEST_F(VST3Host, BlocksOfAnyShapeAreSilentAndAutomationComesBackAsTheEngineSendsIt)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        auto instance = load(rate);
        ASSERT_NE(instance, nullptr);
        ReferenceEngine reference;
        auto& parameters = instance->getParameters();
        auto& controls = reference.controls();
        Vantaform::AtomicFloatValue* bound[] = { &controls.touchX, &controls.touchY, &controls.touchHit };

        std::size_t total = 0;
        int b = 0;
        for (const auto& run : runs)
        {
            useChannels(*instance, run.channels, rate);
            for (int samples : run.lengths)
            {
                SCOPED_TRACE(std::to_string(run.channels) + " channels, " + std::to_string(samples) + " samples");
                // Every other block the host moves one of the three.
                if (++b % 2 == 0)
                {
                    const int which = (b / 2) % 3;
                    const float value = float(b) / 20.0f;
                    parameters[which]->setValue(value);
                    bound[which]->set(value);
                }
                const auto block = process(*instance, samples);
                EXPECT_TRUE(block.silent);
                EXPECT_EQ(block.generated, reference.block(std::uint64_t(samples)));
                total += block.generated.size();
            }
        }
        // The first block's three messages and one for each move.
        EXPECT_GE(total, 3u + std::size_t(b / 2));
    }
}

TEST_F(VST3Host, ALoopSceneOfARestoredStatePlaysAtTheEnginesPositions)
{
    const auto given = loopProject();
    ReferenceEngine reference;
    ASSERT_TRUE(reference->loadFromJSONString(given));

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    restore(*instance, given);
    ASSERT_TRUE(waitForProject(*instance, ReferenceEngine::savedAfterReading(given)));

    std::set<std::uint64_t> positions;
    for (const auto& run : runs)
    {
        useChannels(*instance, run.channels, 44100.0);
        for (int samples : run.lengths)
        {
            const auto block = process(*instance, samples);
            const auto expected = reference.block(std::uint64_t(samples));
            EXPECT_TRUE(block.silent);
            ASSERT_EQ(block.generated, expected) << run.channels << " channels, " << samples << " samples";
            for (const auto& m : expected)
                positions.insert(m.offset);
        }
    }
    // The motion plays: messages all through the blocks, not only at their starts.
    EXPECT_GT(positions.size(), 5u);
}

TEST_F(VST3Host, IncomingEventsPassThroughWithGeneratedOnesAfterThemAtEqualPositions)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    juce::MidiBuffer incoming;
    const auto noteOn = juce::MidiMessage::noteOn(2, 60, juce::uint8(100));
    const auto noteOff = juce::MidiMessage::noteOff(2, 60);
    incoming.addEvent(noteOn, 0);
    incoming.addEvent(noteOff, 300);

    // The first block sends the layer's three values at position 0.
    const auto block = process(*instance, 512, incoming);
    std::vector<std::pair<int, juce::String>> seen;
    for (const auto event : block.midi)
        seen.emplace_back(event.samplePosition, juce::String::toHexString(event.data, event.numBytes));
    const std::vector<std::pair<int, juce::String>> expected = {
        { 0, juce::String::toHexString(noteOn.getRawData(), noteOn.getRawDataSize()) },
        { 0, "b0 15 00" },
        { 0, "b0 16 00" },
        { 0, "b0 17 00" },
        { 300, juce::String::toHexString(noteOff.getRawData(), noteOff.getRawDataSize()) },
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(VST3Host, TheStateIsTheProjectTextAndComesBackWhole)
{
    auto first = load();
    ASSERT_NE(first, nullptr);
    ReferenceEngine reference;

    // A new instance: the default project's text, then the performer values, then JUCE's
    // trailer.
    const auto fresh = componentState(*first);
    const auto freshText = projectText(*first);
    EXPECT_EQ(freshText, reference->saveToJSONString());
    const auto ours = composeHostState(freshText, {});
    EXPECT_EQ(asText(fresh).substr(0, ours.size()), ours);
    const std::string tail(static_cast<const char*>(fresh.getData()) + ours.size(), fresh.getSize() - ours.size());
    EXPECT_EQ(tail.substr(tail.size() - std::strlen(juceTrailerMark)), juceTrailerMark);

    // Given a project, saved, given to a fresh instance, saved again: the same text.
    const auto given = loopProject();
    const auto saved = ReferenceEngine::savedAfterReading(given);
    restore(*first, given);
    ASSERT_TRUE(waitForProject(*first, saved));
    const auto whole = componentState(*first);
    auto second = load();
    ASSERT_NE(second, nullptr);
    restore(*second, whole.toString().toStdString());
    EXPECT_EQ(projectText(*second), saved);
    ASSERT_TRUE(waitForProject(*second, saved));

    // A byte-order mark in front is read past.
    auto third = load();
    ASSERT_NE(third, nullptr);
    restore(*third, "\xEF\xBB\xBF" + given);
    ASSERT_TRUE(waitForProject(*third, saved));

    // A broken state leaves the project as it was.
    restore(*third, "{ \"main\": { \"session\": ");
    ASSERT_TRUE(waitForProject(*third, saved));
}

// What a host relies on around a restore, in its own orders and threads: the eight
// parameters given random values, the state taken, other values set, the state given back and
// everything read at once (nothing of the plug-in's is waited for): the parameters show the
// values they had when the state was taken, and the state is the one given (but for what the
// engine derives anew as it runs).
TEST_F(VST3Host, AfterARestoreTheParametersAndTheStateAreTheRestoredOnes)
{
    struct Case
    {
        const char* name;
        bool freshInstance; // a session reopened
        bool fromAnotherThread;
    };
    const Case cases[] = {
        { "same instance, host's message thread", false, false },
        { "same instance, another thread", false, true },
        { "fresh instance, host's message thread", true, false },
        { "fresh instance, another thread", true, true },
    };
    juce::Random random(20261217);
    for (const auto& c : cases)
    {
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
            auto instance = load();
            ASSERT_NE(instance, nullptr);
            setAll(*instance, randomValues(random));
            const auto state = hostState(*instance);
            const auto stateBytes = componentState(*instance);
            const auto kept = readAll(*instance);
            setAll(*instance, randomValues(random));

            std::unique_ptr<juce::AudioPluginInstance> fresh;
            if (c.freshInstance)
            {
                fresh = load();
                ASSERT_NE(fresh, nullptr);
            }
            auto& target = c.freshInstance ? *fresh : *instance;
            restoreHostState(target, state, c.fromAnotherThread);

            const auto shown = readAll(target);
            for (int i = 0; i < 8; ++i)
                EXPECT_NEAR(shown[std::size_t(i)], shownAfterSetting(i, kept[std::size_t(i)]), 1e-6f)
                    << target.getParameters()[i]->getName(32) << " was " << kept[std::size_t(i)];
            const auto restored = withoutDerived(asText(componentState(target)));
            const auto given = withoutDerived(asText(stateBytes));
            EXPECT_TRUE(restored == given) << firstDifference(restored, given);
        }
    }
}

// A DAW reopening a session: it sets the saved parameter values, restores the state from a
// thread of its own, reads the parameters back and keeps them, runs, and saves again the very
// state it saved before.
TEST_F(VST3Host, ASessionReopenedKeepsItsValuesAndSavesTheSameState)
{
    juce::Random random(7);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<float> saved;
        juce::MemoryBlock state, stateBytes;
        {
            auto before = load();
            ASSERT_NE(before, nullptr);
            // The toggle off: with it on, a looping scene would write its played position into
            // "value X" and "value Y" as it runs.
            auto values = randomValues(random);
            values[4] *= 0.49f;
            setAll(*before, values);
            process(*before, 512);
            saved = readAll(*before);
            state = hostState(*before);
            stateBytes = componentState(*before);
        }

        auto reopened = load();
        ASSERT_NE(reopened, nullptr);
        setAll(*reopened, saved);
        restoreHostState(*reopened, state, true);
        const auto shown = readAll(*reopened);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(shown[std::size_t(i)], shownAfterSetting(i, saved[std::size_t(i)]), 1e-6f)
                << reopened->getParameters()[i]->getName(32);
        setAll(*reopened, shown);
        // The host runs it before it saves, as it ran the session saved before.
        process(*reopened, 512);
        const auto savedAgain = asText(componentState(*reopened));
        EXPECT_TRUE(savedAgain == asText(stateBytes)) << firstDifference(savedAgain, asText(stateBytes));
    }
}

TEST_F(VST3Host, TwoInstancesKeepTheirOwnProjects)
{
    auto a = load();
    auto b = load();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto fresh = projectText(*b);
    const auto given = loopProject();
    restore(*a, given);
    ASSERT_TRUE(waitForProject(*a, ReferenceEngine::savedAfterReading(given)));
    EXPECT_EQ(projectText(*b), fresh);

    // Their engines are their own as well: one plays its loop, the other sends its first
    // values and then nothing.
    std::size_t fromA = 0, fromB = 0;
    for (int i = 0; i < 8; ++i)
    {
        fromA += process(*a, 4096).generated.size();
        fromB += process(*b, 4096).generated.size();
    }
    EXPECT_GT(fromA, 3u * 8u);
    EXPECT_EQ(fromB, 3u);
}

// The plug-in's window, opened by the host three times; the last one is photographed into
// artifacts/plugin-window.png (or the folder OVF_ARTIFACTS_DIR names).
TEST_F(VST3Host, TheWindowOpensAndClosesThreeTimes)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    BridgeTest::ignoreXErrorsAsAnApplicationDoes();

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const auto project = projectText(*instance);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        auto editor = openWindow(*instance);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 932);
        EXPECT_EQ(editor->getHeight(), 430);
        // Let the plug-in attach and paint before the window goes again.
        for (int i = 0; i < 30; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

        if (round == 2)
        {
            // The root view paints the whole window.
            const auto window = reinterpret_cast<unsigned long>(editor->getPeer()->getNativeHandle());
            juce::Image picture;
            ASSERT_TRUE(PluginTest::pumpUntil(
                [&] { return BridgeTest::showsPaintedContent(picture = BridgeTest::grabWindow(display, window)); }));
            EXPECT_EQ(picture.getWidth(), 932);
            EXPECT_EQ(picture.getHeight(), 430);
            ASSERT_TRUE(OvfTest::saveArtifact(picture, "plugin-window.png"));
        }
        // As a host closes a plug-in window: the instance is told first.
        instance->editorBeingDeleted(editor.get());
        editor.reset();
        for (int i = 0; i < 5; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    // Closed three times: the instance still answers, keeps its project and processes.
    EXPECT_EQ(projectText(*instance), project);
    EXPECT_TRUE(process(*instance, 512).silent);
}

// A host restores a project and then opens the plug-in's window, twice: each time the pad
// shows the layers' recorded scenes from the start, before anything in the project moves.
// The pictures go to artifacts/plugin-window-restored-<n>.png.
TEST_F(VST3Host, AWindowOpenedOverARestoredProjectShowsItsScenes)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    BridgeTest::ignoreXErrorsAsAnApplicationDoes();

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const auto given = twoLayerProject();
    restore(*instance, given);
    ASSERT_TRUE(waitForProject(*instance, ReferenceEngine::savedAfterReading(given)));

    // The pad fills the window above the bottom row, 5 pixels in from the edges.
    const juce::Rectangle<int> pad(5, 5, 922, 380);
    const auto inPad = [&](float x, float y) {
        return juce::Point<int>(pad.getX() + int(x * float(pad.getWidth())),
                                pad.getY() + int((1.0f - y) * float(pad.getHeight())));
    };
    // Layer 1's figures: x 0.7 to 0.9, y 0.55 to 0.75 and 0.25 to 0.45. The root view fills
    // the window with its background first.
    const auto box = [&](float cy) {
        const auto topLeft = inPad(0.67f, cy + 0.12f);
        const auto bottomRight = inPad(0.93f, cy - 0.12f);
        return juce::Rectangle<int>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    };
    const auto inked = [](const juce::Image& picture, juce::Rectangle<int> area) {
        const juce::Colour background(0xff202020);
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt(x, y) != background)
                    ++ink;
        return ink;
    };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        auto editor = openWindow(*instance);
        ASSERT_NE(editor, nullptr);
        for (int i = 0; i < 30; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

        // On a slow machine (a sanitizer build) the plug-in may take the restored project in
        // only after the window came; nothing in the project moves meanwhile.
        const auto window = reinterpret_cast<unsigned long>(editor->getPeer()->getNativeHandle());
        juce::Image picture;
        const bool shown = PluginTest::pumpUntil([&] {
            picture = BridgeTest::grabWindow(display, window);
            // Each figure's path runs some hundreds of pixels.
            return BridgeTest::showsPaintedContent(picture) && inked(picture, box(0.65f)) > 100 &&
                   inked(picture, box(0.35f)) > 100;
        });
        ASSERT_TRUE(OvfTest::saveArtifact(picture, "plugin-window-restored-" + juce::String(round) + ".png"));
        EXPECT_TRUE(shown) << "layer 1's scenes are not drawn";

        instance->editorBeingDeleted(editor.get());
        editor.reset();
        for (int i = 0; i < 5; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
}

// Another window shown over the plug-in's and taken away again, as when a user drags one
// across it: the plug-in paints what was covered at once, though nothing in it moves.
TEST_F(VST3Host, AWindowUncoveredAtRestShowsItsContentAgain)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    BridgeTest::ignoreXErrorsAsAnApplicationDoes();

    auto instance = load();
    ASSERT_NE(instance, nullptr);
    auto editor = openWindow(*instance);
    ASSERT_NE(editor, nullptr);
    const auto window = reinterpret_cast<unsigned long>(editor->getPeer()->getNativeHandle());
    ASSERT_TRUE(PluginTest::pumpUntil(
        [&] { return BridgeTest::showsPaintedContent(BridgeTest::grabWindow(display, window)); }));

    // A window of another test may lie over this one for a while: the screen shows black
    // where it does, neither the cover nor the plug-in's picture.
    const juce::Colour coverColour(0xffff00ff);
    const auto coverShows = [&](const juce::Image& picture, juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                if (picture.getPixelAt(x, y) == coverColour)
                    return true;
        return false;
    };
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // The cover is a child of the host's window over the plug-in's, so no other program's
        // window is covered. It leaves out the half of the window where the pointer is: the
        // pointer crossing into the plug-in's window would make it talk to the display, which
        // sends any paint it holds back.
        Display* connection = XOpenDisplay(display);
        ASSERT_NE(connection, nullptr);
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int pointerX = 0;
        int pointerY = 0;
        unsigned int buttons = 0;
        XQueryPointer(connection, window, &root, &child, &rootX, &rootY, &pointerX, &pointerY, &buttons);
        const juce::Rectangle<int> area(pointerX < 466 ? 466 : 0, 0, 466, 430);
        XSetWindowAttributes attributes {};
        attributes.background_pixel = 0xff00ff;
        const Window cover = XCreateWindow(connection, window, area.getX(), area.getY(), unsigned(area.getWidth()),
                                           unsigned(area.getHeight()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWBackPixel, &attributes);
        XMapRaised(connection, cover);
        XSync(connection, False);
        juce::Image picture;
        const bool covered = PluginTest::pumpUntil([&] {
            picture = BridgeTest::grabWindow(display, window);
            return picture.isValid() && picture.getPixelAt(area.getCentreX(), area.getCentreY()) == coverColour;
        });
        XDestroyWindow(connection, cover);
        XCloseDisplay(connection);
        ASSERT_TRUE(covered);

        const bool shown = PluginTest::pumpUntil([&] {
            picture = BridgeTest::grabWindow(display, window);
            return BridgeTest::showsPaintedContent(picture) && !coverShows(picture, area);
        });
        ASSERT_TRUE(OvfTest::saveArtifact(picture, "plugin-window-uncovered.png"));
        ASSERT_TRUE(shown) << "the window still shows the cover, or nothing";
    }
    instance->editorBeingDeleted(editor.get());
    editor.reset();
}

} // namespace
