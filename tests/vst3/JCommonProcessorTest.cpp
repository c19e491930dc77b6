// The plug-in's processor and editor in this process, with JUCE's message thread (the test's
// own) and a settings store of the program's own: its fixed answers, a block without
// messages that allocates nothing, restored states on and off the message thread, the
// settings store after scanning, and the editor's life.

#include "hosts/vst3/JCommonProcessor.h"
#include "hosts/vst3/JCommonProcessorEditor.h"

#include "framework/core/AnimationController.h"
#include "framework/core/DisplayDialog.h"
#include "tests/support/AllocationCounter.h"
#include "tests/vst3/JPluginTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace orvalund;
using PluginTest::ReferenceEngine;

class CommonProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override { settings = PluginTest::privateSettingsFolder(); }

    static std::string state(CommonProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    }
    static void restore(CommonProcessor& p, const std::string& text)
    {
        p.setStateInformation(text.data(), static_cast<int>(text.size()));
    }
    static void restoreElsewhere(CommonProcessor& p, const std::string& text)
    {
        std::thread host([&] { restore(p, text); });
        host.join();
    }
    // A project of two layers, as an instance saves it once it has read it.
    static std::string twoLayers()
    {
        ReferenceEngine scratch;
        scratch->getControllerData().viewModel.setupView.layerInsertButton.up.perform();
        return ReferenceEngine::savedAfterReading(scratch->saveToJSONString());
    }

    // As a plug-in client closes a window: the processor is told first.
    static void close(juce::AudioProcessor& p, std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        p.editorBeingDeleted(editor.get());
        editor.reset();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::filesystem::path settings;
};

TEST_F(CommonProcessorTest, AnswersAsAMIDIEffectWithOneSilentStereoOutputAndOneProgram)
{
    CommonProcessor p;
    EXPECT_EQ(p.getName(), "orvalund-ff");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_TRUE(p.producesMidi());
    EXPECT_TRUE(p.isMidiEffect());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(p.hasEditor());
    EXPECT_FALSE(p.supportsDoublePrecisionProcessing());
    EXPECT_EQ(p.getBusCount(true), 0);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Stereo Out");
    EXPECT_EQ(p.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.getBus(false, 0)->isEnabledByDefault());
    EXPECT_EQ(p.getParameters().size(), 8);

    // One named program; choosing or renaming it changes nothing.
    const auto before = state(p);
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");
    p.setCurrentProgram(0);
    p.changeProgramName(0, "renamed");
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_EQ(state(p), before);

    // The state of a new instance is the project text as the engine alone writes it, then the
    // performer values at their defaults.
    ReferenceEngine reference;
    EXPECT_EQ(before, composeHostState(reference->saveToJSONString(), {}));
}

TEST_F(CommonProcessorTest, ABlockWithoutMessagesAllocatesNothing)
{
    CommonProcessor p;
    p.prepareToPlay(44100.0, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);

    for (int channels : { 0, 1, 2 })
    {
        SCOPED_TRACE(channels);
        juce::AudioBuffer<float> buffer(channels, 512);
        // The layers' first values, then a touch of the pad: blocks with messages, whose
        // records and buffers were made when the instance was built.
        p.getController().getMutableDataModel().main.controls.touchX.set(0.1f * float(channels + 1));
        {
            AllocationCounter counter;
            p.processBlock(buffer, midi);
            EXPECT_EQ(counter.count(), 0u);
        }
        EXPECT_FALSE(midi.isEmpty());

        for (int samples : { 1, 17, 512 })
        {
            buffer.setSize(channels, samples);
            midi.clear();
            AllocationCounter counter;
            p.processBlock(buffer, midi);
            EXPECT_EQ(counter.count(), 0u) << samples << " samples";
            EXPECT_TRUE(midi.isEmpty());
        }
    }
}

