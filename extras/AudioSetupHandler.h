#pragma once

// The standalone application's audio device choice. The handler works on an
// AudioDeviceAccess; JAudioSetupHandler.cpp adapts juce::AudioDeviceManager to it, so this
// header and the handler's logic stay free of JUCE.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
class AudioDeviceManager;
}

namespace Tessvar
{

// The fields of a device manager's setup that the handler changes.
struct AudioDeviceChoice
{
    std::string outputDeviceName;
    std::string inputDeviceName;
    double sampleRate = 0.0; // 0: the device's default
    int bufferSize = 0;      // 0: the device's default
};

// What the current device reports about itself.
struct AudioDeviceState
{
    std::string name;
    double currentSampleRate = 0.0;
    int currentBufferSize = 0;
    std::size_t inputChannelCount = 0;
    std::size_t outputChannelCount = 0;
    std::vector<double> availableSampleRates;
};

// A device manager as the handler sees it.
class AudioDeviceAccess
{
public:
    virtual ~AudioDeviceAccess() = default;

    // Returns the manager's error text, empty on success.
    virtual std::string initialiseWithDefaultDevices(int numInputChannels, int numOutputChannels) = 0;
    virtual AudioDeviceChoice getSetup() = 0;
    // Reads the manager's full setup, lets `change` alter the chosen fields and gives it
    // back as chosen by the user; returns the manager's error text.
    virtual std::string changeSetup(const std::function<void(AudioDeviceChoice&)>& change) = 0;
    // The current device type's device names; empty without a device type.
    virtual std::vector<std::string> getDeviceNames(bool wantInputNames) = 0;
    // The current device, if there is one.
    virtual std::optional<AudioDeviceState> getCurrentDevice() = 0;
};

class AudioSetupHandler
{
public:
    AudioSetupHandler();
    ~AudioSetupHandler();

    AudioSetupHandler(const AudioSetupHandler&) = delete;
    AudioSetupHandler& operator=(const AudioSetupHandler&) = delete;

    // Works on JUCE's device manager from now on (null: on none) and applies the stored
    // choice. Defined in JAudioSetupHandler.cpp: only JUCE-linked code can call it.
    void setDeviceManager(juce::AudioDeviceManager* manager, const std::uint64_t& numInputChannels,
                          std::uint64_t numOutputChannels);

    // The same on any device access (not owned; null: on none).
    void setDeviceAccess(AudioDeviceAccess* access, const std::uint64_t& numInputChannels,
                         std::uint64_t numOutputChannels);

    void setAudioOutput(const std::string& name);
    void setAudioInput(const std::string& name);
    void setBufferSize(const std::uint64_t& size);
    void setSampleRate(const std::uint64_t& rate);

    std::string getAudioOutput();
    std::string getAudioInput();
    std::uint64_t getBufferSize();
    std::uint64_t getSampleRate();
    std::uint64_t getInputChannelCount();
    std::uint64_t getOutputChannelCount();

    std::vector<std::string> getSampleRateOptions();
    std::int64_t getSampleRateIndex();
    std::vector<std::string> getBufferSizeOptions();
    std::int64_t getBufferSizeIndex();
    std::vector<std::string> getAudioOutputOptions();
    std::vector<std::string> getAudioInputOptions();
    std::int64_t getAudioOutputIndex();
    std::int64_t getAudioInputIndex();

private:
    void useDevices(AudioDeviceAccess* access, std::uint64_t numInputChannels, std::uint64_t numOutputChannels);
    void applyBufferSize();
    void applySampleRate();

    juce::AudioDeviceManager* deviceManager = nullptr;
    std::string audioOutput;
    std::string audioInput;
    std::uint64_t bufferSize = 0;
    std::uint64_t sampleRate = 0;

    // What the handler talks to: the adapter of deviceManager, or a caller's access.
    AudioDeviceAccess* devices = nullptr;
    std::unique_ptr<AudioDeviceAccess> ownedAdapter;
};

} // namespace Tessvar
