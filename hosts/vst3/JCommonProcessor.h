#pragma once

// The plug-in's audio processor: one Controller built for plug-in use, eight host parameters
// bound to its performer values, the engine driven by the host's blocks with the Control
// Change messages returned inside each block, and the project as the host's state.

#include "app/engine/Controller.h"
#include "extras/IAudioProcessor.h"
#include "hosts/vst3/HostState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvalund
{

class CommonProcessor final : public juce::AudioProcessor
{
public:
    // The name of the one program. Hosts list it; selecting or renaming it changes nothing.
    static constexpr const char* programName = "Default";

    CommonProcessor();
    // With other services for the Controller (tests, benchmarks); null entries are the
    // plug-in's own.
    explicit CommonProcessor(ControllerServices services);
    ~CommonProcessor() override;

    CommonProcessor(const CommonProcessor&) = delete;
    CommonProcessor& operator=(const CommonProcessor&) = delete;

    static BusesProperties InitBusProperties();

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    Controller& getController() { return controller; }

private:
    // Makes the bus records hold at least `channels` entries.
    void _reserveChannels(std::size_t channels);

    // Where the Controller's page writes caused on other threads go.
    const std::shared_ptr<IMessageThread> messageThread;
    Controller controller;
    HostState hostState;

    // Kept between blocks so that a block without messages allocates nothing.
    Tessvar::BusReference input;
    Tessvar::BusReference output;
    Tessvar::BusReference noChannels;
    std::size_t channelCapacity = 0;
    std::vector<Tessvar::TimedRawMIDIData> messages;
};

} // namespace orvalund