// A host automating the parameters hands each change over on its audio thread, just before
// the block: nothing it sets off may allocate there.
TEST_F(CommonProcessorTest, HostParameterChangesOnTheAudioThreadAllocateNothing)
{
    CommonProcessor p;
    p.prepareToPlay(44100.0, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    juce::AudioBuffer<float> buffer(2, 512);
    const auto parameters = p.getParameters();
    ASSERT_EQ(parameters.size(), 8);

    std::thread audio([&] {
        for (int i = 0; i < 4; ++i)
        {
            midi.clear();
            p.processBlock(buffer, midi);
        }
        for (int round = 0; round < 3; ++round)
            for (int index = 0; index < parameters.size(); ++index)
            {
                SCOPED_TRACE(testing::Message() << "parameter " << index << " round " << round);
                AllocationCounter counter;
                parameters[index]->setValueNotifyingHost(round % 2 == 0 ? 1.0f : 0.0f);
                const auto byChange = counter.count();
                midi.clear();
                p.processBlock(buffer, midi);
                EXPECT_EQ(byChange, 0u) << parameters[index]->getName(32);
            }
    });
    audio.join();
}

// On and off the message thread a restore is in when setStateInformation returns: the project,
// the state given back and the host parameters; a text that does not read changes nothing.
TEST_F(CommonProcessorTest, AStateRestoredOnAnyThreadIsInWhenTheCallReturns)
{
    for (const bool elsewhere : { true, false })
    {
        SCOPED_TRACE(elsewhere ? "host thread" : "message thread");
        CommonProcessor p;
        const auto two = twoLayers();
        auto& layers = p.getController().getMutableDataModel().main.session.group.layers;
        const auto given = "\xEF\xBB\xBF" + composeHostState(two, { 0.5f, 0.0f, 0.0f, true });

        elsewhere ? restoreElsewhere(p, given) : restore(p, given);
        EXPECT_EQ(layers.size(), 2u);
        EXPECT_EQ(state(p), composeHostState(two, { 0.5f, 0.0f, 0.0f, true }));
        EXPECT_EQ(p.getParameters()[0]->getValue(), 0.5f);
        EXPECT_EQ(p.getParameters()[4]->getValue(), 1.0f);

        restore(p, "{ \"main\": {} }");
        EXPECT_EQ(state(p), composeHostState(two, { 0.5f, 0.0f, 0.0f, true }));
    }
}

// A restore shows the host its values without a gesture, so the host neither marks the session
// changed nor writes automation; a host asking for the state from inside the value callback
// gets the restored state without waiting.
TEST_F(CommonProcessorTest, ARestoreShowsTheHostItsValuesWithoutAnEdit)
{
    struct Listener final : juce::AudioProcessorListener
    {
        explicit Listener(CommonProcessor& p) : processor(p) {}
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
        {
            changes.emplace_back(index, value);
            juce::MemoryBlock block;
            processor.getStateInformation(block);
            statesSeen.push_back(std::string(static_cast<const char*>(block.getData()), block.getSize()));
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestures; }

        CommonProcessor& processor;
        std::vector<std::pair<int, float>> changes;
        std::vector<std::string> statesSeen;
        int gestures = 0;
    };

    ReferenceEngine scratch;
    auto scene = scratch->getMutableDataModel().main.getCurrentScenePtr();
    scene->holdMode.set(2);
    scene->automationData.settings.reverse.set(true);
    const auto given = composeHostState(ReferenceEngine::savedAfterReading(scratch->saveToJSONString()),
                                        { 0.25f, 0.0f, 0.0f, false });

    CommonProcessor p;
    Listener listener(p);
    p.addListener(&listener);
    restoreElsewhere(p, given);
    p.removeListener(&listener);

    EXPECT_EQ(listener.gestures, 0);
    const std::vector<std::pair<int, float>> expected = { { 0, 0.25f }, { 3, 2.0f / 3.0f }, { 6, 1.0f } };
    auto changes = listener.changes;
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, expected);
    for (const auto& seen : listener.statesSeen)
        EXPECT_EQ(seen, given);
    EXPECT_EQ(state(p), given);
}

TEST_F(CommonProcessorTest, AScannedInstanceLeavesTheSettingsStoreAlone)
{
    const auto before = PluginTest::snapshot(settings);
    {
        // Built, run and destroyed on the message thread, as a host scans it.
        CommonProcessor p;
        p.prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        p.getParameters()[0]->setValueNotifyingHost(0.5f);
        p.processBlock(buffer, midi);
        p.releaseResources();
    }
    EXPECT_EQ(PluginTest::snapshot(settings), before);

    // An instance whose project was edited writes it into the store the application reads.
    {
        CommonProcessor p;
        p.getController().getMutableDataModel().main.session.group.layers.copy().front()->hue.set(123.0f);
    }
    const auto after = PluginTest::snapshot(settings);
    ASSERT_FALSE(after.empty());
    bool found = false;
    for (const auto& [path, content] : after)
        found = found || content.find("123.0") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(CommonProcessorTest, TheEditorOpensAndClosesAgainAndShowsWhatItShowedBefore)
{
    CommonProcessor p;
    auto& animations = Vantaform::AnimationController::instance();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
        auto* ours = dynamic_cast<CommonProcessorEditor*>(editor.get());
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(p.getActiveEditor(), editor.get());
        EXPECT_TRUE(animations.isRunning());
        EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), editor.get());
        EXPECT_EQ(editor->getWidth(), 932);
        EXPECT_EQ(editor->getHeight(), 430);
        EXPECT_TRUE(editor->isResizable());
        EXPECT_EQ(editor->resizableCorner, nullptr);
        EXPECT_TRUE(editor->getWantsKeyboardFocus());

        // Each window shows the page the last one showed: the view model is the processor's.
        auto& root = ours->getRootView();
        EXPECT_EQ(root.setupView->isVisible(), round > 0);
        EXPECT_EQ(root.mainViewLayouts->isVisible(), round == 0);
        if (round == 0)
            p.getController().getMutableViewModel().showSetupPage.set(true);

        // The bridge component covers the whole editor, also after the host resizes it.
        auto& bridge = ours->getBridgeComponent();
        EXPECT_EQ(bridge.getParentComponent(), editor.get());
        EXPECT_TRUE(bridge.isVisible());
        EXPECT_EQ(bridge.getBounds(), editor->getLocalBounds());
        editor->setSize(640, 300);
        EXPECT_EQ(bridge.getBounds(), juce::Rectangle<int>(0, 0, 640, 300));

        close(p, editor);
        EXPECT_FALSE(animations.isRunning());
        EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), nullptr);
        EXPECT_EQ(CommonProcessorEditor::openEditorCount(), 0);
    }
}

TEST_F(CommonProcessorTest, TwoInstancesShareTheAnimationThreadAndTheDialogRoot)
{
    CommonProcessor first;
    CommonProcessor second;
    auto& animations = Vantaform::AnimationController::instance();

    std::unique_ptr<juce::AudioProcessorEditor> a(first.createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> b(second.createEditorIfNeeded());
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), b.get());

    // Closing the window that is not the root leaves the root; the shared thread stops anyway.
    close(first, a);
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), b.get());
    EXPECT_FALSE(animations.isRunning());

    a.reset(first.createEditorIfNeeded());
    EXPECT_TRUE(animations.isRunning());
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), a.get());
    close(second, b);
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), a.get());
    close(first, a);
    EXPECT_EQ(Vantaform::DisplayDialog::getDialogRootComponent(), nullptr);
}

} // namespace
