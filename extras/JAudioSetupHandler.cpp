/*
 * Connects the handler to JUCE by wrapping a juce::AudioDeviceManager in an AudioDeviceAccess.
 * setDeviceManager builds the wrapper, keeps it in the handler and lets useDevices replay the
 * stored choice through it. Reads are copied out of JUCE's objects into plain structs and strings,
 * and changes go back through changeSetup as one read, edit and write.
 */
#include "extras/AudioSetupHandler.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace Tessvar
{

namespace
{
std::vector<std::string> toStrings(const juce::StringArray& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const auto& s : list)
        out.push_back(s.toStdString());
    return out;
}

class JuceAudioDeviceAccess final : public AudioDeviceAccess
{
public:
    explicit JuceAudioDeviceAccess(juce::AudioDeviceManager& m) : manager(m) {}

    std::string initialiseWithDefaultDevices(int numInputChannels, int numOutputChannels) override
    {
        return manager.initialiseWithDefaultDevices(numInputChannels, numOutputChannels).toStdString();
    }

    AudioDeviceChoice getSetup() override
    {
        const auto setup = manager.getAudioDeviceSetup();
        return { setup.outputDeviceName.toStdString(), setup.inputDeviceName.toStdString(), setup.sampleRate,
                 setup.bufferSize };
    }

    std::string changeSetup(const std::function<void(AudioDeviceChoice&)>& change) override
    {
        // The rest of JUCE's setup (channel sets, defaults) goes back as it was read.
        auto setup = manager.getAudioDeviceSetup();
        // The function edits a copy with just four fields, which are then all written back, so a
        // field it leaves alone returns with the value it had.
        AudioDeviceChoice choice { setup.outputDeviceName.toStdString(), setup.inputDeviceName.toStdString(),
                                   setup.sampleRate, setup.bufferSize };
        change(choice);
        setup.outputDeviceName = juce::String(choice.outputDeviceName);
        setup.inputDeviceName = juce::String(choice.inputDeviceName);
        setup.sampleRate = choice.sampleRate;
        setup.bufferSize = choice.bufferSize;
        // The true marks the setup as the user's own choice, which JUCE then counts as an explicit
        // selection when it saves its state.
        return manager.setAudioDeviceSetup(setup, true).toStdString();
    }

    std::vector<std::string> getDeviceNames(bool wantInputNames) override
    {
        auto* type = manager.getCurrentDeviceTypeObject();
        return type != nullptr ? toStrings(type->getDeviceNames(wantInputNames)) : std::vector<std::string>();
    }

    std::optional<AudioDeviceState> getCurrentDevice() override
    {
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr)
            return std::nullopt;
        // A snapshot: no pointer to the device leaves this method, so a later device change can't
        // leave the caller with a dangling one.
        AudioDeviceState state;
        state.name = device->getName().toStdString();
        state.currentSampleRate = device->getCurrentSampleRate();
        state.currentBufferSize = device->getCurrentBufferSizeSamples();
        // Counts the channels the device names, whether or not they are active in the current
        // setup.
        state.inputChannelCount = static_cast<std::size_t>(device->getInputChannelNames().size());
        state.outputChannelCount = static_cast<std::size_t>(device->getOutputChannelNames().size());
        for (const double rate : device->getAvailableSampleRates())
            state.availableSampleRates.push_back(rate);
        return state;
    }

private:
    // Not owned; the manager has to outlive this adapter.
    juce::AudioDeviceManager& manager;
};
} // namespace

void AudioSetupHandler::setDeviceManager(juce::AudioDeviceManager* manager, const std::uint64_t& numInputChannels,
                                         std::uint64_t numOutputChannels)
{
    deviceManager = manager;
    // Assigning destroys the previous adapter while devices may still point at it, so useDevices
    // has to follow at once. A null manager leaves no adapter, and useDevices then gets null.
    ownedAdapter = manager != nullptr ? std::make_unique<JuceAudioDeviceAccess>(*manager) : nullptr;
    useDevices(ownedAdapter.get(), numInputChannels, numOutputChannels);
}

} // namespace Tessvar
