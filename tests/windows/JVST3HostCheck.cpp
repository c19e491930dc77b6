// Usage: ovf_vst3_host_check <module file>
// The plug-in as a Windows host sees it through JUCE's own VST3 hosting: its description and
// parameters, a processed block's Control Change messages, a state carried to a new instance,
// and its editor in a window, opened and closed.

#include "tests/support/JMessageLoop.h"
#include "tests/vst3/JVST3State.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Loads one VST3 module through JUCE's plug-in hosting, makes two instances of the plug-in in it
// and puts them through a series of checks. Each check reports through expect, which prints a line
// and counts a miss in this shared counter, so a miss alone does not end the run; main turns the
// count into the exit status. The order matters: the first instance carries its parameter changes
// from check to check, while the second sees none until checkState hands it the first one's state.
// Work that JUCE leaves to the message thread gets done only while a check runs the message loop.
int failures = 0;

void expect(bool ok, const juce::String& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.toRawUTF8());
    // Flushed line by line, so that the results so far are still seen if the plug-in brings the
    // process down.
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// The Control Change messages of one block of `samples` samples on a stereo output.
std::vector<juce::MidiMessage> process(juce::AudioPluginInstance& instance, int samples)
{
    // The output channels alone set the buffer's width, which suits a plug-in without audio
    // inputs, as checkDescription expects.
    juce::AudioBuffer<float> buffer(instance.getTotalNumOutputChannels(), samples);
    buffer.clear();
    juce::MidiBuffer midi;
    // The MIDI buffer goes in empty and comes back with the plug-in's output, so every message
    // found in it afterwards was sent by the plug-in.
    instance.processBlock(buffer, midi);
    std::vector<juce::MidiMessage> controllers;
    for (const auto event : midi)
        if (event.getMessage().isController())
            controllers.push_back(event.getMessage());
    return controllers;
}

std::string projectText(juce::AudioPluginInstance& instance)
{
    // The host's state block wraps the component's own state: the component's bytes are taken out
    // first, then the project text is read from them. Comparing texts lets checkState tell two
    // projects apart.
    juce::MemoryBlock wrapped;
    instance.getStateInformation(wrapped);
    return VST3State::projectText(VST3State::componentBytes(wrapped));
}

void checkDescription(const juce::PluginDescription& d)
{
    expect(d.name == "orvalund-ff", "the plug-in is named \"" + d.name + "\"");
    expect(d.manufacturerName == OVF_VENDOR, "its maker is \"" + d.manufacturerName + "\"");
    expect(d.category == "Fx", "its category is \"" + d.category + "\"");
    expect(d.version == "1.0.0", "its version is \"" + d.version + "\"");
    expect(!d.isInstrument, "it is no instrument");
    expect(d.numInputChannels == 0 && d.numOutputChannels == 2, "no audio input, two output channels (" +
                                                                    juce::String(d.numInputChannels) + " in, " +
                                                                    juce::String(d.numOutputChannels) + " out)");
}

void checkParameters(juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();
    // The order counts as well as the names: checkProcessing moves index 0 and checkState sets
    // index 3.
    const char* names[] = { "value X", "value Y", "value Hit", "hold mode", "toggle", "trigger", "reverse", "ping" };
    expect(parameters.size() > 8, "eight parameters and JUCE's after them (" + juce::String(parameters.size()) + ")");
    // A miss in expect does not stop the function, so this return keeps the reads below in range:
    // with exactly 8 parameters, index 8 would not exist.
    if (parameters.size() <= 8)
        return;
    juce::StringArray found;
    for (int i = 0; i < 8; ++i)
        found.add(parameters[i]->getName(100));
    expect(found == juce::StringArray(names, 8), "the eight parameters in order: " + found.joinIntoString(", "));
    expect(parameters[8]->getName(100) == "Bypass", "JUCE's bypass parameter follows them");
}

// Host automation of the pad's X comes back as Control Change messages, and only a change does.
void checkProcessing(juce::AudioPluginInstance& instance)
{
    expect(instance.acceptsMidi() && instance.producesMidi(), "MIDI goes in and comes out");
    auto& x = *instance.getParameters()[0];
    // This block's messages are dropped, so whatever the plug-in sends at its start does not count
    // against the quiet block that follows.
    process(instance, 512);
    expect(process(instance, 512).empty(), "a block without a change sends no message");

    // Host values are normalised, so 1.0 is the top of the range, matched below by 127, the
    // highest value a Control Change message can hold. The messages are looked for in the next
    // block.
    x.setValue(1.0f);
    const auto moved = process(instance, 512);
    bool full = false;
    for (const auto& m : moved)
        full = full || m.getControllerValue() == 127;
    expect(!moved.empty() && full, "moving X to its end sends a Control Change message of value 127 (" +
                                       juce::String(int(moved.size())) + " messages)");
    bool silent = true;
    // A block of its own, because process() keeps its audio buffer to itself. A magnitude of
    // exactly 0 means that no sample in the channel differs from zero.
    juce::AudioBuffer<float> buffer(instance.getTotalNumOutputChannels(), 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        silent = silent && buffer.getMagnitude(c, 0, buffer.getNumSamples()) == 0.0f;
    expect(silent, "the output stays silent");
}

// A state taken from one instance and given to a new one makes the new one save the same.
void checkState(juce::AudioPluginInstance& first, juce::AudioPluginInstance& second)
{
    // The hold mode is part of the project: "loop" makes the first instance's project differ
    // from a new one's.
    first.getParameters()[3]->setValue(2.0f / 3.0f);
    // Running a block passes the changed parameter on to the plug-in before its state is read.
    process(first, 64);
    const auto saved = projectText(first);
    expect(saved.find("\"main\"") != std::string::npos, "the state is the project text");
    // Without this difference the last comparison would hold even if nothing had been restored.
    expect(projectText(second) != saved, "a new instance's project differs from the changed one");

    juce::MemoryBlock state;
    first.getStateInformation(state);
    second.setStateInformation(state.getData(), int(state.getSize()));
    // The restored project is applied on the message thread.
    expect(OvfTest::runMessagesUntil([&] { return projectText(second) == saved; }),
           "the new instance restores the state and saves the same project");
}

void checkEditor(juce::AudioPluginInstance& instance)
{
    // The caller owns the editor. The window below only borrows it, so the editor outlives the
    // window and is deleted here.
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
    expect(editor != nullptr, "the editor opens");
    if (editor == nullptr)
        return;
    expect(editor->getWidth() == 932 && editor->getHeight() == 430, "the editor is 932 x 430 (" +
                                                                        juce::String(editor->getWidth()) + " x " +
                                                                        juce::String(editor->getHeight()) + ")");
    {
        juce::DocumentWindow window("orvalund-ff host check", juce::Colours::black, 0);
        window.setUsingNativeTitleBar(true);
        // Non-owned content is not deleted by the window; the true makes the window take the
        // editor's size.
        window.setContentNonOwned(editor.get(), true);
        window.setVisible(true);
        expect(OvfTest::runMessagesUntil([&] { return window.isOnDesktop() && editor->isShowing(); }),
               "the editor is shown in a window");
        OvfTest::runMessages(200);
        // The editor is detached while both objects still exist; the window then goes at the end
        // of this scope.
        window.clearContentComponent();
    }
    // This has to come before the deletion: it makes the instance forget its active editor, and
    // JUCE's editor destructor asserts that this has happened.
    instance.editorBeingDeleted(editor.get());
    editor.reset();
    OvfTest::runMessages();
    expect(instance.getActiveEditor() == nullptr, "the editor closes");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <module file>\n", argv[0]);
        return 2;
    }

    {
        // Declared first in this block so that it is destroyed last, after the instances,
        // descriptions and format that rely on JUCE being set up.
        juce::ScopedJuceInitialiser_GUI gui;
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile(descriptions, juce::String::fromUTF8(argv[1]));
        expect(descriptions.size() == 1, "one plug-in in " + juce::String::fromUTF8(argv[1]));
        if (descriptions.size() == 1)
        {
            checkDescription(*descriptions[0]);
            juce::String error;
            auto first = format.createInstanceFromDescription(*descriptions[0], 44100.0, 512, error);
            auto second = format.createInstanceFromDescription(*descriptions[0], 44100.0, 512, error);
            expect(first != nullptr && second != nullptr, "two instances are made " + error);
            if (first != nullptr && second != nullptr)
            {
                // Preparation must come before the first processBlock. 512 is the largest block
                // announced, and the checks stay within it with 512, 256 and 64 samples.
                first->prepareToPlay(44100.0, 512);
                second->prepareToPlay(44100.0, 512);
                checkParameters(*first);
                checkProcessing(*first);
                checkState(*first, *second);
                checkEditor(*first);
                first->releaseResources();
                second->releaseResources();
            }
        }
    }

    std::printf("%s\n", failures == 0 ? "the plug-in checks out in JUCE's host" : "the plug-in has faults");
    return failures == 0 ? 0 : 1;
}
